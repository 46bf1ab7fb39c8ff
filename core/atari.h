// The machine description, the frame driver and the two machine resets.
#pragma once
#include <cstdint>

// Machine types.
constexpr int MACHINE_OSA = 0;  // 400/800 with OS revision A
constexpr int MACHINE_OSB = 1;  // 400/800 with OS revision B
constexpr int MACHINE_XLXE = 2; // XL/XE
constexpr int MACHINE_5200 = 3; // 5200 console
// Television systems: scanlines per frame.
constexpr int TV_PAL = 312;
constexpr int TV_NTSC = 262;

// Special key codes; every value of 0 or more is an Atari keyboard code.
constexpr int KC_NONE = -1;                  // no key
constexpr int KC_WARMSTART = -2;             // warm reset
constexpr int KC_COLDSTART = -3;             // cold reset
constexpr int KC_EXIT = -4;                  // leave the program
constexpr int KC_BREAK = -5;                 // the BREAK key (handled by the input devices)
constexpr int KC_UI = -7;                    // open the built-in emulator menu
constexpr int KC_SCREENSHOT = -8;            // screenshot of the emulated screen
constexpr int KC_SCREENSHOT_INTERLACE = -9;  // interlaced screenshot

// Machine description.
extern int machine_type; // MACHINE_*
extern int ram_size;     // kilobytes; 321 is the second 320 KB scheme
extern int tv_mode;      // TV_PAL or TV_NTSC
extern int disable_basic; // XL/XE cold starts hold OPTION to switch BASIC off

// Frame driver state.
extern int key_code;       // Atari key code for the frame about to run
extern int display_screen; // the frame just run was drawn and must be shown
extern int refresh_rate;   // draw one frame in every refresh_rate
extern int refresh_counter; // frames since the last drawn frame
extern int sprite_collisions_in_skipped_frames; // compute collisions in undrawn frames
extern unsigned int nframes; // emulated frames since start
extern int hold_start;       // the next cold start holds START
extern int loading_basic;    // a BASIC program is being loaded: keep BASIC on

// Bring the emulator up: configuration, ROM images, every module, cold start. Returns 1.
int Zelmorix_Initialise(int *argc, char *argv[]);
// Run one emulated frame, acting first on the special key codes.
void Zelmorix_Frame(void);
// Cold reset: chips and processor reset, COLDST set, console keys primed.
void Coldstart(void);
// Warm reset: NMI on the 400/800, a hardware reset on XL/XE and 5200.
void Warmstart(void);
// Leave (or with run_monitor, first offer the monitor); 1 means emulation goes on.
int Zelmorix_Exit(int run_monitor);
// Run the host routine installed behind an escape code.
void Zelmorix_RunEsc(uint8_t esc_code);
