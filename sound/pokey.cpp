// POKEY stand-in.
// FIXME: not yet built: registers, timers, interrupts, keyboard and serial port come later.
// Until then reads answer 0xFF and writes are ignored.
#include "sound/pokey.h"

uint8_t KBCODE = 0xff;
uint8_t IRQST = 0xff;
uint8_t IRQEN = 0x00;
uint8_t SKSTAT = 0xef;
uint8_t POT_input[8] = {228, 228, 228, 228, 228, 228, 228, 228};

uint8_t POKEY_GetByte(uint16_t) { return 0xff; }
void POKEY_PutByte(uint16_t, uint8_t) {}
void POKEY_Scanline(void) {}
void POKEY_Frame(void) {}
int POKEY_Initialise(int *, char *[]) { return 1; }
