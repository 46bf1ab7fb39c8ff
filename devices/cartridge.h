// Cartridges: the control page and banking.
// FIXME: not yet built; these stand-ins have no cartridge.
#pragma once
#include <cstdint>

// Cartridge control page 0xD5.
uint8_t CART_GetByte(uint16_t addr);
void CART_PutByte(uint16_t addr, uint8_t byte);
// Bank switches of the two-bank cartridge's windows.
void CART_BountyBob1(uint16_t addr);
void CART_BountyBob2(uint16_t addr);
// Cartridge banking to its power-on state.
void CART_Start(void);
// Insert a cartridge file; 0 on success.
int CART_Insert(const char *filename);
// Stand-in only: when set, CART_Insert returns what it returns.
extern int (*CART_Insert_standin_hook)(const char *filename);
