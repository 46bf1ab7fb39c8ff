// The escape codes (host routines behind the opcodes 0xF2 and 0xD2) and the OS patches that
// install them: the serial-bus entry, the cassette leaders and the XL/XE checksum bytes.
// Needs: memory and the processor's registers; the host's crash call for a stray escape; the
// machine type, the OS image (core/roms, core/memory) and port B; the devices' own patches,
// the serial bus and the cassette leader routines.
// Gives: Zelmorix_RunEsc to the processor; installing and forgetting routines to the devices;
// the OS patches to the memory map and to powering on.
#pragma once
#include <cstdint>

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
