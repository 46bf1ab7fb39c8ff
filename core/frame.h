// The frame driver: one emulated television frame per call, after the special key codes are
// acted on; a powered-off machine's frame draws why instead of running the chips.
// Needs: the resets and the powered-off flag (core/machine); the host's sound pause and menu
// (core/host); each module's step of the frame (devices, input, GTIA, ANTIC_Frame, POKEY) and
// the overlays and screenshots (video/screen); the built-in OS's character set for the
// powered-off message.
// Gives: the key codes to the front end; key_code, the frame driver and its FrameResult to the
// main loop; the frame ratio and frame count to the menus and the overlays.
#pragma once
#include "core/host.h"

// Special key codes; every value of 0 or more is an Atari keyboard code.
constexpr int KC_NONE = -1;                 // no key
constexpr int KC_WARMSTART = -2;            // warm reset
constexpr int KC_COLDSTART = -3;            // cold reset
constexpr int KC_EXIT = -4;                 // leave the program
constexpr int KC_BREAK = -5;                // the BREAK key (handled by the input devices)
constexpr int KC_UI = -7;                   // open the built-in emulator menu
constexpr int KC_SCREENSHOT = -8;           // screenshot of the emulated screen
constexpr int KC_SCREENSHOT_INTERLACE = -9; // interlaced screenshot

constexpr int REFRESH_RATE_MAX = 99; // the largest frame ratio any setting takes

// Frame driver state. refresh_rate is the one frame-skip setting: the configuration's
// SCREEN_REFRESH_RATIO, the emulator menu's ratio and the front end's "Skip frame" (one less).
extern int key_code;                            // Atari key code for the frame about to run
extern int display_screen;                      // the frame just run was drawn and must be shown
extern int refresh_rate;                        // draw one frame in every refresh_rate
extern int refresh_counter;                     // frames since the last drawn frame
extern int sprite_collisions_in_skipped_frames; // compute collisions in undrawn frames
extern unsigned int nframes;                    // emulated frames since start

// Run one emulated frame, acting first on the special key codes; what it ended with. A
// powered-off machine runs no chip: the frame draws why into the screen buffer instead.
FrameResult Zelmorix_Frame(void);
// Why the machine is powered off, for the screen and the log.
const char *Zelmorix_PoweredOffReason(void);
