// POKEY: registers, timers, interrupts, keyboard.
// FIXME: not yet built; these stand-ins read 0xFF and ignore writes.
#pragma once
#include <cstdint>

// Register read and write.
uint8_t POKEY_GetByte(uint16_t addr);
void POKEY_PutByte(uint16_t addr, uint8_t byte);
// Per-scanline and per-frame steps.
void POKEY_Scanline(void);
void POKEY_Frame(void);
// Take the options and set the registers to their start values.
int POKEY_Initialise(int *argc, char *argv[]);

// A second chip answers at offsets 0x10-0x1F (configuration STEREO_POKEY).
extern int stereo_enabled;
