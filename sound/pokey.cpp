// POKEY stand-in.
// FIXME: not yet built: registers, timers, interrupts, keyboard and serial port come later.
// Until then reads answer 0xFF. The sound registers (offsets 0-9 of each chip) are stored and
// handed to the sound synthesis, the scanline step calls its volume-only hook, and the
// polynomial tables the synthesis reads are built at initialisation.
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include <cstring>

uint8_t AUDF[8];
uint8_t AUDC[8];
uint8_t AUDCTL[2];
int Base_mult[2] = {28, 28};
uint8_t poly9_lookup[POLY9_SIZE];
uint8_t poly17_lookup[POLY17_BYTES];
int stereo_enabled = 0;

uint8_t POKEY_GetByte(uint16_t) {
    return 0xff;
}

// FIXME: not yet built: stand-in that only stores the sound registers and passes them on.
void POKEY_PutByte(uint16_t addr, uint8_t byte) {
    int reg = addr & (stereo_enabled ? 0x1f : 0x0f);
    uint8_t chip = reg >> 4;
    reg &= 0x0f;
    if (reg > 9) return;
    if (reg < 8) {
        if (reg & 1)
            AUDC[chip * 4 + (reg >> 1)] = byte;
        else
            AUDF[chip * 4 + (reg >> 1)] = byte;
    } else if (reg == 8) {
        AUDCTL[chip] = byte;
        Base_mult[chip] = (byte & 0x01) ? 114 : 28;
    }
    Update_pokey_sound((uint16_t)reg, byte, chip, 4);
}

// FIXME: not yet built: stand-in that only drives the sound synthesis's per-line hook.
void POKEY_Scanline(void) {
    Update_vol_only_sound();
}
void POKEY_Frame(void) {}

// FIXME: not yet built: stand-in that clears the sound registers and builds the polynomials.
int POKEY_Initialise(int *, char *[]) {
    memset(AUDF, 0, sizeof(AUDF));
    memset(AUDC, 0, sizeof(AUDC));
    memset(AUDCTL, 0, sizeof(AUDCTL));
    Base_mult[0] = Base_mult[1] = 28;
    uint32_t r = 0x1ff;
    for (int i = 0; i < POLY9_SIZE; i++) {
        r = (r >> 1) + (((r ^ (r >> 5)) & 1) << 8);
        poly9_lookup[i] = (uint8_t)r;
    }
    r = 0x1ffff;
    for (int i = 0; i < POLY17_BYTES; i++) {
        r = (r >> 8) + (((r ^ (r >> 5)) & 0xff) << 9);
        poly17_lookup[i] = (uint8_t)(r >> 1);
    }
    return 1;
}
