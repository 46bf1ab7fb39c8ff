// The emulated 64 KB address space, its attributes, the hardware-page dispatch,
// the power-on layout of each machine and the XL/XE banking through port B.
// Needs: the register decodes of GTIA, POKEY, the PIA, ANTIC and the cartridge page for the
// hardware pages; the machine type and RAM size, the cold start and the OS patches (core/atari)
// for a layout or a switch of the OS ROM; Util_malloc for the expansion banks; the state-file
// encoders (core/statesav).
// Gives: memory and attrib with the processor's access rules to the processor and the loaders;
// ANTIC's view of memory (antic_xe_ptr, CopyFromMem) to ANTIC and the playfield fetch;
// MEMORY_HandlePORTB to the PIA; the power-on layout and the ROM image buffers to machine
// set-up; the cartridge windows to the cartridges and the input devices (TRIG3); the memory
// section of the state file (with the size it has) to the state file and the processor.
#pragma once
#include <cstdint>

// Attributes of an address.
constexpr uint8_t ATTR_RAM = 0;      // plain memory
constexpr uint8_t ATTR_ROM = 1;      // writes ignored
constexpr uint8_t ATTR_HARDWARE = 2; // reads and writes go to a chip

// Sizes of the ROM images and save buffers.
constexpr int MEMORY_OS_SIZE = 16384;   // largest operating system image (XL/XE)
constexpr int MEMORY_BASIC_SIZE = 8192; // BASIC ROM, 0xA000-0xBFFF
constexpr int MEMORY_BANK_SIZE = 16384; // one expansion bank, 0x4000-0x7FFF

extern uint8_t memory[65536 + 2];              // the visible address space (+2 for word reads at 0xFFFF)
extern uint8_t attrib[65536];                  // one attribute per address
extern uint8_t atari_os[MEMORY_OS_SIZE];       // operating system ROM image
extern uint8_t atari_basic[MEMORY_BASIC_SIZE]; // BASIC ROM image
extern uint8_t under_atarixl_os[16384];        // RAM hidden by the XL/XE ROMs
extern uint8_t under_atari_basic[8192];        // RAM hidden by BASIC
extern uint8_t under_cartA0BF[8192];           // RAM hidden by a cartridge at 0xA000
extern uint8_t under_cart809F[8192];           // RAM hidden by a cartridge at 0x8000
extern int atarixe_memory_size;                // size of the expansion block in bytes (0 when none)
extern int xe_bank;                            // bank visible at 0x4000-0x7FFF: 0 main RAM, 1..N extended
extern int selftest_enabled;                   // the self-test ROM is mapped at 0x5000-0x57FF
extern int cartA0BF_enabled;                   // a cartridge occupies 0xA000-0xBFFF
extern int cart809F_enabled;                   // a cartridge occupies 0x8000-0x9FFF
extern int have_basic;                         // a BASIC image (or ours) is there to map
// Pointers (state files skip them).
extern uint8_t *atarixe_memory; // the expansion banks (bank 0 keeps main RAM while switched out)
extern uint8_t *antic_xe_ptr;   // ANTIC's own view of 0x4000-0x7FFF, or null

// Read rule of the processor's data accesses: hardware pages go to the chips.
inline uint8_t MEMORY_GetByte(uint16_t addr);
// Write rule: RAM stored, ROM ignored, hardware to the chips.
inline void MEMORY_PutByte(uint16_t addr, uint8_t value);

// Read a hardware register, dispatched by page; pages without a handler read 0xFF.
uint8_t Zelmorix_GetByte(uint16_t addr);
// Write a hardware register, dispatched by page; pages without a handler ignore it.
void Zelmorix_PutByte(uint16_t addr, uint8_t value);
// Power-on layout of the current machine, then a cold start.
void MEMORY_InitialiseMachine(void);
// XL/XE banking after a change of port B (effective values, new and old).
void MEMORY_HandlePORTB(uint8_t newval, uint8_t oldval);
// Open and close the cartridge windows.
void CartA0BF_Enable(void);
void CartA0BF_Disable(void);
void Cart809F_Enable(void);
void Cart809F_Disable(void);
// Copy between emulated memory (access rules, wrapping at 0xFFFF) and a host buffer.
void CopyFromMem(uint16_t from, uint8_t *to, int size);
void CopyToMem(const uint8_t *from, uint16_t to, int size);
// Fill a 1024-byte buffer with the built-in character set in ATASCII order.
void get_charset(uint8_t *cs);
class StateStream; // core/statesav.h
// The memory section of the state file, laid out for the stream's machine and memory size
// (the XL/XE ROM images when the stream is with_roms); loading makes the expansion block fit.
void MemState(StateStream &s);
// Banking read back from a state file (after the PIA's port B): the processor's bank, the
// self-test ROM and cartridge window flags, and ANTIC's own bank as port B selects it.
void MEMORY_StateRestoreBanking(int bank, int selftest, int cart_a0bf);

// Helpers for laying out memory, used by the layouts and the loaders.
inline void dFillMem(uint16_t addr, uint8_t value, int size); // fill bytes
inline void SetRAM(int addr1, int addr2);                     // mark addr1..addr2 RAM
inline void SetROM(int addr1, int addr2);                     // mark addr1..addr2 ROM
inline void SetHARDWARE(int addr1, int addr2);                // mark addr1..addr2 hardware

inline uint8_t MEMORY_GetByte(uint16_t addr) {
    return attrib[addr] == ATTR_HARDWARE ? Zelmorix_GetByte(addr) : memory[addr];
}
inline void MEMORY_PutByte(uint16_t addr, uint8_t value) {
    if (attrib[addr] == ATTR_RAM)
        memory[addr] = value;
    else if (attrib[addr] == ATTR_HARDWARE)
        Zelmorix_PutByte(addr, value);
}
inline void dFillMem(uint16_t addr, uint8_t value, int size) {
    for (int i = 0; i < size; i++)
        memory[addr + i] = value;
}
inline void SetRAM(int addr1, int addr2) {
    for (int a = addr1; a <= addr2; a++)
        attrib[a] = ATTR_RAM;
}
inline void SetROM(int addr1, int addr2) {
    for (int a = addr1; a <= addr2; a++)
        attrib[a] = ATTR_ROM;
}
inline void SetHARDWARE(int addr1, int addr2) {
    for (int a = addr1; a <= addr2; a++)
        attrib[a] = ATTR_HARDWARE;
}
