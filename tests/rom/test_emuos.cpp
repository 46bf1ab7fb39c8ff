// The built-in OS on the real start-up path: a configuration file that names no ROM image
// that exists, Zelmorix_Initialise, then frames. Checked: the idle screen in screen memory
// (through SAVMSC) and in the screen buffer against the ROM's own glyphs, the OS variables
// at their published places, keys typed through POKEY, and the image's fixed places.
#include "tests/rom/emuos_machine.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace support;

struct Machine {
    const char *type, *ram;
    uint8_t ramtop;
};
const Machine machines[] = {
    {"Atari OS/B", "16", 0x40},
    {"Atari OS/B", "48", 0xc0},
    {"Atari XL/XE", "64", 0xc0},
    {"Atari XL/XE", "128", 0xc0},
};

class EmuOsBoot : public EmuOsMachine, public ::testing::WithParamInterface<Machine> {};

// The idle screen of a machine with nothing inserted: the OS's memory layout for mode 0
// below RAMTOP, its handlers in HATABS, E: open on IOCB 0, and our text on the screen.
TEST_P(EmuOsBoot, ShowsTheIdleScreenWithNothingInserted) {
    const Machine &m = GetParam();
    ASSERT_TRUE(Start(m.type, m.ram));
    RunFrames(30);
    uint16_t top = m.ramtop << 8;
    EXPECT_EQ(memory[RAMTOP], m.ramtop);
    EXPECT_EQ(Word(SAVMSC), top - 960) << "mode 0 fills the last 960 bytes";
    EXPECT_EQ(Word(SDLSTL), top - 992) << "its 32-byte display list right below";
    EXPECT_EQ(Word(MEMTOP), top - 993);
    EXPECT_EQ(Word(MEMLO), 0x0700);
    const uint8_t dl_head[] = {0x70, 0x70, 0x70, 0x42, (uint8_t)(top - 960), (uint8_t)((top - 960) >> 8), 0x02};
    for (int i = 0; i < 7; i++) EXPECT_EQ(memory[(uint16_t)(top - 992 + i)], dl_head[i]) << "display list byte " << i;
    EXPECT_EQ(memory[(uint16_t)(top - 992 + 29)], 0x41) << "ends with a jump and wait";
    // HATABS: the five handlers, P C E S K, with their tables at $E430, $E440, $E400...
    const uint8_t hatabs[] = {'P', 0x30, 0xe4, 'C', 0x40, 0xe4, 'E', 0x00, 0xe4, 'S', 0x10, 0xe4, 'K', 0x20, 0xe4};
    for (int i = 0; i < 15; i++) EXPECT_EQ(memory[0x31a + i], hatabs[i]) << "HATABS byte " << i;
    EXPECT_EQ(memory[0x340], 6) << "IOCB 0 holds E: (HATABS offset 6)";
    EXPECT_EQ(memory[0x341 + 16], 0) << "other IOCBs are free";
    EXPECT_EQ(memory[0x350], 0xff);
    EXPECT_EQ(memory[CHBAS], 0xe0);
    EXPECT_EQ(ScreenRow(1).substr(2, 8), "ZELMORIX");
    EXPECT_TRUE(Inverse(1, 2)) << "the name is shown in inverse";
    EXPECT_EQ(ScreenRow(2).substr(2, 20), "Atari 8-bit emulator");
    EXPECT_NE(ScreenText().find("Load one"), std::string::npos);
    EXPECT_NE(ScreenText().find("You can type here:"), std::string::npos);
    ExpectGlyphShown(2, 2, 'A');
    ExpectGlyphShown(2, 3, 't');
}

INSTANTIATE_TEST_SUITE_P(Machines, EmuOsBoot, ::testing::ValuesIn(machines),
                         [](const ::testing::TestParamInfo<Machine> &info) {
                             return std::string(info.param.type[6] == 'O' ? "OSB" : "XL") + info.param.ram;
                         });

class EmuOs : public EmuOsMachine {};

// Keys go through POKEY's keyboard interrupt, K: and the editor's echo: capitals by
// default, CAPS for lower case, Shift and Control for the other characters, the inverse
// key, and RETURN ending the line.
TEST_F(EmuOs, TypedKeysAppearOnTheIdleScreen) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    int row = CursorRow();
    int col = CursorCol();
    Type({KEY_H, KEY_E, KEY_L, KEY_L, KEY_O, KEY_SPACE});
    EXPECT_EQ(ScreenRow(row).substr(col, 6), "HELLO ");
    Type({KEY_CAPS, KEY_A, KEY_B, KEY_1 | KEY_SHIFT, KEY_COMMA | KEY_CTRL, KEY_SEMICOLON | KEY_SHIFT});
    EXPECT_EQ(ScreenRow(row).substr(col + 6, 5), std::string("ab!\0:", 5)) << "(0: the heart, Control-comma)";
    Type({KEY_INVERSE, KEY_X, KEY_INVERSE, KEY_Y});
    EXPECT_TRUE(Inverse(row, col + 11));
    EXPECT_FALSE(Inverse(row, col + 12));
    EXPECT_EQ(ScreenRow(row).substr(col + 11, 2), "xy");
    Type({KEY_RETURN});
    EXPECT_EQ(CursorRow(), row + 1) << "RETURN moves to the next line";
    EXPECT_EQ(CursorCol(), 2);
}

// The fixed places other parts rely on: SIOV a JMP (the disk patch writes there), the
// cassette leader bytes of both machine families, the handler list at $F0E3, the vectors.
TEST_F(EmuOs, TheImageHoldsThePublishedPlaces) {
    auto at = [](uint16_t addr) { return emuos_image[addr - 0xe000]; };
    EXPECT_EQ(at(0xe459), 0x4c) << "SIOV";
    for (uint16_t v = 0xe450; v < 0xe480; v += 3) EXPECT_EQ(at(v), 0x4c) << "jump vector at " << std::hex << v;
    struct Bytes {
        uint16_t addr;
        std::vector<uint8_t> bytes;
    } places[] = {
        {0xef74, {0xa9, 0x03, 0x8d, 0x2a, 0x02}}, // 400/800 leader load
        {0xefbc, {0xa0, 0x80, 0x20, 0x5c, 0xe4}}, // 400/800 leader save
        {0xfd13, {0xa9, 0x03, 0x8d, 0x2a, 0x02}}, // XL/XE leader load
        {0xfd60, {0xa9, 0x03, 0x20, 0x5c, 0xe4}}, // XL/XE leader save
        {0xf0e3, {'P', 0x30, 0xe4, 'C', 0x40, 0xe4, 'E', 0x00, 0xe4, 'S', 0x10, 0xe4, 'K', 0x20, 0xe4}},
    };
    for (auto &p : places)
        for (size_t i = 0; i < p.bytes.size(); i++)
            EXPECT_EQ(at(p.addr + i), p.bytes[i]) << std::hex << "at " << p.addr + i;
    for (uint16_t table = 0xe400; table < 0xe450; table += 16)
        EXPECT_EQ(at(table + 12), 0x4c) << "initialisation JMP of the table at " << std::hex << table;
    uint16_t reset = at(0xfffc) | at(0xfffd) << 8;
    EXPECT_GE(reset, 0xe000);
    EXPECT_GE(emuos_bytes_free, 0) << "the code fits the 8 KB";
}

} // namespace
