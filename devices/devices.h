// Host devices reached through patched OS handlers: H: (host files, devices/hdevice), P:
// (printer, devices/printer) and the hooks of the screen editor that hand a BASIC program to
// BASIC (devices/basic_load). This module holds what they share: the settings of the
// configuration file, the escape codes, the CIO status, the patches of the OS's handler tables
// and H:'s table in the parallel-bus page, H:'s entry in HATABS kept once a frame, and the
// command-line options.
// Not here: the 5200 (no HATABS; Device_PatchOS does nothing there).
// Needs: the escape codes and machine type (core/atari), the registers (core/cpu), memory and
// attributes (core/memory), the log, BIN_Word and loading_basic (devices/binload), the devices'
// entry points (devices/hdevice, devices/printer, devices/basic_load).
// Gives: Device_Initialise, Device_PatchOS, Device_UpdatePatches and Device_Frame to machine
// set-up and the frame driver; the settings to the configuration file and the menu;
// Device_SetStatus and Device_WriteFailure to the devices. Includes the devices' headers, so
// one include gives the whole of H:, P: and BASIC loading.
#pragma once
#include "core/util.h"
#include <cstdint>
#include <cstdio>

// Settings kept in the configuration file and changed by the menu.
extern int enable_h_patch;                  // H: present
extern int enable_p_patch;                  // P: present
extern int h_read_only;                     // H: refuses every change to host files
extern char atari_h_dir[4][UTIL_PATH_SIZE]; // host directories of H1: to H4:
extern char h_exe_path[UTIL_PATH_SIZE];     // search path of binary loads, elements split by ";"
extern char print_command[256];             // host print program and its words, "%s" the spool file
extern int devbug;                          // debugging messages through Aprint

// Escape codes of the devices.
constexpr uint8_t ESC_EHOPEN = 0x01; // E: open, while a BASIC program loads
constexpr uint8_t ESC_EHCLOS = 0x02; // E: close
constexpr uint8_t ESC_EHREAD = 0x03; // E: get byte
constexpr uint8_t ESC_EHWRIT = 0x04; // E: put byte
constexpr uint8_t ESC_PHOPEN = 0xb0; // P: open
constexpr uint8_t ESC_PHCLOS = 0xb1; // P: close
constexpr uint8_t ESC_PHWRIT = 0xb3; // P: put byte
constexpr uint8_t ESC_PHSTAT = 0xb4; // P: status
constexpr uint8_t ESC_PHINIT = 0xb6; // P: initialisation
constexpr uint8_t ESC_HHOPEN = 0xc0; // H: open
constexpr uint8_t ESC_HHCLOS = 0xc1; // H: close
constexpr uint8_t ESC_HHREAD = 0xc2; // H: get byte
constexpr uint8_t ESC_HHWRIT = 0xc3; // H: put byte
constexpr uint8_t ESC_HHSTAT = 0xc4; // H: status
constexpr uint8_t ESC_HHSPEC = 0xc5; // H: special commands

// H:'s handler table in the parallel-bus page (marked ROM while H: is present).
constexpr uint16_t H_TABLE = 0xd140;     // six vectors, then the entry points
constexpr uint16_t H_TABLE_END = 0xd161; // its last byte

constexpr uint8_t DEVICE_EOL = 0x9b; // the Atari end of line

// H:'s entry in HATABS, 0 while unknown.
extern uint16_t h_entry_address;

// Take the options of the host and printer devices; current directories back to the roots and
// every H: file closed. Returns 1.
int Device_Initialise(int *argc, char *argv[]);
// Install the device handler patches in the OS just copied into memory; 1 when it patched.
int Device_PatchOS(void);
// Install or remove H:'s handler table after a change of settings.
void Device_UpdatePatches(void);
// Once a frame: put H: back into HATABS when the OS has rebuilt it.
void Device_Frame(void);
// The status of a CIO entry: Y, with N set for an error code.
void Device_SetStatus(uint8_t code);
// The status of a host write that failed (errno err): 162 disk full, 144 any other failure.
uint8_t Device_WriteFailure(int err);

#include "devices/basic_load.h"
#include "devices/hdevice.h"
#include "devices/printer.h"
