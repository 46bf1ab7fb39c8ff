// GTIA: registers, console keys and triggers.
// FIXME: not yet built beyond the state the resets and banking touch; the chip itself comes later.
#pragma once
#include <cstdint>

extern uint8_t GRACTL;        // graphics control (bit 2: trigger latching)
extern uint8_t TRIG[4];       // trigger inputs (0 pressed); TRIG[3] is the XL/XE cartridge line
extern uint8_t TRIG_latch[4]; // latched triggers
extern int consol_index;      // reads of CONSOL still answered from consol_table
extern uint8_t consol_table[3]; // console-key override after a cold start
extern int atari_speaker;       // console speaker: 1 while CONSOL bit 3 was last written as 0

// Register read and write.
uint8_t GTIA_GetByte(uint16_t addr);
void GTIA_PutByte(uint16_t addr, uint8_t byte);
// Per-frame step: console keys and trigger latches.
void GTIA_Frame(void);
// Take the options and build the tables.
int GTIA_Initialise(int *argc, char *argv[]);
