// Software on the built-in OS through the emulator's own loaders: programs compiled with
// cc65 for the atari target (its samples and ours, tests/rom/programs), the freely licensed
// programs of the shared test data, a boot disk through both ways of the serial bus and a
// boot tape. The pictures are read from screen memory through SAVMSC.
#include "tests/rom/emuos_machine.h"
#include "devices/cassette.h"
#include "devices/input.h"
#include "devices/sio.h"
#include "video/gtia.h"
#include "ui/ui.h"
#include <algorithm>
#include <set>

namespace {

using namespace support;

class EmuOsSoftware : public EmuOsMachine {
  protected:
    void SetUp() override {
        EmuOsMachine::SetUp();
        crashed() = false;
        host.crash = [] { crashed() = true; }; // the processor stays on the opcode
    }
    static bool &crashed() {
        static bool c = false;
        return c;
    }
    // Start a file through the file opener, as the front end does; false when it was refused.
    bool Open(const std::string &path) {
        testing::internal::CaptureStderr();
        int type = Zelmorix_OpenFile(path.c_str(), 1, 1, 0);
        testing::internal::GetCapturedStderr();
        UseRealBus();
        return type != 0;
    }
    // The drives' own routine at SIOV again (the double stays for machines without disks).
    static void UseRealBus() { esc_function[ESC_SIOV] = SIO; }
    static std::string Program(const std::string &name) {
        return std::string(ZELMORIX_ROM_PROGRAM_DIR) + "/" + name + ".xex";
    }
    bool ShowsLine(const std::string &text) { return ScreenText().find(text) != std::string::npos; }
};

struct ProgramCase {
    const char *name;
    int frames;
    std::vector<std::string> lines; // each shown somewhere on the screen
    bool serial = false;            // loaded byte by byte over the bus, without the disk patch
};

void PrintTo(const ProgramCase &c, std::ostream *os) {
    *os << c.name << (c.serial ? " over the serial bus" : "");
}

class EmuOsPrograms : public EmuOsSoftware, public ::testing::WithParamInterface<ProgramCase> {};

// cc65 programs find CIO, E:, the screen and the OS variables where they expect them.
TEST_P(EmuOsPrograms, ShowTheirText) {
    const ProgramCase &c = GetParam();
    ASSERT_TRUE(Start("Atari XL/XE", "64", c.serial ? "ENABLE_SIO_PATCH=0\n" : ""));
    ASSERT_TRUE(Open(Program(c.name)));
    RunFrames(c.frames);
    EXPECT_FALSE(crashed());
    for (auto &line : c.lines)
        EXPECT_TRUE(ShowsLine(line)) << c.name << ": \"" << line << "\"\n" << ScreenText();
}

const ProgramCase program_cases[] = {
    {"hello", 150, {"Hello world!"}},
    {"sieve", 300, {"Sieve benchmark", "between 2 and 16384", "Time used:", "any other key for list"}},
    {"osvars",
     150,
     {"RAMTOP C0", "SAVMSC BC40", "SDLST BC20", "CHBAS E0", "HATABS PCESK", "IOCB0 06", "SIOV F2", "PAL 01",
      "END"}},
    {"initad", 150, {"INIT 5A 01", "DATA SEGMENT", "END"}},
    {"osvars", 400, {"RAMTOP C0", "HATABS PCESK", "SIOV 4C", "END"}, true},
};
INSTANTIATE_TEST_SUITE_P(Cc65, EmuOsPrograms, ::testing::ValuesIn(program_cases),
                         [](const ::testing::TestParamInfo<ProgramCase> &info) {
                             return std::string(info.param.name) + (info.param.serial ? "_serial" : "");
                         });

// hello draws its frame with the line-drawing characters in the corners.
TEST_F(EmuOsSoftware, HelloDrawsItsFrame) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    ASSERT_TRUE(Open(Program("hello")));
    RunFrames(150);
    EXPECT_EQ(Ascii(Cell(0, 0)), '\x11') << "top left corner";
    EXPECT_EQ(Ascii(Cell(0, 1)), '\x12') << "horizontal line";
    EXPECT_EQ(Ascii(Cell(23, 39)), '\x03') << "bottom right corner";
}

// Keys through cgetc (K:'s routine in its table) and a line through gets (E:); the cc65
// start-up turns the capitals lock off, so plain letters are lower case.
TEST_F(EmuOsSoftware, AProgramReadsKeysAndALine) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    ASSERT_TRUE(Open(Program("keys")));
    RunFrames(100);
    Type({KEY_A, KEY_1 | KEY_SHIFT, KEY_A | KEY_CTRL, KEY_RETURN});
    Type({KEY_H, 0x0d, KEY_RETURN}); // H, I
    RunFrames(10);
    for (const char *line : {"KEY 61", "KEY 21", "KEY 01", "KEY 9B", "LINE?hi", "GOT hi", "END"})
        EXPECT_TRUE(ShowsLine(line)) << line << "\n" << ScreenText();
}

// gfx opens modes 3, 5 and 7 with the text window and draws through S:; mode 7's picture
// (2 bits a pixel, 4 pixels a byte, 40 bytes a line) stays.
TEST_F(EmuOsSoftware, AProgramDrawsInSeveralModes) {
    ASSERT_TRUE(Start("Atari XL/XE", "64"));
    ASSERT_TRUE(Open(Program("gfx")));
    RunFrames(200);
    EXPECT_FALSE(crashed());
    EXPECT_EQ(memory[DINDEX], 7);
    EXPECT_EQ(Word(SAVMSC), 0xb2e0) << "80 lines of 40 bytes below the window at $BF60";
    auto px = [](int row, int byte) { return memory[(uint16_t)(0xb2e0 + 40 * row + byte)]; };
    EXPECT_EQ(px(10, 2), 0x05) << "the frame's top from column 10";
    EXPECT_EQ(px(10, 3), 0x55);
    EXPECT_EQ(px(10, 25), 0x40) << "to column 100";
    EXPECT_EQ(px(11, 2), 0x05) << "the left edge and the FILL line's first point, both colour 1";
    EXPECT_EQ(px(11, 3), 0x00) << "the first point is not filled";
    EXPECT_EQ(px(30, 2), 0x06) << "the edge, then the FILL line in colour 2";
    EXPECT_EQ(px(30, 3), 0xaa) << "filled with colour 2";
    EXPECT_EQ(px(30, 12), 0xac) << "up to the wall of colour 3 at column 50";
    EXPECT_EQ(px(30, 13), 0x00) << "nothing right of the wall";
    EXPECT_EQ(px(30, 25), 0x40) << "the right edge";
    EXPECT_EQ(px(20, 30), 0xc0) << "the diagonal at (120,20)";
    EXPECT_EQ(Word(TXTMSC), 0xbf60);
    std::string window;
    for (int i = 0; i < 10; i++)
        window += Ascii(memory[0xbf60 + i]);
    EXPECT_EQ(window, "MODE 7 END");
}

// The programs of the shared test data reach a picture that is not blank and goes on
// changing (looked at every 5 frames from frame 450 to 500), without a crash; Curse of the
// Lost Miner is started with the fire button and walked to the right (where the miner falls
// and the cave starts again, the screen blank for a few frames in between).
struct SoftwareCase {
    const char *file, *machine, *ram;
    bool play;
};

void PrintTo(const SoftwareCase &c, std::ostream *os) {
    *os << c.file << " on " << c.machine;
}

class EmuOsTestdata : public EmuOsSoftware, public ::testing::WithParamInterface<SoftwareCase> {};

TEST_P(EmuOsTestdata, ReachesAChangingPicture) {
    const SoftwareCase &c = GetParam();
    ASSERT_TRUE(Start(c.machine, c.ram));
    ASSERT_TRUE(Open(TestdataPath(std::string("software/") + c.file)));
    std::set<std::vector<uint8_t>> pictures;
    size_t colours = 0; // the most in one picture
    for (int f = 0; f < 500; f++) {
        key_code = KC_NONE;
        joystick_states[4] = c.play && f >= 200 && f < 210;
        joystick_states[3] = c.play && f >= 300;
        Zelmorix_Frame();
        if (f >= 450 && f % 5 == 0) {
            std::vector<uint8_t> picture(atari_screen, atari_screen + ATARI_WIDTH * 240);
            colours = std::max(colours, std::set<uint8_t>(picture.begin(), picture.end()).size());
            pictures.insert(picture);
        }
    }
    joystick_states[3] = 0;
    EXPECT_FALSE(crashed()) << c.file;
    EXPECT_GE(colours, 3u) << c.file << ": a picture, not a blank screen";
    EXPECT_GE(pictures.size(), 2u) << c.file << ": the picture changes";
    EXPECT_EQ(ScreenText().find("ZELMORIX"), std::string::npos) << c.file << ": not back at the idle screen";
}

const SoftwareCase software_cases[] = {
    {"attractor.xex", "Atari XL/XE", "64", false},
    {"culomin.xex", "Atari XL/XE", "64", true},
    {"train3.xex", "Atari XL/XE", "64", false},
    {"culomin.xex", "Atari OS/B", "48", true},
};
INSTANTIATE_TEST_SUITE_P(Shared, EmuOsTestdata, ::testing::ValuesIn(software_cases),
                         [](const ::testing::TestParamInfo<SoftwareCase> &info) {
                             std::string n = info.param.file;
                             return n.substr(0, n.find('.')) +
                                    (info.param.machine[6] == 'O' ? "_OSB" : "_XL");
                         });

// A boot disk in an ATR image through the disk drives, with the serial bus patched and byte
// by byte through POKEY: the same boot either way.
class EmuOsDisk : public EmuOsSoftware, public ::testing::WithParamInterface<bool> {};

TEST_P(EmuOsDisk, BootsWithThePatchOnAndOff) {
    auto sectors = ReadFile(FixturePath("emuos_boot"));
    sectors.resize(384);
    sectors.insert(sectors.end(), 128, 0x44);
    sectors.insert(sectors.end(), 128, 0x55);
    sectors.resize(720 * 128);
    std::vector<uint8_t> atr = {0x96, 0x02, (uint8_t)(720 * 8), (uint8_t)((720 * 8) >> 8), 128, 0};
    atr.resize(16);
    atr.insert(atr.end(), sectors.begin(), sectors.end());
    ASSERT_TRUE(Start("Atari XL/XE", "64", GetParam() ? "ENABLE_SIO_PATCH=1\n" : "ENABLE_SIO_PATCH=0\n"));
    ASSERT_TRUE(Open(home.Write("boot.atr", atr)));
    ASSERT_TRUE(RunToTrap(200));
    EXPECT_EQ(memory[0x3201], 0x99) << "the program at DOSVEC runs";
    EXPECT_EQ(memory[0x3200], 1) << "DOSINI called once";
    EXPECT_EQ(memory[0x4000], 0x44);
    EXPECT_EQ(memory[0x40ff], 0x55);
    EXPECT_TRUE(ShowsLine("BOOTED FROM DISK"));
}

INSTANTIATE_TEST_SUITE_P(Bus, EmuOsDisk, ::testing::Bool(), [](const ::testing::TestParamInfo<bool> &info) {
    return std::string(info.param ? "Patched" : "Serial");
});

// A boot tape (CAS image, two records of a program at $3000 with the standard header): START
// is held through the cold start, the OS beeps and waits for a key (the emulator presses the
// space bar), reads the records, calls their continuation and CASINI, then DOSVEC.
struct TapeCase {
    const char *machine, *ram;
    bool patched;
};

void PrintTo(const TapeCase &c, std::ostream *os) {
    *os << c.machine << (c.patched ? ", patched" : ", serial");
}

class EmuOsTape : public EmuOsSoftware, public ::testing::WithParamInterface<TapeCase> {};

std::vector<uint8_t> BootTape() {
    // Header (flags, 2 records, load $3000, init $3010), continuation at $3006: DOSVEC = $3014,
    // CLC, RTS; init $3010: INC $3200, RTS; program $3014: LDA #$99, STA $3201, JMP $3019.
    std::vector<uint8_t> prog = {0x00, 0x02, 0x00, 0x30, 0x10, 0x30, 0xa9, 0x14, 0x85, 0x0a,
                                 0xa9, 0x30, 0x85, 0x0b, 0x18, 0x60, 0xee, 0x00, 0x32, 0x60,
                                 0xa9, 0x99, 0x8d, 0x01, 0x32, 0x4c, 0x19, 0x30};
    prog.resize(256, 0xaa);
    auto chunk = [](const char *type, uint16_t aux, const std::vector<uint8_t> &data) {
        std::vector<uint8_t> c(type, type + 4);
        c.push_back((uint8_t)data.size());
        c.push_back((uint8_t)(data.size() >> 8));
        c.push_back((uint8_t)aux);
        c.push_back((uint8_t)(aux >> 8));
        c.insert(c.end(), data.begin(), data.end());
        return c;
    };
    auto record = [](uint8_t control, const uint8_t *data) {
        std::vector<uint8_t> r(131, 0x55); // speed bytes, control, data
        r[2] = control;
        std::copy(data, data + 128, r.begin() + 3);
        unsigned sum = 0;
        for (uint8_t b : r)
            sum = (sum + b) > 255 ? (sum + b) - 255 : sum + b;
        r.push_back((uint8_t)sum);
        return r;
    };
    const uint8_t blank[128] = {};
    std::vector<uint8_t> tape = chunk("FUJI", 0, {'t', 'e', 's', 't'});
    auto add = [&](const std::vector<uint8_t> &c) { tape.insert(tape.end(), c.begin(), c.end()); };
    add(chunk("baud", 600, {}));
    add(chunk("data", 20000, record(0xfc, prog.data())));
    add(chunk("data", 250, record(0xfc, prog.data() + 128)));
    add(chunk("data", 250, record(0xfe, blank)));
    return tape;
}

TEST_P(EmuOsTape, BootsWithStartHeld) {
    const TapeCase &c = GetParam();
    ASSERT_TRUE(Start(c.machine, c.ram, c.patched ? "ENABLE_SIO_PATCH=1\n" : "ENABLE_SIO_PATCH=0\n"));
    ASSERT_TRUE(Open(home.Write("boot.cas", BootTape())));
    ASSERT_TRUE(RunToTrap(3000)) << "the tape runs in real time without the patch";
    EXPECT_EQ(regPC, 0x3019);
    EXPECT_EQ(memory[0x3201], 0x99);
    EXPECT_EQ(memory[0x3200], 1) << "CASINI called once";
    EXPECT_EQ(memory[BOOTFL] & 2, 2) << "booted from cassette";
}

// The leader routines sit at each machine family's places for the cassette patch.
const TapeCase tape_cases[] = {
    {"Atari OS/B", "48", true},
    {"Atari OS/B", "48", false},
    {"Atari XL/XE", "64", true},
    {"Atari XL/XE", "64", false},
};
INSTANTIATE_TEST_SUITE_P(Bus, EmuOsTape, ::testing::ValuesIn(tape_cases),
                         [](const ::testing::TestParamInfo<TapeCase> &info) {
                             return std::string(info.param.machine[6] == 'O' ? "OSB" : "XL") +
                                    (info.param.patched ? "_Patched" : "_Serial");
                         });

// C: writes tape records through the patched bus: 200 bytes give a full record (control
// $FC), a last one of 72 bytes (control $FA, the count in its last data byte) and the end of
// file ($FE), each $55 $55, control, 128 data bytes and their checksum.
TEST_F(EmuOsSoftware, TheCassetteHandlerWritesRecords) {
    ASSERT_TRUE(Start("Atari OS/B", "48"));
    RunFrames(30);
    std::string tape = home.Write("out.cas", std::vector<uint8_t>());
    ASSERT_TRUE(CASSETTE_Insert(tape.c_str()));
    UseRealBus();
    LoadProgram("emuos_tape_write");
    RunFrames(60);
    Type({KEY_SPACE}); // the key C: waits for after its beeps
    ASSERT_TRUE(RunToTrap(200));
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(memory[0x3000 + i], 1) << "call " << i;
    CASSETTE_Insert(home.Write("other.cas", std::vector<uint8_t>()).c_str()); // closes out.cas
    auto cas = ReadFile(tape);
    std::vector<std::vector<uint8_t>> records;
    for (size_t pos = 0; pos + 8 <= cas.size();) {
        size_t len = cas[pos + 4] | cas[pos + 5] << 8;
        if (std::string(cas.begin() + pos, cas.begin() + pos + 4) == "data")
            records.emplace_back(cas.begin() + pos + 8, cas.begin() + pos + 8 + len);
        pos += 8 + len;
    }
    ASSERT_EQ(records.size(), 3u);
    const uint8_t controls[] = {0xfc, 0xfa, 0xfe};
    for (int r = 0; r < 3; r++) {
        auto &rec = records[r];
        ASSERT_EQ(rec.size(), 132u) << "record " << r;
        EXPECT_EQ(rec[0], 0x55);
        EXPECT_EQ(rec[1], 0x55);
        EXPECT_EQ(rec[2], controls[r]) << "record " << r;
        unsigned sum = 0;
        for (int i = 0; i < 131; i++)
            sum = sum + rec[i] > 255 ? sum + rec[i] - 255 : sum + rec[i];
        EXPECT_EQ(rec[131], sum) << "record " << r << ": checksum";
    }
    for (int i = 0; i < 128; i++)
        EXPECT_EQ(records[0][3 + i], i) << "first record, byte " << i;
    for (int i = 0; i < 72; i++)
        EXPECT_EQ(records[1][3 + i], 128 + i) << "last record, byte " << i;
    EXPECT_EQ(records[1][130], 72) << "its count";
}

} // namespace
