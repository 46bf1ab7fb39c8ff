// Cartridge stand-in.
// FIXME: not yet built: cartridge types and their banking come later. Until then there is no
// cartridge: the control page reads 0xFF and ignores writes.
#include "devices/cartridge.h"

uint8_t CART_GetByte(uint16_t) { return 0xff; }
void CART_PutByte(uint16_t, uint8_t) {}
void CART_BountyBob1(uint16_t) {}
void CART_BountyBob2(uint16_t) {}
void CART_Start(void) {}

// FIXME: not yet built: no cartridge can be inserted (-1, as for a file that cannot be opened).
int (*CART_Insert_standin_hook)(const char *) = nullptr;

int CART_Insert(const char *filename) { return CART_Insert_standin_hook ? CART_Insert_standin_hook(filename) : -1; }
