// The built-in OS on the real start-up path: a configuration file that names no ROM image
// that exists, Zelmorix_Initialise, then frames. Checked: the idle screen in screen memory
// (through SAVMSC) and in the screen buffer against the ROM's own glyphs, the OS variables
// at their published places, keys typed through POKEY, and the image's fixed places.
#include "tests/rom/emuos_machine.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "devices/cartridge.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace support;

struct Machine {
    const char *type, *ram;
    uint8_t ramtop;
};
void PrintTo(const Machine &m, std::ostream *os) {
    *os << m.type << " " << m.ram << " KB";
}
const Machine machines[] = {
    {"Atari OS/B", "16", 0x40},  {"Atari OS/B", "48", 0xc0},   {"Atari XL/XE", "16", 0x40},
    {"Atari XL/XE", "64", 0xc0}, {"Atari XL/XE", "128", 0xc0},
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
    const uint8_t dl_head[] = {0x70, 0x70, 0x70, 0x42, (uint8_t)(top - 960), (uint8_t)((top - 960) >> 8),
                               0x02};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(memory[(uint16_t)(top - 992 + i)], dl_head[i]) << "display list byte " << i;
    EXPECT_EQ(memory[(uint16_t)(top - 992 + 29)], 0x41) << "ends with a jump and wait";
    // HATABS: the five handlers, P C E S K, with their tables at $E430, $E440, $E400...
    const uint8_t hatabs[] = {'P',  0x30, 0xe4, 'C',  0x40, 0xe4, 'E', 0x00,
                              0xe4, 'S',  0x10, 0xe4, 'K',  0x20, 0xe4};
    for (int i = 0; i < 15; i++)
        EXPECT_EQ(memory[0x31a + i], hatabs[i]) << "HATABS byte " << i;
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
    int row = CursorRow(), col = CursorCol();
    Type({KEY_O, KEY_1 | KEY_SHIFT});
    EXPECT_EQ(ScreenRow(row).substr(col, 2), "O!") << "typed on the idle screen";
    RunFrames(1);
    ExpectGlyphShown(row, col, 'O');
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

// The IOCB protocol of CIO with its error codes (tests/fixtures/emuos_cio.s lists the calls).
TEST_F(EmuOs, CioFollowsTheIocbProtocol) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    ASSERT_TRUE(RunProgram("emuos_cio"));
    const uint8_t status[] = {134, 130, 1, 129, 135, 133, 132, 1, 1, 1, 131, 1, 1, 1, 1, 1};
    for (int i = 0; i < 16; i++)
        EXPECT_EQ(memory[0x3000 + i], status[i]) << "call " << i;
    EXPECT_EQ(memory[0x3040], 3) << "the unit digit of K3:";
    EXPECT_EQ(memory[0x3041], 0xff) << "a closed IOCB is free";
    EXPECT_EQ(memory[0x3042], 2) << "bytes moved by the record";
    EXPECT_EQ(memory[0x3043], 3) << "bytes moved by the characters";
    EXPECT_EQ(memory[0x3044], 0xff) << "STATUS leaves a free IOCB free";
    EXPECT_EQ(memory[0x3045], 0x5a) << "the last HATABS entry of a letter is used";
    // Opening E: again cleared the screen.
    EXPECT_EQ(ScreenRow(0).substr(0, 5), "  AB ") << "the record, its end of line added";
    EXPECT_EQ(ScreenRow(1).substr(0, 7), "  XYZQ ");
}

// Mode 8 with the text window: the layout below RAMTOP (window in the last 160 bytes, the
// screen memory moved down 16 bytes so that the line at the 4 KB boundary $B000 starts
// there with its own LMS, the display list below it), then points and lines by BASIC's
// PLOT and DRAWTO, LOCATE, a point outside, and E: writing into the window.
TEST_F(EmuOs, Mode8WithTheTextWindowPlotsAndDraws) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    ASSERT_TRUE(RunProgram("emuos_gr8"));
    const uint8_t status[] = {1, 1, 1, 141, 1}; // 141: cursor out of range
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(memory[0x3000 + i], status[i]) << "step " << i;
    EXPECT_EQ(Word(TXTMSC), 0xbf60);
    const uint16_t screen = 0xa650, dl = 0xa5a0;
    EXPECT_EQ(Word(SAVMSC), screen);
    EXPECT_EQ(Word(SDLSTL), dl);
    EXPECT_EQ(Word(MEMTOP), dl - 1);
    EXPECT_EQ(memory[BOTSCR], 4);
    std::vector<uint8_t> expect = {0x70, 0x70, 0x70, 0x4f, 0x50, 0xa6};
    expect.insert(expect.end(), 61, 0x0f);           // rows 1-61
    expect.insert(expect.end(), {0x4f, 0x00, 0xb0}); // row 62 at $B000
    expect.insert(expect.end(), 97, 0x0f);           // rows 63-159
    expect.insert(expect.end(), {0x42, 0x60, 0xbf, 0x02, 0x02, 0x02, 0x41, 0xa0, 0xa5});
    for (size_t i = 0; i < expect.size(); i++)
        EXPECT_EQ(memory[dl + i], expect[i]) << "display list byte " << i;
    auto px = [&](int row, int byte) { return memory[(uint16_t)(screen + 40 * row + byte)]; };
    EXPECT_EQ(px(0, 0), 0xff) << "the row (0,0)-(7,0)";
    for (int r = 1; r <= 8; r++)
        EXPECT_EQ(px(r, 0), 0x80) << "the column, row " << r;
    EXPECT_EQ(px(9, 0), 0x00);
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(px(20 + i, 2), 0x08 >> i) << "the diagonal, row " << 20 + i;
    EXPECT_EQ(px(150, 37), 0x08) << "column 300 is bit 3 of byte 37";
    EXPECT_EQ(memory[0x3010], 1) << "LOCATE 3,0";
    EXPECT_EQ(memory[0x3011], 0) << "LOCATE 3,1";
    EXPECT_EQ(memory[0xbf62], 0x28) << "'H' in the window";
    EXPECT_EQ(memory[0xbf63], 0x29) << "'I'";
}

// Other modes (tests/fixtures/emuos_modes.s): FILL in mode 3 (2 bits a pixel, 4 to a byte),
// the GTIA mode 9 with its own 4 KB boundary line, E: going back to mode 0 from a full-screen
// mode, the text mode 2 with ATASCII converted to the internal code, and a screen that would
// reach below APPMHI.
TEST_F(EmuOs, ScreenModesPlotFillAndLocate) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    ASSERT_TRUE(RunProgram("emuos_modes"));
    const uint8_t status[] = {1, 1, 1, 1, 1, 147}; // 147: not enough memory
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(memory[0x3000 + i], status[i]) << "call " << i;
    // Mode 3: (0,0) colour 1; rows 1 and 2: the line's point in colour 1, filled with 2 up to
    // the wall of colour 3 at column 5.
    const uint8_t rows[3][2] = {{0x40, 0x00}, {0x6a, 0xb0}, {0x6a, 0xb0}};
    for (int r = 0; r < 3; r++)
        for (int b = 0; b < 10; b++)
            EXPECT_EQ(memory[0x3100 + 10 * r + b], b < 2 ? rows[r][b] : 0)
                << "mode 3 row " << r << " byte " << b;
    EXPECT_EQ(memory[0x3020], 3) << "LOCATE 5,1 finds the wall";
    // Mode 9: 7680 bytes from $A1F0 (the line at $B000 with its LMS), display list at $A126.
    EXPECT_EQ(Word(0x3140), 0xa1f0);
    EXPECT_EQ(Word(0x3142), 0xa126);
    EXPECT_EQ(Word(0x3144), 0xa125) << "MEMTOP";
    EXPECT_EQ(memory[0x3146], 0x40) << "GPRIOR selects GTIA mode 9";
    std::vector<uint8_t> dl = {0x70, 0x70, 0x70, 0x4f, 0xf0, 0xa1};
    dl.insert(dl.end(), 89, 0x0f);
    dl.insert(dl.end(), {0x4f, 0x00, 0xb0});
    dl.insert(dl.end(), 101, 0x0f);
    dl.insert(dl.end(), {0x41, 0x26, 0xa1});
    for (size_t i = 0; i < dl.size(); i++)
        EXPECT_EQ(memory[0x3200 + i], dl[i]) << "display list byte " << i;
    EXPECT_EQ(memory[0x3130], 0x00);
    EXPECT_EQ(memory[0x3131], 0x0c) << "colour 12 at column 3: the low nibble of byte 1";
    EXPECT_EQ(memory[0x3132], 0x50) << "colour 5 at (0,1)";
    EXPECT_EQ(memory[0x3021], 0) << "E: opened mode 0 again";
    EXPECT_EQ(memory[0x3134], 0x21) << "'A' in the internal code";
    EXPECT_EQ(memory[0x3135], 0x61) << "'a': the same glyph in the second colour";
    EXPECT_EQ(memory[0x3022], 'A');
    EXPECT_EQ(memory[0x3023], 'a');
    EXPECT_EQ(memory[0x3024], 0) << "after 147 the screen is mode 0";
}

// Interrupts (tests/fixtures/emuos_irq.s): both vertical-blank stages every frame (the
// deferred one not while the program masks interrupts), the countdown timers with their
// routines and flags, a display-list interrupt through VDSLST, BRK through VBREAK, POKEY's
// timer through VTIMR1.
TEST_F(EmuOs, InterruptsReachTheirVectorsAndTimersRunDown) {
    ASSERT_TRUE(Start("Atari OS/B", "48"));
    RunFrames(30);
    ASSERT_TRUE(RunProgram("emuos_irq"));
    uint8_t start = memory[0x3018];
    EXPECT_EQ(memory[0x3019], 20) << "immediate stage, 20 frames";
    EXPECT_EQ(memory[0x301a], 20) << "deferred stage, 20 frames";
    EXPECT_EQ(memory[0x301b], 25) << "immediate stage, 5 frames more with interrupts masked";
    EXPECT_EQ(memory[0x301c], 20) << "no deferred stage while they are masked";
    EXPECT_EQ(memory[0x3012], 1) << "timer 1 ran out once";
    EXPECT_EQ((uint8_t)(memory[0x3013] - start), 10) << "timer 2 after 10 frames";
    EXPECT_EQ((uint8_t)(memory[0x3014] - start), 3) << "timer 3's flag after 3 frames";
    // The display list set with SDLSTL is shown from the frame after the next vertical blank:
    // one interrupt in each of the 34 frames that follow, up to the 35th vertical blank.
    EXPECT_EQ(memory[0x3015], 34) << "display-list interrupts";
    EXPECT_NEAR(memory[0x3016], 12, 1) << "10 frames of 312 lines, one interrupt each 256 lines";
    EXPECT_EQ(memory[0x3017], 0x5a) << "BRK";
}

// The vertical blank copies the shadows to the chips, with attract mode dimming them once
// ATRACT passes 127; a key brings the colours back.
TEST_F(EmuOs, TheVerticalBlankCopiesTheShadowsAndAttractModeDims) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    memory[COLOR0 + 4] = 0x36;
    memory[0x2c0] = 0x84; // PCOLR0
    memory[GPRIOR] = 0x11;
    RunFrames(1);
    EXPECT_EQ(COLBK, 0x36);
    EXPECT_EQ(COLPM[0], 0x84);
    EXPECT_EQ(PRIOR, 0x11);
    EXPECT_EQ(COLPF[1], 0xca);
    memory[0x4d] = 0x80; // ATRACT
    RunFrames(1);
    uint8_t shift = memory[RTCLOK + 1];
    EXPECT_EQ(COLBK, (0x36 ^ shift) & 0xf6);
    EXPECT_EQ(COLPF[1], (0xca ^ shift) & 0xf6);
    Type({KEY_A});
    EXPECT_EQ(memory[0x4d], 0);
    EXPECT_EQ(COLBK, 0x36);
}

// Line input and single keys: a line longer than the buffer (status 137), Control-3 as the
// end of file of K:, BREAK (status 128), Shift.
TEST_F(EmuOs, LinesAndKeysReachThePrograms) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    LoadProgram("emuos_keys");
    Type({KEY_H, KEY_E, KEY_L, KEY_L, KEY_O, KEY_RETURN});
    Type({0x1a | KEY_CTRL, KC_BREAK, 0x0f | KEY_SHIFT}); // Control-3, BREAK, Shift-=
    ASSERT_TRUE(RunToTrap());
    EXPECT_EQ(memory[0x3000], 137) << "the record did not fit";
    EXPECT_EQ(memory[0x3001], 4);
    EXPECT_EQ(std::string((const char *)&memory[0x3010], 4), "HELL");
    EXPECT_EQ(memory[0x3002], 136) << "Control-3";
    EXPECT_EQ(memory[0x3004], 128) << "BREAK";
    EXPECT_EQ(memory[0x3005], 1);
    EXPECT_EQ(memory[0x3006], '|');
}

// A key held down comes again after 48 frames, then every 6 frames.
TEST_F(EmuOs, AHeldKeyRepeats) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    int row = CursorRow(), col = CursorCol();
    for (int f = 0; f < 70; f++) {
        key_code = KEY_A;
        Zelmorix_Frame();
    }
    RunFrames(5);
    EXPECT_EQ(ScreenRow(row).substr(col, 6), "AAAAA ") << "the first, then at frames 47, 53, 59 and 65";
}

class EmuOsReset : public EmuOsMachine, public ::testing::WithParamInterface<const char *> {};

// RESET (the NMI of the 400/800, a processor reset on XL/XE): a warm start keeps the
// program's memory, calls DOSINI when a disk was booted and goes on at DOSVEC; a cold start
// clears memory and comes back to the idle screen.
TEST_P(EmuOsReset, WarmStartKeepsMemoryAndColdStartClearsIt) {
    ASSERT_TRUE(Start(GetParam(), "48"));
    RunFrames(30);
    const uint8_t init[] = {0xee, 0x00, 0x30, 0x60}; // INC $3000, RTS
    for (int i = 0; i < 4; i++)
        memory[0x2000 + i] = init[i];
    const uint8_t loop[] = {0x4c, 0x10, 0x20}; // JMP *
    for (int i = 0; i < 3; i++)
        memory[0x2010 + i] = loop[i];
    memory[BOOTFL] = 1;
    memory[DOSINI] = 0x00;
    memory[DOSINI + 1] = 0x20;
    memory[DOSVEC] = 0x10;
    memory[DOSVEC + 1] = 0x20;
    memory[0x3000] = 0x41;
    key_code = KC_WARMSTART;
    Zelmorix_Frame();
    ASSERT_TRUE(RunToTrap(10));
    EXPECT_EQ(regPC, 0x2010) << "DOSVEC";
    EXPECT_EQ(memory[0x3000], 0x42) << "DOSINI was called once";
    EXPECT_EQ(memory[WARMST], 0xff);
    EXPECT_EQ(memory[RAMTOP], 0xc0);
    key_code = KC_COLDSTART;
    Zelmorix_Frame();
    RunFrames(30);
    EXPECT_EQ(memory[0x3000], 0) << "memory cleared";
    EXPECT_EQ(memory[WARMST], 0);
    EXPECT_EQ(memory[COLDST], 0) << "the cold start ended";
    EXPECT_EQ(ScreenRow(1).substr(2, 8), "ZELMORIX");
}

// A program that closes E: and ends through DOSVEC finds the idle screen open again.
TEST_F(EmuOs, TheIdleScreenOpensTheEditorAgain) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    const uint8_t program[] = {0xa2, 0x00, 0xa9, 0x0c, 0x8d, 0x42, 0x03, // LDX #0, LDA #CLOSE, STA ICCOM
                               0x20, 0x56, 0xe4, 0x6c, 0x0a, 0x00};      // JSR CIOV, JMP (DOSVEC)
    for (size_t i = 0; i < sizeof(program); i++)
        memory[0x2000 + i] = program[i];
    memset(&memory[Word(SAVMSC)], 0x21, 960); // the screen full of 'A'
    regPC = 0x2000;
    RunFrames(30);
    EXPECT_EQ(memory[IOCB], 6) << "E: on IOCB 0";
    EXPECT_EQ(ScreenRow(1).substr(2, 8), "ZELMORIX");
    EXPECT_EQ(ScreenRow(20), std::string(40, ' '));
}

INSTANTIATE_TEST_SUITE_P(Machines, EmuOsReset, ::testing::Values("Atari OS/B", "Atari XL/XE"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[6] == 'O' ? "OSB" : "XL");
                         });

// A bootable disk built from tests/fixtures/emuos_boot.s (three boot sectors) and two data
// sectors: the OS loads the boot sectors, runs their continuation (which reads more sectors
// and prints through CIO), calls DOSINI and goes on at DOSVEC.
std::vector<uint8_t> BootDisk() {
    auto disk = ReadFile(FixturePath("emuos_boot"));
    disk.resize(384);
    disk.insert(disk.end(), 128, 0x44); // sector 4
    disk.insert(disk.end(), 128, 0x55); // sector 5
    return disk;
}

TEST_F(EmuOs, ABootDiskLoadsRunsItsContinuationAndStartsAtDosvec) {
    disk() = BootDisk();
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    ASSERT_TRUE(RunToTrap(60));
    EXPECT_EQ(memory[0x3201], 0x99) << "the program at DOSVEC runs";
    EXPECT_EQ(memory[0x3200], 1) << "DOSINI called once";
    EXPECT_EQ(memory[BOOTFL], 1) << "booted from disk";
    for (int i = 0; i < 128; i++) {
        ASSERT_EQ(memory[0x4000 + i], 0x44) << "sector 4, byte " << i;
        ASSERT_EQ(memory[0x4080 + i], 0x55) << "sector 5, byte " << i;
    }
    EXPECT_EQ(sector_reads(), 5);
    EXPECT_NE(ScreenText().find("BOOTED FROM DISK"), std::string::npos) << ScreenText();
}

// Cartridges through their header: the init routine, then (flags bit 2) the run routine;
// with flags bit 0 the disk boots between the two. The right slot is the 400/800's only.
struct CartCase {
    const char *what, *machine;
    int type;
    uint8_t flags, ramtop;
    bool disk;
};

void PrintTo(const CartCase &c, std::ostream *os) {
    *os << c.what << " (" << c.machine << ")";
}

class EmuOsCart : public EmuOsMachine, public ::testing::WithParamInterface<CartCase> {};

TEST_P(EmuOsCart, StartsThroughItsVectors) {
    const CartCase &c = GetParam();
    auto image = ReadFile(FixturePath("emuos_cart"));
    ASSERT_EQ(image.size(), 8192u);
    image[0x1ffd] = c.flags;
    if (c.type == CART_RIGHT_8) {
        image[0x1ffb] -= 0x20; // run and init addresses in $8000-$9FFF
        image[0x1fff] -= 0x20;
    }
    std::vector<uint8_t> file = {'C', 'A', 'R', 'T', 0, 0, 0, (uint8_t)c.type};
    uint32_t sum = 0;
    for (uint8_t b : image)
        sum += b;
    for (int shift = 24; shift >= 0; shift -= 8)
        file.push_back((uint8_t)(sum >> shift));
    file.insert(file.end(), 4, 0);
    file.insert(file.end(), image.begin(), image.end());
    if (c.disk) {
        disk().assign(128, 0);
        const uint8_t boot[] = {0, 1, 0x00, 0x06, 0x10, 0x06, 0xa9, 0x77, 0x8d, 0x50, 0x30, 0x18, 0x60};
        std::copy(boot, boot + sizeof(boot), disk().begin()); // continuation: $77 to $3050, CLC
        disk()[16] = 0x60;                                    // DOSINI: RTS
    }
    ASSERT_TRUE(Start(c.machine, "48"));
    ASSERT_EQ(CART_Insert(home.Write("game.car", file).c_str()), 0);
    key_code = KC_COLDSTART;
    Zelmorix_Frame();
    ASSERT_TRUE(RunToTrap(60)) << c.what;
    EXPECT_EQ(memory[0x3040], 0x5a) << c.what << ": init";
    EXPECT_EQ(memory[0x3042], 0xa5) << c.what << ": run";
    EXPECT_EQ(memory[0x3041], c.disk ? 0x77 : 0x00) << c.what << ": the disk booted first";
    EXPECT_EQ(sector_reads(), c.disk ? 1 : 0) << c.what;
    EXPECT_EQ(memory[RAMTOP], c.ramtop) << c.what << ": RAM ends at the cartridge";
}

const CartCase cart_cases[] = {
    {"left", "Atari XL/XE", CART_STD_8, 0x04, 0xa0, false},
    {"left, disk first", "Atari XL/XE", CART_STD_8, 0x05, 0xa0, true},
    {"left on the 400/800", "Atari OS/B", CART_STD_8, 0x04, 0xa0, false},
    {"right", "Atari OS/B", CART_RIGHT_8, 0x04, 0x80, false},
};
INSTANTIATE_TEST_SUITE_P(Slots, EmuOsCart, ::testing::ValuesIn(cart_cases),
                         [](const ::testing::TestParamInfo<CartCase> &info) {
                             return "Case" + std::to_string(info.index);
                         });

// The screen editor: what a string of characters and control codes leaves on the screen
// (each case starts with the clear-screen code; the margins are columns 2 and 39).
struct EditorCase {
    const char *what;
    std::string text;
    std::vector<std::pair<int, std::string>> rows; // row, its characters from column 0
    int cursor_row, cursor_col;
};

TEST_F(EmuOs, TheEditorKeepsLogicalLinesAndCarriesOutItsControlCodes) {
    std::string lines;
    for (int i = 0; i < 24; i++)
        lines += "L" + std::to_string(10 + i) + "\x9b";
    const EditorCase cases[] = {
        {"end of line",
         "AB\x9b"
         "CD",
         {{0, "  AB "}, {1, "  CD "}},
         1,
         4},
        {"a long line continues on the next row",
         std::string(38, 'x') + "Y\x9bZ",
         {{0, "  " + std::string(38, 'x')}, {1, "  Y "}, {2, "  Z "}},
         2,
         3},
        {"38 characters and EOL leave an empty row",
         std::string(38, 'x') + "\x9bQ",
         {{1, "    "}, {2, "  Q "}},
         2,
         3},
        {"the bottom line scrolls up", lines, {{0, "  L11"}, {22, "  L33"}, {23, "     "}}, 23, 2},
        {"cursor left", "ABCD\x1e\x1ex", {{0, "  ABxD "}}, 0, 5},
        {"cursor up wraps to the bottom", "\x1cM", {{23, "  M "}}, 23, 3},
        {"cursor left wraps to the right margin", "\x1eR", {{0, std::string(39, ' ') + "R"}}, 1, 2},
        {"backspace", "ABC\x7e\x7eZ", {{0, "  AZ  "}}, 0, 4},
        {"delete and insert a character", "ABCD\x1e\x1e\x1e\xfe\xff", {{0, "  A CD "}}, 0, 3},
        {"tab to the default stop at column 7", "\x7fX", {{0, "       X "}}, 0, 8},
        {"a tab stop set at column 5", "\x1f\x1f\x1f\x9f\x9b\x7fY", {{1, "     Y "}}, 1, 6},
        {"delete line",
         "A\x9b"
         "B\x9b"
         "C\x1c\x9c",
         {{0, "  A "}, {1, "  C "}, {2, "    "}},
         1,
         2},
        {"insert line",
         "A\x9b"
         "B\x1c\x9d",
         {{0, "    "}, {1, "  A "}, {2, "  B "}},
         0,
         3},
        {"escape shows a code", "\x1b\x1c\x1b\x7d", {{0, "  \x1c\x7d "}}, 0, 4},
        {"a long line moves the next one down",
         "TOP\x9bNEXT\x1c" + std::string(40, 'x'),
         {{0, "  TOP " + std::string(34, 'x')}, {1, "  xxxxxx "}, {2, "  NEXT "}},
         1,
         8},
    };
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    for (auto &c : cases) {
        std::string text = "\x7d" + c.text;
        for (size_t i = 0; i < text.size(); i++)
            memory[0x3000 + i] = (uint8_t)text[i];
        memory[0x2ffe] = (uint8_t)text.size();
        memory[0x2fff] = (uint8_t)(text.size() >> 8);
        ASSERT_TRUE(RunProgram("emuos_print")) << c.what;
        EXPECT_EQ(memory[0x2ffd], 1) << c.what;
        for (auto &r : c.rows)
            EXPECT_EQ(ScreenRow(r.first).substr(0, r.second.size()), r.second) << c.what;
        EXPECT_EQ(CursorRow(), c.cursor_row) << c.what;
        EXPECT_EQ(CursorCol(), c.cursor_col) << c.what;
    }
}

// On XL/XE the OS leaves port B as outputs holding $FF, so programs can switch the 130XE's
// extended banks in.
TEST_F(EmuOs, AProgramSwitchesA130XeBank) {
    ASSERT_TRUE(Start("Atari XL/XE", "128"));
    RunFrames(30);
    ASSERT_TRUE(RunProgram("emuos_bank"));
    EXPECT_EQ(memory[0x3000], 0xff);
    EXPECT_EQ(memory[0x3001], 0x00) << "main RAM";
    EXPECT_EQ(memory[0x3002], 0x5a) << "bank 1";
}

// P: over the serial bus (the printer patch off): with no printer on it, the line times out
// (138) once it is sent, through the patched bus and byte by byte (which tries the command
// frame again and again).
class EmuOsPrinter : public EmuOsMachine, public ::testing::WithParamInterface<bool> {};

TEST_P(EmuOsPrinter, WithoutAPrinterTheLineTimesOut) {
    ASSERT_TRUE(Start("Atari XL/XE", "64",
                      GetParam() ? "ENABLE_P_PATCH=0\n" : "ENABLE_P_PATCH=0\nENABLE_SIO_PATCH=0\n"));
    RunFrames(30);
    ASSERT_TRUE(RunProgram("emuos_printer", 0x2000, 400));
    EXPECT_EQ(memory[0x3000], 1) << "open";
    EXPECT_EQ(memory[0x3001], 138) << "the full line is sent at its end";
    EXPECT_EQ(memory[0x3002], 1) << "close: nothing left to send";
}

INSTANTIATE_TEST_SUITE_P(Bus, EmuOsPrinter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Patched" : "Serial");
                         });

// Every mode's display list by the hardware's rules: 24 blank lines, the mode's ANTIC lines
// (as many as its rows, the first with an LMS at SAVMSC, another LMS wherever the screen
// memory crosses a 4 KB boundary, since ANTIC's counter cannot), the window's four mode-2
// lines, a jump back to its start; all within one 1 KB block (the counter wraps there), the
// screen memory ending at RAMTOP (at the window when there is one), MEMTOP just below.
TEST_F(EmuOs, EveryModeGetsItsDisplayList) {
    struct Mode {
        uint8_t antic, line_bytes, rows, split_rows;
    } modes[16] = {{2, 40, 24, 24},    {6, 20, 24, 20},    {7, 20, 12, 10},    {8, 10, 24, 20},
                   {9, 10, 48, 40},    {10, 20, 48, 40},   {11, 20, 96, 80},   {13, 40, 96, 80},
                   {15, 40, 192, 160}, {15, 40, 192, 160}, {15, 40, 192, 160}, {15, 40, 192, 160},
                   {4, 40, 24, 20},    {5, 40, 12, 10},    {12, 20, 192, 160}, {14, 40, 192, 160}};
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    RunFrames(30);
    for (int mode = 0; mode < 32; mode++) {
        int base = mode & 15;
        bool split = mode & 16 && base != 0 && (base < 9 || base > 11); // GTIA modes: never a window
        const Mode &m = modes[mode & 15];
        std::string what = "mode " + std::to_string(mode & 15) + (split ? " with the window" : "");
        memory[0x3100] = (uint8_t)mode;
        ASSERT_TRUE(RunProgram("emuos_allmodes")) << what;
        ASSERT_EQ(memory[0x3101], 1) << what;
        uint16_t dl = Word(SDLSTL), screen = Word(SAVMSC), end = split ? 0xbf60 : 0xc000;
        int rows = split ? m.split_rows : m.rows;
        EXPECT_EQ(Word(MEMTOP), dl - 1) << what;
        if (split) {
            EXPECT_EQ(Word(TXTMSC), 0xbf60) << what;
        }
        EXPECT_LE(screen + rows * m.line_bytes, end) << what;
        EXPECT_GT(screen + rows * m.line_bytes, end - m.line_bytes) << what << ": at most a line left over";
        uint16_t pc = dl;
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(memory[pc++], 0x70) << what;
        uint16_t line = screen;
        for (int r = 0; r < rows; r++, line += m.line_bytes) {
            bool lms = r == 0 || (line & 0x0fff) == 0;
            if ((line ^ (line + m.line_bytes - 1)) & 0xf000)
                ADD_FAILURE() << what << ": row " << r << " crosses 4 KB";
            ASSERT_EQ(memory[pc++], m.antic | (lms ? 0x40 : 0)) << what << ", row " << r;
            if (lms) {
                EXPECT_EQ(Word(pc), line) << what << ", row " << r;
                pc += 2;
            }
        }
        if (split) {
            const uint8_t window[] = {0x42, 0x60, 0xbf, 0x02, 0x02, 0x02};
            for (uint8_t b : window)
                EXPECT_EQ(memory[pc++], b) << what;
        }
        EXPECT_EQ(memory[pc], 0x41) << what;
        EXPECT_EQ(Word(pc + 1), dl) << what;
        EXPECT_EQ(dl >> 10, (pc + 2) >> 10) << what << ": one 1 KB block";
    }
}

// get_charset (for the built-in menu) finds our glyphs in ATASCII order, the graphics
// characters first.
TEST_F(EmuOs, TheCharacterSetIsOursInAtasciiOrder) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    uint8_t cs[1024];
    get_charset(cs);
    const uint8_t heart[8] = {0x66, 0xff, 0xff, 0xff, 0x7e, 0x3c, 0x18, 0x00};
    const uint8_t capital_a[8] = {0x18, 0x3c, 0x66, 0x66, 0x7e, 0x66, 0x66, 0x00};
    const uint8_t small_a[8] = {0x00, 0x00, 0x3c, 0x06, 0x3e, 0x66, 0x3e, 0x00};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(cs[0x00 * 8 + i], heart[i]) << "ATASCII 0, row " << i;
        EXPECT_EQ(cs['A' * 8 + i], capital_a[i]) << "'A', row " << i;
        EXPECT_EQ(cs['a' * 8 + i], small_a[i]) << "'a', row " << i;
        EXPECT_EQ(cs[' ' * 8 + i], 0) << "space";
    }
}

// The emulator's host devices take this OS as they take the Atari one, on both machine
// families: P: patched at the entry points of its handler table (found through the handler
// list at $F0E3) sends the line to the print command; H:, which the emulator adds to HATABS,
// writes and reads a host file.
class EmuOsDevices : public EmuOsMachine, public ::testing::WithParamInterface<Machine> {};

TEST_P(EmuOsDevices, ThePrinterAndHostDevicesWork) {
    std::string out = home.path("printed.txt");
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram,
                      "PRINT_COMMAND=cp %s " + out + "\nH1_DIR=" + home.dir() + "\nHD_READ_ONLY=0\n"));
    RunFrames(30);
    EXPECT_EQ(memory[HATABS + 15], 'H') << "H: after the OS's five handlers";
    ASSERT_TRUE(RunProgram("emuos_printer"));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(memory[0x3000 + i], 1) << "printer call " << i;
    auto printed = ReadFile(out);
    EXPECT_EQ(std::string(printed.begin(), printed.end()), "PRINTED\n");
    ASSERT_TRUE(RunProgram("emuos_hdev"));
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(memory[0x3000 + i], 1) << "H: call " << i;
    auto file = ReadFile(home.path("TEST.TXT"));
    EXPECT_EQ(std::string(file.begin(), file.end()), "HOST FILE\x9b");
    EXPECT_EQ(std::string((const char *)&memory[0x3010], 10), "HOST FILE\x9b");
}

const Machine device_machines[] = {{"Atari OS/B", "48", 0xc0}, {"Atari XL/XE", "64", 0xc0}};
INSTANTIATE_TEST_SUITE_P(Machines, EmuOsDevices, ::testing::ValuesIn(device_machines),
                         [](const ::testing::TestParamInfo<Machine> &info) {
                             return std::string(info.param.type[6] == 'O' ? "OSB" : "XL") + info.param.ram;
                         });

// The fixed places other parts rely on: SIOV a JMP (the disk patch writes there), the
// cassette leader bytes of both machine families, the handler list at $F0E3, the vectors.
TEST_F(EmuOs, TheImageHoldsThePublishedPlaces) {
    auto at = [](uint16_t addr) { return emuos_image[addr - 0xe000]; };
    EXPECT_EQ(at(0xe459), 0x4c) << "SIOV";
    for (uint16_t v = 0xe450; v < 0xe480; v += 3)
        EXPECT_EQ(at(v), 0x4c) << "jump vector at " << std::hex << v;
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
