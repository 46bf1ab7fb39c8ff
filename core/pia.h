// The PIA (6520) at 0xD300: ports A and B with their direction and control registers. Port A
// carries joysticks 0 and 1; port B joysticks 2 and 3 on the 400/800 and the memory banking on
// XL/XE; the control registers' CA2/CB2 lines drive the cassette motor and the serial bus
// command line. Not here: the PIA's interrupts (their flags read 0) and the parallel bus of
// the XL/XE, which has no devices.
//
// Needs: machine_type and MEMORY_HandlePORTB (XL/XE banking); INPUT_SelectMultiJoy;
//   SIO_TapeMotor and SwitchCommandFrame.
// Gives: the register page to the memory map; PORT_input to the input devices; PORTB and its
//   mask to the memory map and the OS patches; its section of the state file.
#pragma once
#include <cstdint>

// Bits of the control registers PACTL and PBCTL.
constexpr uint8_t PIA_CTL_PORT = 0x04;     // the port's address reaches its data register, else
                                           // its direction register
constexpr uint8_t PIA_CTL_C2_HIGH = 0x08;  // CA2/CB2 high: cassette motor / command line off
constexpr uint8_t PIA_CTL_READABLE = 0x3f; // bits 6-7 (interrupt flags) read 0
constexpr uint8_t PIA_CTL_START = 0x3f;    // power-on value of both control registers

extern uint8_t PACTL;         // port A control register
extern uint8_t PBCTL;         // port B control register
extern uint8_t PORTA;         // port A output register
extern uint8_t PORTB;         // port B output register
extern uint8_t PORTA_mask;    // complement of port A's direction register (1 = input)
extern uint8_t PORTB_mask;    // the same for port B
extern uint8_t PORT_input[2]; // levels the outside world puts on ports A and B

// Start values of the registers.
int PIA_Initialise(int *argc, char *argv[]);
// Ports back to 0xFF; on XL/XE the banking follows.
void PIA_Reset(void);
// Register read and write (two low address bits select the register).
uint8_t PIA_GetByte(uint16_t addr);
void PIA_PutByte(uint16_t addr, uint8_t byte);
class StateStream; // core/statesav.h
// The PIA section of the state file: the registers and the XL/XE banking state.
void PIAState(StateStream &s);
