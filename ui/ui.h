// The built-in emulator menu, drawn in text mode inside the emulated screen: loading software,
// disk drives and disk sets, cartridges, the tape, the machine and video system, sound, display
// and controller settings, the emulator configuration with its file, states and screenshots,
// the resets, the monitor and leaving the program; and the crash dialog that the processor
// opens for an opcode that halts a real 6502 (or an escape code without routine). Every dialog
// goes through the toolkit's menu driver (ui/ui_basic). Emulation stands still while the menu
// runs; the frame driver pauses the sound around it.
// It does not draw or read keys itself (ui/ui_basic), and keeps no settings of its own: what it
// changes belongs to the modules it calls, and only "Save configuration file" writes them.
// Needs: the toolkit's driver and alt_function (ui/ui_basic); machine set-up, the resets, the
//        configuration file, the file opener and the OS patches (core/atari); the crash state
//        and regPC (core/cpu); the drives, compressed images, cartridges, cassette, host devices,
//        R-Time 8 and controllers (devices/); state files (core/statesav); ANTIC_Frame,
//        artifacting and screenshots (video/); the sound settings (sound/); the front end's
//        record and its menu mapping (frontend/); the monitor and leaving through Atari_Exit
//        (host/atari_sdl).
// Gives: ui() to the frame driver (KC_UI), the processor's crash path and the escape codes;
//        ui_is_active.
#pragma once
#include "core/util.h"

extern int ui_is_active; // 1 while the menu runs
// The file names each kind of dialog starts from: where the last one of its kind ended.
extern char ui_last_program[UTIL_PATH_SIZE];    // Run Atari Program
extern char ui_last_tape[UTIL_PATH_SIZE];       // Select Tape Image
extern char ui_last_state[UTIL_PATH_SIZE];      // Save State, Load State
extern char ui_last_screenshot[UTIL_PATH_SIZE]; // Save Screenshot
extern char ui_last_disk[UTIL_PATH_SIZE];       // disk images
extern char ui_last_disk_set[UTIL_PATH_SIZE];   // Save Disk Set, Load Disk Set
extern char ui_last_cartridge[UTIL_PATH_SIZE];  // cartridge files and ROM images

// Run the menu until the user leaves it (the crash dialog first when crash_code is set).
void ui(void);
