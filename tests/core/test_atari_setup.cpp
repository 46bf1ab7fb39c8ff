// Machine set-up through the real start-up path: our own ROM images and a configuration file
// in a temporary HOME, Zelmorix_Initialise, then frames; what the fixture OS left in RAM shows
// that it booted. Also the ROM search order, bad and missing images, the replacement OS,
// re-initialisation and the command line.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/input.h"
#include "devices/sio.h"
#include "frontend/psp_menu.h"
#include "hw/cpulcd.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include "video/screen.h"
#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

class Setup : public ::testing::Test {
  protected:
    void TearDown() override {
        // Start-up opened the host's audio device; its callback would go on taking samples
        // from the sound synthesis while later tests use it.
        SDL_CloseAudio();
    }

    // Copy a fixture ROM image into the temporary directory.
    std::string Rom(const std::string &fixture, const std::string &name) {
        return home.Write(name, support::ReadFile(support::FixturePath(fixture)));
    }
    void Config(const std::string &lines) { home.Write(".zelmorix.cfg", "test creator\n" + lines); }
    // Zelmorix_Initialise with the given arguments (the program in HOME/bin); returns the log.
    std::string Initialise(std::vector<std::string> args = {}) {
        args.insert(args.begin(), home.path("bin/zelmorix"));
        support::Args a(args);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Zelmorix_Initialise(&a.argc, a.argv()), 1);
        std::string log = testing::internal::GetCapturedStderr();
        kept_strings = a.Kept();
        return log;
    }
    bool Started() const { return attrib[0xd000] == ATTR_HARDWARE; }

    // Power-on state the test can tell from a started machine: all zero, no chips.
    support::FreshMachine machine;
    support::TempHome home{true}; // also the current directory, so no stray ROM is found
    std::vector<std::string> kept_strings;
};

TEST_F(Setup, A400800BootsItsOsThroughThePatchedRoutines) {
    struct Case {
        bool sio_patch;
        uint8_t y_after_load, y_after_save, unpatched_sio, first_siov_byte;
        int sio_routine_calls;
    } cases[] = {
        {true, 5, 5, 0x00, 0xf2, 1},        // leaders and serial entry run host code
        {false, 0x00, 0x80, 0xee, 0x4c, 0}, // the OS's own code runs
    };
    for (auto &c : cases) {
        support::FreshMachine fresh;
        std::string os = Rom("rom_osb", "osb.rom"), basic = Rom("rom_basic", "basic.rom");
        Config("MACHINE_TYPE=Atari OS/B\nRAM_SIZE=48\nOS/B_ROM=" + os + "\nBASIC_ROM=" + basic +
               "\nENABLE_SIO_PATCH=" + (c.sio_patch ? "1" : "0") + "\n");
        Initialise();
        ASSERT_TRUE(Started());
        support::RunFrames(5);
        EXPECT_EQ(memory[0x80], 5) << "one NMI per vertical blank";
        EXPECT_EQ(memory[0x87], 248 / 2) << "the NMI comes on line 248";
        EXPECT_EQ(memory[0x83], 1) << "COLDST as the cold start left it";
        for (int i = 0; i < 16; i++)
            ASSERT_EQ(memory[0x0600 + i], i ^ 0xa5) << i;
        EXPECT_EQ(memory[0x84], c.y_after_load);
        EXPECT_EQ(memory[0x85], c.y_after_save);
        EXPECT_EQ(memory[0x86], c.unpatched_sio);
        EXPECT_EQ(memory[0x82], 1) << "the serial entry returned to its caller";
        EXPECT_EQ(memory[0xe459], c.first_siov_byte);
        // The patched entry answers the fixture's empty control block: no such device (138).
        EXPECT_EQ(memory[0x0303], c.sio_routine_calls ? 138 : 0);
        EXPECT_EQ(have_basic, 1);
        EXPECT_EQ(atari_basic[0], 0xb5);
        EXPECT_EQ(atari_basic[0x1ffa], 0x00);
        EXPECT_EQ(atari_basic[0x1ffb], 0xa0);
        // A key of a frame reaches the OS's keyboard interrupt.
        key_code = 0x3f; // A
        Zelmorix_Frame();
        key_code = KC_NONE;
        Zelmorix_Frame();
        EXPECT_EQ(memory[0x88], 0x3f);
        EXPECT_EQ(memory[0x89], 1);
    }
}

TEST_F(Setup, AnXlBanksBasicOsAndSelfTestFromItsOwnCode) {
    Config("XL/XE_ROM=" + Rom("rom_xl", "xl.rom") + "\nBASIC_ROM=" + Rom("rom_basic", "b.rom") + "\n");
    Initialise();
    ASSERT_TRUE(Started());
    support::RunFrames(3);
    EXPECT_EQ(memory[0x80], 3);
    EXPECT_EQ(memory[0x83], 1);
    EXPECT_EQ(memory[0x90], 0xb5) << "BASIC at 0xA000 with port B bit 1 clear";
    EXPECT_EQ(memory[0x91], 0x77) << "RAM under the OS with bit 0 clear";
    EXPECT_EQ(memory[0x92], 0x5e) << "self-test ROM at 0x5000 with bit 7 clear";
    EXPECT_EQ(memory[0x93], 0xc0) << "the OS ROM back at 0xC000";
    EXPECT_EQ(memory[0x96], 0xf2) << "the fresh OS copy is patched again";
    EXPECT_EQ(memory[0x94], 0x00) << "RAM at 0x5000 again";
    EXPECT_EQ(memory[0x95], 0xff) << "port B reads back";
    EXPECT_EQ(under_atarixl_os[0x1800 + 0xe459 - 0xd800], 0x77) << "the RAM byte kept under the OS";
    EXPECT_EQ(memory[0x84], 5);
    EXPECT_EQ(memory[0x85], 5);
    EXPECT_EQ(memory[0x86], 0);
    EXPECT_EQ(memory[0x0303], 138) << "the patched serial entry ran";
    const uint8_t xl_bytes[7] = {0x8e, 0xff, 0xea, 0xea, 0xea, 0x8e, 0xff};
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(memory[0xc314 + i], xl_bytes[i]) << i;
}

TEST_F(Setup, A5200BootsItsBiosWithoutPatches) {
    Config("MACHINE_TYPE=Atari 5200\n5200_ROM=" + Rom("rom_5200", "5200.rom") + "\n");
    Initialise();
    ASSERT_TRUE(attrib[0xd400] == ATTR_HARDWARE);
    support::RunFrames(4);
    EXPECT_EQ(memory[0x80], 4);
    EXPECT_EQ(memory[0x83], 1);
    EXPECT_EQ(memory[0xe459], 0x00);
    EXPECT_EQ(esc_function[ESC_SIOV], nullptr);
}

TEST_F(Setup, RomImagesAreFoundByDirectoryThenCandidateOrder) {
    mkdir(home.path("bin").c_str(), 0755);
    mkdir(home.path("bin/rom").c_str(), 0755);
    Rom("rom_xl", "atarixl.rom"); // current directory: wins over the program's
    Rom("rom_xl", "bin/ATARIXL.ROM");
    Rom("rom_basic", "bin/rom/ataribas.rom"); // the program's directory joined with "rom"
    Rom("rom_osb", "bin/atari_os_b.rom");     // the program's directory
    Rom("rom_osb", "bin/ATARIOSB.ROM");       // a later candidate in the same directory
    std::string log = Initialise();
    EXPECT_STREQ(atari_xlxe_filename, "atarixl.rom");
    EXPECT_EQ(std::string(atari_basic_filename), home.path("bin/rom/ataribas.rom"));
    EXPECT_EQ(std::string(atari_osb_filename), home.path("bin/atari_os_b.rom"));
    EXPECT_STREQ(atari_osa_filename, "atariosa.rom"); // nothing found: the default name
    EXPECT_STREQ(atari_5200_filename, "5200.rom");
    EXPECT_TRUE(Started());
    if (!Util_fileexists("/etc/zelmorix.cfg")) {
        // No configuration file: a fresh one is written with what was found.
        Bytes bytes = support::ReadFile(home.path(".zelmorix.cfg"));
        std::string cfg(bytes.begin(), bytes.end());
        EXPECT_NE(cfg.find("XL/XE_ROM=atarixl.rom\n"), std::string::npos) << cfg;
        EXPECT_NE(cfg.find("OS/A_ROM=atariosa.rom\n"), std::string::npos) << cfg;
    }
}

TEST_F(Setup, FindingRomImagesFillsEverySlotOrOnlyTheEmptyOnes) {
    mkdir(home.path("roms").c_str(), 0755);
    Rom("rom_5200", "roms/ATARI_5200.ROM"); // the last of ten candidates
    Rom("rom_xl", "roms/ATARI_XL_XE.ROM");
    strcpy(atari_xlxe_filename, "kept.rom");
    Zelmorix_FindROMImages(home.path("roms").c_str(), 1);
    EXPECT_EQ(std::string(atari_5200_filename), home.path("roms/ATARI_5200.ROM"));
    EXPECT_STREQ(atari_xlxe_filename, "kept.rom");
    EXPECT_STREQ(atari_basic_filename, "\n"); // nothing there: still not set
    Zelmorix_FindROMImages(home.path("roms").c_str(), 0);
    EXPECT_EQ(std::string(atari_xlxe_filename), home.path("roms/ATARI_XL_XE.ROM"));
}

TEST_F(Setup, AConfiguredSlotIsNotSearched) {
    Rom("rom_xl", "atarixlxe.rom");
    Config("XL/XE_ROM=" + Rom("rom_xl", "mine.rom") + "\n");
    Initialise();
    EXPECT_EQ(std::string(atari_xlxe_filename), home.path("mine.rom"));
    Bytes bytes = support::ReadFile(home.path(".zelmorix.cfg"));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "test creator\nXL/XE_ROM=" + home.path("mine.rom") + "\n")
        << "a found configuration file is not rewritten";
}

TEST_F(Setup, BadOrMissingImagesAreReportedAndLeaveTheMachineUnstarted) {
    struct Case {
        const char *what, *machine;
        Bytes os; // empty: no file
        bool basic;
        const char *message;
        bool started;
    } cases[] = {
        {"XL/XE without OS", "XL/XE", {}, true, "Error loading ROM image: ", false},
        {"XL/XE with a short OS", "XL/XE", Bytes(16383, 0x11), true, "Error reading ", false},
        {"XL/XE without BASIC", "XL/XE", Bytes(16384, 0x11), false, "Error loading ROM image: ", false},
        {"400/800 without OS", "OS/A", {}, true, "Error loading ROM image: ", false},
        {"400/800 without BASIC", "OS/A", Bytes(10240, 0x11), false, "Error loading ROM image: ", true},
        {"5200 with a short BIOS", "5200", Bytes(100, 0x11), false, "Error reading ", false},
    };
    for (auto &c : cases) {
        support::FreshMachine fresh;
        emuos_h = nullptr; // without the built-in OS and BASIC to stand in
        emubasic_h = nullptr;
        memset(atari_os, 0x33, sizeof(atari_os));
        have_basic = 1;
        std::string os = home.path("os.rom"), basic = home.path("basic.rom");
        remove(os.c_str());
        remove(basic.c_str());
        if (!c.os.empty()) home.Write("os.rom", c.os);
        if (c.basic) Rom("rom_basic", "basic.rom");
        std::string slot = std::string(c.machine) == "XL/XE"  ? "XL/XE_ROM"
                           : std::string(c.machine) == "5200" ? "5200_ROM"
                                                              : "OS/A_ROM";
        Config("MACHINE_TYPE=Atari " + std::string(c.machine) + "\nRAM_SIZE=48\n" + slot + "=" + os +
               "\nBASIC_ROM=" + basic + "\n");
        std::string log = Initialise();
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << "\n" << log;
        EXPECT_EQ(Started() || attrib[0xd400] == ATTR_HARDWARE, c.started) << c.what;
        if (!c.started) {
            EXPECT_EQ(memory[0xfffc], 0) << c.what << ": memory untouched";
        }
        if (c.os.size() % 1024 != 0) {
            EXPECT_EQ(atari_os[0], 0x33) << c.what << ": a short image is not taken";
        }
        if (c.started) {
            EXPECT_EQ(have_basic, 0) << c.what;
        }
    }
}

TEST_F(Setup, TheReplacementOsStandsInForAMissingImage) {
    // A small replacement OS: JMP $E000 at its start, every vector there.
    Bytes emu(EMUOS_SIZE, 0xea);
    emu[0] = 0x4c, emu[1] = 0x00, emu[2] = 0xe0;
    for (int v = 0x1ffa; v < 0x2000; v += 2)
        emu[v] = 0x00, emu[v + 1] = 0xe0;
    struct Case {
        const char *machine;
        int mode;
        bool os_file;
        bool replaced;
        int before; // bytes of atari_os cleared before the replacement
    } cases[] = {
        {"XL/XE", 1, false, true, 8192}, {"XL/XE", 0, false, false, 0},  {"XL/XE", 2, true, true, 8192},
        {"XL/XE", 1, true, false, 0},    {"OS/B", 1, false, true, 2048},
    };
    for (auto &c : cases) {
        support::FreshMachine fresh;
        emuos_h = emu.data();
        emuos_mode = c.mode;
        memset(atari_os, 0x33, sizeof(atari_os));
        remove(home.path("os.rom").c_str());
        bool xl = std::string(c.machine) == "XL/XE";
        if (c.os_file) Rom(xl ? "rom_xl" : "rom_osb", "os.rom");
        Config("MACHINE_TYPE=Atari " + std::string(c.machine) + "\nRAM_SIZE=48\n" +
               (xl ? "XL/XE_ROM=" : "OS/B_ROM=") + home.path("os.rom") +
               "\nBASIC_ROM=" + Rom("rom_basic", "basic.rom") + "\n");
        Initialise();
        std::string what = std::string(c.machine) + " mode " + std::to_string(c.mode);
        if (c.replaced) {
            ASSERT_TRUE(Started()) << what;
            // Below the OS: the floating-point package at 0xD800-0xDFFF, zeros before it.
            int fp = c.before - EMUFP_SIZE;
            for (int i = 0; i < fp; i++)
                ASSERT_EQ(atari_os[i], 0) << what << " at " << i;
            EXPECT_EQ(memcmp(atari_os + fp, emufp_image, EMUFP_SIZE), 0) << what;
            EXPECT_EQ(memcmp(atari_os + c.before, emu.data(), EMUOS_SIZE), 0) << what;
            EXPECT_EQ(memory[0xe000], 0x4c) << what;
            EXPECT_EQ(regPC, 0xe000) << what << ": reset through the replacement's vector";
            EXPECT_EQ(xe_bank, 0);
        } else if (c.os_file) {
            EXPECT_TRUE(Started()) << what;
            EXPECT_EQ(memory[0xe000], 0x00) << what << ": the real image's character set";
        } else {
            EXPECT_FALSE(Started()) << what;
        }
    }
}

TEST_F(Setup, ARamSizeThe400800CannotHaveIsReplaced) {
    Config("MACHINE_TYPE=Atari OS/B\nRAM_SIZE=1088\nOS/B_ROM=" + Rom("rom_osb", "osb.rom") + "\n");
    std::string log = Initialise();
    EXPECT_NE(log.find("Invalid RAM size for this machine: 1088 KB, using 48 KB"), std::string::npos) << log;
    EXPECT_EQ(ram_size, 48);
    EXPECT_EQ(memory[0xfffc], 0x00); // reset vector of the fixture OS intact: $F000
    EXPECT_EQ(memory[0xfffd], 0xf0);
    EXPECT_EQ(memory[0xc000], 0xff); // no RAM above 48 KB
}

TEST_F(Setup, StartUpGivesTheFrontEndItsDefaults) {
    ATARI.atari_view_fps = 1;
    ATARI.psp_skip_max_frame = 7;
    loc_gp2x_speed = 120;
    Initialise();
    EXPECT_STREQ(ATARI.atari_home_dir, ".");
    EXPECT_STREQ(ATARI.atari_save_name, "default");
    EXPECT_EQ(ATARI.atari_snd_enable, 1);
    EXPECT_EQ(ATARI.atari_speed_limiter, 50);
    EXPECT_EQ(ATARI.psp_cpu_clock, 200);
    EXPECT_EQ(ATARI.atari_view_fps, 0);
    EXPECT_EQ(ATARI.psp_skip_max_frame, 0);
    EXPECT_EQ(loc_gp2x_speed, 200);
}

TEST_F(Setup, EachModuleTakesItsOptionsAndTheRestStayInOrder) {
    Rom("rom_xl", "atarixl.rom");
    Rom("rom_basic", "ataribas.rom");
    std::string log = Initialise({"-foo", "-mouse", "pen", "-help", "-screenshots", "shot##.png", "game.atr",
                                  "-multijoy", "-mouseport", "2", "-bar", "-colshift"});
    // Each module took its own options with their values; "-help" is answered by each and
    // passed on; the palette's value-taking option given last takes nothing and goes.
    std::vector<std::string> want = {home.path("bin/zelmorix"), "-foo", "-help", "game.atr", "-bar"};
    EXPECT_EQ(kept_strings, want);
    EXPECT_EQ(mouse_mode, MOUSE_PEN);
    EXPECT_EQ(joy_multijoy, 1);
    EXPECT_EQ(mouse_port, 1);
    EXPECT_STREQ(screenshot_filename_format, "shot%02d.png");
    EXPECT_NE(log.find("Missing argument for '-colshift'"), std::string::npos) << log;
    // The help lines come in the order the modules are initialised: palette, input, screen.
    size_t palette = log.find("\t-palette <file>  Use external palette\n");
    size_t input = log.find("\t-multijoy        Emulate MultiJoy4 interface\n");
    size_t screen = log.find("\t-screenshots <p> Set filename pattern for screenshots\n");
    ASSERT_NE(palette, std::string::npos) << log;
    ASSERT_NE(input, std::string::npos) << log;
    ASSERT_NE(screen, std::string::npos) << log;
    EXPECT_LT(palette, input);
    EXPECT_LT(input, screen);
}

TEST_F(Setup, AnOptionAModuleRefusesMakesStartUpFailWithItsMessage) {
    Rom("rom_xl", "atarixl.rom");
    Rom("rom_basic", "ataribas.rom");
    struct Case {
        std::vector<std::string> args;
        const char *message;
    } cases[] = {
        {{"-white", "2000000000"}, "Invalid argument for '-white'"},
        {{"-colshift", "x"}, "Invalid argument for '-colshift': 'x' is not a number"},
        {{"-mouseport", "99999999999"}, "Invalid argument for '-mouseport'"},
        {{"-tape", "."}, "Cannot insert tape '.': is a directory"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), home.path("bin/zelmorix"));
        args.push_back("game.atr");
        support::Args a(args);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Zelmorix_Initialise(&a.argc, a.argv()), 0);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(a.Kept(), (std::vector<std::string>{home.path("bin/zelmorix"), "game.atr"}));
        EXPECT_TRUE(Started()) << "the machine is set up all the same";
        SDL_CloseAudio();
    }
}

TEST_F(Setup, AnOverlongProgramPathIsHandledSafely) {
    support::Args a({home.path(std::string(3 * UTIL_PATH_SIZE, 'd') + "/zelmorix")});
    Rom("rom_xl", "atarixl.rom");
    Rom("rom_basic", "ataribas.rom");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_Initialise(&a.argc, a.argv()), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(atari_xlxe_filename, "atarixl.rom");
    EXPECT_TRUE(Started());
}

TEST_F(Setup, ReinitialisingTheMachineClearsTheEscapesAndReloads) {
    Config("XL/XE_ROM=" + Rom("rom_xl", "xl.rom") + "\nBASIC_ROM=" + Rom("rom_basic", "b.rom") + "\n");
    Initialise();
    ASSERT_TRUE(Started());
    Zelmorix_AddEsc(0x0600, 77, [] {});
    memory[0x2000] = 0x99;
    EXPECT_EQ(Zelmorix_InitialiseMachine(), 1);
    EXPECT_EQ(esc_function[77], nullptr);
    EXPECT_NE(esc_function[ESC_SIOV], nullptr); // patched again
    EXPECT_EQ(memory[0x2000], 0x00);            // powered on afresh
    EXPECT_EQ(regPC, 0xf000);
    // With the image gone (and no built-in OS) the machine is not powered on.
    emuos_h = nullptr;
    remove(home.path("xl.rom").c_str());
    memory[0x2000] = 0x99;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_InitialiseMachine(), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(memory[0x2000], 0x99);
}

// The whole road from the configuration file to the picture: the XL/XE OS image shows four
// colour bands in ANTIC mode E (10 bytes = 40 pixels = 80 buffer pixels each) from scanline 32,
// after 24 blank lines; the normal-width playfield starts at buffer column 32.
TEST_F(Setup, AnXlOsImageBootsIntoItsPicture) {
    Config("XL/XE_ROM=" + Rom("demo_xl_os", "demo.rom") + "\nBASIC_ROM=" + Rom("rom_basic", "b.rom") + "\n");
    std::string log = Initialise();
    ASSERT_TRUE(Started()) << log;
    support::RunFrames(3); // the OS sets up its display in the first frame
    auto px = [](int row, int col) { return atari_screen[row * ATARI_WIDTH + col]; };
    struct Band {
        int col;
        uint8_t colour;
    } bands[] = {{32, 0x00},  {111, 0x00}, {112, 0x46}, {191, 0x46},
                 {192, 0xc8}, {271, 0xc8}, {272, 0x96}, {351, 0x96}};
    for (int row : {24, 100, 215}) {
        for (auto &b : bands)
            EXPECT_EQ(px(row, b.col), b.colour) << "row " << row << ", column " << b.col;
    }
    EXPECT_EQ(px(23, 200), 0x00) << "a blank line shows the background";
    EXPECT_EQ(px(216, 200), 0x00) << "after the last mode line";
    EXPECT_EQ(px(100, 31), 0x00) << "the border left of the playfield";
    EXPECT_EQ(px(100, 352), 0x00) << "the border right of the playfield";
}

} // namespace
