// Our own 5200 BIOS: where it stands in for a BIOS image and when the console stays off, its
// published layout, the vertical blank's shadows and clock, and cartridges on it: a cc65
// atari5200 cartridge of ours (tests/rom/programs/cart5200*) through the title screen and
// without it, its keypad, triggers, stick, display-list interrupt and deferred vertical blank,
// a state file of it, and the freely licensed 5200 game of the shared test data.
#include "tests/rom/emuos_machine.h"
#include "core/frame.h"
#include "core/roms.h"
#include "core/statesav.h"
#include "devices/cartridge.h"
#include "devices/input.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cstring>
#include <set>

namespace {

using namespace support;

// Published cells of the 5200.
constexpr uint16_t POKMSK = 0x00, RTCLOK = 0x01, CRITIC = 0x03, ATRACT = 0x04, SDLSTL = 0x05;
constexpr uint16_t SDMCTL = 0x07, PCOLR0 = 0x08, COLOR0 = 0x0c, PADDL0 = 0x11;
constexpr uint16_t VIMIRQ = 0x200;
// Published BIOS entry points.
constexpr uint16_t SYSIRQ = 0xfc03, XITVBL = 0xfcb2, SYSVBL = 0xfcb8, SYSKBD = 0xfd02, OSDLI = 0xfea1;
constexpr int START_FRAMES = 10;     // the cold start's frames (clearing the RAM takes most)
constexpr int TITLE_FRAMES = 120;    // the title screen's time
constexpr uint16_t CONIO = 0x3e20;   // cc65's 20x24 text screen on the 5200
constexpr uint8_t DLI_COLOUR = 0x46; // the background the test cartridge's DLI sets

class Bios5200 : public EmuOsMachine {
  protected:
    void SetUp() override {
        EmuOsMachine::SetUp();
        emubios_h = emubios_image;
        crashed() = false;
        host.crash = [] { crashed() = true; };
    }
    static bool &crashed() {
        static bool c = false;
        return c;
    }
    // A 5200 whose BIOS image is missing; the log of its start.
    std::string Start5200() {
        std::string cfg = "test\nMACHINE_TYPE=Atari 5200\n5200_ROM=missing.rom\n";
        home.Write(".zelmorix.cfg", std::vector<uint8_t>(cfg.begin(), cfg.end()));
        std::string prog = home.path("zelmorix");
        std::vector<char *> argv = {&prog[0], nullptr};
        int argc = 1;
        testing::internal::CaptureStderr();
        Zelmorix_Initialise(&argc, argv.data());
        return testing::internal::GetCapturedStderr();
    }
    // A raw cartridge of `type` started on it through the file opener, as the front end does.
    bool Insert(const std::string &path, int type) {
        cart_type_option = type;
        testing::internal::CaptureStderr();
        int opened = Zelmorix_OpenFile(path.c_str(), 1, 1, 0);
        testing::internal::GetCapturedStderr();
        return opened != 0 && cart_type == type;
    }
    bool StartCartridge(const std::string &name) {
        Start5200();
        return Insert(Cartridge(name, ".bin"), CART_5200_ONE_CHIP_16);
    }
    static std::string Cartridge(const std::string &name, const std::string &ext) {
        return std::string(ZELMORIX_ROM_PROGRAM_DIR) + "/" + name + ext;
    }
    // The address of a C variable of the test cartridge, from the linker's labels ("al 000256
    // ._vbi_count"); 0 (and a failure) when it is not there.
    static uint16_t Symbol(const std::string &name) {
        std::vector<uint8_t> bytes = ReadFile(Cartridge("cart5200_skip", ".lbl"));
        std::string labels(bytes.begin(), bytes.end()), want = " ._" + name + "\n";
        size_t at = labels.find(want);
        if (at == std::string::npos || at < 6) {
            ADD_FAILURE() << "no label " << name;
            return 0;
        }
        return (uint16_t)strtol(labels.substr(at - 6, 6).c_str(), nullptr, 16);
    }
    // A mode 6 or 7 screen byte as ASCII (the colour bits dropped).
    static char Screen(uint8_t b) { return (char)((b & 0x3f) + 0x20); }
    static std::string Text(uint16_t addr, int len) {
        std::string s;
        for (int i = 0; i < len; i++)
            s += Screen(memory[(uint16_t)(addr + i)]);
        return s;
    }
    // A row of the cartridge's text screen, without the blanks at its end.
    static std::string Row(int row) {
        std::string s = Text((uint16_t)(CONIO + 20 * row), 20);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    // The 20-character lines in ANTIC modes 6 and 7 of the display list in the shadows.
    static std::vector<std::string> Shown() {
        std::vector<std::string> lines;
        uint16_t pc = Word(SDLSTL);
        for (int n = 0; n < 64; n++) {
            uint8_t ir = memory[pc];
            if (ir == 0x41) break;
            if (ir == 0x01) {
                pc = Word(pc + 1);
                continue;
            }
            if ((ir & 0x4f) == 0x46 || (ir & 0x4f) == 0x47) {
                lines.push_back(Text(Word(pc + 1), 20));
                pc += 3;
            } else {
                pc += (ir & 0x40) && (ir & 0x0f) ? 3 : 1;
            }
        }
        return lines;
    }
    // Hold a 5200 keypad code for two frames, then let go for four.
    void Press(int code) {
        for (int f = 0; f < 6; f++) {
            key_code = f < 2 ? code : KC_NONE;
            Zelmorix_Frame();
        }
    }
    static uint64_t ScreenHash() {
        uint64_t h = 1469598103934665603ull;
        for (int i = 0; i < ATARI_WIDTH * ATARI_HEIGHT; i++)
            h = (h ^ atari_screen[i]) * 1099511628211ull;
        return h;
    }
};

// ---- Where it stands in ----

TEST_F(Bios5200, StandsInForAMissingImageOrAlwaysAndLeavesTheConsoleOffWithoutIt) {
    struct Case {
        const char *what;
        int mode;   // emuos_mode
        bool image; // a BIOS image in the slot
        bool ours;  // our BIOS built in
        bool runs, uses_ours;
        bool says_so; // "Using the built-in 5200 BIOS"
    } cases[] = {
        {"no image", 1, false, true, true, true, true},
        {"an image", 1, true, true, true, false, false},
        {"an image, ours always", 2, true, true, true, true, false},
        {"no image, ours off", 0, false, true, false, false, false},
        {"no image, ours absent", 1, false, false, false, false, false},
        {"ours always but absent, an image", 2, true, false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FreshMachine fresh5200(MACHINE_5200, 16);
        emuos_mode = c.mode;
        emubios_h = c.ours ? emubios_image : nullptr;
        std::string image = c.image ? FixturePath("rom_5200") : home.path("missing.rom");
        Util_strlcpy(atari_5200_filename, image.c_str(), UTIL_PATH_SIZE);
        testing::internal::CaptureStderr();
        int on = Zelmorix_InitialiseMachine();
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(on, c.runs ? 1 : 0);
        EXPECT_EQ(machine_powered_off, c.runs ? 0 : 1);
        EXPECT_EQ(emuos_in_use, c.uses_ours ? 1 : 0);
        EXPECT_EQ(log.find("Using the built-in 5200 BIOS") != std::string::npos, c.says_so) << log;
        if (c.uses_ours) {
            EXPECT_EQ(memcmp(memory + 0xf800, emubios_image, EMUBIOS_SIZE), 0);
        }
        if (!c.runs) {
            EXPECT_EQ(Zelmorix_Frame(), FRAME_POWERED_OFF);
            EXPECT_STREQ(Zelmorix_PoweredOffReason(), "No 5200 BIOS image");
        }
    }
}

// ---- Its layout ----

TEST_F(Bios5200, TheVectorsEntryPointsAndCharacterSetAreWhereProgramsExpectThem) {
    Start5200();
    RunFrames(START_FRAMES);
    struct Vector {
        const char *name;
        uint16_t cell, preset;
    } presets[] = {
        {"VIMIRQ", 0x200, SYSIRQ}, {"VVBLKI", 0x202, SYSVBL}, {"VVBLKD", 0x204, XITVBL},
        {"VDSLST", 0x206, OSDLI},  {"VKYBDI", 0x208, SYSKBD}, {"VKYBDF", 0x20a, XITVBL},
    };
    for (const Vector &v : presets)
        EXPECT_EQ(Word(v.cell), v.preset) << v.name;
    // VTRIGR, VBRKOP, VSERIN, VSEROR, VSEROC, VTIMR1, VTIMR2, VTIMR4: an exit that pulls A.
    for (uint16_t cell = 0x20c; cell < 0x21c; cell += 2) {
        uint16_t to = Word(cell);
        EXPECT_EQ(memory[to], 0x68) << std::hex << cell;
        EXPECT_EQ(memory[(uint16_t)(to + 1)], 0x40) << std::hex << cell;
    }
    const std::vector<uint8_t> xitvbl = {0x68, 0xa8, 0x68, 0xaa, 0x68, 0x40}; // PLA TAY PLA TAX PLA RTI
    EXPECT_EQ(std::vector<uint8_t>(memory + XITVBL, memory + XITVBL + 6), xitvbl);
    EXPECT_EQ(memory[OSDLI], 0x40) << "OSDLI: RTI";
    EXPECT_EQ(memory[0xfd32], 0xe8) << "the four-port console's mark";
    EXPECT_EQ(Word(0xfffe), 0xfc00) << "IRQ";
    EXPECT_EQ(std::vector<uint8_t>(memory + 0xfc00, memory + 0xfc03),
              std::vector<uint8_t>({0x6c, 0x00, 0x02}))
        << "JMP (VIMIRQ)";
    EXPECT_GE(Word(0xfffc), 0xf800) << "RESET";
    EXPECT_GE(Word(0xfffa), 0xf800) << "NMI";
    EXPECT_EQ(memcmp(memory + 0xf800, emuos_image, 1024), 0) << "our character set at $F800";
    EXPECT_EQ(CHBASE, 0xf8);
    EXPECT_EQ(memory[POKMSK], 0xc0) << "keypad and BREAK interrupts";
    EXPECT_EQ(memory[SDMCTL], 0x22);
}

// IRQ dispatch: each source reaches the program through its RAM vector with A pushed, and the
// handler's PLA and RTI return to the interrupted code.
TEST_F(Bios5200, EachInterruptSourceReachesItsVector) {
    struct Case {
        const char *what;
        uint16_t vector;
        uint8_t mask;     // its IRQEN bit (0: none)
        uint8_t reg;      // the POKEY register written with 0x10 to set it going
        bool brk = false; // a BRK instruction instead
    } cases[] = {
        {"timer 1", 0x216, 0x01, 0x00},
        {"timer 2", 0x218, 0x02, 0x02},
        {"timer 4", 0x21a, 0x04, 0x06},
        {"serial output needed", 0x212, 0x10, 0x0d},
        {"serial output finished", 0x214, 0x08, 0x0d},
        {"BRK", 0x20e, 0x00, 0x0a, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Start5200();
        RunFrames(START_FRAMES);
        // CLI; POKMSK and IRQEN; the register and STIMER; BRK or NOPs; then INC $81 for ever.
        const std::vector<uint8_t> code = {0x58,
                                           0xa9,
                                           (uint8_t)(0xc0 | c.mask),
                                           0x85,
                                           0x00,
                                           0x8d,
                                           0x0e,
                                           0xe8,
                                           0xa9,
                                           0x10,
                                           0x8d,
                                           c.reg,
                                           0xe8,
                                           0x8d,
                                           0x09,
                                           0xe8,
                                           (uint8_t)(c.brk ? 0x00 : 0xea),
                                           0xea,
                                           0xe6,
                                           0x81,
                                           0x4c,
                                           0x12,
                                           0x20};
        // The handler counts in $80 and switches its source off: INC $80, POKMSK and IRQEN back
        // to the keypad's, PLA, RTI.
        const std::vector<uint8_t> handler = {0xe6, 0x80, 0xa9, 0xc0, 0x85, 0x00,
                                              0x8d, 0x0e, 0xe8, 0x68, 0x40};
        memcpy(memory + 0x2000, code.data(), code.size());
        memcpy(memory + 0x2100, handler.data(), handler.size());
        memory[c.vector] = 0x00;
        memory[c.vector + 1] = 0x21;
        memory[0x80] = memory[0x81] = 0;
        regPC = 0x2000;
        RunFrames(2);
        EXPECT_EQ(memory[0x80], 1) << "the handler ran once";
        EXPECT_GT(memory[0x81], 0) << "the program runs on after it";
        EXPECT_FALSE(crashed());
    }
}

// Without a cartridge (nothing at the start vector) the console says so and waits.
TEST_F(Bios5200, WithoutACartridgeTheTitleSaysSo) {
    Start5200();
    RunFrames(START_FRAMES);
    std::vector<std::string> lines = Shown();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "    NO CARTRIDGE    ");
    EXPECT_EQ(lines.back(), " ZELMORIX 5200 BIOS ");
    EXPECT_FALSE(crashed());
}

// ---- The vertical blank ----

TEST_F(Bios5200, TheVerticalBlankCopiesTheShadowsUnlessCriticalAndCountsTheClock) {
    Start5200();
    RunFrames(START_FRAMES);
    const uint8_t colours[9] = {0x12, 0x24, 0x36, 0x48, 0x5a, 0x6c, 0x7e, 0x80, 0x94};
    memcpy(memory + PCOLR0, colours, 9);
    memory[RTCLOK] = 0x05;
    memory[RTCLOK + 1] = 0xff;
    memory[ATRACT] = 0x10;
    RunFrames(1);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(COLPM[i], colours[i]) << "PCOLR" << i;
        EXPECT_EQ(COLPF[i], colours[4 + i]) << "COLOR" << i;
    }
    EXPECT_EQ(COLBK, colours[8]) << "COLOR4";
    EXPECT_EQ(memory[RTCLOK], 0x06) << "the high byte takes the carry";
    EXPECT_EQ(memory[RTCLOK + 1], 0x00);
    EXPECT_EQ(memory[ATRACT], 0x11) << "attract mode steps every 256 frames";

    // Attract mode: the colours shifted by the clock's high byte and darkened.
    memory[ATRACT] = 0x80;
    RunFrames(1);
    EXPECT_EQ(COLPF[0], (uint8_t)((colours[4] ^ memory[RTCLOK]) & 0xf6));
    EXPECT_EQ(COLBK, (uint8_t)((colours[8] ^ memory[RTCLOK]) & 0xf6));
    memory[ATRACT] = 0;
    RunFrames(1);

    // Critical: the clock goes on, the chips keep what they had.
    memory[CRITIC] = 1;
    memory[COLOR0] = 0x2a;
    memory[SDMCTL] = 0x00;
    uint8_t clock = memory[RTCLOK + 1];
    RunFrames(2);
    EXPECT_EQ(memory[RTCLOK + 1], (uint8_t)(clock + 2));
    EXPECT_EQ(COLPF[0], colours[4]);
    EXPECT_NE(DMACTL & 0x3f, 0) << "DMACTL left alone";
    memory[CRITIC] = 0;
    RunFrames(1);
    EXPECT_EQ(COLPF[0], 0x2a);
    EXPECT_EQ(DMACTL & 0x3f, 0);

    // An immediate stage of the program's own (INC $80, JMP SYSVBL) runs before the BIOS's.
    const uint8_t immediate[] = {0xe6, 0x80, 0x4c, SYSVBL & 0xff, SYSVBL >> 8};
    memcpy(memory + 0x2100, immediate, sizeof immediate);
    memory[0x80] = 0;
    clock = memory[RTCLOK + 1];
    memory[0x202] = 0x00;
    memory[0x203] = 0x21;
    RunFrames(5);
    EXPECT_EQ(memory[0x80], 5);
    EXPECT_EQ(memory[RTCLOK + 1], (uint8_t)(clock + 5));
}

// ---- Cartridges ----

TEST_F(Bios5200, ACartridgeStartsThroughTheTitleScreenAndWithFFAtBFFDAtOnce) {
    struct Case {
        const char *cart;
        int frames;
        bool started; // the cartridge's own text is on its screen
    } cases[] = {
        {"cart5200", 20, false},
        {"cart5200", TITLE_FRAMES - 10, false},
        {"cart5200", TITLE_FRAMES + 10, true},
        {"cart5200_skip", START_FRAMES + 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.cart) + " after " + std::to_string(c.frames) + " frames");
        ASSERT_TRUE(StartCartridge(c.cart));
        RunFrames(c.frames);
        EXPECT_FALSE(crashed());
        EXPECT_EQ(Row(0).substr(0, 8) == "CART5200", c.started) << Row(0);
        if (!c.started) {
            std::vector<std::string> lines = Shown();
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_EQ(lines[0], "   ZELMORIX TEST    ") << "the cartridge's name from $BFE8";
            EXPECT_EQ(lines[1], "   COPYRIGHT 1984   ") << "its year from $BFFC";
            EXPECT_EQ(lines[2], " ZELMORIX 5200 BIOS ");
        } else {
            EXPECT_EQ(memory[0x0600], 0) << "the title's line is cleared";
        }
    }
}

TEST_F(Bios5200, KeypadKeysReachTheProgramAsKeyNumbers) {
    ASSERT_TRUE(StartCartridge("cart5200_skip"));
    RunFrames(START_FRAMES + 5);
    ASSERT_EQ(Row(1), "KEY FF COUNT 00");
    struct Key {
        const char *name;
        int code;   // KBCODE
        int number; // what the BIOS hands to VKYBDF
    } keys[] = {
        {"1", 0x3f, 0x01},     {"2", 0x3d, 0x02},     {"3", 0x3b, 0x03},     {"4", 0x37, 0x04},
        {"5", 0x35, 0x05},     {"6", 0x33, 0x06},     {"7", 0x2f, 0x07},     {"8", 0x2d, 0x08},
        {"9", 0x2b, 0x09},     {"0", 0x25, 0x00},     {"*", 0x27, 0x0a},     {"#", 0x23, 0x0b},
        {"START", 0x39, 0x0c}, {"PAUSE", 0x31, 0x0d}, {"RESET", 0x29, 0x0e},
    };
    int count = 0;
    for (const Key &k : keys) {
        Press(k.code);
        count++;
        char want[21];
        snprintf(want, sizeof want, "KEY %02X COUNT %02X", k.number, count);
        EXPECT_EQ(Row(1), want) << k.name;
    }
}

TEST_F(Bios5200, BothTriggersReachTheProgram) {
    ASSERT_TRUE(StartCartridge("cart5200_skip"));
    RunFrames(START_FRAMES + 5);
    EXPECT_EQ(Row(2), "LOW 00 TRIG 0");
    kbd_joy_0_enabled = 1;
    joystick_states[4] = 1; // the upper button: TRIG0
    RunFrames(3);
    EXPECT_EQ(Row(2), "LOW 00 TRIG 1");
    joystick_states[4] = 0;
    for (int press = 1; press <= 2; press++) {
        key_shift = 1; // the lower buttons: POKEY's BREAK interrupt through VTRIGR
        RunFrames(2);
        key_shift = 0;
        RunFrames(2);
        char want[21];
        snprintf(want, sizeof want, "LOW %02X TRIG 0", press);
        EXPECT_EQ(Row(2), want);
    }
}

TEST_F(Bios5200, TheStickMovesThroughThePotShadows) {
    ASSERT_TRUE(StartCartridge("cart5200_skip"));
    kbd_joy_0_enabled = 1;
    RunFrames(START_FRAMES + 5);
    struct Case {
        const char *what;
        int held;         // bit 0 up, 1 down, 2 left, 3 right
        int joy;          // the cc65 driver's bits
        int pot_x, pot_y; // PADDL0, PADDL1
    } cases[] = {
        {"centre", 0x0, 0x00, joy_5200_center, joy_5200_center},
        {"left", 0x4, 0x04, joy_5200_min, joy_5200_center},
        {"right", 0x8, 0x08, joy_5200_max, joy_5200_center},
        {"up", 0x1, 0x01, joy_5200_center, joy_5200_min},
        {"down and right", 0xa, 0x0a, joy_5200_max, joy_5200_max},
    };
    for (const Case &c : cases) {
        for (int i = 0; i < 4; i++)
            joystick_states[i] = (c.held >> i) & 1;
        RunFrames(8); // a pass of the program's loop takes more than a frame
        EXPECT_EQ(memory[PADDL0], c.pot_x) << c.what;
        EXPECT_EQ(memory[PADDL0 + 1], c.pot_y) << c.what;
        char want[21];
        snprintf(want, sizeof want, "STICK %02X XY %02X %02X", c.joy, c.pot_x, c.pot_y);
        EXPECT_EQ(Row(3), want) << c.what;
    }
}

// The deferred vertical blank and the DLI run once a frame; CRITIC holds back the first.
TEST_F(Bios5200, TheDisplayListInterruptAndTheDeferredVerticalBlankRun) {
    ASSERT_TRUE(StartCartridge("cart5200_skip"));
    RunFrames(START_FRAMES + 5);
    uint16_t vbi_count = Symbol("vbi_count"), dli_count = Symbol("dli_count");
    int vbi = Word(vbi_count), dli = Word(dli_count);
    EXPECT_GT(vbi, 0);
    RunFrames(20);
    EXPECT_EQ(Word(vbi_count) - vbi, 20);
    EXPECT_EQ(Word(dli_count) - dli, 20);
    // The DLI at the end of the sixth text row paints the background below it.
    EXPECT_EQ(atari_screen[(24 + 8 * 20) * ATARI_WIDTH + 200], DLI_COLOUR);
    EXPECT_EQ(atari_screen[(24 + 4) * ATARI_WIDTH + 200], memory[COLOR0 + 4]);
    memory[CRITIC] = 1;
    vbi = Word(vbi_count);
    RunFrames(10);
    EXPECT_EQ(Word(vbi_count), vbi) << "no deferred stage while critical";
    EXPECT_EQ(Word(dli_count) - dli, 30) << "the DLIs go on";
    memory[CRITIC] = 0;
    RunFrames(3);
    EXPECT_EQ(Word(vbi_count) - vbi, 3);
}

// A state file of the cartridge running on our BIOS, restored after another machine ran,
// runs on exactly as without the interruption.
TEST_F(Bios5200, AStateFileRestoresAndRunsOnIdentically) {
    ASSERT_TRUE(StartCartridge("cart5200_skip"));
    kbd_joy_0_enabled = 1;
    RunFrames(START_FRAMES + 10);
    std::string path = home.path("bios.sta");
    ASSERT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
    auto run = [this](std::vector<uint64_t> *hashes) {
        for (int f = 0; f < 20; f++) {
            joystick_states[2] = f >= 5 && f < 10; // left for a while
            key_code = f == 12 ? 0x35 : KC_NONE;
            Zelmorix_Frame();
            hashes->push_back(ScreenHash());
        }
        return std::vector<uint8_t>(memory, memory + 0x10000);
    };
    std::vector<uint64_t> first, again;
    std::vector<uint8_t> memory_first = run(&first);
    EXPECT_EQ(Row(1).substr(0, 6), "KEY 05");

    emuos_mode = 1;
    machine_type = MACHINE_XLXE;
    ram_size = 64;
    testing::internal::CaptureStderr();
    ASSERT_EQ(Zelmorix_InitialiseMachine(), 1);
    RunFrames(3);
    ASSERT_EQ(ReadAtariState(path.c_str(), "rb"), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(machine_type, MACHINE_5200);
    EXPECT_EQ(emuos_in_use, 1);
    std::vector<uint8_t> memory_again = run(&again);
    EXPECT_EQ(again, first);
    EXPECT_TRUE(memory_again == memory_first);
    EXPECT_FALSE(crashed());
}

// The freely licensed game: it installs the BIOS's own handlers at their published addresses
// and its own through the vectors, and runs to a moving picture.
TEST_F(Bios5200, Train2RunsToAChangingPicture) {
    Start5200();
    ASSERT_TRUE(Insert(TestdataPath("software/train2_5200.bin"), CART_5200_32));
    RunFrames(300);
    EXPECT_FALSE(crashed());
    std::set<uint8_t> colours(atari_screen, atari_screen + ATARI_WIDTH * ATARI_HEIGHT);
    EXPECT_GE(colours.size(), 5u) << "a picture, not an empty screen";
    uint64_t before = ScreenHash();
    RunFrames(50);
    EXPECT_NE(ScreenHash(), before);
    EXPECT_FALSE(crashed());
    EXPECT_EQ(Word(VIMIRQ), SYSIRQ);
}

} // namespace
