// The boot doctor: the set-ups come from the file's kind and the images present, each run goes
// through the machine's own power-on, the file opener and the frame driver, and is judged from
// the screen buffer and the processor's instruction history.
#include "core/doctor.h"
#include "core/emuos.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/util.h"
#include "devices/binload.h"
#include "devices/cartridge.h"
#include "devices/sio.h"
#include "video/screen.h"
#include <cstdio>
#include <cstring>
#include <initializer_list>

constexpr int BRK_SLIDE = 3;          // frames in a row whose BRK lies further on through zeros
constexpr uint16_t OS_START = 0xc000; // from here up the OS (with the chips and floating point)

static const char *const verdict_name[] = {
    "works",                   // DOCTOR_WORKS
    "crashes",                 // DOCTOR_CRASH
    "hangs",                   // DOCTOR_HANG
    "ends at the idle screen", // DOCTOR_IDLE
    "does not start",          // DOCTOR_NO_START
    "cannot run (no OS)",      // DOCTOR_CANNOT_RUN
};

int doctor_last_brk = -1;
int doctor_brk_frames = 0;

void DOCTOR_ResetStrayBreaks(void) {
    doctor_last_brk = -1;
    doctor_brk_frames = 0;
}

// Only zeros from `from` up to `to`: empty memory.
static bool zeros_between(int from, int to) {
    for (int a = from; a <= to; a++)
        if (memory[a] != 0x00) return false;
    return true;
}

int DOCTOR_StrayBreaks(void) {
    int latest = -1;
    for (int i = 1; i <= REMEMBER_PC_STEPS && latest < 0; i++) {
        uint16_t pc = remember_PC[(remember_PC_curpos - i) & (REMEMBER_PC_STEPS - 1)];
        if (memory[pc] == 0x00) latest = pc;
    }
    if (latest < 0) {
        DOCTOR_ResetStrayBreaks();
        return -1;
    }
    const bool slid =
        doctor_last_brk >= 0 && latest > doctor_last_brk && zeros_between(doctor_last_brk, latest);
    doctor_brk_frames = slid ? doctor_brk_frames + 1 : 1;
    doctor_last_brk = latest;
    return doctor_brk_frames >= BRK_SLIDE ? latest : -1;
}

// ---- The set-ups ----

static const char *os_image_of(int machine) {
    switch (machine) {
    case MACHINE_OSA: return atari_osa_filename;
    case MACHINE_OSB: return atari_osb_filename;
    case MACHINE_5200: return atari_5200_filename;
    default: return atari_xlxe_filename;
    }
}

static bool is_disk(int type) {
    return type == FILETYPE_ATR || type == FILETYPE_XFD || type == FILETYPE_ATR_GZ ||
           type == FILETYPE_XFD_GZ || type == FILETYPE_DCM;
}

// The machine's set-up as it stands.
static DoctorSetup current_setup(void) {
    const int builtin = emuos_mode == 2 || emuos_in_use;
    const int basic = builtin && emubasic_h == nullptr ? 0 : !disable_basic;
    return {machine_type, ram_size, tv_mode, basic, enable_sio_patch, builtin};
}

static bool same_setup(const DoctorSetup &a, const DoctorSetup &b) {
    return a.machine == b.machine && a.ram == b.ram && a.tv == b.tv && a.basic == b.basic &&
           a.sio_patch == b.sio_patch && a.builtin_os == b.builtin_os;
}

static void add_setup(DoctorRow *rows, int *count, int max_rows, const DoctorSetup &s) {
    for (int i = 0; i < *count; i++)
        if (same_setup(rows[i].setup, s)) return;
    if (*count < max_rows) rows[(*count)++] = {s, DOCTOR_WORKS};
}

// The set-ups that make sense for the file: the 5200 for a 5200 cartridge, else both computers,
// both TV systems, BASIC off and on (on the built-in OS with our BASIC, on the user's with a
// BASIC image), the disk patch only for disks, the user's OS image only when it is there.
static int plan_setups(const char *path, DoctorRow *rows, int max_rows) {
    const int type = Zelmorix_DetectFileType(path);
    int count = 0;
    add_setup(rows, &count, max_rows, current_setup());
    if (type == FILETYPE_ROM || type == FILETYPE_CART) {
        // The probe says whether the image is a 5200's: its type, inserted without switching.
        const int keep = cart_switch_machine;
        cart_switch_machine = 1;
        const bool for_5200 = CART_Insert(path) >= 0 && CART_IsFor5200(cart_type);
        cart_switch_machine = keep;
        CART_Remove();
        if (for_5200) {
            // Our BIOS when there is one, and the user's BIOS image when it is there.
            count = 0;
            const bool own_bios = Util_fileexists(atari_5200_filename) || emubios_h == nullptr;
            for (int tv : {TV_NTSC, TV_PAL}) {
                if (emubios_h != nullptr)
                    add_setup(rows, &count, max_rows, {MACHINE_5200, 16, tv, 0, enable_sio_patch, 1});
                if (own_bios)
                    add_setup(rows, &count, max_rows, {MACHINE_5200, 16, tv, 0, enable_sio_patch, 0});
            }
            return count;
        }
    }
    const bool with_basic = Util_fileexists(atari_basic_filename), ours = emubasic_h != nullptr;
    const int machines[2][2] = {{MACHINE_XLXE, 64}, {MACHINE_OSB, 48}};
    for (const auto &m : machines) {
        // An XL/XE's own OS image runs only with a BASIC image beside it.
        const bool own_os = Util_fileexists(os_image_of(m[0])) && (m[0] != MACHINE_XLXE || with_basic);
        for (int tv : {TV_PAL, TV_NTSC})
            for (int patch = is_disk(type) ? 1 : enable_sio_patch; patch >= 0; patch--) {
                for (int basic = 0; basic <= (ours ? 1 : 0); basic++)
                    add_setup(rows, &count, max_rows, {m[0], m[1], tv, basic, patch, 1});
                for (int basic = 0; own_os && basic <= (with_basic ? 1 : 0); basic++)
                    add_setup(rows, &count, max_rows, {m[0], m[1], tv, basic, patch, 0});
                if (!is_disk(type)) break;
            }
    }
    return count;
}

// ---- One run ----

// A cheap fingerprint of the screen buffer, to see whether the picture changes.
static uint32_t screen_hash(void) {
    uint32_t h = 2166136261u;
    if (atari_screen == nullptr) return h;
    for (int i = 0; i < ATARI_WIDTH * ATARI_HEIGHT; i += 3)
        h = (h ^ atari_screen[i]) * 16777619u;
    return h;
}

// Where the processor is: the span of the last instructions and whether all lie in the OS.
static void history_span(int *span, bool *in_os) {
    uint16_t low = 0xffff, high = 0;
    *in_os = true;
    for (int i = 0; i < REMEMBER_PC_STEPS; i++) {
        uint16_t pc = remember_PC[i];
        if (pc < low) low = pc;
        if (pc > high) high = pc;
        if (pc < OS_START) *in_os = false;
    }
    *span = high - low;
}

void Doctor_Apply(const DoctorSetup &s) {
    machine_type = s.machine;
    ram_size = s.ram;
    tv_mode = s.tv;
    disable_basic = !s.basic;
    enable_sio_patch = s.sio_patch;
    emuos_mode = s.builtin_os ? 2 : 0;
}

// The file out of the machine: cartridge, first drive and executable.
static void take_file_out(void) {
    CART_Remove();
    SIO_Dismount(1);
    BIN_Close();
}

static DoctorVerdict run_setup(const char *path, const DoctorSetup &s) {
    Doctor_Apply(s);
    take_file_out();
    Host_TakeCrash();
    DOCTOR_ResetStrayBreaks();
    if (!Zelmorix_InitialiseMachine()) return DOCTOR_CANNOT_RUN;
    if (Zelmorix_OpenFile(path, 1, 1, 1) == 0) return DOCTOR_NO_START;
    uint32_t last_hash = 0;
    int still = 0;
    for (int frame = 0; frame < DOCTOR_FRAMES; frame++) {
        key_code = KC_NONE;
        FrameResult result = Zelmorix_Frame();
        if (result == FRAME_CRASH || DOCTOR_StrayBreaks() >= 0) return DOCTOR_CRASH;
        if (result == FRAME_POWERED_OFF) return DOCTOR_CANNOT_RUN;
        uint32_t h = screen_hash();
        still = frame > 0 && h == last_hash ? still + 1 : 0;
        last_hash = h;
    }
    if (still < DOCTOR_STILL) return DOCTOR_WORKS;
    int span;
    bool in_os;
    history_span(&span, &in_os);
    if (in_os) return DOCTOR_IDLE;
    return span < DOCTOR_LOOP ? DOCTOR_HANG : DOCTOR_WORKS;
}

// ---- The examination ----

// Keeps the machine's set-up globals (type, memory, TV, BASIC, disk patch, OS mode), the
// cartridge's machine switch and the host's crash call as they were before the runs, and puts
// them back, with the machine powered on again and the file out, when the runs are over.
struct KeptSetup {
    int machine = machine_type, ram = ram_size, tv = tv_mode, basic_off = disable_basic;
    int patch = enable_sio_patch, os_mode = emuos_mode, switch_machine = cart_switch_machine;
    void (*crash)(void) = host.crash;
    void put_back() const {
        host.crash = crash;
        machine_type = machine;
        ram_size = ram;
        tv_mode = tv;
        disable_basic = basic_off;
        enable_sio_patch = patch;
        emuos_mode = os_mode;
        cart_switch_machine = switch_machine;
        take_file_out();
        Host_TakeCrash();
        Zelmorix_InitialiseMachine();
        Coldstart();
    }
};

int Doctor_Examine(const char *path, DoctorRow *rows, int max_rows) {
    KeptSetup kept;
    const int count = plan_setups(path, rows, max_rows);
    cart_switch_machine = 0;          // each run keeps the set-up it is given
    host.crash = headless_host.crash; // and no one answers a crash dialog
    for (int i = 0; i < count; i++)
        rows[i].verdict = run_setup(path, rows[i].setup);
    kept.put_back();
    return count;
}

int Doctor_Best(const DoctorRow *rows, int count) {
    for (int i = 0; i < count; i++)
        if (rows[i].verdict == DOCTOR_WORKS) return i;
    return -1;
}

void Doctor_FormatSetup(const DoctorSetup &s, char *text, int size) {
    const char *machine = s.machine == MACHINE_5200   ? "5200"
                          : s.machine == MACHINE_XLXE ? "XL/XE"
                                                      : "400/800";
    snprintf(text, (size_t)size, "%-7s %2d KB  %-4s  BASIC %-3s  patch %-3s  %s", machine, s.ram,
             s.tv == TV_PAL ? "PAL" : "NTSC", s.basic ? "on" : "off", s.sio_patch ? "on" : "off",
             s.builtin_os                ? "built-in OS"
             : s.machine == MACHINE_5200 ? "own BIOS"
                                         : "own OS");
}

// The verdicts in few letters, for the menu's narrow page.
static const char *const verdict_short[] = {
    "works", "crashes", "hangs", "idle", "no start", "no OS",
};

void Doctor_FormatShort(const DoctorRow &row, char *text, int size) {
    const DoctorSetup &s = row.setup;
    const char *machine = s.machine == MACHINE_5200   ? "5200"
                          : s.machine == MACHINE_XLXE ? "XL/XE"
                                                      : "400/800";
    snprintf(text, (size_t)size, "%-7s %2dK %-4s B%c P%c %-3s %s", machine, s.ram,
             s.tv == TV_PAL ? "PAL" : "NTSC", s.basic ? '+' : '-', s.sio_patch ? '+' : '-',
             s.builtin_os ? "int" : "own", verdict_short[row.verdict]);
}

const char *Doctor_VerdictName(DoctorVerdict verdict) {
    return verdict_name[verdict];
}

void Doctor_PrintTable(const char *path, const DoctorRow *rows, int count) {
    Aprint("Boot doctor: %s under %d set-ups, %d frames each", path, count, DOCTOR_FRAMES);
    char line[160];
    for (int i = 0; i < count; i++) {
        Doctor_FormatSetup(rows[i].setup, line, sizeof line);
        Aprint("  %-60s %s", line, verdict_name[rows[i].verdict]);
    }
    const int best = Doctor_Best(rows, count);
    if (best < 0) {
        Aprint("No set-up works.");
        return;
    }
    Doctor_FormatSetup(rows[best].setup, line, sizeof line);
    Aprint("Works with: %s", line);
}

int Doctor_Run(const char *path) {
    DoctorRow rows[DOCTOR_MAX_ROWS];
    const int count = Doctor_Examine(path, rows, DOCTOR_MAX_ROWS);
    Doctor_PrintTable(path, rows, count);
    const int best = Doctor_Best(rows, count);
    if (best < 0) return 0;
    Doctor_Apply(rows[best].setup);
    return 1;
}
