// POKEY: registers, timers, interrupts, keyboard.
// FIXME: not yet built; these stand-ins read 0xFF. Writes of the sound registers are stored
// and handed to the sound synthesis, and the scanline step drives its volume-only hook, so
// that sound can be heard and checked before the register model exists.
#pragma once
#include <cstdint>

constexpr int POLY9_SIZE = 511;     // steps of the 9-bit polynomial counter
constexpr int POLY17_SIZE = 131071; // steps of the 17-bit polynomial counter
constexpr int POLY17_BYTES = 16385; // bytes of its 8-steps-per-byte bit stream

// Sound registers of chip 0 (index 0-3) and chip 1 (index 4-7).
extern uint8_t AUDF[8];   // AUDF1-AUDF4 of each chip
extern uint8_t AUDC[8];   // AUDC1-AUDC4 of each chip
extern uint8_t AUDCTL[2]; // audio control of each chip
extern int Base_mult[2];  // machine cycles per base-clock tick: 28 (64 kHz) or 114 (15 kHz)
// Polynomial counters.
extern uint8_t poly9_lookup[POLY9_SIZE];    // 9-bit counter, one step per byte
extern uint8_t poly17_lookup[POLY17_BYTES]; // 17-bit counter as a bit stream, LSB first
// A second chip answers at offsets 0x10-0x1F (configuration STEREO_POKEY).
extern int stereo_enabled;

// Register read and write.
uint8_t POKEY_GetByte(uint16_t addr);
void POKEY_PutByte(uint16_t addr, uint8_t byte);
// Per-scanline and per-frame steps.
void POKEY_Scanline(void);
void POKEY_Frame(void);
// Take the options and set the registers to their start values.
int POKEY_Initialise(int *argc, char *argv[]);
