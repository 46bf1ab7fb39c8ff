// The built-in OS keeps the published conventions that loaders and runtimes rely on: the
// disk boot as software sees it, the screen editor with margins set by software, the GTIA
// modes, cc65's TGI drivers, what the idle screen says when software ends, and RESET with
// DOSINI, CASINI and COLDST set. Each check runs on the 400/800 and the XL/XE where the two
// differ.
#include "tests/rom/emuos_machine.h"
#include "core/frame.h"
#include "devices/cartridge.h"
#include "devices/sio.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace support;

class EmuOsConventions : public EmuOsMachine {
  protected:
    // Start a file through the file opener, as the front end does; false when it was refused.
    bool Open(const std::string &path) {
        testing::internal::CaptureStderr();
        int type = Zelmorix_OpenFile(path.c_str(), 1, 1, 0);
        testing::internal::GetCapturedStderr();
        esc_function[ESC_SIOV] = SIO; // the drives' own routine again
        return type != 0;
    }
    static std::string Program(const std::string &name) {
        return std::string(ZELMORIX_ROM_PROGRAM_DIR) + "/" + name + ".xex";
    }
    static bool Shows(const std::string &text) { return ScreenText().find(text) != std::string::npos; }
    // A screen row holding the text and blanks.
    static std::string Padded(const std::string &text) { return text + std::string(40 - text.size(), ' '); }
};

struct MachineCase {
    const char *type, *ram;
};
void PrintTo(const MachineCase &m, std::ostream *os) {
    *os << m.type << " " << m.ram << " KB";
}
const MachineCase both_families[] = {{"Atari OS/B", "48"}, {"Atari XL/XE", "64"}};
std::string FamilyName(const ::testing::TestParamInfo<MachineCase> &info) {
    return info.param.type[6] == 'O' ? "OSB" : "XL";
}

// Drive 1's status for the boot tests: motor on, double density.
constexpr std::array<uint8_t, 4> DRIVE_STATUS = {0x30, 0xff, 0x01, 0x00};

class EmuOsFamilies : public EmuOsConventions, public ::testing::WithParamInterface<MachineCase> {
  protected:
    void Reset(int key) {
        key_code = key;
        Zelmorix_Frame();
        key_code = KC_NONE;
    }
};

// The disk boot of tests/fixtures/emuos_conv_boot.s (two sectors at $3000): the drive's
// status is asked for before sector 1; the continuation finds A and DBUF at the first byte
// after the boot code, DAUX at the next sector, DSTATS 1, the status in DVSTAT and DOSINI
// from the header. DOSINI runs with BOOT? set, then DOSVEC. A warm start calls CASINI (for
// a cassette boot) before DOSINI and boots nothing; COLDST set by software makes RESET a
// cold start, which clears memory and boots again.
TEST_P(EmuOsFamilies, TheDiskBootLeavesWhatLoadersRead) {
    disk() = ReadFile(FixturePath("emuos_conv_boot"));
    ASSERT_LE(disk().size(), 256u);
    disk().resize(720 * 128);
    drive_status() = DRIVE_STATUS;
    // No BASIC: a cold start that software asks for (COLDST) holds no OPTION, and a BASIC
    // present would then take over from DOSVEC, as on the machine.
    emubasic_h = nullptr;
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    ASSERT_TRUE(RunToTrap(60));
    ASSERT_GE(commands().size(), 2u);
    EXPECT_EQ(commands()[0], 0x53) << "status first";
    EXPECT_EQ(commands()[1], 0x52) << "then sector 1";
    EXPECT_EQ(commands().size(), 3u) << "and sector 2";
    EXPECT_EQ(memory[0x3400], 0x31) << "A: the page after the boot code";
    EXPECT_EQ(Word(0x3401), 0x3100) << "DBUF";
    EXPECT_EQ(Word(0x3403), 3) << "DAUX: the sector after the last";
    EXPECT_EQ(memory[0x3405], 1) << "DSTATS";
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(memory[0x3406 + i], DRIVE_STATUS[i]) << "DVSTAT byte " << i;
    EXPECT_EQ(Word(0x340a), disk()[4] | disk()[5] << 8) << "DOSINI from the header";
    EXPECT_EQ(memory[0x3410], 1) << "DOSINI called once";
    EXPECT_EQ(memory[0x3411], 1) << "BOOT? set when DOSINI runs";
    EXPECT_EQ(memory[0x3412], 1) << "BOOT? at DOSVEC";

    memory[BOOTFL] |= 2; // as if a tape had booted as well
    Reset(KC_WARMSTART);
    ASSERT_TRUE(RunToTrap(60));
    EXPECT_EQ(memory[0x3410], 2) << "DOSINI again";
    EXPECT_EQ(memory[0x3413], 1) << "CASINI before it";
    EXPECT_EQ(memory[0x3412], 3) << "DOSVEC kept, BOOT? kept";
    EXPECT_EQ(commands().size(), 3u) << "a warm start boots nothing";

    memory[COLDST] = 1;
    Reset(KC_WARMSTART);
    ASSERT_TRUE(RunToTrap(60));
    EXPECT_EQ(commands().size(), 6u) << "booted again";
    EXPECT_EQ(memory[0x3410], 1) << "memory cleared, DOSINI called once";
    EXPECT_EQ(memory[0x3413], 0) << "CASINI not called";
    EXPECT_EQ(memory[0x3412], 1);
    EXPECT_EQ(memory[COLDST], 0);
}

// A drive that does not answer the status: no disk, nothing read, BOOT? 0, DOSINI harmless,
// the idle screen at DOSVEC, before and after a warm start.
TEST_P(EmuOsFamilies, NoAnswerToTheStatusMeansNoDisk) {
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    RunFrames(30);
    EXPECT_EQ(commands(), std::vector<uint8_t>{0x53}) << "the status only, no sector read";
    EXPECT_TRUE(Shows("Nothing to start")) << ScreenText();
    EXPECT_EQ(memory[BOOTFL], 0) << "BOOT?";
    EXPECT_EQ(memory[Word(DOSINI)], 0x60) << "DOSINI leads to an RTS";
    uint16_t idle = Word(DOSVEC);
    Reset(KC_WARMSTART);
    RunFrames(30);
    EXPECT_EQ(Word(DOSVEC), idle) << "DOSVEC after a warm start";
    EXPECT_EQ(memory[BOOTFL], 0);
    EXPECT_EQ(commands().size(), 1u) << "a warm start boots nothing";
    EXPECT_TRUE(Shows("Nothing to start")) << ScreenText();
}

// A left cartridge (tests/fixtures/emuos_cart.s, flags: start it) through RESET: a warm start
// calls its init and starts it again; with COLDST set by software RESET starts cold, which
// clears memory first. Without the start flag a warm start goes on at DOSVEC.
TEST_P(EmuOsFamilies, ResetRestartsACartridgeAsItsFlagsSay) {
    auto image = ReadFile(FixturePath("emuos_cart"));
    ASSERT_EQ(image.size(), 8192u);
    auto insert = [&](uint8_t flags) {
        image[0x1ffd] = flags;
        std::vector<uint8_t> file = {'C', 'A', 'R', 'T', 0, 0, 0, CART_STD_8};
        uint32_t sum = 0;
        for (uint8_t b : image)
            sum += b;
        for (int shift = 24; shift >= 0; shift -= 8)
            file.push_back((uint8_t)(sum >> shift));
        file.insert(file.end(), 4, 0);
        file.insert(file.end(), image.begin(), image.end());
        return CART_Insert(home.Write("game.car", file).c_str());
    };
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    ASSERT_EQ(insert(0x04), 0);
    Reset(KC_COLDSTART);
    ASSERT_TRUE(RunToTrap(60));
    memory[0x3040] = memory[0x3042] = 0;
    memory[0x3043] = 0x11; // memory a warm start keeps
    Reset(KC_WARMSTART);
    ASSERT_TRUE(RunToTrap(60));
    EXPECT_EQ(memory[0x3040], 0x5a) << "init again";
    EXPECT_EQ(memory[0x3042], 0xa5) << "started again";
    EXPECT_EQ(memory[0x3043], 0x11);
    memory[COLDST] = 1;
    Reset(KC_WARMSTART);
    ASSERT_TRUE(RunToTrap(60));
    EXPECT_EQ(memory[0x3043], 0) << "a cold start";
    EXPECT_EQ(memory[0x3042], 0xa5);
    EXPECT_EQ(memory[COLDST], 0);

    ASSERT_EQ(insert(0x00), 0); // init only
    Reset(KC_COLDSTART);
    RunFrames(30);
    memory[0x3040] = memory[0x3042] = 0;
    Reset(KC_WARMSTART);
    RunFrames(30);
    EXPECT_EQ(memory[0x3040], 0x5a) << "init";
    EXPECT_EQ(memory[0x3042], 0) << "not started";
    EXPECT_TRUE(Shows("ZELMORIX")) << "DOSVEC: the idle screen";
}

// The screen editor under margins that software sets (tests/fixtures/emuos_conv_editor.s):
// RMARGN beyond the screen wraps at its edge, TABs go to stops of the logical line (its next
// row too), a record longer than a logical line goes on in a new one, and a cursor right of
// RMARGN but on the screen writes on, where a check against the margin would report 141.
TEST_P(EmuOsFamilies, TheEditorKeepsMarginsSetBySoftware) {
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    RunFrames(30);
    ASSERT_TRUE(RunProgram("emuos_conv_editor"));
    for (int i = 0; i < 4; i++)
        EXPECT_EQ(memory[0x3000 + i], 1) << "step " << i;
    // The banner: AB, CD at the first stop, EF at the fourth after it (column 39), the F
    // wrapped to the margin of the next row.
    EXPECT_EQ(ScreenRow(2).substr(0, 9), "  AB   CD");
    EXPECT_EQ(ScreenRow(2).substr(9, 30), std::string(30, ' '));
    EXPECT_EQ(Ascii(Cell(2, 39)), 'E');
    EXPECT_EQ(ScreenRow(3).substr(0, 4), "  F ");
    // 130 x: three rows of 38, then 16 on a fourth row that starts a logical line.
    for (int r = 5; r < 8; r++)
        EXPECT_EQ(ScreenRow(r), "  " + std::string(38, 'x')) << "row " << r;
    EXPECT_EQ(ScreenRow(8).substr(0, 19), "  " + std::string(16, 'x') + " ");
    const uint16_t LOGMAP = 0x2b2;
    EXPECT_EQ(memory[LOGMAP] & 0x07, 0x04) << "rows 6 and 7 continue row 5's logical line";
    EXPECT_EQ(memory[LOGMAP + 1] & 0x80, 0x80) << "row 8 starts one";
    // Y at column 30, right of RMARGN 20; Z at the left margin of the next row.
    EXPECT_EQ(Ascii(Cell(12, 30)), 'Y');
    EXPECT_EQ(ScreenRow(13).substr(0, 4), "  Z ");
    // TAB from column 36 to 39 (T), on into the next row to column 7 (logical column 47, U);
    // the stop set after U is logical column 48: TABMAP byte 6, bit 7.
    EXPECT_EQ(Ascii(Cell(14, 39)), 'T');
    EXPECT_EQ(ScreenRow(15).substr(0, 9), "       U ");
    const uint16_t TABMAP = 0x2a3;
    EXPECT_EQ(memory[TABMAP + 6], 0x81);
    EXPECT_EQ(memory[TABMAP + 1], 0x01) << "not physical column 8";
}

// GRAPHICS 9, 10 and 11 are full screen whatever the split bit says; other modes keep their
// window (tests/fixtures/emuos_allmodes.s with the split bit set).
TEST_P(EmuOsFamilies, TheGtiaModesHaveNoTextWindow) {
    struct {
        int mode;
        bool window;
        uint8_t prior;
    } cases[] = {{9, false, 0x40}, {10, false, 0x80}, {11, false, 0xc0}, {8, true, 0}, {15, true, 0}};
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    RunFrames(30);
    for (auto &c : cases) {
        std::string what = "mode " + std::to_string(c.mode);
        memory[0x3100] = (uint8_t)(c.mode | 16);
        ASSERT_TRUE(RunProgram("emuos_allmodes")) << what;
        EXPECT_EQ(memory[0x3101], 1) << what;
        EXPECT_EQ(memory[BOTSCR], c.window ? 4 : 24) << what;
        EXPECT_EQ(memory[GPRIOR] & 0xc0, c.prior) << what;
        uint16_t dl = Word(SDLSTL);
        int lines = 0, window = 0;
        for (uint16_t pc = dl + 3; memory[pc] != 0x41 && pc < dl + 300;) {
            uint8_t op = memory[pc];
            if ((op & 0x0f) == 0x02)
                window++;
            else
                lines++;
            pc += op & 0x40 ? 3 : 1;
        }
        EXPECT_EQ(lines, c.window ? 160 : 192) << what;
        EXPECT_EQ(window, c.window ? 4 : 0) << what;
    }
}

// A program that ends through DOSVEC (here an executable whose only code is JMP (DOSVEC))
// finds the idle screen saying so.
TEST_P(EmuOsFamilies, TheIdleScreenSaysThatTheProgramHasEnded) {
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    RunFrames(30);
    EXPECT_TRUE(Shows("Nothing to start")) << "before";
    const std::vector<uint8_t> xex = {0xff, 0xff, 0x00, 0x20, 0x02, 0x20, 0x6c, 0x0a, 0x00};
    ASSERT_TRUE(Open(home.Write("end.xex", xex)));
    RunFrames(60);
    EXPECT_EQ(ScreenRow(1).substr(0, 10), "  ZELMORIX");
    EXPECT_EQ(ScreenRow(5), Padded("  The program has ended. Load another"));
    EXPECT_EQ(ScreenRow(6).substr(0, 27), "  from the emulator's menu.");
    EXPECT_FALSE(Shows("Nothing to start")) << ScreenText();
}

// After a BASIC program that found no BASIC, an executable that ends finds the idle screen
// saying so: loading it gave E:'s entries back from the hand-over.
TEST_F(EmuOsConventions, AFileAfterABasicProgramIsNotTakenForOne) {
    emubasic_h = nullptr; // neither a BASIC image nor our own BASIC
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    std::string listing = "10 PRINT 1\n";
    ASSERT_TRUE(Open(home.Write("one.bas", std::vector<uint8_t>(listing.begin(), listing.end()))));
    RunFrames(60);
    ASSERT_TRUE(Shows("No BASIC for this BASIC program"));
    const std::vector<uint8_t> xex = {0xff, 0xff, 0x00, 0x20, 0x02, 0x20, 0x6c, 0x0a, 0x00};
    ASSERT_TRUE(Open(home.Write("end.xex", xex)));
    RunFrames(60);
    EXPECT_EQ(ScreenRow(5), Padded("  The program has ended. Load another")) << ScreenText();
    EXPECT_EQ(ScreenRow(2), Padded("  Atari 8-bit emulator")) << "its line ends kept";
}

// A cc65 program that returns from main ends through the loader's boot code (whose DOSINI
// is the cold start): the idle screen says that it has ended.
TEST_P(EmuOsFamilies, AProgramThatReturnsHasEnded) {
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    ASSERT_TRUE(Open(Program("hello")));
    RunFrames(150);
    EXPECT_TRUE(Shows("Hello world!"));
    Type({KEY_SPACE}); // the key it waits for before it ends
    RunFrames(60);
    EXPECT_TRUE(Shows("The program has ended.")) << ScreenText();
    EXPECT_FALSE(Shows("Nothing to start")) << ScreenText();
}

// A BASIC program handed over to a BASIC that is not there: the idle screen says so, its
// lines whole (the hand-over watches E: for BASIC's prompt), and typing on it stays clean.
TEST_P(EmuOsFamilies, ABasicProgramWithoutBasicSaysSo) {
    emubasic_h = nullptr; // neither a BASIC image nor our own BASIC
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    std::string listing = "10 PRINT \"HI\"\n";
    ASSERT_TRUE(Open(home.Write("hi.bas", std::vector<uint8_t>(listing.begin(), listing.end()))));
    RunFrames(60);
    const char *rows[] = {"",
                          "  ZELMORIX",
                          "  Atari 8-bit emulator",
                          "  Built-in operating system",
                          "",
                          "  No BASIC for this BASIC program: set",
                          "  a BASIC ROM image",
                          "  from the emulator's menu.",
                          "",
                          "  You can type here:"};
    for (int r = 0; r < 10; r++)
        EXPECT_EQ(ScreenRow(r), Padded(rows[r])) << "row " << r;
    int row = CursorRow();
    EXPECT_EQ(row, 11);
    Type({KEY_H, KEY_RETURN});
    EXPECT_EQ(ScreenRow(row).substr(0, 4), "  H ");
    for (int r = row + 1; r < 24; r++)
        EXPECT_EQ(ScreenRow(r), std::string(40, ' ')) << "row " << r;
}

// A program drawing with cc65's TGI library and its standard driver (mode 8) initialises
// without an error and finds its line again through the driver's pixel reading.
TEST_P(EmuOsFamilies, TgiProgramsInitialiseAndDraw) {
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    ASSERT_TRUE(Open(Program("tgi")));
    RunFrames(200);
    EXPECT_EQ(memory[0x605], 0x99) << "the program ran to its end";
    EXPECT_EQ(memory[0x600], 0) << "tgi_init reports no error";
    EXPECT_EQ(memory[0x601], 40) << "320 pixels wide";
    EXPECT_EQ(memory[0x602], 24) << "192 high";
    EXPECT_EQ(memory[0x603], 1) << "the line's pixel";
    EXPECT_EQ(memory[0x604], 0) << "below the line";
    EXPECT_EQ(memory[DINDEX], 8);
    uint16_t screen = Word(SAVMSC);
    EXPECT_EQ(memory[(uint16_t)(screen + 20 * 40)], 0xff) << "the line in screen memory";
    EXPECT_EQ(memory[(uint16_t)(screen + 100 * 40 + 25)], 0x80) << "the vertical line at column 200";
}

// The same with the package's driver for GRAPHICS 9: full screen, GTIA mode 9 selected, the
// line read back in its colour and found in screen memory (a nibble a pixel).
TEST_P(EmuOsFamilies, TgiDrawsInTheGtiaMode) {
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    ASSERT_TRUE(Open(Program("tgigtia")));
    RunFrames(200);
    EXPECT_EQ(memory[0x605], 0x99) << "the program ran to its end";
    EXPECT_EQ(memory[0x600], 0) << "tgi_init reports no error";
    EXPECT_EQ(memory[0x601], 16) << "colours";
    EXPECT_EQ(memory[0x602], 10) << "80 pixels wide";
    EXPECT_EQ(memory[0x603], 5) << "the line's pixel";
    EXPECT_EQ(memory[0x604], 0) << "below the line";
    EXPECT_EQ(memory[DINDEX], 9);
    EXPECT_EQ(memory[BOTSCR], 24) << "no text window";
    EXPECT_EQ(memory[GPRIOR] & 0xc0, 0x40);
    uint8_t px = memory[(uint16_t)(Word(SAVMSC) + 20 * 40 + 5)];
    EXPECT_TRUE(px != 0 && px >> 4 == (px & 15)) << "pixels 10 and 11 in screen memory: " << (int)px;
    EXPECT_EQ(memory[(uint16_t)(Word(SAVMSC) + 21 * 40 + 5)], 0) << "the row below";
}

INSTANTIATE_TEST_SUITE_P(Families, EmuOsFamilies, ::testing::ValuesIn(both_families), FamilyName);

} // namespace
