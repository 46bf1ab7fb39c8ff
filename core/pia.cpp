// The PIA (6520) at 0xD300: ports A and B with their direction and control registers.
// Port A carries joysticks 0 and 1; port B joysticks 2 and 3 on the 400/800 and the memory
// banking on XL/XE, where every change goes to MEMORY_HandlePORTB before the register changes.
#include "core/pia.h"
#include "core/atari.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "devices/input.h"
#include "devices/sio.h"

uint8_t PACTL = PIA_CTL_START;
uint8_t PBCTL = PIA_CTL_START;
uint8_t PORTA = 0xff;
uint8_t PORTB = 0xff;
uint8_t PORTA_mask = 0xff;
uint8_t PORTB_mask = 0xff;
uint8_t PORT_input[2] = {0xff, 0xff};

int PIA_Initialise(int *, char *[]) {
    PACTL = PIA_CTL_START;
    PBCTL = PIA_CTL_START;
    PORTA = 0xff;
    PORTB = 0xff;
    PORTA_mask = 0xff;
    PORTB_mask = 0xff;
    PORT_input[0] = PORT_input[1] = 0xff;
    return 1;
}

void PIA_Reset(void) {
    PORTA = 0xff;
    if (machine_type == MACHINE_XLXE) MEMORY_HandlePORTB(0xff, (uint8_t)(PORTB | PORTB_mask));
    PORTB = 0xff;
}

uint8_t PIA_GetByte(uint16_t addr) {
    switch (addr & 0x03) {
    case 0x00: // port A or its direction register
        if ((PACTL & PIA_CTL_PORT) == 0) return (uint8_t)~PORTA_mask;
        return PORT_input[0] & (PORTA | PORTA_mask);
    case 0x01: // port B or its direction register
        if ((PBCTL & PIA_CTL_PORT) == 0) return (uint8_t)~PORTB_mask;
        if (machine_type == MACHINE_XLXE) return PORTB | PORTB_mask;
        return PORT_input[1] & (PORTB | PORTB_mask);
    case 0x02: // port A control; interrupt flags read 0
        return PACTL & PIA_CTL_READABLE;
    default: // port B control
        return PBCTL & PIA_CTL_READABLE;
    }
}

void PIA_PutByte(uint16_t addr, uint8_t byte) {
    switch (addr & 0x03) {
    case 0x00: // port A or its direction register
        if (PACTL & PIA_CTL_PORT)
            PORTA = byte;
        else
            PORTA_mask = (uint8_t)~byte;
        INPUT_SelectMultiJoy((PORTA | PORTA_mask) >> 4);
        break;
    case 0x01: // port B or its direction register
        if (machine_type == MACHINE_XLXE) {
            if (PBCTL & PIA_CTL_PORT) {
                MEMORY_HandlePORTB((uint8_t)(byte | PORTB_mask), (uint8_t)(PORTB | PORTB_mask));
                PORTB = byte;
            } else {
                MEMORY_HandlePORTB((uint8_t)(~byte | PORTB), (uint8_t)(PORTB | PORTB_mask));
                PORTB_mask = (uint8_t)~byte;
            }
        } else if (PBCTL & PIA_CTL_PORT) {
            PORTB = byte;
        } else {
            PORTB_mask = (uint8_t)~byte;
        }
        break;
    case 0x02: // port A control: CA2 drives the cassette motor (active low)
        if ((PACTL ^ byte) & PIA_CTL_C2_HIGH) SIO_TapeMotor((byte & PIA_CTL_C2_HIGH) ? 0 : 1);
        PACTL = byte;
        break;
    default: // port B control: CB2 is the serial bus command line (active low)
        if ((PBCTL ^ byte) & PIA_CTL_C2_HIGH) SwitchCommandFrame((byte & PIA_CTL_C2_HIGH) ? 0 : 1);
        PBCTL = byte;
        break;
    }
}

// ---- State file ----

// Kinds of 320 KB expansion in the state file.
constexpr int XE320_NONE = 0;  // any other memory size
constexpr int XE320_RAMBO = 1; // ram_size 320
constexpr int XE320_COMPY = 2; // ram_size RAM_320_COMPY_SHOP

// The registers are restored as they were, without the side effects of writing them: the
// banking they select is in the memory section already.
void PIAState(StateStream &s) {
    int bank = xe_bank, selftest = selftest_enabled, cart_a0bf = cartA0BF_enabled;
    int xe320 = ram_size == RAM_320_RAMBO        ? XE320_RAMBO
                : ram_size == RAM_320_COMPY_SHOP ? XE320_COMPY
                                                 : XE320_NONE;
    s.u8(PACTL);
    s.u8(PBCTL);
    s.u8(PORTA);
    s.u8(PORTB);
    s.i32(bank);
    s.i32(selftest);
    s.i32(xe320);
    s.i32(cart_a0bf);
    s.u8(PORTA_mask);
    s.u8(PORTB_mask);
    if (!s.loading()) return;
    // The machine code does not tell the two 320 KB expansions apart; this field does.
    if (xe320 == XE320_RAMBO && machine_type == MACHINE_XLXE && ram_size == RAM_320_COMPY_SHOP)
        ram_size = RAM_320_RAMBO;
    MEMORY_StateRestoreBanking(bank, selftest, cart_a0bf);
}
