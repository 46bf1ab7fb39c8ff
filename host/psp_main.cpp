// The program's main loop, its own command line and its exit handler. main() itself is in
// host/main.cpp.
// The exit handler hands the handheld back to its launcher; a desktop has no launcher, so
// there the process simply ends after the files are flushed.
// The handheld's launcher starts the program without arguments; on a desktop the command line
// may name a file to start and make a headless run: a number of frames, then the emulated
// screen saved as a picture, and the program ends by itself.
#include "host/psp_main.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "host/atari_sdl.h"
#include "host/window_host.h"
#include "hw/cpulcd.h"
#include "video/screen.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef ZELMORIX_HANDHELD
static const char LAUNCHER_DIR[] = "/usr/gp2x";
static const char LAUNCHER[] = "/usr/gp2x/gp2xmenu";
#endif

constexpr int EXIT_USAGE = 2;       // a wrong option
constexpr int EXIT_NO_START = 1;    // the named file cannot be started, or the screen not saved
constexpr int EXIT_CRASH = 3;       // a headless run met an opcode that halts the processor
constexpr int EXIT_POWERED_OFF = 4; // a headless run of a machine without an OS or BIOS

int frames_to_run = -1;
char save_screen_filename[UTIL_PATH_SIZE];
int speed_limit_option = -1;
int help_requested = 0;

void cleanup_output(void) {
    fclose(stdout);
    fclose(stderr);
    gp2xRmmodMMUhack();
    set_speed_clock(200);
    cpulcd_deinit();
    sync();
#ifdef ZELMORIX_HANDHELD
    // The launcher is named by its full path, so it is started even if the change of
    // directory failed; if it cannot be started, the process ends normally.
    if (chdir(LAUNCHER_DIR) != 0) {
        // nothing to do: the launcher still runs from its full path
    }
    execl(LAUNCHER, LAUNCHER, (char *)nullptr);
#endif
}

// The value of option i, or null after a message when it has none.
static const char *option_value(int argc, char *argv[], int i) {
    if (i + 1 < argc) return argv[i + 1];
    Aprint("Missing argument for '%s'", argv[i]);
    return nullptr;
}

// A whole number from 0 to most from an option's value, or -1 after a message.
static int option_number(const char *option, const char *value, int most) {
    int n = Util_sscandec(value);
    if (n < 0) {
        Aprint("Invalid argument for '%s': '%s' is not a number", option, value);
    } else if (n > most) {
        Aprint("Invalid argument for '%s': %d is above %d", option, n, most);
        n = -1;
    }
    return n;
}

static bool names_a_picture(const char *filename) {
    size_t len = strlen(filename);
    return len >= 4 &&
           (strcasecmp(filename + len - 4, ".png") == 0 || strcasecmp(filename + len - 4, ".pcx") == 0);
}

int Host_Initialise(int *argc, char *argv[]) {
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        const char *opt = argv[i];
        bool with_value = strcmp(opt, "-config") == 0 || strcmp(opt, "-frames") == 0 ||
                          strcmp(opt, "-save-screen") == 0 || strcmp(opt, "-limit") == 0;
        if (!with_value) {
            if (strcmp(opt, "-help") == 0) {
                help_requested = 1;
                Aprint("\t-config <file>   Read this configuration file instead of ~/.zelmorix.cfg");
                Aprint("\t-frames <n>      Run n frames, then end the program");
                Aprint("\t-save-screen <f> At the end, save the emulated screen (.png or .pcx)");
                Aprint("\t-limit <n>       Speed limit in frames per second, 0-60 (0 = as fast as possible)");
                Aprint("\t<file>           Start this disk, cartridge, executable, tape or state file");
            }
            argv[j++] = argv[i];
            continue;
        }
        const char *value = option_value(*argc, argv, i);
        if (value == nullptr) return 0;
        i++;
        if (strcmp(opt, "-config") == 0) {
            Util_strlcpy(alt_config_filename, value, UTIL_PATH_SIZE);
        } else if (strcmp(opt, "-save-screen") == 0) {
            if (!names_a_picture(value)) {
                Aprint("Invalid argument for '-save-screen': '%s' must end in .png or .pcx", value);
                return 0;
            }
            Util_strlcpy(save_screen_filename, value, UTIL_PATH_SIZE);
        } else {
            bool frames = strcmp(opt, "-frames") == 0;
            int n = option_number(opt, value, frames ? INT_MAX : SPEED_LIMITER_MAX);
            if (n < 0) return 0;
            if (frames)
                frames_to_run = n;
            else
                speed_limit_option = n;
        }
    }
    *argc = j;
    return 1;
}

// The arguments no module took: at most one, naming the file to start. Null when there is
// none; ends the program when one is not a file.
static const char *file_to_start(int argc, char *argv[]) {
    const char *file = nullptr;
    for (int i = 1; i < argc; i++) {
        struct stat st;
        if (strcmp(argv[i], "-help") == 0) continue;
        if (stat(argv[i], &st) == 0 && S_ISREG(st.st_mode)) {
            if (file != nullptr) {
                Aprint("Only one file can be started: '%s' and '%s' were given", file, argv[i]);
                exit(EXIT_USAGE);
            }
            file = argv[i];
        } else if (argv[i][0] == '-') {
            Aprint("Unknown option '%s' (see -help)", argv[i]);
            exit(EXIT_USAGE);
        } else {
            Aprint("Cannot find the file '%s'", argv[i]);
            exit(EXIT_NO_START);
        }
    }
    return file;
}

// Start the file as the front end's loader does, opened once; ends the program when it cannot.
static void start_file(const char *file) {
    LoadFile open_file;
    if (!Zelmorix_OpenLoadFile(file, 0, &open_file)) {
        Aprint("Cannot read the file '%s'", file);
        exit(EXIT_NO_START);
    }
    if (open_file.type == FILETYPE_ERROR) {
        Zelmorix_CloseLoadFile(&open_file);
        Aprint("'%s' is not a disk, cartridge, executable, tape or state file", file);
        exit(EXIT_NO_START);
    }
    if (atari_load_open_rom(&open_file) != 0) {
        Aprint("Cannot start '%s'", file);
        exit(EXIT_NO_START);
    }
}

// End of a headless run: the screen saved when asked, the disks closed, the program ended.
static void finish_run(void) {
    int status = 0;
    if (save_screen_filename[0] != '\0' && !Screen_SaveScreenshot(save_screen_filename, 0)) {
        Aprint("Cannot save the screen to '%s'", save_screen_filename);
        status = EXIT_NO_START;
    }
    Zelmorix_Exit(0);
    exit(status);
}

// A crash in a headless run: nobody could answer a dialog, so the program ends, saying where
// the processor stopped.
static void end_crashed_run(void) {
    CPU_GetStatus();
    Aprint("The machine crashed: opcode $%02X at $%04X (A=$%02X X=$%02X Y=$%02X S=$%02X P=$%02X)",
           host_crash_opcode, host_crash_address, regA, regX, regY, regS, regP);
    Zelmorix_Exit(0);
    exit(EXIT_CRASH);
}

static void end_powered_off_run(void) {
    Aprint("The machine cannot run: %s", Zelmorix_PoweredOffReason());
    Zelmorix_Exit(0);
    exit(EXIT_POWERED_OFF);
}

int SDL_main(int argc, char *argv[]) {
    Host_UseWindow();
    if (!Host_Initialise(&argc, argv)) exit(EXIT_USAGE);
    if (!Zelmorix_Initialise(&argc, argv)) {
        // A module refused one of its options and said why.
        Zelmorix_Exit(0);
        exit(EXIT_USAGE);
    }
    if (help_requested) {
        Zelmorix_Exit(0);
        exit(0);
    }
    const char *file = file_to_start(argc, argv);
    bool headless = frames_to_run >= 0;
    if (file != nullptr || headless) psp_main_menu_at_startup = 0;
    // A run without a user meets a crash without a dialog: the frame reports it.
    if (headless) host.crash = headless_host.crash;
    if (file != nullptr) start_file(file);
    if (speed_limit_option >= 0) ATARI.atari_speed_limiter = speed_limit_option;
    for (long frame = 0; frames_to_run < 0 || frame < frames_to_run; frame++) {
        key_code = psp_update_keys();
        FrameResult result = Zelmorix_Frame();
        if (result == FRAME_QUIT) {
            Zelmorix_Exit(0);
            exit(0);
        }
        if (result == FRAME_CRASH) end_crashed_run();
        if (result == FRAME_POWERED_OFF && headless) end_powered_off_run();
        host.present();
    }
    finish_run();
    return 0;
}
