// Our BASIC's editor on the built-in OS with no ROM image at all: lines typed through the
// keyboard, checked on the screen and in the published tables (statement table tokens,
// variable name and value tables, the page-zero pointers); LIST, the syntax error display,
// SAVE/LOAD and LIST/ENTER through the host device H:, a saved file built here from the
// published token values, and the loader's hand-over of a program given to the emulator.
#include "core/atari.h"
#include "core/memory.h"
#include "core/roms.h"
#include "core/util.h"
#include "devices/binload.h"
#include "devices/cassette.h"
#include "devices/sio.h"
#include "tests/rom/emuos_machine.h"
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace support;
using Bytes = std::vector<uint8_t>;

// Published BASIC page-zero pointers.
constexpr uint16_t LOMEM = 0x80, VNTP = 0x82, VNTD = 0x84, VVTP = 0x86, STMTAB = 0x88, STMCUR = 0x8a;
constexpr uint16_t STARP = 0x8c;
constexpr uint16_t RUNSTK = 0x8e, BMEMTOP = 0x90, ERRSAVE = 0xc3, APPMHI = 0x0e;

// POKEY key codes of the characters the tests type (shifted ones with KEY_SHIFT).
const std::map<char, int> &KeyCodes() {
    static const std::map<char, int> codes = {
        {'A', 0x3f},
        {'B', 0x15},
        {'C', 0x12},
        {'D', 0x3a},
        {'E', 0x2a},
        {'F', 0x38},
        {'G', 0x3d},
        {'H', 0x39},
        {'I', 0x0d},
        {'J', 0x01},
        {'K', 0x05},
        {'L', 0x00},
        {'M', 0x25},
        {'N', 0x23},
        {'O', 0x08},
        {'P', 0x0a},
        {'Q', 0x2f},
        {'R', 0x28},
        {'S', 0x3e},
        {'T', 0x2d},
        {'U', 0x0b},
        {'V', 0x10},
        {'W', 0x2e},
        {'X', 0x16},
        {'Y', 0x2b},
        {'Z', 0x17},
        {'0', 0x32},
        {'1', 0x1f},
        {'2', 0x1e},
        {'3', 0x1a},
        {'4', 0x18},
        {'5', 0x1d},
        {'6', 0x1b},
        {'7', 0x33},
        {'8', 0x35},
        {'9', 0x30},
        {' ', 0x21},
        {',', 0x20},
        {'.', 0x22},
        {';', 0x02},
        {'+', 0x06},
        {'*', 0x07},
        {'-', 0x0e},
        {'=', 0x0f},
        {'/', 0x26},
        {'<', 0x36},
        {'>', 0x37},
        {'"', 0x1e | KEY_SHIFT},
        {'$', 0x18 | KEY_SHIFT},
        {'(', 0x30 | KEY_SHIFT},
        {')', 0x32 | KEY_SHIFT},
        {':', 0x02 | KEY_SHIFT},
        {'?', 0x26 | KEY_SHIFT},
        {'^', 0x07 | KEY_SHIFT},
    };
    return codes;
}

// Number constants: $0E and the six BCD bytes.
Bytes Num(std::initializer_list<uint8_t> bcd) {
    Bytes b = {0x0e};
    b.insert(b.end(), bcd);
    b.resize(7, 0);
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (auto &p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}
// A line of the statement table: its number, its length, and each statement (token,
// operands and end token) after its offset byte.
Bytes Line(int number, std::initializer_list<Bytes> statements) {
    Bytes b = {(uint8_t)number, (uint8_t)(number >> 8), 0};
    for (auto &st : statements) {
        b.push_back((uint8_t)(b.size() + 1 + st.size()));
        b.insert(b.end(), st.begin(), st.end());
    }
    b[2] = (uint8_t)b.size();
    return b;
}

class BasicEditor : public EmuOsMachine {
  protected:
    // An XL/XE with BASIC switched on and H: on the temporary home.
    // (With basic_on false the configuration keeps BASIC off, as it does by default.)
    void StartBasic(const std::string &type = "Atari XL/XE", const std::string &ram = "64",
                    bool basic_on = true) {
        ASSERT_TRUE(Start(type, ram,
                          std::string("DISABLE_BASIC=") + (basic_on ? "0" : "1") + "\nH1_DIR=" + home.dir() +
                              "\nHD_READ_ONLY=0\nPRINT_COMMAND=cp %s " + home.path("printed.txt") + "\n"));
        RunFrames(60);
    }
    void TypeText(const std::string &text) {
        for (char c : text) {
            auto it = KeyCodes().find(c);
            ASSERT_NE(it, KeyCodes().end()) << "no key for '" << c << "'";
            Type({it->second});
        }
    }
    void TypeLine(const std::string &text) {
        TypeText(text);
        Type({KEY_RETURN});
        WaitForScreen();
    }
    // Run frames until the screen has not changed for ten of them (at most 20 seconds).
    void WaitForScreen() {
        std::string before = ScreenText();
        for (int quiet = 0, f = 0; quiet < 10 && f < 1000; f++) {
            RunFrames(1);
            std::string now = ScreenText();
            quiet = now == before ? quiet + 1 : 0;
            before = now;
        }
    }
    // The screen rows from the left margin (column 2), trailing blanks dropped.
    static std::vector<std::string> Rows() {
        std::vector<std::string> rows;
        for (int r = 0; r < 24; r++) {
            std::string s = ScreenRow(r).substr(2);
            s.erase(s.find_last_not_of(' ') + 1);
            rows.push_back(s);
        }
        return rows;
    }
    // The rows after the last one that reads `command` (the typed line), up to READY.
    static std::vector<std::string> OutputOf(const std::string &command) {
        auto rows = Rows();
        std::vector<std::string> out;
        int start = -1;
        for (int r = 0; r < 24; r++)
            if (rows[r] == command) start = r;
        if (start < 0) return {"<" + command + " not on the screen>"};
        for (int r = start + 1; r < 24 && rows[r] != "READY"; r++)
            out.push_back(rows[r]);
        while (!out.empty() && out.back().empty())
            out.pop_back();
        return out;
    }
    static Bytes Mem(uint16_t addr, int n) {
        Bytes b;
        for (int i = 0; i < n; i++)
            b.push_back(memory[(uint16_t)(addr + i)]);
        return b;
    }
    // The program's lines (the statement table without the direct line).
    static Bytes ProgramLines() {
        Bytes b;
        uint16_t p = Word(STMTAB);
        while (memory[(uint16_t)(p + 1)] < 0x80 && memory[(uint16_t)(p + 2)] >= 3) {
            Bytes line = Mem(p, memory[(uint16_t)(p + 2)]);
            b.insert(b.end(), line.begin(), line.end());
            p += memory[(uint16_t)(p + 2)];
        }
        return b;
    }
    static std::string Text(const Bytes &b) { return std::string(b.begin(), b.end()); }
    // The published layout of an empty program: the 256-byte token buffer at LOMEM (MEMLO),
    // the name table's end byte, no variables, the statement table holding only the direct
    // line (number 32768, 3 bytes), the string/array area and runtime stack empty above it.
    static void ExpectEmptyTables() {
        uint16_t lomem = Word(LOMEM);
        EXPECT_EQ(lomem, Word(MEMLO));
        EXPECT_EQ(Word(VNTP), lomem + 256);
        EXPECT_EQ(Word(VNTD), lomem + 256);
        EXPECT_EQ(memory[lomem + 256], 0);
        EXPECT_EQ(Word(VVTP), lomem + 257);
        EXPECT_EQ(Word(STMTAB), lomem + 257);
        uint16_t st = Word(STMTAB);
        EXPECT_EQ(memory[st], 0x00);
        EXPECT_EQ(memory[st + 1], 0x80);
        EXPECT_EQ(memory[st + 2], 3);
        EXPECT_EQ(Word(STARP), st + 3);
        EXPECT_EQ(Word(RUNSTK), st + 3);
        EXPECT_EQ(Word(BMEMTOP), st + 3);
        EXPECT_EQ(Word(APPMHI), st + 3);
    }
};

struct PowerUp {
    const char *type, *ram, *extra;
    bool ready;
};
class BasicPowerUp : public BasicEditor, public ::testing::WithParamInterface<PowerUp> {};

// READY on an XL/XE and a 400/800 with BASIC on, with the tables empty and RAMTOP below
// the cartridge; with BASIC off (OPTION held, the configuration's default) the OS's idle
// screen as before.
TEST_P(BasicPowerUp, ShowsReadyWithEmptyTablesOrStaysOff) {
    const PowerUp &p = GetParam();
    ASSERT_TRUE(Start(p.type, p.ram, p.extra));
    RunFrames(60);
    auto rows = Rows();
    EXPECT_EQ(rows[1] == "READY", p.ready) << ScreenText();
    if (!p.ready) return;
    EXPECT_EQ(memory[0xbffc], 0) << "a cartridge is present";
    EXPECT_EQ(memory[RAMTOP], 0xa0);
    ExpectEmptyTables();
    EXPECT_EQ(memory[0xc9], 10) << "PTABW";
}

// Without a BASIC image ours is taken, and said so; with one, that image is used.
TEST_F(BasicEditor, OursStandsInOnlyForABasicImageThatCannotBeRead) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    testing::internal::CaptureStderr();
    ASSERT_EQ(load_roms(), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Using the built-in BASIC"), std::string::npos) << log;
    EXPECT_EQ(Bytes(atari_basic, atari_basic + 8192), Bytes(emubasic_image, emubasic_image + 8192));
    Bytes image(8192, 0x5a);
    std::string rom = home.Write("basic.rom", image);
    Util_strlcpy(atari_basic_filename, rom.c_str(), sizeof(atari_basic_filename));
    testing::internal::CaptureStderr();
    ASSERT_EQ(load_roms(), 1);
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("built-in BASIC"), std::string::npos) << log;
    EXPECT_EQ(Bytes(atari_basic, atari_basic + 8192), image);
}

const PowerUp power_ups[] = {
    {"Atari XL/XE", "64", "DISABLE_BASIC=0\n", true},
    {"Atari OS/B", "48", "DISABLE_BASIC=0\n", true},
    {"Atari XL/XE", "64", "DISABLE_BASIC=1\n", false},
};
INSTANTIATE_TEST_SUITE_P(Machines, BasicPowerUp, ::testing::ValuesIn(power_ups),
                         [](const ::testing::TestParamInfo<PowerUp> &info) {
                             return std::string(info.param.type[6] == 'O' ? "OSB" : "XL") +
                                    (info.param.ready ? "On" : "Off");
                         });

class BasicReset : public BasicEditor, public ::testing::WithParamInterface<const char *> {};

// RESET (a warm start) comes back to READY with the program kept and BASIC still on; a cold
// start empties it.
TEST_P(BasicReset, WarmStartKeepsTheProgramAndColdStartClearsIt) {
    StartBasic(GetParam(), "48");
    TypeLine("10 REM KEPT");
    key_code = KC_WARMSTART;
    Zelmorix_Frame();
    RunFrames(60);
    EXPECT_EQ(memory[WARMST], 0xff);
    EXPECT_EQ(memory[RAMTOP], 0xa0);
    TypeLine("LIST");
    EXPECT_EQ(OutputOf("LIST"), std::vector<std::string>{"10 REM KEPT"}) << ScreenText();
    key_code = KC_COLDSTART;
    Zelmorix_Frame();
    RunFrames(60);
    EXPECT_EQ(Rows()[1], "READY");
    ExpectEmptyTables();
}
INSTANTIATE_TEST_SUITE_P(Machines, BasicReset, ::testing::Values("Atari OS/B", "Atari XL/XE"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param[6] == 'O' ? "OSB" : "XL");
                         });

// Lines typed and the bytes they leave in the statement table, with the published token
// values: statement offsets, the implied LET, the assignment and string comparison '=',
// the parentheses of arrays, slices, DIM and functions, constants, THEN before a statement.
TEST_F(BasicEditor, TypedLinesAreTokenizedWithThePublishedValues) {
    StartBasic();
    const Bytes one = Num({0x40, 0x01}), two = Num({0x40, 0x02}), ten = Num({0x40, 0x10});
    struct Case {
        const char *line;
        Bytes tokens;
    } cases[] = {
        {"10 PRINT \"HI\";A,1", Line(10, {Cat({{0x20, 0x0f, 2, 'H', 'I', 0x15, 0x80, 0x12}, one, {0x16}})})},
        {"20 A$=\"X\":B(2)=-1", Line(20, {{0x36, 0x80, 0x2e, 0x0f, 1, 'X', 0x14},
                                          Cat({{0x36, 0x81, 0x38}, two, {0x2c, 0x2d, 0x36}, one, {0x16}})})},
        {"30 FOR I=1 TO 10 STEP 2",
         Line(30, {Cat({{0x08, 0x80, 0x2d}, one, {0x19}, ten, {0x1a}, two, {0x16}})})},
        {"40 IF A$<\"X\" THEN PRINT", Line(40, {{0x07, 0x80, 0x32, 0x0f, 1, 'X', 0x1b}, {0x20, 0x16}})},
        {"45 IF X>=2 THEN 10", Line(45, {Cat({{0x07, 0x80, 0x1f}, two, {0x1b}, ten, {0x16}})})},
        {"50 X=SIN(0.5)+LEN(A$)", Line(50, {Cat({{0x36, 0x80, 0x2d, 0x47, 0x3a},
                                                 Num({0x3f, 0x50}),
                                                 {0x2c, 0x25, 0x42, 0x3a, 0x81, 0x2c, 0x16}})})},
        {"60 REM HI THERE", Line(60, {{0x00, 'H', 'I', ' ', 'T', 'H', 'E', 'R', 'E', 0x9b}})},
        {"70 ON X GOTO 10,2", Line(70, {Cat({{0x1e, 0x80, 0x17}, ten, {0x12}, two, {0x16}})})},
        {"80 DIM C$(2),D(1,2)",
         Line(80,
              {Cat({{0x14, 0x80, 0x3b}, two, {0x2c, 0x12, 0x81, 0x39}, one, {0x3c}, two, {0x2c, 0x16}})})},
        {"90 GOTO 10:END", Line(90, {Cat({{0x0a}, ten, {0x14}}), {0x15, 0x16}})},
        {"95 PR.NOT 1", Line(95, {Cat({{0x20, 0x28}, one, {0x16}})})},
        {"96 DATA 1,A", Line(96, {{0x01, '1', ',', 'A', 0x9b}})},
        {"98 ? 1.5E+20;-0.25",
         Line(98, {Cat({{0x28}, Num({0x4a, 0x01, 0x50}), {0x15, 0x36}, Num({0x3f, 0x25}), {0x16}})})},
        {"200 END", Line(200, {{0x15, 0x16}})},
        {"98 A$(1)=\"X",
         Line(98, {Cat({{0x36, 0x80, 0x37}, one, {0x2c, 0x2e, 0x0f, 1, 'X', 0x16}})})}, // to the end
        {"99 X=((1))", Line(99, {Cat({{0x36, 0x80, 0x2d, 0x2b, 0x2b}, one, {0x2c, 0x2c, 0x16}})})},
        {"32767 STOP", Line(32767, {{0x26, 0x16}})},
        {"97 POKE 2,-1", Line(97, {Cat({{0x1f}, two, {0x12, 0x36}, one, {0x16}})})},
    };
    for (auto &c : cases) {
        TypeLine("NEW");
        TypeLine(c.line);
        EXPECT_EQ(ProgramLines(), c.tokens) << c.line;
    }
    // The names and value entries of the last line's variables but one (20's A$ and B().
    TypeLine("NEW");
    TypeLine("20 A$=\"X\":B(2)=-1");
    EXPECT_EQ(Mem(Word(VNTP), 5), (Bytes{'A', '$' | 0x80, 'B', '(' | 0x80, 0}));
    EXPECT_EQ(Word(VNTD), Word(VNTP) + 4);
    EXPECT_EQ(Word(VVTP), Word(VNTD) + 1);
    EXPECT_EQ(Mem(Word(VVTP), 16), (Bytes{0x80, 0, 0, 0, 0, 0, 0, 0, 0x40, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Word(STMTAB), Word(VVTP) + 16);
}

// LIST gives back the lines in number order as the published LIST writes them (blanks
// around keywords, none inside expressions); a line typed again replaces, a bare number
// deletes; LIST n and LIST n,m list a part.
TEST_F(BasicEditor, ListShowsTheLinesInOrderAndEditingReplacesAndDeletes) {
    StartBasic();
    TypeLine("30 FORJ=1TO3STEP-1");
    TypeLine("10 PRINT \"HI\";A,1");
    TypeLine("20 IF A$=\"X\" THEN PRINT A$(1,2)");
    TypeLine("40 X=SIN(0.5)+LEN(A$)*-2");
    TypeLine("50 IF NOT X AND Y OR Z THEN 10");
    TypeLine("60 DIM C$(5),D(3,4):D(1,2)=X^2");
    TypeLine("70 REM  HI THERE");
    TypeLine("80 ? 1.5E+20;-0.25");
    TypeLine("LIST");
    EXPECT_EQ(OutputOf("LIST"), (std::vector<std::string>{
                                    "10 PRINT \"HI\";A,1",
                                    "20 IF A$=\"X\" THEN PRINT A$(1,2)",
                                    "30 FOR J=1 TO 3 STEP -1",
                                    "40 X=SIN(0.5)+LEN(A$)*-2",
                                    "50 IF NOT X AND Y OR Z THEN 10",
                                    "60 DIM C$(5),D(3,4):D(1,2)=X^2",
                                    "70 REM HI THERE",
                                    "80 ? 1.5E+20;-0.25",
                                }));
    TypeLine("20 GOTO 30");
    TypeLine("40");
    TypeLine("LIST 20,50");
    EXPECT_EQ(OutputOf("LIST 20,50"), (std::vector<std::string>{
                                          "20 GOTO 30",
                                          "30 FOR J=1 TO 3 STEP -1",
                                          "50 IF NOT X AND Y OR Z THEN 10",
                                      }));
    TypeLine("LIST 70");
    EXPECT_EQ(OutputOf("LIST 70"), (std::vector<std::string>{"70 REM HI THERE"}));
}

// A line that does not parse: "ERROR-   " and the line with the failing character in
// inverse video; with a number it is kept (and LISTed) as typed, without one it is not.
TEST_F(BasicEditor, ASyntaxErrorShowsTheLineWithTheFaultMarkedAndKeepsANumberedLine) {
    StartBasic();
    struct Case {
        const char *line;
        int mark; // column of the inverse character in the shown line
        const char *listed;
    } cases[] = {
        {"10 PRINT (1", 11, "10 ERROR-   PRINT (1"}, // the line ends too early
        {"20 A=1 2", 7, "20 ERROR-   A=1 2"},
        {"30 X)=2", 4, "30 ERROR-   X)=2"},
        {"40 END 5", 7, "40 ERROR-   END 5"},
        {"PRINT A,,2+", 11, nullptr},
        {"A<2", 1, nullptr}, // a statement cannot start with a comparison
        {"32768 END", 0, nullptr},
        {"X=A NOT B", 4, nullptr},             // NOT takes one operand
        {"X=(((((((((1)))))))))", 9, nullptr}, // seven parentheses at most
        {"X=.", 3, nullptr},                   // a point is no number
        {"50 X=.", 6, "50 ERROR-   X=."},
    };
    for (auto &c : cases) {
        TypeLine("NEW");
        TypeLine(c.line);
        std::string shown = std::string("ERROR-   ") + c.line;
        auto rows = Rows();
        int row = -1;
        for (int r = 0; r < 24; r++)
            if (rows[r] == shown) row = r;
        ASSERT_GE(row, 0) << c.line << "\n" << ScreenText();
        // Shown once on a line of its own, and the editor reads the next line: nothing else follows.
        EXPECT_EQ(OutputOf(c.line), (std::vector<std::string>{"", shown})) << ScreenText();
        for (int col = 0; col < (int)shown.size() + 1; col++)
            EXPECT_EQ(Inverse(row, 2 + 9 + col), col == c.mark) << c.line << ", column " << col;
        TypeLine("LIST");
        if (c.listed)
            EXPECT_EQ(OutputOf("LIST"), std::vector<std::string>{c.listed}) << c.line;
        else
            EXPECT_EQ(OutputOf("LIST"), std::vector<std::string>{}) << c.line;
    }
    // The kept line is statement $37 holding the text.
    TypeLine("NEW");
    TypeLine("10 PRINT (1");
    EXPECT_EQ(ProgramLines(), Line(10, {{0x37, 'P', 'R', 'I', 'N', 'T', ' ', '(', '1', 0x9b}}));
}

// SAVE writes the published format (the header of offsets from LOMEM, then the tables as
// they are in memory); NEW and LOAD bring the same program back; LIST to a file and ENTER
// of it likewise (merged with the lines in memory); LIST to the printer.
TEST_F(BasicEditor, SaveLoadAndListEnterRoundTripsThroughAFile) {
    StartBasic();
    const std::vector<std::string> program = {
        "10 DIM A$(10):A$=\"HELLO\"",
        "20 FOR I=1 TO 5:PRINT A$(1,I):NEXT I",
        "30 IF I>5 THEN 10",
    };
    for (auto &l : program)
        TypeLine(l);
    TypeLine("SAVE \"H:PROG.BAS\"");
    // The pointers and tables as SAVE left them, its own direct line last.
    Bytes header;
    for (uint16_t p = LOMEM; p <= STARP; p += 2) {
        uint16_t off = Word(p) - Word(LOMEM);
        header.push_back((uint8_t)off);
        header.push_back((uint8_t)(off >> 8));
    }
    Bytes file = ReadFile(home.path("PROG.BAS"));
    ASSERT_EQ(file.size(), 14u + Word(STARP) - Word(VNTP)) << ScreenText();
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), header);
    EXPECT_EQ(file[2] | file[3] << 8, 0x100) << "VNTP is 256 bytes above LOMEM";
    EXPECT_EQ(Bytes(file.begin() + 14, file.end()), Mem(Word(VNTP), Word(STARP) - Word(VNTP)));
    EXPECT_EQ(Mem(Word(STMCUR), 2), (Bytes{0, 0x80})) << "STMCUR saved at the direct line";

    TypeLine("NEW");
    ExpectEmptyTables();
    TypeLine("LOAD \"H:PROG.BAS\"");
    TypeLine("LIST");
    EXPECT_EQ(OutputOf("LIST"), program);

    TypeLine("LIST \"H:PROG.LST\"");
    Bytes listed = ReadFile(home.path("PROG.LST"));
    std::string expected;
    for (auto &l : program)
        expected += l + "\x9b";
    EXPECT_EQ(Text(listed), expected);
    // To the printer: its lines as the file's, with the host's line ends.
    TypeLine("LIST \"P:\",20");
    EXPECT_EQ(Text(ReadFile(home.path("printed.txt"))), program[1] + "\n");
    TypeLine("NEW");
    TypeLine("5 REM KEPT");
    TypeLine("ENTER \"H:PROG.LST\"");
    TypeLine("LIST");
    std::vector<std::string> merged = {"5 REM KEPT"};
    merged.insert(merged.end(), program.begin(), program.end());
    EXPECT_EQ(OutputOf("LIST"), merged);
}

// CSAVE records the program on the tape through C: (after its beeps, a key), CLOAD reads
// it back from the same tape.
TEST_F(BasicEditor, CsaveAndCloadRoundTripThroughATape) {
    StartBasic();
    esc_function[ESC_SIOV] = SIO; // the emulator's serial bus with its cassette
    const std::vector<std::string> program = {"10 REM ON TAPE", "20 GOTO 10"};
    for (auto &l : program)
        TypeLine(l);
    std::string tape = home.Write("prog.cas", Bytes());
    ASSERT_TRUE(CASSETTE_Insert(tape.c_str()));
    TypeText("CSAVE");
    Type({KEY_RETURN});
    RunFrames(60);
    Type({KEY_SPACE});
    RunFrames(600);
    WaitForScreen();
    ASSERT_TRUE(CASSETTE_Insert(tape.c_str())); // the recording closed, to be read from its start
    TypeLine("NEW");
    TypeText("CLOAD");
    Type({KEY_RETURN});
    RunFrames(60);
    Type({KEY_SPACE});
    RunFrames(600);
    WaitForScreen();
    TypeLine("LIST");
    EXPECT_EQ(OutputOf("LIST"), program) << ScreenText();
}

// A saved program built here from the published format: it LOADs wherever its header
// put the tables (offsets other than ours) and LISTs; a file that is not one is error 21,
// one bigger than memory error 19; a missing file reports the device's status.
TEST_F(BasicEditor, LoadTakesAFileBuiltFromThePublishedFormatAndRefusesOthers) {
    StartBasic();
    // Variables N and S$; 10 N=7:PRINT S$  20 GOTO 10
    Bytes vnt = {'N' | 0x80, 'S', '$' | 0x80, 0};
    Bytes vvt = {0x00, 0, 0x40, 0x07, 0, 0, 0, 0, 0x80, 1, 0, 0, 0, 0, 0, 0};
    Bytes lines = Cat({Line(10, {Cat({{0x36, 0x80, 0x2d}, Num({0x40, 0x07}), {0x14}}), {0x20, 0x81, 0x16}}),
                       Line(20, {Cat({{0x0a}, Num({0x40, 0x10}), {0x16}})}), Line(32768, {{0x19, 0x16}})});
    auto build = [&](uint16_t vntp) {
        std::vector<uint16_t> words = {0,
                                       vntp,
                                       (uint16_t)(vntp + 3),
                                       (uint16_t)(vntp + 4),
                                       (uint16_t)(vntp + 20),
                                       (uint16_t)(vntp + 20 + lines.size() - 5),
                                       (uint16_t)(vntp + 20 + lines.size())};
        Bytes b;
        for (uint16_t w : words) {
            b.push_back((uint8_t)w);
            b.push_back((uint8_t)(w >> 8));
        }
        return Cat({b, vnt, vvt, lines});
    };
    for (uint16_t vntp : {0x100, 0x180}) {
        home.Write("BUILT.BAS", build(vntp));
        TypeLine("NEW");
        TypeLine("LOAD \"H:BUILT.BAS\"");
        EXPECT_EQ(Mem(Word(STARP) - 3, 3), (Bytes{0, 0x80, 3})) << "the saved direct line is dropped";
        TypeLine("LIST");
        EXPECT_EQ(OutputOf("LIST"), (std::vector<std::string>{"10 N=7:PRINT S$", "20 GOTO 10"})) << vntp;
        EXPECT_EQ(Word(VNTP), Word(LOMEM) + 256);
        EXPECT_EQ(Mem(Word(VVTP), 16), vvt);
    }
    // A file that is not a program, or ends in its header, leaves the program as it was; one
    // too big for memory leaves empty tables.
    struct Bad {
        const char *what;
        Bytes file;
        int error;
        bool kept;
    } bad[] = {
        {"not a saved program", Bytes{'1', '0', ' ', 'R', 'E', 'M', 0x9b, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 21,
         true},
        {"offsets going down", Cat({{0, 0, 0, 1, 0x10, 1, 0x08, 1, 0, 1, 0, 1, 0, 1}, Bytes(16, 0)}), 21,
         true},
        {"a short header", Bytes{0, 0, 0}, 136, true},
        {"bigger than memory", Cat({{0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 0xf0, 0xff}, Bytes(16, 0)}), 19,
         false},
    };
    for (auto &b : bad) {
        home.Write("BAD.BAS", b.file);
        TypeLine("NEW");
        TypeLine("10 REM KEPT");
        TypeLine("LOAD \"H:BAD.BAS\"");
        EXPECT_EQ(OutputOf("LOAD \"H:BAD.BAS\""),
                  std::vector<std::string>{"ERROR-  " + std::to_string(b.error)})
            << b.what;
        EXPECT_EQ(memory[ERRSAVE], b.error) << b.what;
        TypeLine("LIST");
        EXPECT_EQ(OutputOf("LIST"),
                  b.kept ? std::vector<std::string>{"10 REM KEPT"} : std::vector<std::string>{})
            << b.what;
    }
    // A name table without the ends of its names: LIST shows what there is, and a new name
    // takes the number after the value table's last entry.
    {
        Bytes names(300, 'A');
        names.push_back(0);
        Bytes line = Line(10, {Cat({{0x36, 0x80, 0x2d}, Num({0x40, 0x01}), {0x16}})});
        uint16_t vvtp = 0x100 + 301, stmtab = vvtp + 8;
        Bytes file = {0,
                      0,
                      0,
                      1,
                      (uint8_t)(vvtp - 1),
                      (uint8_t)((vvtp - 1) >> 8),
                      (uint8_t)vvtp,
                      (uint8_t)(vvtp >> 8),
                      (uint8_t)stmtab,
                      (uint8_t)(stmtab >> 8),
                      (uint8_t)stmtab,
                      (uint8_t)(stmtab >> 8),
                      (uint8_t)(stmtab + line.size()),
                      (uint8_t)((stmtab + line.size()) >> 8)};
        file = Cat({file, names, Bytes(8, 0), line});
        home.Write("NOENDS.BAS", file);
        TypeLine("NEW");
        TypeLine("LOAD \"H:NOENDS.BAS\"");
        TypeLine("LIST");
        TypeLine("20 Y=2");
        EXPECT_EQ(ProgramLines(),
                  Cat({line, Line(20, {Cat({{0x36, 0x81, 0x2d}, Num({0x40, 0x02}), {0x16}})})}));
        EXPECT_EQ(Word(STMTAB) - Word(VVTP), 16);
    }
    // A line that runs past the end of the tables is dropped, and so is what follows.
    {
        Bytes lines = Cat({Line(10, {{0x00, 'A', 0x9b}}), {20, 0, 40, 40, 0x00, 'B'}});
        uint16_t stmtab = 0x101;
        Bytes file = {0, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, (uint8_t)(stmtab + lines.size()), 1};
        home.Write("CUT.BAS", Cat({file, {0}, lines}));
        TypeLine("LOAD \"H:CUT.BAS\"");
        TypeLine("LIST");
        EXPECT_EQ(OutputOf("LIST"), std::vector<std::string>{"10 REM A"});
    }
    // A program with 128 variables takes no new one: error 4, the line not stored.
    {
        Bytes names(128, 'Q' | 0x80);
        names.push_back(0);
        uint16_t vvtp = 0x100 + 129, stmtab = vvtp + 128 * 8;
        Bytes file = {0,
                      0,
                      0,
                      1,
                      (uint8_t)(vvtp - 1),
                      (uint8_t)((vvtp - 1) >> 8),
                      (uint8_t)vvtp,
                      (uint8_t)(vvtp >> 8),
                      (uint8_t)stmtab,
                      (uint8_t)(stmtab >> 8),
                      (uint8_t)stmtab,
                      (uint8_t)(stmtab >> 8),
                      (uint8_t)(stmtab + 3),
                      (uint8_t)((stmtab + 3) >> 8)};
        home.Write("FULL.BAS", Cat({file, names, Bytes(128 * 8, 0), {0, 0x80, 3}}));
        TypeLine("LOAD \"H:FULL.BAS\"");
        TypeLine("10 Q=1"); // a name there already
        TypeLine("20 Z=1");
        EXPECT_EQ(OutputOf("20 Z=1"), std::vector<std::string>{"ERROR-  4"});
        EXPECT_EQ(ProgramLines(), Line(10, {Cat({{0x36, 0x80, 0x2d}, Num({0x40, 0x01}), {0x16}})}));
    }
    TypeLine("LOAD \"H:NONE.BAS\"");
    ASSERT_GE(memory[ERRSAVE], 128);
    EXPECT_EQ(OutputOf("LOAD \"H:NONE.BAS\""),
              std::vector<std::string>{"ERROR-  " + std::to_string(memory[ERRSAVE])});
}

// A program given to the emulator (command line or file requester) is handed over through
// the screen editor: BASIC's first READY is swallowed, RUN "E:" (saved) or ENTER "E:" and
// RUN (listed, with any of the usual line ends) typed, the file read through E:, on both
// machine families with BASIC off in the configuration.
TEST_F(BasicEditor, AProgramGivenToTheEmulatorIsTypedInThroughTheEditor) {
    const std::vector<std::string> program = {"10 REM LOADED", "20 END"};
    Bytes saved;
    {
        StartBasic();
        for (auto &l : program)
            TypeLine(l);
        TypeLine("SAVE \"H:GIVEN.BAS\"");
        saved = ReadFile(home.path("GIVEN.BAS"));
        ASSERT_FALSE(saved.empty());
    }
    struct Case {
        const char *what;
        Bytes file;
    } cases[] = {
        {"saved", saved},
        {"listed with $9B", Bytes{'1', '0', ' ',  'R', 'E', 'M', ' ', 'L', 'O', 'A', 'D',
                                  'E', 'D', 0x9b, '2', '0', ' ', 'E', 'N', 'D', 0x9b}},
        {"listed with LF", Bytes{'1', '0', ' ',  'R', 'E', 'M', ' ', 'L', 'O', 'A', 'D',
                                 'E', 'D', '\n', '2', '0', ' ', 'E', 'N', 'D', '\n'}},
        {"listed with CR LF", Bytes{'1', '0',  ' ',  'R', 'E', 'M', ' ', 'L', 'O', 'A',  'D', 'E',
                                    'D', '\r', '\n', '2', '0', ' ', 'E', 'N', 'D', '\r', '\n'}},
    };
    for (const char *machine : {"Atari XL/XE", "Atari OS/B"})
        for (auto &c : cases) {
            StartBasic(machine, "48", false); // the loader switches BASIC on itself
            std::string path = home.Write("given.bas", c.file);
            ASSERT_EQ(BIN_loader(path.c_str()), 1) << c.what;
            RunFrames(100);
            WaitForScreen();
            TypeLine("LIST");
            EXPECT_EQ(OutputOf("LIST"), program) << machine << ", " << c.what << "\n" << ScreenText();
        }
}

} // namespace
