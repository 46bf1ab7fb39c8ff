// The PIA: two 8-bit ports (joysticks, XL/XE banking) and their control registers.
#pragma once
#include <cstdint>

extern uint8_t PACTL;        // port A control register
extern uint8_t PBCTL;        // port B control register
extern uint8_t PORTA;        // port A output register
extern uint8_t PORTB;        // port B output register
extern uint8_t PORTA_mask;   // complement of port A's direction register (1 = input)
extern uint8_t PORTB_mask;   // the same for port B
extern uint8_t PORT_input[2]; // levels the outside world puts on ports A and B

// Start values of the registers.
int PIA_Initialise(int *argc, char *argv[]);
// Ports back to 0xFF; on XL/XE the banking follows.
void PIA_Reset(void);
// Register read and write (two low address bits select the register).
uint8_t PIA_GetByte(uint16_t addr);
void PIA_PutByte(uint16_t addr, uint8_t byte);
// The PIA section of the state file: the registers and the XL/XE banking state.
void PIAStateSave(void);
void PIAStateRead(void);
