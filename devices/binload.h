// The executable loader: Atari binary-load files run straight from a host file. The machine
// boots as if from disk: while loading is requested, drive 1 hands out a one-sector boot
// program whose only instruction is an escape code, and from then on the file's segments are
// read into memory here, each initialisation routine being called through the processor's own
// stack. BASIC programs (saved or listed) are recognised and handed to the screen-editor hooks
// of the host devices, which type the command that loads them.
// Not here: binary loads through H: (the host devices drive the same segment reader).
// Needs: the escape codes and Coldstart (core/atari), the memory write rule (core/memory), the
// processor registers (core/cpu), drive 1's status and SIO_DisableDrive (devices/sio),
// Device_PatchOS for the BASIC hooks (devices/devices), the escape table (core/esc) and the
// hooks' own restoring (devices/basic_load), so that a new file ends a hand-over still waiting.
// Gives: BIN_loader to the menus and BIN_LoadFile to the file loader; BIN_loader_start to the
// drives' sector reads; start_binloading, bin_file, BIN_ReadSegments and BIN_CallInit to the
// host devices.
#pragma once
#include "core/atari.h"
#include <cstdint>
#include <cstdio>

// Nonzero from the request to load until the first segment header has been read; meanwhile
// every sector read answers the loader's boot sector.
extern int start_binloading;

// Start loading an executable or BASIC program; 1 when the machine is being cold-started to
// run it, 0 on failure (logged, machine untouched).
int BIN_loader(const char *filename);
// The same for a file already open (null: it could not be opened), named for the messages; the
// loader keeps the stream while it loads and closes it otherwise.
int BIN_LoadFile(FILE *fp, const char *filename);
// Close the program being loaded, if any, and drop its load.
void BIN_Close(void);
// The same without the reset: the program loads at the machine's next boot (a reset that
// makes the OS boot from drive 1). 1 when armed, 0 on failure (logged, machine untouched).
int BIN_ArmFile(FILE *fp, const char *filename);
// Fill a 128-byte buffer with the boot sector and install its escape at 0x0706; returns 'C'.
int BIN_loader_start(uint8_t *buffer);
// The escape routine behind the boot sector and behind every return from an initialisation
// routine: reads the next segments.
void BIN_loader_cont(void);

// Shared with binary loads through H:.
constexpr uint16_t RUNAD = 0x02e0;    // run address, set by a segment loading it
constexpr uint16_t INITAD = 0x02e2;   // initialisation address, requested by loading it
constexpr uint8_t INITAD_NONE = 0xd7; // INITAD's high byte while no initialisation is requested
// What ended a run of BIN_ReadSegments.
constexpr int BIN_INIT_DUE = 0;       // a segment requested an initialisation routine
constexpr int BIN_END_AT_HEADER = 1;  // the file ended at (or inside) a segment header
constexpr int BIN_END_IN_SEGMENT = 2; // the file ended inside a segment's data
// Read segments into memory (RAM stored, hardware registers written, ROM skipped, addresses
// wrapping at 0xFFFF) after marking INITAD as not requested. The first header clears
// start_binloading and, with set_runad, points RUNAD at its start; with log_segments each
// segment is logged. Stops after a segment that requested initialisation when honour_init.
int BIN_ReadSegments(FILE *fp, int set_runad, int honour_init, int log_segments);
// Call the routine at INITAD through the stack, so that its RTS comes back through escape
// code 13 to `cont` (which then must drop two stack bytes with BIN_ReturnFromInit).
void BIN_CallInit(EscFunctionType cont);
// At an entry after an initialisation routine: drop the escape's two stack bytes.
void BIN_ReturnFromInit(void);
// Whether a segment requested an initialisation routine that has not been called.
int BIN_InitRequested(void);
// The 16-bit word at an address of memory.
uint16_t BIN_Word(uint16_t addr);

// Pointers and open files (this module has no state-file section).
extern FILE *bin_file; // the executable or BASIC program being loaded, or null
