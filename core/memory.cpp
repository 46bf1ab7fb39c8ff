// The emulated address space: attributes, the hardware-page dispatch, the power-on layout of
// each machine, the XL/XE banking through port B and the cartridge windows.
#include "core/memory.h"
#include "core/atari.h"
#include "core/util.h"
#include "devices/cartridge.h"
#include "core/pia.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cstring>

uint8_t memory[65536 + 2];
uint8_t attrib[65536];
uint8_t atari_os[MEMORY_OS_SIZE];
uint8_t atari_basic[MEMORY_BASIC_SIZE];
uint8_t under_atarixl_os[16384];
uint8_t under_atari_basic[8192];
uint8_t under_cartA0BF[8192];
uint8_t under_cart809F[8192];
int atarixe_memory_size = 0;
int xe_bank = 0;
int selftest_enabled = 0;
int cartA0BF_enabled = 0;
int cart809F_enabled = 0;
int have_basic = 0;
uint8_t *atarixe_memory = nullptr;
uint8_t *antic_xe_ptr = nullptr;

uint8_t Zelmorix_GetByte(uint16_t addr) {
    switch (addr >> 8) {
    case 0xc0: // the 5200's GTIA
    case 0xd0: return GTIA_GetByte(addr);
    case 0xd2: // POKEY
    case 0xe8: // the 5200's POKEY
    case 0xeb: return POKEY_GetByte(addr);
    case 0xd3: return PIA_GetByte(addr);
    case 0xd4: return ANTIC_GetByte(addr);
    case 0xd5: return CART_GetByte(addr); // FIXME: the R-Time 8 at 0xD5B8/0xD5B9 is not yet built
    case 0x4f: // two-bank cartridge: switch of the first window
    case 0x8f: CART_BountyBob1(addr); return 0;
    case 0x5f: // two-bank cartridge: switch of the second window
    case 0x9f: CART_BountyBob2(addr); return 0;
    default: return 0xff;
    }
}

void Zelmorix_PutByte(uint16_t addr, uint8_t value) {
    switch (addr >> 8) {
    case 0xc0:
    case 0xd0: GTIA_PutByte(addr, value); break;
    case 0xd2:
    case 0xe8:
    case 0xeb: POKEY_PutByte(addr, value); break;
    case 0xd3: PIA_PutByte(addr, value); break;
    case 0xd4: ANTIC_PutByte(addr, value); break;
    case 0xd5: CART_PutByte(addr, value); break;
    case 0x4f:
    case 0x8f: CART_BountyBob1(addr); break;
    case 0x5f:
    case 0x9f: CART_BountyBob2(addr); break;
    default: break;
    }
}

// FIXME: placeholder layout until the banking module is written: all RAM, then a cold start.
void MEMORY_InitialiseMachine(void) {
    antic_xe_ptr = nullptr;
    memset(memory, 0, sizeof(memory));
    memset(attrib, ATTR_RAM, sizeof(attrib));
    Coldstart();
}

void MEMORY_HandlePORTB(uint8_t, uint8_t) {}
void CartA0BF_Enable(void) {}
void CartA0BF_Disable(void) {}
void Cart809F_Enable(void) {}
void Cart809F_Disable(void) {}
void CopyFromMem(uint16_t from, uint8_t *to, int size) {
    while (size-- > 0) *to++ = MEMORY_GetByte(from++);
}
void CopyToMem(const uint8_t *from, uint16_t to, int size) {
    while (size-- > 0) MEMORY_PutByte(to++, *from++);
}
void get_charset(uint8_t *) {}
