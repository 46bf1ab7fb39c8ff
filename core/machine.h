// The machine: its description (type, memory size, television system), powering it on with
// the ROM images of its type, the cold and warm resets, and its section of the state file.
// Needs: the ROM images (core/roms) and the escape codes (core/esc) to power it on; the memory
// map's power-on layout and the OS patches of the devices; the processor's, PIA's, ANTIC's and
// the cartridge's resets; GTIA's console table for the keys held at a cold start; the state
// stream (core/statesav).
// Gives: the machine type, RAM size and TV system that the chips read; the powered-off flag to
// the frame driver; the cold start to the memory map and the loaders; the machine section of
// the state file.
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

// The two 320 KB expansions: ram_size holds kilobytes, except that the second scheme, with
// the same 320 KB, is told apart by the value 321.
constexpr int RAM_320_RAMBO = 320;      // RAMBO-style banks
constexpr int RAM_320_COMPY_SHOP = 321; // COMPY-SHOP-style banks (also 320 KB)

// Machine description.
extern int machine_type;        // MACHINE_*
extern int ram_size;            // kilobytes, or RAM_320_COMPY_SHOP
extern int tv_mode;             // scanlines per frame: TV_PAL or TV_NTSC
extern int disable_basic;       // XL/XE cold starts hold OPTION to switch BASIC off
extern int emuos_mode;          // replacement OS: 0 never, 1 when the OS image fails, 2 always
extern int emuos_in_use;        // the machine runs the built-in replacement OS (set by load_roms)
extern int hold_start;          // the next cold start holds START
extern int loading_basic;       // a BASIC program is being loaded: keep BASIC on
extern int machine_powered_off; // the ROM images failed: no OS or BIOS to run

// Load the ROM images of the current machine and power it on; 0 when the images fail.
int Zelmorix_InitialiseMachine(void);
// Cold reset: chips and processor reset, COLDST set, console keys primed.
void Coldstart(void);
// Warm reset: NMI on the 400/800, a hardware reset on XL/XE and 5200.
void Warmstart(void);

class StateStream; // core/statesav.h

// The machine section of the state file: television system, machine type and memory size.
// Loading sets them and loads the ROM images of the restored machine (load_roms()'s result;
// 1 in the other directions); over a file's bytes it sets the stream's machine and memory size.
int MainState(StateStream &s);
