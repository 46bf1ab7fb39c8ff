// POKEY: registers, timers, interrupts, keyboard.
// FIXME: not yet built; these stand-ins read 0xFF and ignore writes.
#pragma once
#include <cstdint>

extern uint8_t KBCODE;      // code of the last key pressed
extern uint8_t IRQST;       // interrupt status (0 = pending)
extern uint8_t IRQEN;       // interrupt enable
extern uint8_t SKSTAT;      // serial port and keyboard status
extern uint8_t POT_input[8]; // paddle positions from the input devices

// Register read and write.
uint8_t POKEY_GetByte(uint16_t addr);
void POKEY_PutByte(uint16_t addr, uint8_t byte);
// Per-scanline and per-frame steps.
void POKEY_Scanline(void);
void POKEY_Frame(void);
// Take the options and set the registers to their start values.
int POKEY_Initialise(int *argc, char *argv[]);
