// The machine description and its set-up (configuration file, ROM images; software files: core/recognise),
// the escape codes and OS patches, the frame driver and the two machine resets.
// Needs: each module's initialiser at start-up and its step of the frame (devices, input,
// GTIA, sound, ANTIC_Frame, the overlays); the memory map to lay out the machine; the
// processor's, PIA's, ANTIC's and the cartridge's resets; the loaders that Zelmorix_OpenFile
// hands files to (drives, cartridges, executables, cassette, state files); the log and the
// utilities; the processor clock (hw/). The program around it is reached only through the host
// interface (core/host.h): the front end's settings and the display at start-up, the sound
// pause and the built-in menu on KC_UI, the crash call, the monitor and leaving.
// Gives: the machine type, RAM size and TV system that the chips read; key_code, start-up and
// the frame driver and its FrameResult to the main loop; Zelmorix_RunEsc to the processor; the cold start and
// the OS patches to the memory map; Zelmorix_Exit to the processor and the allocators; the
// key codes and file types to the front end; the machine section of the state file.
#pragma once
#include <cstdint>
#include "core/recognise.h"
#include "core/host.h"
#include "core/util.h"

// Machine types.
constexpr int MACHINE_OSA = 0;  // 400/800 with OS revision A
constexpr int MACHINE_OSB = 1;  // 400/800 with OS revision B
constexpr int MACHINE_XLXE = 2; // XL/XE
constexpr int MACHINE_5200 = 3; // 5200 console
// Television systems: scanlines per frame.
constexpr int TV_PAL = 312;
constexpr int TV_NTSC = 262;

// Special key codes; every value of 0 or more is an Atari keyboard code.
constexpr int KC_NONE = -1;                 // no key
constexpr int KC_WARMSTART = -2;            // warm reset
constexpr int KC_COLDSTART = -3;            // cold reset
constexpr int KC_EXIT = -4;                 // leave the program
constexpr int KC_BREAK = -5;                // the BREAK key (handled by the input devices)
constexpr int KC_UI = -7;                   // open the built-in emulator menu
constexpr int KC_SCREENSHOT = -8;           // screenshot of the emulated screen
constexpr int KC_SCREENSHOT_INTERLACE = -9; // interlaced screenshot

// Machine description.
extern int machine_type;  // MACHINE_*
extern int ram_size;      // kilobytes; 321 is the second 320 KB scheme
extern int tv_mode;       // TV_PAL or TV_NTSC
extern int disable_basic; // XL/XE cold starts hold OPTION to switch BASIC off
extern int emuos_mode;    // replacement OS: 0 never, 1 when the OS image fails, 2 always
extern int emuos_in_use;  // the machine runs the built-in replacement OS (set by load_roms)

constexpr int MAX_DIRECTORIES = 8; // slots of ATARI_FILES_DIR and SAVED_FILES_DIR

// ROM image paths; the one-character string "\n" means "not set".
extern char atari_osa_filename[UTIL_PATH_SIZE];
extern char atari_osb_filename[UTIL_PATH_SIZE];
extern char atari_xlxe_filename[UTIL_PATH_SIZE];
extern char atari_5200_filename[UTIL_PATH_SIZE];
extern char atari_basic_filename[UTIL_PATH_SIZE];
extern char rtconfig_filename[UTIL_PATH_SIZE]; // the user's configuration file
// Configuration file to read at start-up instead of the user's (empty: the user's); set by the
// program entry from "-config" before the emulator is brought up.
extern char alt_config_filename[UTIL_PATH_SIZE];
// Directories for software and saved files, for the built-in menu's file selector.
extern char atari_files_dir[MAX_DIRECTORIES][UTIL_PATH_SIZE];
extern char saved_files_dir[MAX_DIRECTORIES][UTIL_PATH_SIZE];
extern int n_atari_files_dir;
extern int n_saved_files_dir;

// Escape codes: host routines behind the opcodes 0xF2 (ESCAPE) and 0xD2 (ESCRTS).
constexpr uint8_t ESC_OPCODE = 0xf2;         // routine, then execution goes on after the code byte
constexpr uint8_t ESCRTS_OPCODE = 0xd2;      // routine, then an RTS
constexpr uint8_t ESC_SIOV = 0x00;           // the serial-bus entry
constexpr uint8_t ESC_BINLOADER_CONT = 0x0d; // the executable loader's continuation
constexpr uint8_t ESC_COPENLOAD = 0xa8;      // cassette leader load
constexpr uint8_t ESC_COPENSAVE = 0xa9;      // cassette leader save
typedef void (*EscFunctionType)(void);
extern int enable_sio_patch;              // the serial-bus entry and cassette leaders are patched
extern uint16_t esc_address[256];         // where each code's escape opcode was installed
extern EscFunctionType esc_function[256]; // each code's host routine, or null

// Frame driver state.
extern int key_code;                            // Atari key code for the frame about to run
extern int display_screen;                      // the frame just run was drawn and must be shown
extern int refresh_rate;                        // draw one frame in every refresh_rate
extern int refresh_counter;                     // frames since the last drawn frame
extern int sprite_collisions_in_skipped_frames; // compute collisions in undrawn frames
extern unsigned int nframes;                    // emulated frames since start
extern int hold_start;                          // the next cold start holds START
extern int loading_basic;                       // a BASIC program is being loaded: keep BASIC on
extern int machine_powered_off;                 // the ROM images failed: no OS or BIOS to run

// Bring the emulator up: configuration, ROM images, every module, cold start. Returns 1, or 0
// when a module refused one of its options (everything is set up all the same).
int Zelmorix_Initialise(int *argc, char *argv[]);
// Load the ROM images of the current machine and power it on; 0 when the images fail.
int Zelmorix_InitialiseMachine(void);
// Read the configuration file (alt_file, or the user's, or the system's); 0 when none.
int Zelmorix_ReadConfig(const char *alt_file);
// Write the configuration file whole (or leave the old one as it was); 0 on any failure.
int Zelmorix_WriteConfig(void);
// Fill the ROM slots (only those not set, when only_if_not_set) from a directory.
void Zelmorix_FindROMImages(const char *directory, int only_if_not_set);
// Read the ROM images of the current machine into atari_os and atari_basic; 0 on failure.
int load_roms(void);
// Run one emulated frame, acting first on the special key codes; what it ended with. A
// powered-off machine runs no chip: the frame draws why into the screen buffer instead.
FrameResult Zelmorix_Frame(void);
// Why the machine is powered off, for the screen and the log.
const char *Zelmorix_PoweredOffReason(void);
// Cold reset: chips and processor reset, COLDST set, console keys primed.
void Coldstart(void);
// Warm reset: NMI on the 400/800, a hardware reset on XL/XE and 5200.
void Warmstart(void);
// Leave through the host (or with run_monitor, first offer its monitor); 1 means emulation
// goes on.
int Zelmorix_Exit(int run_monitor);

// Install an escape (0xF2, code) at address.
void Zelmorix_AddEsc(uint16_t address, uint8_t esc_code, EscFunctionType function);
// The same followed by an RTS (three bytes).
void Zelmorix_AddEscRts(uint16_t address, uint8_t esc_code, EscFunctionType function);
// An ESCRTS (0xD2, code): two bytes, the RTS is done by the processor.
void Zelmorix_AddEscRts2(uint16_t address, uint8_t esc_code, EscFunctionType function);
// Forget a code's routine (memory is not touched).
void Zelmorix_RemoveEsc(uint8_t esc_code);
// Forget every routine.
void Zelmorix_ClearAllEsc(void);
// Run the host routine installed behind an escape code (regPC is past the code byte); an
// escape without routine or away from its place is a crash.
void Zelmorix_RunEsc(uint8_t esc_code);
// Patch the OS image just copied into memory (devices, serial bus, cassette, XL/XE bytes).
void Zelmorix_PatchOS(void);
// Copy the OS ROM into memory again and re-apply every patch.
void Zelmorix_UpdatePatches(void);

class StateStream; // core/statesav.h

// The machine section of the state file: television system, machine type and memory size.
// Loading sets them and loads the ROM images of the restored machine (load_roms()'s result;
// 1 in the other directions); over a file's bytes it sets the stream's machine and memory size.
int MainState(StateStream &s);
