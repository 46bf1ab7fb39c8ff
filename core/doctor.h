// The boot doctor: a file is started under each sensible set-up in turn (the 400/800 with 48 KB
// and the XL/XE with 64 KB, PAL and NTSC, BASIC off and on where a BASIC image is there, the
// disk patch on and off for disks, the built-in OS and the user's OS image where there is one;
// only the 5200 for a 5200 cartridge) for a few seconds each, and each run is judged: it
// crashed (a halting opcode, or BRK after BRK through empty memory), it hangs (the screen did
// not change for a second and the processor runs a tight loop), it ended at the OS's idle
// screen (the screen still and the processor in the OS), it could not start, or it works. The
// table of runs is printed and the first set-up that works can be taken.
// The machine's set-up is saved before and put back after the runs (the helper that does so
// says which globals it keeps).
// Needs: the machine set-up and its power-on (core/machine), the file opener (core/recognise),
// the frame driver and the host's crash record (core/frame, core/host), the processor's
// history (core/cpu), the cartridge's and disk's removal, the screen buffer, the ROM slots.
// Gives: Doctor_Examine, Doctor_PrintTable, Doctor_Apply and Doctor_Run to the runner and the
// emulator menu; DOCTOR_StrayBreaks to the runner.
#pragma once

// How a run under one set-up ended.
enum DoctorVerdict {
    DOCTOR_WORKS,      // ran, and the screen changes or the program is busy
    DOCTOR_CRASH,      // a halting opcode or stray BRKs
    DOCTOR_HANG,       // a still screen and a tight loop outside the OS
    DOCTOR_IDLE,       // a still screen with the processor in the OS: the idle screen
    DOCTOR_NO_START,   // the file could not be started under it
    DOCTOR_CANNOT_RUN, // no OS or BIOS image for it
};

// One set-up the doctor tries.
struct DoctorSetup {
    int machine;    // MACHINE_*
    int ram;        // KB
    int tv;         // TV_PAL or TV_NTSC
    int basic;      // BASIC on
    int sio_patch;  // the disk patch on
    int builtin_os; // the built-in OS (1) or the user's image (0)
};

// What the stray-BRK check remembers from frame to frame.
extern int doctor_last_brk;   // address of the last frame's latest BRK, or -1
extern int doctor_brk_frames; // frames in a row whose BRK slid further on

struct DoctorRow {
    DoctorSetup setup;
    DoctorVerdict verdict;
};

constexpr int DOCTOR_MAX_ROWS = 64; // set-ups tried at most
constexpr int DOCTOR_FRAMES = 150;  // frames each set-up runs: three seconds of PAL
constexpr int DOCTOR_STILL = 50;    // frames without a screen change that count as a still screen
constexpr int DOCTOR_LOOP = 32;     // bytes of code the instruction history spans in a tight loop

// Run the file under each sensible set-up; the rows in the order tried (the machine's own
// set-up first), at most max_rows. The machine's set-up is put back afterwards, and the file
// is left out of the machine.
int Doctor_Examine(const char *path, DoctorRow *rows, int max_rows);
// The first row that works, or -1.
int Doctor_Best(const DoctorRow *rows, int count);
// Print the table through the log, with the set-up that works named.
void Doctor_PrintTable(const char *path, const DoctorRow *rows, int count);
// A set-up as one line of text (machine, memory, TV, BASIC, disk patch, OS).
void Doctor_FormatSetup(const DoctorSetup &setup, char *text, int size);
// A row in at most 36 characters (short columns, for the menu's page).
void Doctor_FormatShort(const DoctorRow &row, char *text, int size);
// What a verdict says, as the table shows it.
const char *Doctor_VerdictName(DoctorVerdict verdict);
// Take the set-up as the machine's (no power-on).
void Doctor_Apply(const DoctorSetup &setup);
// Examine and print; with a working set-up take it: 1, or 0 when none works.
int Doctor_Run(const char *path);
// Called once a frame: the processor ran into empty memory, seen as a BRK in its instruction
// history further on through zeros than the last frame's, three frames in a row. The address
// of the latest BRK, or -1.
int DOCTOR_StrayBreaks(void);
// Forget the BRKs seen (a new run).
void DOCTOR_ResetStrayBreaks(void);
