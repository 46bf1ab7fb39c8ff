// The emulated address space: attributes, the hardware-page dispatch, the power-on layout of
// each machine, the XL/XE banking through port B (OS, BASIC and self-test ROMs, the extended
// RAM banks of the memory expansions and the 130XE-style separate ANTIC bank) and the
// cartridge windows. The RAM hidden under each ROM is kept in a save buffer and copied back
// when the ROM goes away, so switching costs a copy only when a bit really changes.
// Every fresh copy of the OS is patched (Zelmorix_PatchOS). The memory section of the state
// file holds the address space, its attributes, the save buffers and the expansion block.
#include "core/memory.h"
#include "core/atari.h"
#include "core/util.h"
#include "devices/cartridge.h"
#include "core/pia.h"
#include "core/statesav.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cstdlib>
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
    case 0xd5: return CART_GetByte(addr); // cartridge control page, with the R-Time 8
    case 0x4f:                            // two-bank cartridge: switch of the first window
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

// Offsets in under_atarixl_os of the RAM hidden by the XL/XE ROMs.
constexpr int UNDER_OS_C000 = 0x0000;     // 0xC000-0xCFFF, under the OS
constexpr int UNDER_OS_SELFTEST = 0x1000; // 0x5000-0x57FF, under the self-test ROM
constexpr int UNDER_OS_D800 = 0x1800;     // 0xD800-0xFFFF, under the OS

// Port B bits of the XL/XE memory controller.
constexpr uint8_t PORTB_OS = 0x01;         // set: OS ROM mapped
constexpr uint8_t PORTB_BASIC = 0x02;      // clear: BASIC ROM mapped (a bank bit on 576/1088)
constexpr uint8_t PORTB_CPU_BANK = 0x10;   // clear: the processor sees an extended bank
constexpr uint8_t PORTB_ANTIC_BANK = 0x20; // clear: ANTIC sees an extended bank
constexpr uint8_t PORTB_SELFTEST = 0x80;   // clear: self-test ROM mapped

// Which port B bits form the bank index of each memory expansion, least significant first.
struct BankScheme {
    int ram_size;    // kilobytes
    int n_bits;      // number of index bits
    uint8_t bits[6]; // port B bit numbers
};
constexpr BankScheme bank_schemes[] = {
    {128, 2, {2, 3}},                      // 130XE: banks 1-4
    {192, 3, {2, 3, 6}},                   // 192 KB: banks 1-8
    {RAM_320_RAMBO, 4, {2, 3, 5, 6}},      // RAMBO-style 320 KB: banks 1-16
    {RAM_320_COMPY_SHOP, 4, {2, 3, 6, 7}}, // COMPY-SHOP-style 320 KB: banks 1-16
    {576, 5, {1, 2, 3, 5, 6}},             // 576 KB: banks 1-32
    {1088, 6, {1, 2, 3, 5, 6, 7}},         // 1088 KB: banks 1-64
};

// Bytes of the expansion block for a memory size above 64 KB: bank 0 plus one bank per 16 KB.
static int xe_block_size_for(int ram) {
    return (ram - 64) / 16 * MEMORY_BANK_SIZE + MEMORY_BANK_SIZE;
}
static int xe_block_size(void) {
    return xe_block_size_for(ram_size);
}

// Bank index that port B selects on the current expansion, or -1 when it has no banks.
static int bank_index(uint8_t portb) {
    for (const BankScheme &s : bank_schemes) {
        if (s.ram_size != ram_size) continue;
        int index = 0;
        for (int i = 0; i < s.n_bits; i++)
            index |= ((portb >> s.bits[i]) & 1) << i;
        return index;
    }
    return -1;
}

// Whether BASIC is mapped for a port B value: bit 1 clear, except on 576/1088 where bit 1 is a
// bank bit while the processor sees an extended bank (bit 4 clear).
static bool basic_counts_on(uint8_t portb) {
    if (portb & PORTB_BASIC) return false;
    if ((portb & PORTB_CPU_BANK) == 0) return ram_size != 576 && ram_size != 1088;
    return true;
}

// Whether a port B value with bit 7 clear may map the self-test ROM: only with the OS ROM; on
// the COMPY-SHOP scheme only while neither the processor nor ANTIC sees a bank, on 1088 KB only
// while the processor sees main RAM.
static bool selftest_allowed(uint8_t portb) {
    if (!(portb & PORTB_OS)) return false;
    if (ram_size == RAM_320_COMPY_SHOP)
        return (portb & (PORTB_CPU_BANK | PORTB_ANTIC_BANK)) == (PORTB_CPU_BANK | PORTB_ANTIC_BANK);
    if (ram_size == 1088) return (portb & PORTB_CPU_BANK) != 0;
    return true;
}

// Take the self-test ROM away: the RAM under it comes back (no memory there on 16 KB).
static void selftest_remove(void) {
    if (ram_size > 20) {
        memcpy(memory + 0x5000, under_atarixl_os + UNDER_OS_SELFTEST, 0x800);
        SetRAM(0x5000, 0x57ff);
    } else {
        dFillMem(0x5000, 0xff, 0x800);
    }
    selftest_enabled = 0;
}

// Map the self-test ROM (the OS image's bytes 0x1000-0x17FF) at 0x5000, saving the RAM there.
static void selftest_map(void) {
    if (ram_size > 20) {
        memcpy(under_atarixl_os + UNDER_OS_SELFTEST, memory + 0x5000, 0x800);
        SetROM(0x5000, 0x57ff);
    }
    memcpy(memory + 0x5000, atari_os + 0x1000, 0x800);
    selftest_enabled = 1;
}

// Show another bank at 0x4000-0x7FFF; the visible one goes back into the block first.
static void switch_xe_bank(int bank) {
    if (bank == xe_bank) return;
    memcpy(atarixe_memory + xe_bank * MEMORY_BANK_SIZE, memory + 0x4000, MEMORY_BANK_SIZE);
    memcpy(memory + 0x4000, atarixe_memory + bank * MEMORY_BANK_SIZE, MEMORY_BANK_SIZE);
    xe_bank = bank;
}

// 130XE-style separate access: ANTIC sees a bank the processor does not.
static void set_antic_bank(uint8_t portb, int index) {
    switch (portb & (PORTB_ANTIC_BANK | PORTB_CPU_BANK)) {
    case PORTB_CPU_BANK: // ANTIC on the selected bank, processor on main RAM
        antic_xe_ptr = atarixe_memory + (index + 1) * MEMORY_BANK_SIZE;
        break;
    case PORTB_ANTIC_BANK: // processor on the bank, ANTIC on the main RAM kept in bank 0
        antic_xe_ptr = atarixe_memory;
        break;
    default: // both on the same memory
        antic_xe_ptr = nullptr;
        break;
    }
}

// Map the XL/XE OS ROM at 0xC000-0xCFFF and 0xD800-0xFFFF, saving the RAM there.
static void os_rom_map(void) {
    if (ram_size > 48) {
        memcpy(under_atarixl_os + UNDER_OS_C000, memory + 0xc000, 0x1000);
        memcpy(under_atarixl_os + UNDER_OS_D800, memory + 0xd800, 0x2800);
        SetROM(0xc000, 0xcfff);
        SetROM(0xd800, 0xffff);
    }
    memcpy(memory + 0xc000, atari_os, 0x1000);
    memcpy(memory + 0xd800, atari_os + 0x1800, 0x2800);
    Zelmorix_PatchOS();
}

// Take the OS ROM away: the RAM under it comes back (no memory there on 16 KB). The self-test
// ROM is part of the OS and goes with it.
static void os_rom_remove(void) {
    if (ram_size > 48) {
        memcpy(memory + 0xc000, under_atarixl_os + UNDER_OS_C000, 0x1000);
        memcpy(memory + 0xd800, under_atarixl_os + UNDER_OS_D800, 0x2800);
        SetRAM(0xc000, 0xcfff);
        SetRAM(0xd800, 0xffff);
    } else {
        dFillMem(0xc000, 0xff, 0x1000);
        dFillMem(0xd800, 0xff, 0x2800);
    }
    if (selftest_enabled) selftest_remove();
}

// Map BASIC at 0xA000-0xBFFF, saving the RAM there.
static void basic_map(void) {
    if (ram_size > 40) {
        memcpy(under_atari_basic, memory + 0xa000, 0x2000);
        SetROM(0xa000, 0xbfff);
    }
    memcpy(memory + 0xa000, atari_basic, 0x2000);
}

// Take BASIC away: the RAM under it comes back (no memory there on 16 KB).
static void basic_remove(void) {
    if (ram_size > 40) {
        memcpy(memory + 0xa000, under_atari_basic, 0x2000);
        SetRAM(0xa000, 0xbfff);
    } else {
        dFillMem(0xa000, 0xff, 0x2000);
    }
}

// 400/800: OS at 0xD800, RAM from 0 up to the memory size, nothing (0xFF) above it.
static void layout_400800(void) {
    memcpy(memory + 0xd800, atari_os, 0x2800);
    Zelmorix_PatchOS();
    int top = ram_size * 1024;
    dFillMem(0x0000, 0x00, top);
    SetRAM(0x0000, top - 1);
    if (ram_size < 52) {
        dFillMem((uint16_t)top, 0xff, 0xd000 - top);
        SetROM(top, 0xcfff);
    }
    SetHARDWARE(0xd000, 0xd7ff);
    SetROM(0xd800, 0xffff);
}

// XL/XE: OS at 0xC000 (0xD000-0xD7FF of it is the self-test, mapped later at 0x5000), RAM below.
static void layout_xlxe(void) {
    memcpy(memory + 0xc000, atari_os, 0x4000);
    Zelmorix_PatchOS();
    if (ram_size == 16) {
        dFillMem(0x0000, 0x00, 0x4000);
        SetRAM(0x0000, 0x3fff);
        dFillMem(0x4000, 0xff, 0x8000);
        SetROM(0x4000, 0xcfff);
    } else {
        dFillMem(0x0000, 0x00, 0xc000);
        SetRAM(0x0000, 0xbfff);
        SetROM(0xc000, 0xcfff);
    }
    SetHARDWARE(0xd000, 0xd7ff);
    SetROM(0xd800, 0xffff);
}

// 5200: 16 KB RAM, cartridge space and BIOS ROM above, its chips at 0xC0, 0xD4, 0xE8, 0xEB.
static void layout_5200(void) {
    memcpy(memory + 0xf800, atari_os, 0x800);
    dFillMem(0x0000, 0x00, 0xf800);
    SetRAM(0x0000, 0x3fff);
    SetROM(0x4000, 0xffff);
    SetHARDWARE(0xc000, 0xc0ff); // GTIA
    SetHARDWARE(0xd400, 0xd4ff); // ANTIC
    SetHARDWARE(0xe800, 0xe8ff); // POKEY
    SetHARDWARE(0xeb00, 0xebff); // POKEY (second decode)
}

// The expansion block: reallocated only when its size changes, so an unchanged size keeps it.
static void alloc_xe_memory(void) {
    int size = ram_size > 64 ? xe_block_size() : 0;
    if (size == atarixe_memory_size) return;
    free(atarixe_memory);
    atarixe_memory = size > 0 ? (uint8_t *)Util_malloc(size) : nullptr;
    atarixe_memory_size = size;
}

void MEMORY_InitialiseMachine(void) {
    antic_xe_ptr = nullptr;
    // The fresh layout has main RAM at 0x4000 and no self-test ROM or cartridge window.
    xe_bank = 0;
    selftest_enabled = 0;
    cartA0BF_enabled = 0;
    cart809F_enabled = 0;
    switch (machine_type) {
    case MACHINE_OSA:
    case MACHINE_OSB: layout_400800(); break;
    case MACHINE_XLXE: layout_xlxe(); break;
    case MACHINE_5200: layout_5200(); break;
    default: break;
    }
    alloc_xe_memory();
    // The layout is the map of port B = 0xFF, while the PIA may still hold an older value that
    // the cold start's PIA reset switches away from; bring the map to that value first, so the
    // switch back to 0xFF starts from what is really mapped and the cleared RAM stays cleared.
    if (machine_type == MACHINE_XLXE) MEMORY_HandlePORTB((uint8_t)(PORTB | PORTB_mask), 0xff);
    Coldstart();
}

void MEMORY_HandlePORTB(uint8_t newval, uint8_t oldval) {
    // Extended RAM bank seen by the processor at 0x4000-0x7FFF.
    if (ram_size > 64) {
        int index = bank_index(newval);
        int bank = ((newval & PORTB_CPU_BANK) || index < 0) ? 0 : index + 1;
        // The self-test ROM lies inside the bank window: take it out before the bank moves, so
        // its bytes are not copied into the bank (the COMPY-SHOP scheme also drops it when ANTIC
        // gets its own bank).
        if (selftest_enabled &&
            (bank != xe_bank || (ram_size == RAM_320_COMPY_SHOP && !(newval & PORTB_ANTIC_BANK))))
            selftest_remove();
        switch_xe_bank(bank);
        if (ram_size == 128 || ram_size == 321) set_antic_bank(newval, index);
    }
    // OS ROM.
    if ((newval ^ oldval) & PORTB_OS) {
        if (newval & PORTB_OS)
            os_rom_map();
        else
            os_rom_remove();
    }
    // BASIC ROM; a cartridge at 0xA000 takes precedence.
    if (!cartA0BF_enabled && basic_counts_on(newval) != basic_counts_on(oldval)) {
        if (basic_counts_on(newval))
            basic_map();
        else
            basic_remove();
    }
    // Self-test ROM.
    if (newval & PORTB_SELFTEST) {
        if (selftest_enabled) selftest_remove();
    } else if (!selftest_enabled && selftest_allowed(newval)) {
        selftest_map();
    }
}

// Whether BASIC is mapped under the current effective port B value (XL/XE).
static bool basic_mapped_now(void) {
    return basic_counts_on((uint8_t)(PORTB | PORTB_mask));
}

void CartA0BF_Enable(void) {
    if (cartA0BF_enabled) return;
    if (ram_size > 40) {
        if (machine_type == MACHINE_XLXE && basic_mapped_now()) {
            // BASIC already hides the RAM; keep a copy with the window so that the RAM comes
            // back right even if BASIC is switched off while the cartridge is in.
            memcpy(under_cartA0BF, under_atari_basic, 0x2000);
        } else {
            memcpy(under_cartA0BF, memory + 0xa000, 0x2000);
            SetROM(0xa000, 0xbfff);
        }
    }
    cartA0BF_enabled = 1;
    if (machine_type == MACHINE_XLXE) TRIG[3] = 1; // the XL/XE cartridge-present line
}

void CartA0BF_Disable(void) {
    if (!cartA0BF_enabled) return;
    if (machine_type == MACHINE_XLXE && basic_mapped_now()) {
        // BASIC comes back into the window; the RAM stays hidden under it.
        memcpy(memory + 0xa000, atari_basic, 0x2000);
        if (ram_size > 40) memcpy(under_atari_basic, under_cartA0BF, 0x2000);
    } else if (ram_size > 40) {
        memcpy(memory + 0xa000, under_cartA0BF, 0x2000);
        SetRAM(0xa000, 0xbfff);
    } else {
        dFillMem(0xa000, 0xff, 0x2000);
    }
    cartA0BF_enabled = 0;
    if (machine_type == MACHINE_XLXE) {
        TRIG[3] = 0;
        if (GRACTL & 0x04) TRIG_latch[3] = 0; // trigger latching on
    }
}

void Cart809F_Enable(void) {
    if (cart809F_enabled) return;
    if (ram_size > 32) {
        memcpy(under_cart809F, memory + 0x8000, 0x2000);
        SetROM(0x8000, 0x9fff);
    }
    cart809F_enabled = 1;
}

void Cart809F_Disable(void) {
    if (!cart809F_enabled) return;
    if (ram_size > 32) {
        memcpy(memory + 0x8000, under_cart809F, 0x2000);
        SetRAM(0x8000, 0x9fff);
    } else {
        dFillMem(0x8000, 0xff, 0x2000);
    }
    cart809F_enabled = 0;
}

void CopyFromMem(uint16_t from, uint8_t *to, int size) {
    while (size-- > 0)
        *to++ = MEMORY_GetByte(from++);
}

void CopyToMem(const uint8_t *from, uint16_t to, int size) {
    while (size-- > 0)
        MEMORY_PutByte(to++, *from++);
}

void get_charset(uint8_t *cs) {
    const uint8_t *src;
    switch (machine_type) {
    case MACHINE_OSA:
    case MACHINE_OSB: src = memory + 0xe000; break;
    case MACHINE_XLXE: src = atari_os + 0x2000; break; // whatever the banking shows
    case MACHINE_5200: src = memory + 0xf800; break;
    default: return;
    }
    // The ROM holds the characters in internal order: space, symbols, digits and capitals
    // (bytes 0-511), the control graphics (512-767), lower case (768-1023); ATASCII puts the
    // control graphics first.
    memcpy(cs, src + 512, 256);
    memcpy(cs + 256, src, 512);
    memcpy(cs + 768, src + 768, 256);
}

// ---- State file ----

constexpr int RAM128_PADDING = 768 * 256; // zeros after a 130XE's expansion block in a state file

void MemState(StateStream &s) {
    s.u8(memory, 65536);
    s.u8(attrib, 65536);
    if (s.machine == MACHINE_XLXE) {
        if (s.with_roms) s.u8(atari_basic, MEMORY_BASIC_SIZE);
        s.u8(under_atari_basic, MEMORY_BASIC_SIZE);
        if (s.with_roms) s.u8(atari_os, MEMORY_OS_SIZE);
        s.u8(under_atarixl_os, sizeof(under_atarixl_os));
    }
    if (s.loading()) {
        antic_xe_ptr = nullptr; // until the PIA section gives port B back
        alloc_xe_memory();
    }
    if (s.ram > 64) {
        // A block smaller than the memory size asks for (none yet) is written padded with zeros.
        int size = xe_block_size_for(s.ram), have = atarixe_memory_size < size ? atarixe_memory_size : size;
        s.u8(atarixe_memory, have);
        s.zeros(size - have);
        if (s.ram == 128) s.zeros(RAM128_PADDING);
    }
}

void MEMORY_StateRestoreBanking(int bank, int selftest, int cart_a0bf) {
    // A bank the expansion does not have (a damaged file) is taken as main RAM.
    int banks = atarixe_memory_size / MEMORY_BANK_SIZE - 1;
    xe_bank = bank >= 0 && bank <= banks ? bank : 0;
    selftest_enabled = selftest != 0;
    cartA0BF_enabled = cart_a0bf != 0;
    antic_xe_ptr = nullptr;
    if (machine_type == MACHINE_XLXE && (ram_size == 128 || ram_size == 321)) {
        uint8_t portb = (uint8_t)(PORTB | PORTB_mask);
        set_antic_bank(portb, bank_index(portb));
    }
}
