// The program run from the command line and headless: a configuration file of its own, a
// number of frames, the emulated screen saved at the end, a file to start, and the messages
// and exit statuses of everything that can be wrong on that command line.
#include "tests/support/machine.h"
#include "tests/support/open_counter.h"
#include "tests/support/tempdir.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct ProgramRun {
    int status = -1; // exit status, or -1 when the program did not end normally
    std::string log; // standard output and error
};

// Run the program in the temporary directory (also its HOME) with SDL's dummy drivers.
ProgramRun RunProgram(const support::TempHome &home, const std::string &args) {
    std::string log = home.path("run.log");
    std::string cmd = "cd '" + home.dir() + "' && HOME='" + home.dir() +
                      "' SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy " ZELMORIX_PROGRAM_LAUNCHER
                      " '" ZELMORIX_PROGRAM "' " +
                      args + " >'" + log + "' 2>&1";
    ProgramRun run;
    int rc = system(cmd.c_str());
    if (rc != -1 && WIFEXITED(rc)) run.status = WEXITSTATUS(rc);
    std::vector<uint8_t> bytes = support::ReadFile(log);
    run.log.assign(bytes.begin(), bytes.end());
    return run;
}

// A configuration file that boots the demonstration XL/XE OS (four colour bands).
std::string DemoConfig(const support::TempHome &home) {
    return home.Write("demo.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\nRAM_SIZE=64\n"
                                  "XL/XE_ROM=" +
                                      support::FixturePath("demo_xl_os") +
                                      "\nBASIC_ROM=" + support::FixturePath("rom_basic") + "\n");
}

// The colour values of a paletted PNG as the screenshot writer stores them (the palette index
// is the Atari colour value); empty when it cannot be read.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    uint8_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

// libpng's error path returns through setjmp, so the file is opened and closed by the caller.
bool ReadPalettedRows(FILE *fp, Picture *pic) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    bool paletted =
        png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE && png_get_bit_depth(png, info) == 8;
    if (paletted) {
        pic->width = (int)png_get_image_width(png, info);
        pic->height = (int)png_get_image_height(png, info);
        pic->pixels.resize((size_t)pic->width * pic->height);
        for (int y = 0; y < pic->height; y++)
            png_read_row(png, &pic->pixels[(size_t)y * pic->width], nullptr);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return paletted;
}

Picture ReadPalettedPng(const std::string &path) {
    Picture pic;
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) return pic;
    if (!ReadPalettedRows(fp, &pic)) pic = Picture();
    fclose(fp);
    return pic;
}

TEST(Runner, AHeadlessRunSavesTheScreenTheMachineDrew) {
    support::TempHome home;
    std::string cfg = DemoConfig(home);
    ProgramRun run = RunProgram(home, "-config '" + cfg + "' -frames 5 -limit 0 -save-screen out.png");
    ASSERT_EQ(run.status, 0) << run.log;
    Picture pic = ReadPalettedPng(home.path("out.png"));
    ASSERT_EQ(pic.width, 336) << "screenshots hold buffer columns 24..359";
    ASSERT_EQ(pic.height, 240);
    // Buffer column c is picture column c - 24; the bands are 80 columns wide from column 32.
    struct Band {
        int col;
        uint8_t colour;
    } bands[] = {{8, 0x00},   {87, 0x00},  {88, 0x46},  {167, 0x46},
                 {168, 0xc8}, {247, 0xc8}, {248, 0x96}, {327, 0x96}};
    for (int row : {24, 120, 215})
        for (const Band &b : bands)
            EXPECT_EQ(pic.at(b.col, row), b.colour) << "row " << row << ", column " << b.col;
    EXPECT_EQ(pic.at(200, 23), 0x00) << "a blank line above the picture";
}

// An executable named on the command line starts on the built-in OS (the configuration file
// names no ROM images) and its picture is what the run saves.
TEST(Runner, AnExecutableNamedOnTheCommandLineRunsAndItsScreenIsSaved) {
    support::TempHome home;
    std::string cfg = home.Write("own.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\n"
                                            "RAM_SIZE=64\nXL/XE_ROM=none.rom\n");
    std::vector<uint8_t> code = support::ReadFile(support::FixturePath("runner_colours"));
    ASSERT_FALSE(code.empty());
    uint16_t end = (uint16_t)(0x2000 + code.size() - 1);
    std::vector<uint8_t> xex = {0xff, 0xff, 0x00, 0x20, (uint8_t)end, (uint8_t)(end >> 8)};
    xex.insert(xex.end(), code.begin(), code.end());
    for (uint8_t b : {0xe0, 0x02, 0xe1, 0x02, 0x00, 0x20}) // RUNAD = $2000
        xex.push_back(b);
    home.Write("colours.xex", xex);
    ProgramRun run =
        RunProgram(home, "-config '" + cfg + "' -frames 100 -limit 0 -save-screen out.png colours.xex");
    ASSERT_EQ(run.status, 0) << run.log;
    Picture pic = ReadPalettedPng(home.path("out.png"));
    ASSERT_EQ(pic.width, 336);
    // Buffer column 32 is picture column 8; mode 0's 40 columns of 8 pixels from there, its 24
    // rows of 8 lines from buffer row 24 (scanline 32).
    EXPECT_EQ(pic.at(2, 120), 0x46) << "the border: COLOR4";
    EXPECT_EQ(pic.at(200, 10), 0x46) << "above the text screen: COLOR4";
    EXPECT_EQ(pic.at(200, 230), 0x46) << "below the text screen: COLOR4";
    EXPECT_EQ(pic.at(330, 120), 0x46) << "the border at the right";
    EXPECT_EQ(pic.at(8 + 8 * 39 + 4, 24 + 8 * 23 + 4), 0xc8) << "the empty last text cell: COLOR2";
    // The screen editor's cleared screen holds only the cursor, a full cell in COLOR2's hue with
    // COLOR1's luminance at row 0, column 2 (the left margin).
    for (int y = 24; y < 24 + 8 * 24; y++)
        for (int x = 8; x < 8 + 320; x++) {
            bool cursor = y < 32 && x >= 8 + 16 && x < 8 + 24;
            ASSERT_EQ(pic.at(x, y), cursor ? 0xce : 0xc8) << "text screen pixel " << x << "," << y;
        }
}

// The file named on the command line is opened once by the program, whatever its kind: its
// head, its kind and its loading all come from that one open.
TEST(Runner, TheFileNamedOnTheCommandLineIsOpenedOnce) {
    support::TempHome home;
    std::string cfg = home.Write("own.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\n"
                                            "RAM_SIZE=64\nXL/XE_ROM=none.rom\n");
    std::vector<uint8_t> atr(16 + 720 * 128, 0);
    const uint8_t header[5] = {0x96, 0x02, 0x80, 0x16, 0x80};
    std::copy(header, header + 5, atr.begin());
    std::vector<uint8_t> tape = {'F', 'U', 'J', 'I', 0, 0, 0, 0};
    struct Case {
        const char *name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"prog.xex", {0xff, 0xff, 0x00, 0x06, 0x00, 0x06, 0x60}},
        {"disk.atr", atr},
        {"tape.cas", tape},
    };
    for (const Case &c : cases) {
        std::string path = home.Write(c.name, c.bytes);
        support::OpenCounter counter(path);
        if (!counter.active()) GTEST_SKIP() << "inotify is not available";
        ProgramRun run = RunProgram(home, "-config '" + cfg + "' -frames 2 -limit 0 " + c.name);
        EXPECT_EQ(run.status, 0) << c.name << "\n" << run.log;
        EXPECT_EQ(counter.opens(), 1) << c.name;
    }
}

// A headless run has nobody to answer the crash dialog: the program ends with status 3 and
// says where the processor stopped and what its registers held.
TEST(Runner, ACrashInAHeadlessRunEndsTheProgramSayingWhere) {
    support::TempHome home;
    std::string cfg = home.Write("own.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\n"
                                            "RAM_SIZE=64\nXL/XE_ROM=none.rom\n");
    // LDA #$12, LDX #$34, LDY #$56, then the halting opcode $02 at $2006; RUNAD = $2000.
    std::vector<uint8_t> xex = {0xff, 0xff, 0x00, 0x20, 0x06, 0x20, 0xa9, 0x12, 0xa2, 0x34,
                                0xa0, 0x56, 0x02, 0xe0, 0x02, 0xe1, 0x02, 0x00, 0x20};
    home.Write("crash.xex", xex);
    ProgramRun run = RunProgram(home, "-config '" + cfg + "' -frames 200 -limit 0 crash.xex");
    EXPECT_EQ(run.status, 3) << run.log;
    EXPECT_NE(run.log.find("The machine crashed: opcode $02 at $2006 (A=$12 X=$34 Y=$56"), std::string::npos)
        << run.log;
}

// An executable of an assembled fixture, run from 0x2000.
std::vector<uint8_t> FixtureXex(const std::string &fixture) {
    return support::XexAt2000(support::ReadFile(support::FixturePath(fixture)));
}

// The frame a crash report names, or -1.
long CrashFrame(const std::string &log) {
    size_t at = log.find("In frame ");
    return at == std::string::npos ? -1 : atol(log.c_str() + at + 9);
}

// With no one to answer (a number of frames, or no display at all: SDL's dummy video driver)
// a crash ends the run at once with status 3, the crash, the frame and the last jumps: a
// halting opcode after two calls and a jump, and a program that runs into empty memory.
TEST(Runner, ACrashWithNoOneToAnswerEndsTheRunAtOnceWithTheLastJumps) {
    support::TempHome home;
    std::string cfg = home.Write("own.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\n"
                                            "RAM_SIZE=64\nXL/XE_ROM=none.rom\n");
    home.Write("jumps.xex", FixtureXex("crash_after_jumps"));
    home.Write("slide.xex", FixtureXex("brk_slide"));
    struct Case {
        const char *args;
        const char *message;
    } cases[] = {
        {"-frames 3000 jumps.xex", "The machine crashed: opcode $02 at $200B"},
        {"jumps.xex", "The machine crashed: opcode $02 at $200B"}, // no -frames, no display
        {"-frames 3000 slide.xex", "BRK after BRK through empty memory"},
    };
    for (const Case &c : cases) {
        ProgramRun run = RunProgram(home, "-config '" + cfg + "' -limit 0 " + c.args);
        EXPECT_EQ(run.status, 3) << c.args << "\n" << run.log;
        EXPECT_NE(run.log.find(c.message), std::string::npos) << c.args << "\n" << run.log;
        // Under a second of the machine's time: the program starts in the first frames.
        long frame = CrashFrame(run.log);
        EXPECT_GT(frame, 0) << run.log;
        EXPECT_LT(frame, 50) << run.log;
    }
    // The program's own jumps, newest first (an interrupt's may stand before them).
    ProgramRun run = RunProgram(home, "-config '" + cfg + "' -limit 0 -frames 100 jumps.xex");
    size_t jumps = run.log.find("Last jumps (newest first):");
    ASSERT_NE(jumps, std::string::npos) << run.log;
    EXPECT_NE(run.log.find(" $2006 $2003 $2000", jumps), std::string::npos) << run.log;
}

// -doctor tries the program under each set-up and names the one that works (status 0), or says
// none works (status 1); -doctor-keep writes the set-up into the game's settings file.
TEST(Runner, TheDoctorNamesTheSetUpThatWorksAndKeepsItWhenAsked) {
    support::TempHome home;
    std::string cfg = home.Write("own.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\n"
                                            "RAM_SIZE=64\nXL/XE_ROM=none.rom\n");
    home.Write("ntsc.xex", FixtureXex("doctor_ntsc"));
    home.Write("jumps.xex", FixtureXex("crash_after_jumps"));
    ProgramRun run = RunProgram(home, "-config '" + cfg + "' -doctor ntsc.xex -doctor-keep");
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Works with: XL/XE   64 KB  NTSC"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("The set-up is kept in the game's settings file"), std::string::npos) << run.log;
    std::string found;
    FILE *p = popen(("find '" + home.dir() + "' -name ntsc.set").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[4096];
    if (fgets(line, sizeof line, p) != nullptr) found = line;
    pclose(p);
    ASSERT_FALSE(found.empty()) << "no settings file for the game:\n" << run.log;
    found.erase(found.find_last_not_of('\n') + 1);
    std::vector<uint8_t> set = support::ReadFile(found);
    EXPECT_NE(std::string(set.begin(), set.end()).find("tv_mode=262"), std::string::npos);
    run = RunProgram(home, "-config '" + cfg + "' -doctor jumps.xex");
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_NE(run.log.find("No set-up works."), std::string::npos) << run.log;
}

// A machine without an OS or BIOS cannot run: a headless run ends with status 4 and the reason
// (here an XL/XE OS image without the BASIC image it needs, our own BASIC refused). With our
// BASIC allowed to stand in, the same machine runs.
TEST(Runner, AHeadlessRunOfAMachineThatCannotRunEndsWithItsReason) {
    support::TempHome home;
    std::string cfg =
        home.Write("own.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari XL/XE\n"
                              "RAM_SIZE=64\nXL/XE_ROM=" +
                                  support::FixturePath("demo_xl_os") + "\nBASIC_ROM=none.rom\n");
    ProgramRun run = RunProgram(home, "-config '" + cfg + "' -builtin-roms never -frames 5 -limit 0");
    EXPECT_EQ(run.status, 4) << run.log;
    EXPECT_NE(run.log.find("The machine cannot run: No OS or BASIC ROM image"), std::string::npos) << run.log;
    run = RunProgram(home, "-config '" + cfg + "' -frames 5 -limit 0");
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Using the built-in BASIC"), std::string::npos) << run.log;
    run = RunProgram(home, "-config '" + cfg + "' -builtin-roms sometimes -frames 5");
    EXPECT_EQ(run.status, 2) << run.log;
}

// The 5200 without its BIOS image runs our own BIOS instead and says so.
TEST(Runner, A5200WithoutItsBiosImageRunsOurs) {
    support::TempHome home;
    std::string cfg = home.Write(
        "own.cfg", "Zelmorix Emulator, Version 2.0.2\nMACHINE_TYPE=Atari 5200\n5200_ROM=none.rom\n");
    ProgramRun run = RunProgram(home, "-config '" + cfg + "' -frames 5 -limit 0");
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_NE(run.log.find("Using the built-in 5200 BIOS"), std::string::npos) << run.log;
}

TEST(Runner, TheConfigurationFileGivenIsReadAndWrittenInsteadOfTheUsers) {
    support::TempHome home;
    std::string cfg = home.path("own.cfg"); // does not exist yet: a fresh one is written there
    ProgramRun run = RunProgram(home, "-config '" + cfg + "' -frames 1 -limit 0");
    ASSERT_EQ(run.status, 0) << run.log;
    EXPECT_FALSE(support::ReadFile(cfg).empty());
    EXPECT_EQ(fopen(home.path(".zelmorix.cfg").c_str(), "r"), nullptr) << "the user's file is left alone";
}

TEST(Runner, HelpListsTheOptionsAndEndsTheProgram) {
    support::TempHome home;
    ProgramRun run = RunProgram(home, "-help");
    EXPECT_EQ(run.status, 0) << run.log;
    for (const char *line :
         {"-frames <n>", "-save-screen <f>", "-config <file>", "-limit <n>", "-palette <file>",
          "-artif <num>", "-mouse off", "-doctor <file>", "Exit status: 0", "3 the machine crashed"})
        EXPECT_NE(run.log.find(line), std::string::npos) << line << " missing from:\n" << run.log;
}

TEST(Runner, AWrongCommandLineGivesItsMessageAndStatus) {
    support::TempHome home;
    home.Write("odd.bin", std::string(133, 'x')); // no known header and no known length
    home.Write("prog.xex", std::string("\xff\xff\x00\x06\x00\x06\x60", 7));
    home.Write("cut.xex", std::string("\xff\xff\x00\x06\x0f\x06\x60\x60", 8)); // 2 of 16 bytes
    std::string rom(16384, '\0'); // a raw cartridge image whose size fits several types
    rom[0] = 1;
    home.Write("game.rom", rom);
    struct Case {
        std::string args;
        int status;
        const char *message;
    } cases[] = {
        {"-frames", 2, "Missing argument for '-frames'"},
        {"-frames ten", 2, "'ten' is not a number"},
        {"-limit -1", 2, "Invalid argument for '-limit'"},
        {"-save-screen out.txt -frames 1", 2, "must end in .png or .pcx"},
        {"-frames 1 -nosuchoption", 2, "Unknown option '-nosuchoption'"},
        {"-frames 1 missing.atr", 1, "Cannot find the file 'missing.atr'"},
        {"-frames 1 odd.bin", 1, "'odd.bin' is not a disk, cartridge, executable, tape or state file"},
        {"-frames 1 odd.bin prog.xex", 2, "Only one file can be started"},
        {"-frames 1 game.rom", 1, "Cannot start 'game.rom'"},
        {"-limit 61 -frames 1", 2, "Invalid argument for '-limit': 61 is above 60"},
        {"-limit 99999999999 -frames 1", 2, "Invalid argument for '-limit'"},
        {"-frames 1 -white 2000000000", 2, "Invalid argument for '-white'"},
        {"-frames 1 -colors lots", 2, "Invalid argument for '-colors': 'lots' is not a number"},
        {"-frames 1 -mousespeed 3x", 2, "Invalid argument for '-mousespeed'"},
        {"-frames 1 -tape .", 2, "Cannot insert tape '.': is a directory"},
        {"-frames 1 .", 1, "Cannot start '.': is a directory"},
        {"-frames 1 cut.xex", 0, "is cut in the middle of a segment: $0600-$060F has 2 of 16 bytes"},
        {"-doctor missing.xex", 1, "Cannot read the file 'missing.xex'"},
        {"-doctor odd.bin", 1,
         "Cannot start 'odd.bin': not a disk, cartridge, executable, tape or state file"},
    };
    for (const Case &c : cases) {
        ProgramRun run = RunProgram(home, c.args);
        EXPECT_EQ(run.status, c.status) << c.args << "\n" << run.log;
        EXPECT_NE(run.log.find(c.message), std::string::npos) << c.args << "\n" << run.log;
    }
}

} // namespace
