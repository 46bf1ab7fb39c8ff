// Cartridges: inserting CART files and raw images (sizes, ambiguous sizes, bad headers and
// checksums, cut and padded files), the power-on mapping and bank switching of all 42 types on
// the computers and the 5200 (read back through the memory map), the windows with the RAM and
// BASIC under them, the file opener and the type option.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/cartridge.h"
#include "devices/rtime.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include "video/gtia.h"
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int CHUNK = 0x1000; // the unit of the views below: 4 KB of the image

// Image of `kb` KB: every 4 KB chunk starts with its own number, and each of its bytes differs
// from the byte at the same place of every other chunk, so a window shows which chunk it holds.
Bytes MarkedImage(int kb) {
    Bytes img((size_t)kb * 1024);
    for (size_t o = 0; o < img.size(); o++) {
        int chunk = (int)(o >> 12), pos = (int)(o & 0xfff);
        img[o] = (uint8_t)(pos == 0 ? chunk : chunk + pos * 3 + 0x40);
    }
    return img;
}

// A CART file: header with the type and the checksum of `data`, then `data`.
Bytes CartFile(int type, const Bytes &data, uint32_t checksum) {
    Bytes f = {'C', 'A', 'R', 'T', 0, 0, 0, (uint8_t)type};
    for (int shift = 24; shift >= 0; shift -= 8)
        f.push_back((uint8_t)(checksum >> shift));
    f.insert(f.end(), 4, 0);
    f.insert(f.end(), data.begin(), data.end());
    return f;
}
uint32_t ByteSum(const Bytes &data) {
    uint32_t sum = 0;
    for (uint8_t b : data)
        sum += b;
    return sum;
}
Bytes CartFile(int type, const Bytes &data) {
    return CartFile(type, data, ByteSum(data));
}

// Fake ROM images (never real dumps) and the RAM contents written by the tests: none of them
// looks like an image chunk, 0x00 or 0xFF.
uint8_t os_byte(int i) {
    return (uint8_t)((i * 7 + (i >> 8)) % 60 + 1);
}
uint8_t basic_byte(int i) {
    return (uint8_t)(0x80 + (i * 5 + (i >> 8) * 3) % 120);
}
uint8_t ram_byte(int addr) {
    return (uint8_t)(0xc1 + (addr * 11 + (addr >> 8)) % 60);
}

// Power on a machine without cartridge: fake ROMs, port B an all-output port at 0xFF (so port
// writes reach the banking), no BASIC wanted.
void PowerOn(int machine, int ram) {
    for (int i = 0; i < MEMORY_OS_SIZE; i++)
        atari_os[i] = os_byte(i);
    for (int i = 0; i < MEMORY_BASIC_SIZE; i++)
        atari_basic[i] = basic_byte(i);
    PBCTL = 0x3f;
    PORTB = 0xff;
    PORTB_mask = 0x00;
    GRACTL = 0;
    machine_type = machine;
    ram_size = ram;
    MEMORY_InitialiseMachine();
}

// Write ram_byte into from..to by the processor's write rule.
void WriteRam(int from, int to) {
    for (int a = from; a <= to; a++)
        MEMORY_PutByte((uint16_t)a, ram_byte(a));
}

// Every test starts and ends without cartridge, with the machine settings at their start values
// and the clock at its default.
class Cartridge : public ::testing::Test {
  protected:
    std::string Write(const std::string &name, const Bytes &bytes) { return home.Write(name, bytes); }
    support::FreshMachine machine;
    support::TempHome home;
};

// ---- Views: what each 4 KB slot of the cartridge space shows ----

constexpr int C = -1;          // a closed window (or, on the 5200, cartridge space left unmapped)
using View = std::vector<int>; // image chunk per 4 KB slot, or C

// What lies under a closed window.
enum Under { UNDER_RAM, UNDER_BASIC, UNDER_FF, UNDER_ZERO };

struct Step {
    char op; // 'r' read or 'w' write through the memory map
    uint16_t addr;
    uint8_t value; // written
    View view;     // afterwards
};
struct TypeCase {
    int type;
    View start;
    std::vector<Step> steps;
};

View A000(int bank8) {
    return {C, C, 2 * bank8, 2 * bank8 + 1};
} // 8 KB at 0xA000
View At8000(int bank8, int fixed) {
    return {2 * bank8, 2 * bank8 + 1, fixed, fixed + 1};
} // XEGS
View Bank16(int bank16) {
    return {4 * bank16, 4 * bank16 + 1, 4 * bank16 + 2, 4 * bank16 + 3};
}
const View CLOSED = {C, C, C, C};

// The first thing wrong with one slot, or "".
std::string SlotProblem(uint16_t addr, int chunk, const Bytes &img, Under under, bool switches) {
    std::ostringstream out;
    out << std::hex << "slot 0x" << addr << ": ";
    for (int i = 0; i < CHUNK; i++) {
        int a = addr + i;
        bool is_switch = switches && i >= 0xff6 && i <= 0xff9;
        uint8_t want;
        uint8_t want_attr = ATTR_ROM;
        if (chunk >= 0) {
            want = img[(size_t)chunk * CHUNK + i];
            if (is_switch) want_attr = ATTR_HARDWARE;
        } else {
            switch (under) {
            case UNDER_RAM:
                want = ram_byte(a);
                want_attr = ATTR_RAM;
                break;
            case UNDER_BASIC: want = basic_byte(a - 0xa000); break;
            case UNDER_FF: want = 0xff; break;
            default: want = 0x00; break;
            }
        }
        if (memory[a] != want) {
            out << "0x" << a << " holds 0x" << (int)memory[a] << ", want 0x" << (int)want << " (chunk "
                << std::dec << chunk << "; the slot's first byte " << (int)memory[addr] << ")";
            return out.str();
        }
        if (attrib[a] != want_attr) {
            out << "attribute of 0x" << a << " is " << (int)attrib[a] << ", want " << (int)want_attr;
            return out.str();
        }
    }
    return "";
}

// A hand-written description of every type on the computers, from the cartridges' rules.
std::vector<TypeCase> ComputerCases(bool xl) {
    std::vector<TypeCase> cases;
    auto add = [&](int type, View start) -> TypeCase & {
        cases.push_back({type, start, {}});
        return cases.back();
    };
    auto rd = [](TypeCase &c, int a, View v) { c.steps.push_back({'r', (uint16_t)a, 0, v}); };
    auto wr = [](TypeCase &c, int a, int value, View v) {
        c.steps.push_back({'w', (uint16_t)a, (uint8_t)value, v});
    };

    // Fixed images: the control page switches nothing. 5200 images map nothing on a computer.
    struct Fixed {
        int type;
        View view;
    };
    for (const Fixed &f : {Fixed{1, A000(0)}, Fixed{2, Bank16(0)}, Fixed{4, CLOSED}, Fixed{6, CLOSED},
                           Fixed{7, CLOSED}, Fixed{16, CLOSED}, Fixed{19, CLOSED}, Fixed{20, CLOSED},
                           Fixed{21, xl ? CLOSED : View{0, 1, C, C}}}) {
        TypeCase &c = add(f.type, f.view);
        rd(c, 0xd500, f.view);
        wr(c, 0xd5ff, 0xff, f.view);
    }

    // OSS '034M': 4 KB banks at 0xA000 by address bits 0-2 (2 and 6 keep the bank), bit 3 off;
    // image 0x3000 stays at 0xB000.
    {
        TypeCase &c = add(3, {C, C, 0, 3});
        const int keep = -2, bank_of[8] = {0, 0, keep, 1, 2, 2, keep, 1};
        int cur = 0;
        for (int a : {3, 2, 4, 6, 7, 5, 1, 0x13, 0}) {
            if (bank_of[a & 7] != keep) cur = bank_of[a & 7];
            rd(c, 0xd500 + a, {C, C, cur, 3});
        }
        wr(c, 0xd508, 0, CLOSED);
        rd(c, 0xd50f, CLOSED);
        wr(c, 0xd503, 0, {C, C, 1, 3}); // back on: the fixed part returns too
    }
    // OSS 'M091': address bits 0 and 3 select 1, 3, 2 or off; image 0 stays at 0xB000.
    {
        TypeCase &c = add(15, {C, C, 1, 0});
        rd(c, 0xd501, {C, C, 3, 0});
        rd(c, 0xd509, {C, C, 2, 0});
        rd(c, 0xd500, {C, C, 1, 0});
        rd(c, 0xd50b, {C, C, 2, 0});
        rd(c, 0xd508, CLOSED);
        wr(c, 0xd50a, 0, CLOSED);
        rd(c, 0xd503, {C, C, 3, 0});
        rd(c, 0xd5f6, {C, C, 1, 0});
    }
    // DB 32 KB: the address's low two bits select the 8 KB bank at 0x8000; image 0x6000 at 0xA000.
    {
        TypeCase &c = add(5, At8000(0, 6));
        for (int a : {1, 2, 3, 0, 0x17, 0x22})
            rd(c, 0xd500 + a, At8000(a & 3, 6));
        wr(c, 0xd5f1, 0, At8000(1, 6));
    }
    // Williams: the address selects the bank at 0xA000 (bit 3 off).
    for (int type : {8, 22}) {
        int banks = type == 8 ? 8 : 4;
        TypeCase &c = add(type, A000(0));
        for (int b = 0; b < 8; b++)
            rd(c, 0xd500 + b, A000(b % banks));
        rd(c, 0xd508, CLOSED);
        rd(c, 0xd50f, CLOSED);
        wr(c, 0xd505, 0, A000(5 % banks));
        rd(c, 0xd50d, CLOSED);
        rd(c, 0xd512, A000(2));
    }
    // Express, Diamond, SpartaDOS X: only their 16 addresses switch, the bank is the address's
    // low three bits inverted, bit 3 off.
    struct Page {
        int type, base;
    };
    for (const Page &p : {Page{9, 0xd570}, Page{10, 0xd5d0}, Page{11, 0xd5e0}}) {
        TypeCase &c = add(p.type, A000(0));
        for (int k = 0; k < 8; k++)
            rd(c, p.base + k, A000(7 - k));
        rd(c, p.base + 8, CLOSED);
        rd(c, 0xd500, CLOSED);
        rd(c, p.base + 1, A000(6));
        rd(c, p.base - 0x10, A000(6));
        rd(c, p.base + 0x10, A000(6));
        rd(c, p.base + 0xf, CLOSED);
        wr(c, p.base + 3, 0, A000(4));
    }
    // XEGS and switchable XEGS: the byte written selects the 8 KB bank at 0x8000; the last 8 KB
    // stay at 0xA000; on the switchable ones bit 7 closes both windows.
    struct Xegs {
        int type, kb;
        bool switchable;
    };
    for (const Xegs &x :
         {Xegs{12, 32, false}, Xegs{13, 64, false}, Xegs{14, 128, false}, Xegs{23, 256, false},
          Xegs{24, 512, false}, Xegs{25, 1024, false}, Xegs{33, 32, true}, Xegs{34, 64, true},
          Xegs{35, 128, true}, Xegs{36, 256, true}, Xegs{37, 512, true}, Xegs{38, 1024, true}}) {
        int banks = x.kb / 8, fixed = x.kb / 4 - 2;
        TypeCase &c = add(x.type, At8000(0, fixed));
        for (int b = 0; b < banks; b++)
            wr(c, 0xd500 + (b & 0xff), b, At8000(b, fixed));
        rd(c, 0xd501, At8000(banks - 1, fixed)); // reads switch nothing
        if (banks < 128 || !x.switchable)        // bank numbers wrap below bit 7
            wr(c, 0xd5ff, banks, At8000(0, fixed));
        else
            wr(c, 0xd5ff, 0, At8000(0, fixed));
        if (x.switchable) {
            wr(c, 0xd500, 0x80, CLOSED);
            wr(c, 0xd500, 0x81, CLOSED);
            wr(c, 0xd500, 0, At8000(0, fixed)); // the fixed bank comes back with it
            wr(c, 0xd500, 0xff, CLOSED);
            wr(c, 0xd500, 1, At8000(1, fixed));
        } else {
            wr(c, 0xd500, 0x81, At8000(1, fixed));
        }
    }
    // Atrax: the byte written selects the 8 KB bank at 0xA000, bit 7 off.
    {
        TypeCase &c = add(17, A000(0));
        for (int b = 15; b >= 0; b--)
            wr(c, 0xd500, b, A000(b));
        wr(c, 0xd5ff, 0x80, CLOSED);
        wr(c, 0xd500, 0x93, CLOSED);
        rd(c, 0xd500, CLOSED);
        wr(c, 0xd500, 0x13, A000(3));
    }
    // Bounty Bob: 0x8FF6-0x8FF9 select the 4 KB at 0x8000 from the image's first 16 KB,
    // 0x9FF6-0x9FF9 the 4 KB at 0x9000 from the second; the last 8 KB stay at 0xA000.
    {
        TypeCase &c = add(18, {0, 4, 8, 9});
        int low = 0, high = 4;
        for (int i : {2, 1, 3, 0, 3}) {
            low = i;
            rd(c, 0x8ff6 + i, {low, high, 8, 9});
        }
        for (int i : {1, 3, 0, 2}) {
            high = 4 + i;
            wr(c, 0x9ff6 + i, 0, {low, high, 8, 9});
        }
        rd(c, 0x8ff5, {low, high, 8, 9});
        wr(c, 0x9ffa, 0, {low, high, 8, 9});
        rd(c, 0xd500, {low, high, 8, 9});
    }
    // MegaCart: the byte written selects the 16 KB bank at 0x8000-0xBFFF, bit 7 off.
    for (int type = 26, kb = 16; type <= 32; type++, kb *= 2) {
        int banks = kb / 16;
        TypeCase &c = add(type, Bank16(0));
        for (int b = banks - 1; b >= 0; b--)
            wr(c, 0xd500 + (b & 0xff), b, Bank16(b));
        wr(c, 0xd500, 0x80, CLOSED);
        wr(c, 0xd500, banks, Bank16(0)); // bank numbers wrap
        wr(c, 0xd5c1, 0xc1, CLOSED);
        rd(c, 0xd500, CLOSED);
        wr(c, 0xd500, banks - 1, Bank16(banks - 1));
    }
    // Phoenix and Blizzard: any access switches the cartridge off for good.
    {
        TypeCase &c = add(39, A000(0));
        rd(c, 0xd5ff, CLOSED);
        wr(c, 0xd500, 0, CLOSED);
        TypeCase &d = add(40, Bank16(0));
        wr(d, 0xd510, 1, CLOSED);
        rd(d, 0xd500, CLOSED);
    }
    // Atarimax 128 KB: address low byte 0-15 selects the bank at 0xA000, 16-31 off, above that
    // nothing.
    {
        TypeCase &c = add(41, A000(0));
        for (int b = 1; b < 16; b++)
            rd(c, 0xd500 + b, A000(b));
        rd(c, 0xd510, CLOSED);
        rd(c, 0xd520, CLOSED);
        rd(c, 0xd503, A000(3));
        rd(c, 0xd530, A000(3));
        rd(c, 0xd51f, CLOSED);
        wr(c, 0xd50f, 0, A000(15));
    }
    // Atarimax 1 MB: starts on its last bank; address low byte 0-127 selects, 128-255 off.
    {
        TypeCase &c = add(42, A000(127));
        for (int b = 0; b < 128; b++)
            rd(c, 0xd500 + b, A000(b));
        rd(c, 0xd580, CLOSED);
        rd(c, 0xd5ff, CLOSED);
        rd(c, 0xd57f, A000(127));
        wr(c, 0xd501, 0, A000(1));
    }
    return cases;
}

// The 5200: eight 4 KB slots 0x4000-0xBFFF, C where nothing of the cartridge is (0 after power-on).
std::vector<TypeCase> Cases5200() {
    std::vector<TypeCase> cases;
    auto add = [&](int type, View start) -> TypeCase & {
        cases.push_back({type, start, {}});
        return cases.back();
    };
    add(4, {0, 1, 2, 3, 4, 5, 6, 7});
    add(6, {0, 1, 0, 1, 2, 3, 2, 3});
    add(16, {C, C, C, C, 0, 1, 2, 3});
    add(19, {C, C, C, C, 0, 1, 0, 1});
    add(20, {C, C, C, C, 0, 0, 0, 0});
    // Bounty Bob: 0x4FF6-0x4FF9 and 0x5FF6-0x5FF9 switch the 4 KB at 0x4000 and 0x5000; the last
    // 8 KB appear at 0x8000 and 0xA000.
    TypeCase &bb = add(7, {0, 4, C, C, 8, 9, 8, 9});
    int low = 0, high = 4;
    for (int i : {3, 1, 2, 0}) {
        low = i;
        bb.steps.push_back({'r', (uint16_t)(0x4ff6 + i), 0, {low, high, C, C, 8, 9, 8, 9}});
    }
    for (int i : {2, 3, 0, 1}) {
        high = 4 + i;
        bb.steps.push_back({'w', (uint16_t)(0x5ff6 + i), 0, {low, high, C, C, 8, 9, 8, 9}});
    }
    bb.steps.push_back({'r', 0x4ffa, 0, {low, high, C, C, 8, 9, 8, 9}});
    // The computers' types leave the 5200's cartridge space empty.
    for (int type = 1; type <= CART_LAST_SUPPORTED; type++)
        if (!CART_IsFor5200(type)) add(type, {C, C, C, C, C, C, C, C});
    return cases;
}

bool IsBountyBob(int type) {
    return type == CART_BOUNTY_BOB || type == CART_5200_BOUNTY_BOB;
}

// Where a view's slots are and what lies under a closed one.
struct Machine {
    const char *what;
    int machine, ram;
    uint8_t portb; // XL/XE: port B written after power-on
    Under under8000, underA000;
};

// Check a whole view; `where` names the case in failures.
void ExpectView(const Machine &m, const View &view, const Bytes &img, int type, const std::string &where) {
    uint16_t base = m.machine == MACHINE_5200 ? 0x4000 : 0x8000;
    for (size_t s = 0; s < view.size(); s++) {
        uint16_t addr = (uint16_t)(base + s * CHUNK);
        Under under = addr >= 0xa000 ? m.underA000 : m.under8000;
        // The two-bank types' switch addresses sit in their first two slots.
        bool switches = IsBountyBob(type) && s < 2 && view[s] >= 0;
        EXPECT_EQ(SlotProblem(addr, view[s], img, under, switches), "") << where;
    }
    if (m.machine == MACHINE_XLXE) { // the cartridge line follows the 0xA000 window
        EXPECT_EQ(TRIG[3], view[2] >= 0 ? 1 : 0) << where << ": TRIG3";
    }
}

// Run one type's case on a freshly powered-on machine whose RAM under the windows is marked;
// `img` is what the cartridge should hold (the file may be cut or padded).
void RunTypeCase(const Machine &m, const TypeCase &c, const std::string &file, const Bytes &img) {
    std::string where = std::string(m.what) + ", type " + std::to_string(c.type);
    PowerOn(m.machine, m.ram);
    if (m.machine == MACHINE_XLXE) PIA_PutByte(0xd301, m.portb);
    if (m.machine != MACHINE_5200) WriteRam(0x8000, 0xbfff);
    ASSERT_EQ(CART_Insert(file.c_str()), 0) << where;
    ASSERT_EQ(cart_type, c.type) << where;
    ExpectView(m, c.start, img, c.type, where + " at start");
    for (size_t i = 0; i < c.steps.size(); i++) {
        const Step &s = c.steps[i];
        std::ostringstream step;
        step << where << ", step " << i << ": " << s.op << std::hex << " 0x" << s.addr;
        if (s.op == 'r') {
            uint8_t got = MEMORY_GetByte(s.addr);
            if (attrib[s.addr] == ATTR_HARDWARE) {
                EXPECT_EQ(got, s.addr >> 8 == 0xd5 ? 0xff : 0x00) << step.str() << ": value read";
            }
        } else {
            MEMORY_PutByte(s.addr, s.value);
        }
        ExpectView(m, s.view, img, c.type, step.str());
    }
    // A cold start maps the power-on banks again; removal closes everything.
    CART_Start();
    ExpectView(m, c.start, img, c.type, where + " after CART_Start");
    CART_Remove();
    EXPECT_EQ(cart_type, CART_NONE);
    EXPECT_EQ(cart_image, nullptr);
    ExpectView(m, View(c.start.size(), C), img, CART_NONE, where + " removed");
}

// The types a description covers, and all of them.
std::vector<int> TypesOf(const std::vector<TypeCase> &cases) {
    std::vector<int> types;
    for (const TypeCase &c : cases)
        types.push_back(c.type);
    std::sort(types.begin(), types.end());
    return types;
}
std::vector<int> AllTypes() {
    std::vector<int> types;
    for (int t = 1; t <= CART_LAST_SUPPORTED; t++)
        types.push_back(t);
    return types;
}

const Machine kComputers[] = {
    {"XL/XE 64 KB", MACHINE_XLXE, 64, 0xff, UNDER_RAM, UNDER_RAM},
    {"XL/XE 64 KB with BASIC", MACHINE_XLXE, 64, 0xfd, UNDER_RAM, UNDER_BASIC},
    {"XL/XE 16 KB", MACHINE_XLXE, 16, 0xff, UNDER_FF, UNDER_FF},
    {"800 48 KB", MACHINE_OSB, 48, 0xff, UNDER_RAM, UNDER_RAM},
    {"400 16 KB", MACHINE_OSA, 16, 0xff, UNDER_FF, UNDER_FF},
};
const Machine k5200 = {"5200", MACHINE_5200, 16, 0xff, UNDER_ZERO, UNDER_ZERO};

TEST_F(Cartridge, EveryTypeSwitchesEveryBankOnEveryComputer) {
    std::map<int, std::string> files;
    std::map<int, Bytes> images;
    for (int t = 1; t <= CART_LAST_SUPPORTED; t++) {
        images[t] = MarkedImage(cart_kb[t]);
        files[t] = Write("type" + std::to_string(t) + ".car", CartFile(t, images[t]));
    }
    for (const Machine &m : kComputers) {
        std::vector<TypeCase> cases = ComputerCases(m.machine == MACHINE_XLXE);
        EXPECT_EQ(TypesOf(cases), AllTypes()) << m.what;
        for (const TypeCase &c : cases)
            RunTypeCase(m, c, files[c.type], images[c.type]);
    }
}

TEST_F(Cartridge, EveryTypeMapsAsThe5200Expects) {
    std::vector<TypeCase> cases = Cases5200();
    EXPECT_EQ(TypesOf(cases), AllTypes());
    for (const TypeCase &c : cases) {
        Bytes img = MarkedImage(cart_kb[c.type]);
        RunTypeCase(k5200, c, Write("t.car", CartFile(c.type, img)), img);
    }
    // The switch reads of the two-bank type return 0.
    Bytes img = MarkedImage(40);
    PowerOn(MACHINE_5200, 16);
    ASSERT_EQ(CART_Insert(Write("bb.car", CartFile(CART_5200_BOUNTY_BOB, img)).c_str()), 0);
    EXPECT_EQ(MEMORY_GetByte(0x4ff7), 0x00);
    EXPECT_EQ(MEMORY_GetByte(0x5ff9), 0x00);
    // Space a cartridge left behind is emptied when another type starts.
    ASSERT_EQ(CART_Insert(Write("x.car", CartFile(CART_XEGS_32, MarkedImage(32))).c_str()), 0);
    for (int a = 0x4000; a < 0xc000; a++)
        ASSERT_EQ(memory[a], 0) << std::hex << a;
    EXPECT_EQ(attrib[0x4ff6], ATTR_ROM);
}

TEST_F(Cartridge, CutAndPaddedCartFilesSwitchInsideTheirImage) {
    // A cut file is taken with zeros for what it lacks; bytes past the type's size are ignored.
    // Every bank of every type is switched, so a copy outside the image shows in the sanitizer build.
    const Machine &m = kComputers[0];
    for (const TypeCase &c : ComputerCases(true)) {
        Bytes full = MarkedImage(cart_kb[c.type]);
        Bytes cut(full.begin(), full.begin() + full.size() / 2 + 100);
        Bytes padded = full;
        padded.insert(padded.end(), 3000, 0xee);
        Bytes cut_image = cut;
        cut_image.resize(full.size(), 0);

        testing::internal::CaptureStderr();
        RunTypeCase(m, c, Write("cut.car", CartFile(c.type, cut)), cut_image);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Cartridge file shorter than its type's"), std::string::npos) << c.type;
        RunTypeCase(m, c, Write("padded.car", CartFile(c.type, padded, ByteSum(full))), full);
    }
    for (const TypeCase &c : Cases5200()) {
        if (!CART_IsFor5200(c.type)) continue;
        Bytes zeros((size_t)cart_kb[c.type] * 1024, 0);
        testing::internal::CaptureStderr();
        RunTypeCase(k5200, c, Write("empty.car", CartFile(c.type, {})), zeros);
        testing::internal::GetCapturedStderr();
    }
}

TEST_F(Cartridge, AProgramSwitchesBanksThroughTheControlPage) {
    // tests/fixtures/cart_banks.s: every bank of a switchable XEGS 64 KB cartridge, then off and on.
    PowerOn(MACHINE_XLXE, 64);
    WriteRam(0x8000, 0xbfff);
    ASSERT_EQ(CART_Insert(Write("sw.car", CartFile(CART_SWXEGS_64, MarkedImage(64))).c_str()), 0);
    Bytes program = support::ReadFile(support::FixturePath("cart_banks"));
    memcpy(memory + 0x2000, program.data(), program.size());
    regPC = 0x2000;
    support::RunUntilTrap(10000);
    for (int b = 0; b < 8; b++)
        EXPECT_EQ(memory[0x0700 + b], 2 * b) << "bank " << b << " at 0x8000"; // its first chunk's mark
    EXPECT_EQ(memory[0x0708], ram_byte(0x8000)) << "RAM with the cartridge off";
    EXPECT_EQ(memory[0x0709], 14) << "the fixed bank at 0xA000 after switching back on";
}

TEST_F(Cartridge, BasicAndRamOfThe400800ComeBackAroundACartridge) {
    // BASIC is the 400/800's cartridge: mapped when wanted and loaded, replaced by an inserted
    // cartridge, back when it is removed; the right slot leaves it in place.
    struct Case {
        int disable_basic, loading_basic, have_basic;
        bool mapped;
    } cases[] = {
        {0, 0, 1, true}, {1, 0, 1, false}, {1, 1, 1, true}, {0, 0, 0, false}, {-1, 0, 1, false},
    };
    for (const Case &c : cases) {
        disable_basic = 1;
        have_basic = 0;
        PowerOn(MACHINE_OSB, 48);
        WriteRam(0x8000, 0xbfff);
        disable_basic = c.disable_basic;
        loading_basic = c.loading_basic;
        have_basic = c.have_basic;
        CART_Start(); // as at a cold start
        std::string what = "disable " + std::to_string(c.disable_basic) + " loading " +
                           std::to_string(c.loading_basic) + " have " + std::to_string(c.have_basic);
        Machine m = {"800", MACHINE_OSB, 48, 0xff, UNDER_RAM, c.mapped ? UNDER_BASIC : UNDER_RAM};
        ExpectView(m, CLOSED, {}, CART_NONE, what);

        Bytes img = MarkedImage(8);
        cart_type_option = CART_RIGHT_8;
        ASSERT_EQ(CART_Load(Write("right.rom", img).c_str()), 1) << what;
        ExpectView(m, {0, 1, C, C}, img, CART_RIGHT_8, what + ", right slot");
        ASSERT_EQ(CART_Insert(Write("p.car", CartFile(CART_PHOENIX_8, img)).c_str()), 0);
        Machine ram_only = {"800", MACHINE_OSB, 48, 0xff, UNDER_RAM, UNDER_RAM};
        ExpectView(ram_only, A000(0), img, CART_PHOENIX_8, what + ", left slot");
        MEMORY_GetByte(0xd500); // the cartridge switches itself off: the RAM shows, not BASIC
        ExpectView(ram_only, CLOSED, img, CART_PHOENIX_8, what + ", left slot off");
        CART_Remove();
        ExpectView(m, CLOSED, {}, CART_NONE, what + ", removed");
        loading_basic = 0;
        cart_type_option = 0;
    }
}

TEST_F(Cartridge, TheXLBasicReturnsWhenTheWindowCloses) {
    // BASIC switched on by port B while the cartridge covers 0xA000 shows when the cartridge
    // switches off; switched off again, the RAM from before the cartridge is back.
    PowerOn(MACHINE_XLXE, 64);
    WriteRam(0x8000, 0xbfff);
    Bytes img = MarkedImage(64);
    ASSERT_EQ(CART_Insert(Write("sw.car", CartFile(CART_SWXEGS_64, img)).c_str()), 0);
    PIA_PutByte(0xd301, 0xfd);
    Machine basic = {"XL", MACHINE_XLXE, 64, 0xfd, UNDER_RAM, UNDER_BASIC};
    ExpectView(basic, At8000(0, 14), img, CART_SWXEGS_64, "BASIC under the cartridge");
    MEMORY_PutByte(0xd500, 0x80);
    ExpectView(basic, CLOSED, img, CART_SWXEGS_64, "cartridge off");
    PIA_PutByte(0xd301, 0xff);
    ExpectView(kComputers[0], CLOSED, img, CART_SWXEGS_64, "BASIC off");
}

TEST_F(Cartridge, ASixteenKilobyteMachineReadsNothingWhereTheSwitchesWere) {
    // Without memory at 0x8000 the two-bank cartridge's switch addresses read 0xFF again once it
    // is gone (not 0, as a switch reads).
    for (int machine : {MACHINE_OSA, MACHINE_XLXE}) {
        PowerOn(machine, 16);
        ASSERT_EQ(CART_Insert(Write("bb.car", CartFile(CART_BOUNTY_BOB, MarkedImage(40))).c_str()), 0);
        EXPECT_EQ(MEMORY_GetByte(0x8ff6), 0x00);
        CART_Remove();
        for (uint16_t a : {0x8ff6, 0x8ff9, 0x9ff6, 0x9ff9}) {
            EXPECT_EQ(attrib[a], ATTR_ROM) << machine << std::hex << " 0x" << a;
            EXPECT_EQ(MEMORY_GetByte(a), 0xff) << machine << std::hex << " 0x" << a;
        }
    }
}

// ---- Inserting ----

TEST_F(Cartridge, RawImagesAreTypedBySize) {
    // Only 4 KB is a single type; every other size of the table fits several, of which the first
    // is kept unmapped for the caller to settle.
    struct Case {
        int kb;
        int result, type;
    } cases[] = {
        {4, 0, 20},  {8, 8, 1},      {16, 16, 2},    {32, 32, 4},    {40, 40, 7},
        {64, 64, 8}, {128, 128, 14}, {256, 256, 23}, {512, 512, 24}, {1024, 1024, 25},
        {24, -2, 0}, {1, -2, 0},     {0, -2, 0},     {2048, -2, 0},  {48, -2, 0},
    };
    PowerOn(MACHINE_XLXE, 64);
    for (const Case &c : cases) {
        Bytes img = MarkedImage(c.kb);
        EXPECT_EQ(CART_Insert(Write("raw.rom", img).c_str()), c.result) << c.kb << " KB";
        EXPECT_EQ(cart_type, c.type) << c.kb << " KB";
        if (c.result < 0) {
            EXPECT_EQ(cart_image, nullptr) << c.kb << " KB";
            continue;
        }
        ASSERT_NE(cart_image, nullptr);
        EXPECT_EQ(cart_image_size, c.kb * 1024);
        EXPECT_EQ(memcmp(cart_image, img.data(), img.size()), 0) << c.kb << " KB";
        EXPECT_EQ(cartA0BF_enabled, 0) << c.kb << " KB: an XL/XE maps no 5200 or unsettled image";
        EXPECT_EQ(cart809F_enabled, 0) << c.kb << " KB";
    }
}

TEST_F(Cartridge, CartFileHeadersAndChecksums) {
    Bytes img = MarkedImage(8);
    Bytes changed = CartFile(CART_STD_8, img);
    changed[16 + 1234] ^= 0x01;
    Bytes bad_magic = CartFile(CART_STD_8, img);
    bad_magic[3] = 'X';
    Bytes negative = CartFile(CART_STD_8, img);
    negative[4] = 0xff; // type 0xFF000001
    struct Case {
        const char *what;
        Bytes file;
        int result, type;
    } cases[] = {
        {"good", CartFile(CART_STD_8, img), 0, CART_STD_8},
        {"one data byte changed", changed, -3, CART_STD_8},
        {"wrong checksum field", CartFile(CART_STD_8, img, ByteSum(img) + 1), -3, CART_STD_8},
        {"type 43", CartFile(43, MarkedImage(8)), -2, 0},
        {"type 0", CartFile(0, MarkedImage(8)), -2, 0},
        {"type with a high byte", negative, -2, 0},
        {"no CART magic", bad_magic, -2, 0},
        {"shorter than its header", Bytes{'C', 'A', 'R', 'T', 0, 0, 0, 1, 0, 0}, -2, 0},
        {"header only", CartFile(CART_ATARIMAX_1M, {}), 0, CART_ATARIMAX_1M},
    };
    PowerOn(MACHINE_XLXE, 64);
    for (const Case &c : cases) {
        testing::internal::CaptureStderr(); // the header-only file is noted as short
        EXPECT_EQ(CART_Insert(Write("c.car", c.file).c_str()), c.result) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(cart_type, c.type) << c.what;
        EXPECT_EQ(cart_image != nullptr, c.type != 0) << c.what;
        if (c.type == CART_STD_8) {
            // Inserted and started in both cases: the image shows at 0xA000.
            EXPECT_EQ(memcmp(memory + 0xa000, c.file.data() + 16, 8192), 0) << c.what;
            EXPECT_EQ(cartA0BF_enabled, 1) << c.what;
        }
    }
    // A cut CART file that happens to be a whole number of KB long is a raw image by its length.
    Bytes whole_kb = CartFile(CART_XEGS_64, MarkedImage(64));
    whole_kb.resize(8192);
    EXPECT_EQ(CART_Insert(Write("w.car", whole_kb).c_str()), 8);
    EXPECT_EQ(memcmp(cart_image, whole_kb.data(), 8192), 0);
}

// The header the menu's conversion writes is the one an insert reads: magic, type and checksum
// big-endian, four zero bytes.
TEST_F(Cartridge, TheWrittenHeaderIsTheOneAnInsertReads) {
    struct Case {
        int type, kb;
    } cases[] = {{CART_STD_8, 8}, {CART_5200_32, 32}, {CART_ATARIMAX_1M, 1024}};
    PowerOn(MACHINE_XLXE, 64);
    for (const Case &c : cases) {
        Bytes img = MarkedImage(c.kb);
        std::string path = home.path("made.car");
        FILE *fp = fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        EXPECT_EQ(CART_WriteHeader(fp, c.type, img.data(), (int)img.size()), 1) << c.type;
        fwrite(img.data(), 1, img.size(), fp);
        fclose(fp);
        Bytes written = support::ReadFile(path);
        EXPECT_EQ(written, CartFile(c.type, img)) << c.type;
        EXPECT_EQ(CART_Insert(path.c_str()), 0) << c.type << ": a good checksum";
        EXPECT_EQ(cart_type, c.type);
    }
    FILE *fp = fopen(home.path("made.car").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    Bytes img = MarkedImage(8);
    EXPECT_EQ(CART_WriteHeader(fp, CART_STD_8, img.data(), (int)img.size()), 0)
        << "a stream that takes no writes";
    fclose(fp);
}

// The file opener hands over the open stream: the image is read from it, not from the name
// (which leads nowhere by then).
TEST_F(Cartridge, AnImageAlreadyOpenIsInsertedFromItsStream) {
    PowerOn(MACHINE_XLXE, 64);
    Bytes img = MarkedImage(16);
    std::string path = Write("c.car", CartFile(CART_STD_16, img));
    FILE *fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(unlink(path.c_str()), 0);
    ASSERT_EQ(CART_LoadFile(fp, path.c_str()), 1);
    EXPECT_EQ(cart_type, CART_STD_16);
    EXPECT_STREQ(cart_filename, path.c_str()) << "the name is kept for state files";
    ASSERT_EQ(cart_image_size, 16384);
    EXPECT_EQ(memcmp(cart_image, img.data(), img.size()), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(CART_LoadFile(nullptr, path.c_str()), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Can't load"), std::string::npos) << log;
    EXPECT_EQ(cart_type, CART_NONE);
}

TEST_F(Cartridge, AFailedInsertLeavesNoCartridge) {
    PowerOn(MACHINE_XLXE, 64);
    WriteRam(0x8000, 0xbfff);
    std::string good = Write("good.car", CartFile(CART_STD_16, MarkedImage(16)));
    for (const std::string &bad : {home.path("missing.car"), home.dir(), Write("odd.rom", MarkedImage(24))}) {
        ASSERT_EQ(CART_Insert(good.c_str()), 0);
        EXPECT_LT(CART_Insert(bad.c_str()), 0) << bad;
        EXPECT_EQ(cart_type, CART_NONE) << bad;
        EXPECT_EQ(cart_image, nullptr) << bad;
        ExpectView(kComputers[0], CLOSED, {}, CART_NONE, bad);
    }
    EXPECT_EQ(CART_Insert(home.path("missing.car").c_str()), -1);
}

TEST_F(Cartridge, ATypeThatDoesNotFitItsImageIsNotStarted) {
    // A caller that names a type of another size (or none of the table) gets no cartridge rather
    // than banks copied from beyond the image.
    PowerOn(MACHINE_XLXE, 64);
    for (int wrong : {CART_XEGS_1M, 99, -5}) {
        ASSERT_EQ(CART_Insert(Write("r.rom", MarkedImage(8)).c_str()), 8);
        cart_type = wrong;
        testing::internal::CaptureStderr();
        CART_Start();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("does not fit the 8 KB image"), std::string::npos) << log;
        EXPECT_EQ(cart_type, CART_NONE);
        EXPECT_EQ(cart_image, nullptr);
        EXPECT_EQ(cartA0BF_enabled, 0);
    }
}

TEST_F(Cartridge, ChecksumAndConsoleTypes) {
    EXPECT_EQ(CART_Checksum(nullptr, 0), 0u);
    const uint8_t few[] = {1, 2, 3, 0xff};
    EXPECT_EQ(CART_Checksum(few, 4), 261u);
    Bytes ff(1024 * 1024, 0xff);
    EXPECT_EQ(CART_Checksum(ff.data(), (int)ff.size()), 0x0ff00000u);
    for (int t = -1; t <= CART_LAST_SUPPORTED + 1; t++) {
        bool console = t == 4 || t == 6 || t == 7 || t == 16 || t == 19 || t == 20;
        EXPECT_EQ(CART_IsFor5200(t), console ? 1 : 0) << t;
    }
    // The two literal tables agree: each name gives its type's size.
    for (int t = 1; t <= CART_LAST_SUPPORTED; t++) {
        std::string size = cart_kb[t] == 1024 ? "1 MB" : std::to_string(cart_kb[t]) + " KB";
        EXPECT_NE(std::string(cart_name[t]).find(size), std::string::npos) << t << ": " << cart_name[t];
    }
}

// ---- The file opener and the options ----

TEST_F(Cartridge, OpenFileInsertsStartsAndRefusesAGuessedType) {
    PowerOn(MACHINE_XLXE, 64);
    Bytes img = MarkedImage(8);
    Bytes bad_sum = CartFile(CART_STD_8, img, 1);
    struct Case {
        const char *what;
        Bytes file;
        int option;
        int result, type;
        const char *log; // expected in the log
    } cases[] = {
        {"CART file", CartFile(CART_STD_8, img), 0, FILETYPE_CART, CART_STD_8, ""},
        {"bad checksum", bad_sum, 0, FILETYPE_CART, CART_STD_8, "Warning: bad CART checksum"},
        {"unknown type", CartFile(43, img), 0, 0, 0, "Unknown cartridge format"},
        {"4 KB raw", MarkedImage(4), 0, FILETYPE_ROM, CART_5200_4, ""},
        {"8 KB raw without type", img, 0, 0, 0,
         "Cartridge image of 8 KB fits several types (no candidate has a valid header in its power-on "
         "bank); choose one with -cart-type <n>:\n"
         "\t 1  Standard 8 KB cartridge\n\t19  Standard 8 KB 5200 cartridge\n"
         "\t21  Right slot 8 KB cartridge\n\t39  Phoenix 8 KB cartridge\n"},
        {"8 KB raw with its type", img, CART_PHOENIX_8, FILETYPE_ROM, CART_PHOENIX_8, ""},
        {"8 KB raw with a 64 KB type", img, CART_XEGS_64, 0, 0,
         "Cartridge type 13 (XEGS 64 KB cartridge) is not 8 KB long\nCartridge image of 8 KB fits"},
    };
    for (const Case &c : cases) {
        std::string path = Write("soft.bin", c.file);
        cart_type_option = c.option;
        memory[0x0244] = 0; // COLDST: the cold start sets it
        testing::internal::CaptureStderr();
        EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), c.result) << c.what;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.log), std::string::npos) << c.what << ":\n" << log;
        EXPECT_EQ(cart_type, c.type) << c.what;
        EXPECT_EQ(memory[0x0244], c.result ? 1 : 0) << c.what;
        bool left_slot = c.type == CART_STD_8 || c.type == CART_PHOENIX_8;
        EXPECT_EQ(cartA0BF_enabled, left_slot ? 1 : 0) << c.what;
        // A refused image is gone: a later reset starts no guessed type.
        Coldstart();
        EXPECT_EQ(cart_type, c.type) << c.what;
        EXPECT_EQ(cartA0BF_enabled, left_slot ? 1 : 0) << c.what;
    }
}

TEST_F(Cartridge, TheTypeOptionIsTakenAndChecked) {
    struct Case {
        std::vector<std::string> args, kept;
        int option;
        const char *log;
    } cases[] = {
        {{"-foo", "-cart-type", "13", "-help", "x.rom"},
         {"-foo", "-help", "x.rom"},
         13,
         "\t-cart-type <n>   Type of a raw cartridge image (1-42), instead of the type probing finds\n"},
        {{"-cart-type", "43", "-cart-type"},
         {},
         0,
         "Invalid cartridge type: 43\nMissing argument for '-cart-type'"},
        {{"-cart-type", "x1", "-nortime"}, {"-nortime"}, 0, "Invalid cartridge type: x1"},
        {{"-cart-type", "0"}, {}, 0, "Invalid cartridge type: 0"},
    };
    for (const Case &c : cases) {
        cart_type_option = 0;
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "zelmorix");
        support::Args a(args);
        testing::internal::CaptureStderr();
        EXPECT_EQ(CART_Initialise(&a.argc, a.argv()), 1);
        std::string log = testing::internal::GetCapturedStderr();
        std::vector<std::string> kept = a.Kept();
        kept.erase(kept.begin());
        EXPECT_EQ(kept, c.kept) << c.log;
        EXPECT_EQ(cart_type_option, c.option) << c.log;
        EXPECT_NE(log.find(c.log), std::string::npos) << log;
    }
}

} // namespace
