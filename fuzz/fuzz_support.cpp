#include "fuzz/fuzz_support.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/host.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "devices/rtime.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "tests/support/settings.h"
#include "ui/ui.h"
#include "video/antic.h"
#include "video/colours.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

static std::string work_dir;            // the process's own directory (its real path)
static std::vector<uint8_t> base_state; // the settings right after start-up

// ---- Work directory ----

static int remove_entry(const char *path, const struct stat *, int, struct FTW *ftw) {
    if (ftw->level > 0) remove(path);
    return 0;
}

static void empty_work_dir(void) {
    nftw(work_dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
}

static void remove_work_dir(void) {
    Fuzz_Guard(false);
    if (work_dir.empty()) return;
    if (chdir("/") != 0) return;
    empty_work_dir();
    rmdir(work_dir.c_str());
}

const std::string &Fuzz_WorkDir(void) {
    return work_dir;
}

// ---- Start-up ----

// No user answers a crash dialog or a monitor here: emulation goes on, the frame ends.
static int monitor_goes_on(void) {
    return 1;
}
static std::string absolute(const std::string &path, const std::string &cwd) {
    return path[0] == '/' ? path : cwd + "/" + path;
}

// libFuzzer's own outputs: relative names made absolute (the current directory changes below),
// each directory left to it by the guard, an artifact prefix added when none was given.
static void take_fuzzer_arguments(int *argc, char ***argv) {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) == nullptr) return;
    static std::vector<std::string> args; // the rewritten arguments live as long as the process
    static std::vector<char *> pointers;
    bool prefix = false;
    for (int i = 0; i < *argc; i++) {
        std::string a = (*argv)[i];
        if (i > 0 && !a.empty() && a[0] != '-') {
            a = absolute(a, cwd);
            Fuzz_GuardAllow(a);
        }
        for (const char *option : {"-artifact_prefix=", "-exact_artifact_path="}) {
            size_t n = strlen(option);
            if (a.compare(0, n, option) != 0 || a.size() == n) continue;
            std::string path = absolute(a.substr(n), cwd);
            a = option + path;
            Fuzz_GuardAllow(path.substr(0, path.find_last_of('/')));
            prefix = true;
        }
        args.push_back(a);
    }
    if (!prefix && *argc > 0) {
        args.push_back(std::string("-artifact_prefix=") + cwd + "/");
        Fuzz_GuardAllow(cwd);
    }
    for (std::string &a : args)
        pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    *argc = (int)args.size();
    *argv = pointers.data();
}

void Fuzz_Start(int *argc, char ***argv) {
    if (!work_dir.empty()) return;
    take_fuzzer_arguments(argc, argv);
    const char *tmp = getenv("TMPDIR");
    std::string tmpl = std::string(tmp && tmp[0] ? tmp : "/tmp") + "/zelmorix_fuzz_XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    char resolved[PATH_MAX];
    if (mkdtemp(name.data()) == nullptr || realpath(name.data(), resolved) == nullptr) {
        perror("fuzz: cannot make a work directory");
        exit(1);
    }
    work_dir = resolved;
    atexit(remove_work_dir);
    setenv("HOME", work_dir.c_str(), 1);
    setenv("TMPDIR", work_dir.c_str(), 1); // unpacked disk images and other temporaries land here too
    if (chdir(work_dir.c_str()) != 0) {
        perror("fuzz: cannot enter the work directory");
        exit(1);
    }
    host.monitor = monitor_goes_on;
    support::TakeStartValues();
    // The modules in the order of start-up, each with no options.
    int none = 1;
    char prog[] = "zelmorix_fuzz";
    char *no_options[] = {prog, nullptr};
    Palette_Initialise(&none, no_options);
    Device_Initialise(&none, no_options);
    RTIME_Initialise(&none, no_options);
    SIO_Initialise(&none, no_options);
    CASSETTE_Initialise(&none, no_options);
    INPUT_Initialise(&none, no_options);
    Screen_Initialise(&none, no_options);
    ANTIC_Initialise(&none, no_options);
    GTIA_Initialise(&none, no_options);
    PIA_Initialise(&none, no_options);
    POKEY_Initialise(&none, no_options);
    base_state = support::SaveSettings();
}

// ---- One input ----

void Fuzz_FreshMachine(int type, int ram_kb) {
    Fuzz_Guard(false);
    CART_Remove();
    SIO_Exit();
    CASSETTE_Remove();
    Device_H_CloseAll();
    support::RestoreSettings(base_state);
    if (chdir(work_dir.c_str()) != 0) abort();
    empty_work_dir();
    machine_type = type;
    ram_size = ram_kb;
    emuos_mode = 2; // our own OS: no ROM image is read
    strcpy(atari_h_dir[0], work_dir.c_str());
    ANTIC_Reset();
    // No break point from an earlier input.
    break_addr = 0xd000;
    break_ypos = 999;
    break_step = break_brk = break_ret = 0;
    ret_nesting = 0;
    crash_code = -1;
    // The line timing starts again: the machine time of a long run does not carry over.
    xpos = xpos_limit = 0;
    screenline_cpu_clock = 0;
    wsync_halt = delayed_wsync = 0;
    if (!Zelmorix_InitialiseMachine()) {
        // The 5200 has no built-in BIOS: its machine starts from a zero-filled ROM.
        memset(atari_os, 0, sizeof(atari_os));
        MEMORY_InitialiseMachine();
    }
    Fuzz_Guard(true);
}

std::string Fuzz_WriteFile(const char *name, const uint8_t *data, size_t size) {
    std::string path = work_dir + "/" + name;
    bool was = Fuzz_GuardArmed();
    Fuzz_Guard(false);
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr || (size > 0 && fwrite(data, 1, size, fp) != size) || fclose(fp) != 0) {
        perror(path.c_str());
        abort();
    }
    Fuzz_Guard(was);
    return path;
}

std::vector<uint8_t> Fuzz_ReadFile(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) return bytes;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, fp)) > 0)
        bytes.insert(bytes.end(), buf, buf + n);
    fclose(fp);
    return bytes;
}

void Fuzz_RunFrames(int n) {
    for (int i = 0; i < n; i++) {
        key_code = KC_NONE;
        Zelmorix_Frame();
    }
}
