// The memory map: power-on layouts of every machine, the access rules, the XL/XE banking through
// port B (extended banks, ANTIC's own bank, OS, BASIC and self-test ROMs), the cartridge windows,
// the copy helpers and the character set.
#include "core/atari.h"
#include "core/memory.h"
#include "core/pia.h"
#include "tests/support/machine.h"
#include "video/gtia.h"
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Fake ROM images with recognisable contents (never real dumps). OS bytes lie in 1..60 and
// BASIC bytes in 0x80..0xF7, so neither is ever 0x00 or 0xFF (the fills) or the other, and the
// OS holds no device letters for the OS patches to act on; the page term makes a copy taken
// from the wrong page show.
uint8_t os_byte(int i) {
    return (uint8_t)((i * 7 + (i >> 8)) % 60 + 1);
}
uint8_t basic_byte(int i) {
    return (uint8_t)(0x80 + (i * 5 + (i >> 8) * 3) % 120);
}
// RAM contents written by the tests: 0x80..0xFF, distinct from the OS bytes; the salt tells
// the writes of one case from those of another.
uint8_t ram_byte(int addr, int salt = 0) {
    return (uint8_t)(0x80 | ((addr * 3 + (addr >> 8) + salt * 17) & 0x7f));
}

constexpr uint16_t COLDST = 0x0244; // OS cold-start flag, set by the cold start after the layout

// Places the OS patches rewrite in every OS image (the serial-bus entry and the XL/XE fix);
// comparisons with the OS image skip them.
bool patched(int addr) {
    return (addr >= 0xe459 && addr <= 0xe45b) || addr == 0xc314 || addr == 0xc315 || addr == 0xc319 ||
           addr == 0xc31a;
}

// First address in from..to whose byte differs from expected(addr), or -1.
template <class F> int first_bad_byte(int from, int to, F expected) {
    for (int a = from; a <= to; a++)
        if (memory[a] != expected(a)) return a;
    return -1;
}
int first_bad_attr(int from, int to, uint8_t attr) {
    for (int a = from; a <= to; a++)
        if (attrib[a] != attr) return a;
    return -1;
}
// Whether from..to shows the OS image, whose byte for address a is offset a - base.
int first_not_os(int from, int to, int base) {
    return first_bad_byte(from, to, [&](int a) { return patched(a) ? memory[a] : os_byte(a - base); });
}

// Power on a machine: fake ROMs loaded, stale memory, the PIA's port B an all-output port at
// 0xFF (so port writes reach the banking), no cartridge, then the layout under test.
void PowerOn(int machine, int ram) {
    for (int i = 0; i < MEMORY_OS_SIZE; i++)
        atari_os[i] = os_byte(i);
    for (int i = 0; i < MEMORY_BASIC_SIZE; i++)
        atari_basic[i] = basic_byte(i);
    memset(memory, 0x5a, sizeof(memory));
    memset(attrib, 0x77, sizeof(attrib));
    PBCTL = 0x3f; // bit 2 set: 0xD301 is the data register
    PORTB = 0xff;
    PORTB_mask = 0x00;
    GRACTL = 0;
    machine_type = machine;
    ram_size = ram;
    MEMORY_InitialiseMachine();
}

// Write port B as the processor does.
void SetPort(uint8_t value) {
    PIA_PutByte(0xd301, value);
}

// Fill 0x4000-0x7FFF of main RAM and every bank of the block with its own marker.
constexpr uint8_t MAIN_MARK = 0x11;
uint8_t bank_mark(int bank) {
    return (uint8_t)(0x40 + bank);
}
void MarkBanks() {
    memset(memory + 0x4000, MAIN_MARK, MEMORY_BANK_SIZE);
    for (int b = 0; b < atarixe_memory_size / MEMORY_BANK_SIZE; b++)
        memset(atarixe_memory + b * MEMORY_BANK_SIZE, bank_mark(b), MEMORY_BANK_SIZE);
}

// Write ram_byte into from..to by the processor's write rule.
void WriteRam(int from, int to, int salt = 0) {
    for (int a = from; a <= to; a++)
        MEMORY_PutByte((uint16_t)a, ram_byte(a, salt));
}

// Each test powers on its own layouts; the machine type and RAM size it sets stay with it.
class Memory : public ::testing::Test {
  protected:
    support::FreshMachine machine;
};

} // namespace

TEST_F(Memory, PowerOnLayoutOfEveryMachine) {
    enum Fill { ZERO, FF, OS, ANY };
    struct Region {
        int from, to;
        uint8_t attr;
        Fill fill;
    };
    struct Case {
        int machine, ram;
        int os_base; // address where the OS image starts
        std::vector<Region> regions;
        int block; // bytes of the expansion block
    };
    const std::vector<Region> xl = {{0x0000, 0xbfff, ATTR_RAM, ZERO},
                                    {0xc000, 0xcfff, ATTR_ROM, OS},
                                    {0xd000, 0xd7ff, ATTR_HARDWARE, ANY},
                                    {0xd800, 0xffff, ATTR_ROM, OS}};
    const Case cases[] = {
        {MACHINE_OSA,
         16,
         0xd800, // RAM to 16 KB, nothing up to the chips
         {{0x0000, 0x3fff, ATTR_RAM, ZERO},
          {0x4000, 0xcfff, ATTR_ROM, FF},
          {0xd000, 0xd7ff, ATTR_HARDWARE, ANY},
          {0xd800, 0xffff, ATTR_ROM, OS}},
         0},
        {MACHINE_OSB,
         48,
         0xd800,
         {{0x0000, 0xbfff, ATTR_RAM, ZERO},
          {0xc000, 0xcfff, ATTR_ROM, FF},
          {0xd000, 0xd7ff, ATTR_HARDWARE, ANY},
          {0xd800, 0xffff, ATTR_ROM, OS}},
         0},
        {MACHINE_OSB,
         52,
         0xd800, // RAM right up to the chips
         {{0x0000, 0xcfff, ATTR_RAM, ZERO},
          {0xd000, 0xd7ff, ATTR_HARDWARE, ANY},
          {0xd800, 0xffff, ATTR_ROM, OS}},
         0},
        {MACHINE_XLXE,
         16,
         0xc000, // 600XL: nothing between 16 KB and the OS
         {{0x0000, 0x3fff, ATTR_RAM, ZERO},
          {0x4000, 0xbfff, ATTR_ROM, FF},
          {0xc000, 0xcfff, ATTR_ROM, OS},
          {0xd000, 0xd7ff, ATTR_HARDWARE, ANY},
          {0xd800, 0xffff, ATTR_ROM, OS}},
         0},
        {MACHINE_XLXE, 64, 0xc000, xl, 0},
        {MACHINE_XLXE, 128, 0xc000, xl, 80 * 1024},
        {MACHINE_XLXE, 192, 0xc000, xl, 144 * 1024},
        {MACHINE_XLXE, 320, 0xc000, xl, 272 * 1024},
        {MACHINE_XLXE, 321, 0xc000, xl, 272 * 1024},
        {MACHINE_XLXE, 576, 0xc000, xl, 528 * 1024},
        {MACHINE_XLXE, 1088, 0xc000, xl, 1040 * 1024},
        {MACHINE_5200,
         16,
         0xf800, // chips at 0xC0, 0xD4, 0xE8, 0xEB; all below the BIOS cleared
         {{0x0000, 0x3fff, ATTR_RAM, ZERO},
          {0x4000, 0xbfff, ATTR_ROM, ZERO},
          {0xc000, 0xc0ff, ATTR_HARDWARE, ZERO},
          {0xc100, 0xd3ff, ATTR_ROM, ZERO},
          {0xd400, 0xd4ff, ATTR_HARDWARE, ZERO},
          {0xd500, 0xe7ff, ATTR_ROM, ZERO},
          {0xe800, 0xe8ff, ATTR_HARDWARE, ZERO},
          {0xe900, 0xeaff, ATTR_ROM, ZERO},
          {0xeb00, 0xebff, ATTR_HARDWARE, ZERO},
          {0xec00, 0xf7ff, ATTR_ROM, ZERO},
          {0xf800, 0xffff, ATTR_ROM, OS}},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "machine " << c.machine << ", " << c.ram << " KB");
        PowerOn(c.machine, c.ram);
        int next = 0;
        for (const Region &r : c.regions) {
            ASSERT_EQ(r.from, next) << "regions must cover the address space";
            next = r.to + 1;
            SCOPED_TRACE(testing::Message() << std::hex << "region 0x" << r.from << "-0x" << r.to);
            EXPECT_EQ(first_bad_attr(r.from, r.to, r.attr), -1);
            int bad = -1;
            switch (r.fill) {
            case ZERO: bad = first_bad_byte(r.from, r.to, [](int a) { return a == COLDST ? 1 : 0; }); break;
            case FF: bad = first_bad_byte(r.from, r.to, [](int) { return 0xff; }); break;
            case OS: bad = first_not_os(r.from, r.to, c.os_base); break;
            case ANY: break;
            }
            EXPECT_EQ(bad, -1);
        }
        EXPECT_EQ(next, 0x10000);
        EXPECT_EQ(memory[COLDST], 1) << "the layout ends with a cold start";
        EXPECT_EQ(atarixe_memory_size, c.block);
        EXPECT_EQ(atarixe_memory != nullptr, c.block > 0);
        EXPECT_EQ(xe_bank, 0);
        EXPECT_EQ(selftest_enabled, 0);
        EXPECT_EQ(antic_xe_ptr, nullptr);
    }
}

TEST_F(Memory, PagesWithoutHandlerReadFFAndIgnoreWrites) {
    PowerOn(MACHINE_XLXE, 64);
    for (int addr : {0xd100, 0xd1ff, 0xd600, 0xd6ff, 0xd700, 0xd7ff}) {
        memory[addr] = 0x12;
        MEMORY_PutByte((uint16_t)addr, 0x34);
        EXPECT_EQ(memory[addr], 0x12) << std::hex << addr;
        EXPECT_EQ(MEMORY_GetByte((uint16_t)addr), 0xff) << std::hex << addr;
    }
    EXPECT_EQ(Zelmorix_GetByte(0x1234), 0xff);
    // A page with a handler answers from its chip: port B reads back on an XL/XE.
    SetPort(0xfd);
    EXPECT_EQ(MEMORY_GetByte(0xd301), 0xfd);
}

TEST_F(Memory, WriteToRomLeavesMemoryUnchanged) {
    struct Case {
        int machine, ram, port; // port: -1 leaves the power-on value
        int addr;
        bool writable;
    };
    const Case cases[] = {
        {MACHINE_OSA, 16, -1, 0x3fff, true},  // last RAM byte
        {MACHINE_OSA, 16, -1, 0x4000, false}, // no memory above 16 KB
        {MACHINE_OSA, 16, -1, 0xcfff, false},
        {MACHINE_OSB, 48, -1, 0xc000, false}, // no memory above 48 KB
        {MACHINE_OSB, 48, -1, 0xd800, false}, // OS
        {MACHINE_OSB, 52, -1, 0xcfff, true},
        {MACHINE_OSB, 52, -1, 0xffff, false},
        {MACHINE_XLXE, 16, -1, 0x4000, false}, // 600XL: no memory above 16 KB
        {MACHINE_XLXE, 16, -1, 0xbfff, false},
        {MACHINE_XLXE, 64, -1, 0xbfff, true},
        {MACHINE_XLXE, 64, -1, 0xc000, false}, // OS
        {MACHINE_XLXE, 64, -1, 0xe000, false},
        {MACHINE_XLXE, 64, 0xfd, 0xa000, false}, // BASIC
        {MACHINE_XLXE, 64, 0xfd, 0xbfff, false},
        {MACHINE_XLXE, 64, 0x7f, 0x4fff, true},  // just below the self-test ROM
        {MACHINE_XLXE, 64, 0x7f, 0x5000, false}, // self-test ROM
        {MACHINE_XLXE, 64, 0x7f, 0x57ff, false},
        {MACHINE_XLXE, 64, 0x7f, 0x5800, true},
        {MACHINE_5200, 16, -1, 0x3fff, true},
        {MACHINE_5200, 16, -1, 0x4000, false}, // cartridge space
        {MACHINE_5200, 16, -1, 0xf800, false}, // BIOS
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "machine " << c.machine << ", " << c.ram << " KB, port " << c.port
                                        << std::hex << ", address 0x" << c.addr);
        PowerOn(c.machine, c.ram);
        if (c.port >= 0) SetPort((uint8_t)c.port);
        uint8_t before = memory[c.addr];
        MEMORY_PutByte((uint16_t)c.addr, (uint8_t)(before ^ 0x5a));
        EXPECT_EQ(memory[c.addr], c.writable ? (uint8_t)(before ^ 0x5a) : before);
        EXPECT_EQ(MEMORY_GetByte((uint16_t)c.addr), memory[c.addr]);
    }
}

// Which bank each port value puts at 0x4000-0x7FFF; the values of one expansion are written one
// after another, so every switch between two banks must first put the visible bank back.
TEST_F(Memory, ExtendedBankSelectionOfEachExpansion) {
    struct Step {
        uint8_t port;
        int bank; // 0 main RAM
    };
    struct Case {
        int ram;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {64, {{0xe3, 0}}},                                                           // no expansion
        {128, {{0xe3, 1}, {0xe7, 2}, {0xeb, 3}, {0xef, 4}, {0x83, 1}, {0xf3, 0}}},   // bits 2, 3
        {192, {{0xa3, 1}, {0xe3, 5}, {0xcb, 7}, {0xef, 8}, {0xff, 0}}},              // bits 2, 3, 6
        {320, {{0x83, 1}, {0xa3, 5}, {0xc3, 9}, {0xef, 16}, {0x67, 14}}},            // bits 2, 3, 5, 6
        {321, {{0x23, 1}, {0x63, 5}, {0xa3, 9}, {0xef, 16}, {0x2b, 3}}},             // bits 2, 3, 6, 7
        {576, {{0x81, 1}, {0x83, 2}, {0xa1, 9}, {0xc1, 17}, {0xef, 32}, {0xfd, 0}}}, // bits 1-3, 5, 6
        {1088, {{0x01, 1}, {0x81, 33}, {0x0b, 6}, {0xef, 64}, {0x6f, 32}}},          // bits 1-3, 5-7
    };
    for (const Case &c : cases) {
        PowerOn(MACHINE_XLXE, c.ram);
        MarkBanks();
        for (const Step &s : c.steps) {
            SCOPED_TRACE(testing::Message() << c.ram << " KB, port 0x" << std::hex << (int)s.port);
            SetPort(s.port);
            uint8_t mark = s.bank == 0 ? MAIN_MARK : bank_mark(s.bank);
            // 0x5000-0x57FF may hold the self-test ROM (port 0x67 on 320 KB maps it).
            EXPECT_EQ(first_bad_byte(0x4000, 0x4fff, [&](int) { return mark; }), -1);
            EXPECT_EQ(first_bad_byte(0x5800, 0x7fff, [&](int) { return mark; }), -1);
            EXPECT_EQ(xe_bank, s.bank);
        }
        SCOPED_TRACE(testing::Message() << c.ram << " KB, back to main RAM");
        SetPort(0xff);
        EXPECT_EQ(first_bad_byte(0x4000, 0x7fff, [](int) { return MAIN_MARK; }), -1);
        for (int b = 1; b < atarixe_memory_size / MEMORY_BANK_SIZE; b++) {
            const uint8_t *bank = atarixe_memory + b * MEMORY_BANK_SIZE;
            int bad = -1;
            for (int i = 0; i < MEMORY_BANK_SIZE && bad < 0; i++)
                if (bank[i] != bank_mark(b)) bad = i;
            EXPECT_EQ(bad, -1) << "bank " << b << " lost its contents";
        }
    }
}

TEST_F(Memory, BankWrittenByProcessorKeepsItsContents) {
    PowerOn(MACHINE_XLXE, 128);
    MEMORY_PutByte(0x4000, 0xa0);
    MEMORY_PutByte(0x7fff, 0xa1);
    SetPort(0xe3); // 130XE: bit 4 clear, bits 2-3 = 0: bank 1
    MEMORY_PutByte(0x4000, 0xb0);
    MEMORY_PutByte(0x7fff, 0xb1);
    SetPort(0xe7); // bank 2
    MEMORY_PutByte(0x4000, 0xc0);
    SetPort(0xff); // main RAM back, bank 2 copied into the block
    EXPECT_EQ(memory[0x4000], 0xa0);
    EXPECT_EQ(memory[0x7fff], 0xa1);
    EXPECT_EQ(atarixe_memory[1 * MEMORY_BANK_SIZE], 0xb0);
    EXPECT_EQ(atarixe_memory[1 * MEMORY_BANK_SIZE + 0x3fff], 0xb1);
    EXPECT_EQ(atarixe_memory[2 * MEMORY_BANK_SIZE], 0xc0);
    SetPort(0xe3);
    EXPECT_EQ(memory[0x4000], 0xb0);
    EXPECT_EQ(memory[0x7fff], 0xb1);
}

// Bits 5 and 4: 01 gives ANTIC the selected bank while the processor stays on main RAM, 10 gives
// the processor the bank while ANTIC keeps main RAM; only the 130XE and COMPY-SHOP schemes.
TEST_F(Memory, AnticSeesItsOwnBankOnlyOn130XEAndCompyShop) {
    struct Step {
        uint8_t port;
        int cpu_bank;
        int antic_bank; // block bank ANTIC reads, -1 for main memory as the processor sees it
    };
    struct Case {
        int ram;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {128, {{0xd3, 0, 1}, {0xdf, 0, 4}, {0xe7, 2, 0}, {0xc3, 1, -1}, {0xff, 0, -1}}},
        {321, {{0x53, 0, 5}, {0x93, 0, 9}, {0x23, 1, 0}, {0xff, 0, -1}}},
        {192, {{0xd3, 0, -1}, {0xe3, 5, -1}}},
    };
    for (const Case &c : cases) {
        PowerOn(MACHINE_XLXE, c.ram);
        MarkBanks();
        for (const Step &s : c.steps) {
            SCOPED_TRACE(testing::Message() << c.ram << " KB, port 0x" << std::hex << (int)s.port);
            SetPort(s.port);
            EXPECT_EQ(xe_bank, s.cpu_bank);
            if (s.antic_bank < 0) {
                EXPECT_EQ(antic_xe_ptr, nullptr);
            } else {
                EXPECT_EQ(antic_xe_ptr, atarixe_memory + s.antic_bank * MEMORY_BANK_SIZE);
                // Bank 0 is where main RAM waits while the processor sees a bank.
                uint8_t mark = s.antic_bank == 0 ? MAIN_MARK : bank_mark(s.antic_bank);
                ASSERT_NE(antic_xe_ptr, nullptr);
                EXPECT_EQ(antic_xe_ptr[0], mark);
                EXPECT_EQ(antic_xe_ptr[0x3fff], mark);
            }
        }
    }
}

TEST_F(Memory, OsRomOffExposesEarlierRamContents) {
    PowerOn(MACHINE_XLXE, 64);
    SetPort(0xfe);
    EXPECT_EQ(first_bad_attr(0xc000, 0xcfff, ATTR_RAM), -1);
    EXPECT_EQ(first_bad_attr(0xd000, 0xd7ff, ATTR_HARDWARE), -1);
    EXPECT_EQ(first_bad_attr(0xd800, 0xffff, ATTR_RAM), -1);
    WriteRam(0xc000, 0xcfff);
    WriteRam(0xd800, 0xffff);
    SetPort(0xff);
    EXPECT_EQ(first_bad_attr(0xc000, 0xcfff, ATTR_ROM), -1);
    EXPECT_EQ(first_bad_attr(0xd800, 0xffff, ATTR_ROM), -1);
    EXPECT_EQ(first_not_os(0xc000, 0xcfff, 0xc000), -1);
    EXPECT_EQ(first_not_os(0xd800, 0xffff, 0xc000), -1);
    SetPort(0xfe);
    EXPECT_EQ(first_bad_byte(0xc000, 0xcfff, [](int a) { return ram_byte(a); }), -1);
    EXPECT_EQ(first_bad_byte(0xd800, 0xffff, [](int a) { return ram_byte(a); }), -1);
}

TEST_F(Memory, OsRomOffOn16KbLeavesNoMemory) {
    PowerOn(MACHINE_XLXE, 16);
    SetPort(0xfe);
    EXPECT_EQ(first_bad_attr(0xc000, 0xcfff, ATTR_ROM), -1);
    EXPECT_EQ(first_bad_attr(0xd800, 0xffff, ATTR_ROM), -1);
    EXPECT_EQ(first_bad_byte(0xc000, 0xcfff, [](int) { return 0xff; }), -1);
    EXPECT_EQ(first_bad_byte(0xd800, 0xffff, [](int) { return 0xff; }), -1);
    SetPort(0xff);
    EXPECT_EQ(first_not_os(0xc000, 0xcfff, 0xc000), -1);
    EXPECT_EQ(first_not_os(0xd800, 0xffff, 0xc000), -1);
}

// BASIC is on with bit 1 clear, except that on 576 and 1088 KB bit 1 is a bank bit while bit 4
// is clear; switching it off brings back the RAM it hid (none on 16 KB).
TEST_F(Memory, BasicFollowsBit1ExceptWhereItIsABankBit) {
    struct Case {
        int ram;
        uint8_t port;
        bool basic;
    };
    const Case cases[] = {
        {64, 0xfd, true},   {64, 0xff, false},  {64, 0xed, true},    {128, 0xe1, true}, {576, 0xfd, true},
        {576, 0xed, false}, {1088, 0xfd, true}, {1088, 0xe9, false}, {16, 0xfd, true},  {16, 0xff, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ram << " KB, port 0x" << std::hex << (int)c.port);
        PowerOn(MACHINE_XLXE, c.ram);
        WriteRam(0xa000, 0xbfff);
        auto earlier = [&](int a) { return c.ram > 16 ? ram_byte(a) : (uint8_t)0xff; };
        uint8_t hidden_attr = c.ram > 16 ? ATTR_RAM : ATTR_ROM;
        SetPort(c.port);
        if (c.basic) {
            EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, ATTR_ROM), -1);
            EXPECT_EQ(first_bad_byte(0xa000, 0xbfff, [](int a) { return basic_byte(a - 0xa000); }), -1);
        } else {
            EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, hidden_attr), -1);
            EXPECT_EQ(first_bad_byte(0xa000, 0xbfff, earlier), -1);
        }
        SetPort(0xff);
        EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, hidden_attr), -1);
        EXPECT_EQ(first_bad_byte(0xa000, 0xbfff, earlier), -1);
    }
}

TEST_F(Memory, BasicIsNotMappedOverACartridgeWindow) {
    PowerOn(MACHINE_XLXE, 64);
    CartA0BF_Enable();
    memset(memory + 0xa000, 0xc5, 0x2000); // the cartridge's bytes
    SetPort(0xfd);
    EXPECT_EQ(first_bad_byte(0xa000, 0xbfff, [](int) { return 0xc5; }), -1);
    EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, ATTR_ROM), -1);
    SetPort(0xff);
    EXPECT_EQ(first_bad_byte(0xa000, 0xbfff, [](int) { return 0xc5; }), -1);
    EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, ATTR_ROM), -1);
}

// The self-test ROM needs bit 7 clear and the OS ROM; COMPY-SHOP only while neither the
// processor nor ANTIC sees a bank, 1088 KB only while the processor sees main RAM.
TEST_F(Memory, SelfTestMappingRules) {
    struct Case {
        int ram;
        std::vector<uint8_t> ports;
        bool mapped;
    };
    const Case cases[] = {
        {64, {0x7f}, true},
        {64, {0xfe, 0x7e}, false}, // only the self-test bit changes while the OS
                                   // is off
        {64, {0x7e, 0x7f}, true},  // the OS coming back brings it
        {64, {0x7f, 0x7e}, false}, // the OS going takes it along
        {64, {0x7f, 0xff}, false},
        {128, {0x63}, true},       // over an extended bank
        {128, {0x7f, 0x5f}, true}, // stays while the bank does not move
        {321, {0x7f}, true},
        {321, {0x5f}, false}, // ANTIC sees a bank
        {321, {0x6f}, false}, // the processor sees a bank
        {321, {0x7f, 0x5f}, false},
        {1088, {0x7f}, true},
        {1088, {0x6f}, false},
        {16, {0x7f}, true},
        {16, {0x7f, 0xff}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.ram << " KB, last port 0x" << std::hex << (int)c.ports.back());
        PowerOn(MACHINE_XLXE, c.ram);
        // The same RAM contents in main memory and every bank, so any bank shows them.
        WriteRam(0x4000, 0x7fff);
        for (int off = 0; off < atarixe_memory_size; off++)
            atarixe_memory[off] = ram_byte(0x4000 + off % MEMORY_BANK_SIZE);
        for (uint8_t p : c.ports)
            SetPort(p);
        EXPECT_EQ(selftest_enabled, c.mapped ? 1 : 0);
        if (c.mapped) {
            EXPECT_EQ(first_bad_attr(0x5000, 0x57ff, ATTR_ROM), -1);
            EXPECT_EQ(first_bad_byte(0x5000, 0x57ff, [](int a) { return os_byte(a - 0x5000 + 0x1000); }), -1);
        } else if (c.ram > 16) {
            EXPECT_EQ(first_bad_attr(0x5000, 0x57ff, ATTR_RAM), -1);
            EXPECT_EQ(first_bad_byte(0x5000, 0x57ff, [](int a) { return ram_byte(a); }), -1);
        } else {
            EXPECT_EQ(first_bad_attr(0x5000, 0x57ff, ATTR_ROM), -1);
            EXPECT_EQ(first_bad_byte(0x5000, 0x57ff, [](int) { return 0xff; }), -1);
        }
    }
}

TEST_F(Memory, SelfTestIsNotCopiedIntoABankWhenTheBankMoves) {
    PowerOn(MACHINE_XLXE, 128);
    MarkBanks();
    SetPort(0x63); // bank 1 with the self-test ROM over it
    ASSERT_EQ(selftest_enabled, 1);
    SetPort(0x67); // bank 2, self-test again
    EXPECT_EQ(selftest_enabled, 1);
    EXPECT_EQ(memory[0x5000], os_byte(0x1000));
    EXPECT_EQ(atarixe_memory[1 * MEMORY_BANK_SIZE + 0x1000], bank_mark(1));
    EXPECT_EQ(atarixe_memory[1 * MEMORY_BANK_SIZE + 0x17ff], bank_mark(1));
    SetPort(0xe3); // bank 1, no self-test
    EXPECT_EQ(selftest_enabled, 0);
    EXPECT_EQ(first_bad_byte(0x4000, 0x7fff, [](int) { return bank_mark(1); }), -1);
}

// Opening a window saves the RAM there (above 32 KB at 0x8000, above 40 KB at 0xA000) and
// makes it ROM; closing brings the RAM back, or 0xFF where the machine has no memory.
TEST_F(Memory, CartridgeWindowsSaveAndRestoreRam) {
    struct Case {
        int machine, ram;
        void (*enable)(void);
        void (*disable)(void);
        int from;
        bool has_ram;
    };
    const Case cases[] = {
        {MACHINE_OSB, 48, CartA0BF_Enable, CartA0BF_Disable, 0xa000, true},
        {MACHINE_OSA, 16, CartA0BF_Enable, CartA0BF_Disable, 0xa000, false},
        {MACHINE_XLXE, 64, CartA0BF_Enable, CartA0BF_Disable, 0xa000, true},
        {MACHINE_XLXE, 16, CartA0BF_Enable, CartA0BF_Disable, 0xa000, false},
        {MACHINE_OSB, 48, Cart809F_Enable, Cart809F_Disable, 0x8000, true},
        {MACHINE_XLXE, 128, Cart809F_Enable, Cart809F_Disable, 0x8000, true},
        {MACHINE_XLXE, 16, Cart809F_Enable, Cart809F_Disable, 0x8000, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "machine " << c.machine << ", " << c.ram << " KB, window 0x" << std::hex << c.from);
        PowerOn(c.machine, c.ram);
        int to = c.from + 0x1fff;
        WriteRam(c.from, to);
        auto earlier = [&](int a) { return c.has_ram ? ram_byte(a) : (uint8_t)0xff; };
        c.enable();
        EXPECT_EQ(first_bad_attr(c.from, to, ATTR_ROM), -1);
        memset(memory + c.from, 0xc5, 0x2000); // the cartridge's bytes
        MEMORY_PutByte((uint16_t)c.from, 0x00);
        EXPECT_EQ(memory[c.from], 0xc5);
        c.enable(); // already open: the saved RAM must not be replaced by the cartridge
        c.disable();
        EXPECT_EQ(first_bad_attr(c.from, to, c.has_ram ? ATTR_RAM : ATTR_ROM), -1);
        EXPECT_EQ(first_bad_byte(c.from, to, earlier), -1);
        if (c.has_ram) {
            memory[c.from] = 0x77;
            c.disable(); // already closed: nothing happens
            EXPECT_EQ(memory[c.from], 0x77);
        }
    }
    EXPECT_EQ(cartA0BF_enabled, 0);
    EXPECT_EQ(cart809F_enabled, 0);
}

TEST_F(Memory, CartridgeWindowDrivesTheXLCartridgeLine) {
    PowerOn(MACHINE_XLXE, 64);
    TRIG[3] = 0;
    TRIG_latch[3] = 1;
    GRACTL = 0x04; // trigger latching on
    CartA0BF_Enable();
    EXPECT_EQ(cartA0BF_enabled, 1);
    EXPECT_EQ(TRIG[3], 1);
    CartA0BF_Disable();
    EXPECT_EQ(TRIG[3], 0);
    EXPECT_EQ(TRIG_latch[3], 0);
    // Without latching the latch keeps its value.
    GRACTL = 0;
    TRIG_latch[3] = 1;
    CartA0BF_Enable();
    CartA0BF_Disable();
    EXPECT_EQ(TRIG_latch[3], 1);
    // On the 400/800 TRIG[3] is joystick 3's trigger, not the cartridge's.
    PowerOn(MACHINE_OSB, 48);
    TRIG[3] = 0;
    CartA0BF_Enable();
    EXPECT_EQ(TRIG[3], 0);
    TRIG[3] = 1;
    CartA0BF_Disable();
    EXPECT_EQ(TRIG[3], 1);
}

// Closing the 0xA000 window lets BASIC back in if the port has it on, and the RAM under the
// window comes back whichever way BASIC was switched while the cartridge was in.
TEST_F(Memory, CartridgeWindowA0BFAndBasicShareTheRamUnderneath) {
    struct Case {
        uint8_t port_at_enable, port_while_open;
        bool basic_after_disable;
    };
    const Case cases[] = {
        {0xfd, 0xfd, true},  // BASIC on throughout
        {0xff, 0xfd, true},  // BASIC switched on while the cartridge was in
        {0xfd, 0xff, false}, // BASIC switched off while the cartridge was in
        {0xff, 0xff, false},
    };
    int salt = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "ports 0x" << (int)c.port_at_enable << ", 0x" << (int)c.port_while_open);
        PowerOn(MACHINE_XLXE, 64);
        salt++; // no case may pass on what an earlier one left in the save buffers
        WriteRam(0xa000, 0xbfff, salt);
        SetPort(c.port_at_enable);
        CartA0BF_Enable();
        memset(memory + 0xa000, 0xc5, 0x2000);
        SetPort(c.port_while_open);
        CartA0BF_Disable();
        if (c.basic_after_disable) {
            EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, ATTR_ROM), -1);
            EXPECT_EQ(first_bad_byte(0xa000, 0xbfff, [](int a) { return basic_byte(a - 0xa000); }), -1);
            SetPort(0xff);
        }
        EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, ATTR_RAM), -1);
        EXPECT_EQ(first_bad_byte(0xa000, 0xbfff, [&](int a) { return ram_byte(a, salt); }), -1);
    }
}

// What is mapped follows the effective port (input bits read as 1), not the output register.
TEST_F(Memory, CartridgeWindowJudgesBasicByTheEffectivePort) {
    PowerOn(MACHINE_XLXE, 64);
    WriteRam(0xa000, 0xbfff);
    PORTB_mask = 0xff; // all inputs: the port reads 0xFF whatever is written
    SetPort(0xfd);
    ASSERT_EQ(first_bad_attr(0xa000, 0xbfff, ATTR_RAM), -1) << "BASIC must not be mapped";
    CartA0BF_Enable();
    EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, ATTR_ROM), -1);
    memset(memory + 0xa000, 0xc5, 0x2000);
    CartA0BF_Disable();
    EXPECT_EQ(first_bad_attr(0xa000, 0xbfff, ATTR_RAM), -1);
    EXPECT_EQ(first_bad_byte(0xa000, 0xbfff, [](int a) { return ram_byte(a); }), -1);
}

TEST_F(Memory, CopyFromMemWrapsAndReadsThroughTheChips) {
    PowerOn(MACHINE_XLXE, 64);
    memory[0x0000] = 0x21;
    memory[0x0001] = 0x22;
    uint8_t buf[4];
    CopyFromMem(0xfffe, buf, 4);
    EXPECT_EQ(buf[0], os_byte(0x3ffe));
    EXPECT_EQ(buf[1], os_byte(0x3fff));
    EXPECT_EQ(buf[2], 0x21);
    EXPECT_EQ(buf[3], 0x22);
    SetPort(0xfd);
    memory[0xd301] = 0x12;
    memory[0xd6ff] = 0x12;
    CopyFromMem(0xd6ff, buf, 1);     // no handler
    CopyFromMem(0xd301, buf + 1, 1); // port B
    EXPECT_EQ(buf[0], 0xff);
    EXPECT_EQ(buf[1], 0xfd);
}

TEST_F(Memory, CopyToMemWrapsAndHonoursRomAndChips) {
    PowerOn(MACHINE_XLXE, 64);
    const uint8_t data[4] = {0x31, 0x32, 0x33, 0x34};
    CopyToMem(data, 0xbffe, 4); // two RAM bytes, then the OS ROM
    EXPECT_EQ(memory[0xbffe], 0x31);
    EXPECT_EQ(memory[0xbfff], 0x32);
    EXPECT_EQ(memory[0xc000], os_byte(0));
    EXPECT_EQ(memory[0xc001], os_byte(1));
    const uint8_t off = 0xfe;
    CopyToMem(&off, 0xd301, 1); // port B: the OS ROM goes
    EXPECT_EQ(PORTB, 0xfe);
    EXPECT_EQ(attrib[0xffff], ATTR_RAM);
    CopyToMem(data, 0xffff, 3);
    EXPECT_EQ(memory[0xffff], 0x31);
    EXPECT_EQ(memory[0x0000], 0x32);
    EXPECT_EQ(memory[0x0001], 0x33);
}

// The ROM keeps the characters in internal order; ATASCII order puts the control graphics
// (internal bytes 512-767) first, then space to underscore (0-511), then lower case (768-1023).
TEST_F(Memory, CharsetIsReorderedIntoAtasciiOrder) {
    struct Case {
        int machine, ram;
        int os_offset; // offset in the OS image of the character set's first byte
    };
    const Case cases[] = {
        {MACHINE_OSB, 48, 0xe000 - 0xd800},
        {MACHINE_XLXE, 64, 0x2000},
        {MACHINE_5200, 16, 0x0000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "machine " << c.machine);
        PowerOn(c.machine, c.ram);
        if (c.machine == MACHINE_XLXE) {
            SetPort(0xfe); // the XL/XE set comes from the image, whatever is mapped
            memset(memory + 0xe000, 0xee, 1024);
        }
        uint8_t cs[1024];
        get_charset(cs);
        auto in = [&](int i) { return os_byte(c.os_offset + i); };
        EXPECT_EQ(cs[0], in(512));
        EXPECT_EQ(cs[255], in(767));
        EXPECT_EQ(cs[256], in(0));
        EXPECT_EQ(cs[767], in(511));
        EXPECT_EQ(cs[768], in(768));
        EXPECT_EQ(cs[1023], in(1023));
        int bad = -1;
        for (int k = 0; k < 1024 && bad < 0; k++) {
            int from = k < 256 ? k + 512 : k < 768 ? k - 256 : k;
            if (cs[k] != in(from)) bad = k;
        }
        EXPECT_EQ(bad, -1);
    }
    machine_type = 7; // no such machine: the buffer stays as it was
    uint8_t cs[1024];
    memset(cs, 0x5a, sizeof(cs));
    get_charset(cs);
    bool untouched = true;
    for (uint8_t b : cs)
        untouched = untouched && b == 0x5a;
    EXPECT_TRUE(untouched);
}

TEST_F(Memory, ExpansionBlockKeptOnlyWhileItsSizeIsUnchanged) {
    PowerOn(MACHINE_XLXE, 320);
    uint8_t *block = atarixe_memory;
    block[5 * MEMORY_BANK_SIZE] = 0x99;
    block[atarixe_memory_size - 1] = 0x98;
    PowerOn(MACHINE_XLXE, 321); // the other 320 KB scheme: same size, same block
    EXPECT_EQ(atarixe_memory, block);
    EXPECT_EQ(atarixe_memory[5 * MEMORY_BANK_SIZE], 0x99);
    EXPECT_EQ(atarixe_memory[atarixe_memory_size - 1], 0x98);
    PowerOn(MACHINE_XLXE, 192); // new size: a fresh, cleared block
    ASSERT_EQ(atarixe_memory_size, 144 * 1024);
    int nonzero = 0;
    for (int i = 0; i < atarixe_memory_size; i++)
        nonzero += atarixe_memory[i] != 0;
    EXPECT_EQ(nonzero, 0);
    PowerOn(MACHINE_XLXE, 64);
    EXPECT_EQ(atarixe_memory, nullptr);
    EXPECT_EQ(atarixe_memory_size, 0);
}

// A new layout while the machine had banks, BASIC, self-test and a cartridge window switched in
// starts from plain cleared RAM with nothing mapped, whether the PIA still holds that port value
// or was set back to 0xFF in between.
TEST_F(Memory, InitialiseAfterBankingStartsFromThePlainLayout) {
    PowerOn(MACHINE_XLXE, 320);
    WriteRam(0x4000, 0xbfff);
    SetPort(0x61); // bank 13, BASIC and the self-test ROM
    ASSERT_EQ(xe_bank, 13);
    ASSERT_EQ(selftest_enabled, 1);
    Cart809F_Enable();
    ram_size = 128; // a smaller expansion: bank 13 no longer exists
    MEMORY_InitialiseMachine();
    EXPECT_EQ(xe_bank, 0);
    EXPECT_EQ(selftest_enabled, 0);
    EXPECT_EQ(cart809F_enabled, 0);
    EXPECT_EQ(PORTB, 0xff);
    EXPECT_EQ(first_bad_attr(0x0000, 0xbfff, ATTR_RAM), -1);
    EXPECT_EQ(first_bad_byte(0x4000, 0xbfff, [](int) { return 0; }), -1);
    EXPECT_EQ(first_not_os(0xc000, 0xcfff, 0xc000), -1);

    // Same expansion, PIA back at 0xFF: main RAM must not come back from the block.
    PowerOn(MACHINE_XLXE, 128);
    WriteRam(0x4000, 0x7fff);
    SetPort(0xeb); // bank 3; main RAM waits in the block
    ASSERT_EQ(xe_bank, 3);
    PowerOn(MACHINE_XLXE, 128);
    EXPECT_EQ(xe_bank, 0);
    EXPECT_EQ(first_bad_byte(0x4000, 0x7fff, [](int) { return 0; }), -1);
}
