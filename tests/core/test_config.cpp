// The configuration file: every key and its value rules, the messages for bad lines, the
// creator line, retired keys, long lines, the file search and a write/read round trip; the
// file written whole (full disk, a reader at the same time, a read-only file, temporaries of
// a dead writer) and read only as a regular file of bounded length.
#include "core/atari.h"
#include "devices/devices.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "tests/support/machine.h"
#include "tests/support/safe_write.h"
#include "tests/support/settings.h"
#include "tests/support/tempdir.h"
#include <atomic>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

// Drives the configuration reader and writer through real files in a temporary home, then checks
// the global settings, the log captured from stderr and the bytes on disk. Read puts a text into
// z.cfg and hands its path to Zelmorix_ReadConfig; the writers take no path, so the write tests
// first copy one into rtconfig_filename. The settings are globals that keep their values from one
// read to the next, which is why tables of cases put them back to defaults before each row. A text
// normally starts with CREATOR, because the reader takes line one as the creator's and does not
// parse it. A stderr capture has to be collected before the next one is started.
class Config : public ::testing::Test {
  protected:
    // Read a configuration file of the given text; returns the log.
    std::string Read(const std::string &text, int *result = nullptr) {
        // The same z.cfg is overwritten on each call. A second Read in one test therefore sees the
        // new text alone, while settings made by the first Read stay unless ResetSettings runs in
        // between.
        std::string path = home.Write("z.cfg", text);
        testing::internal::CaptureStderr();
        int r = Zelmorix_ReadConfig(path.c_str());
        if (result) *result = r;
        return testing::internal::GetCapturedStderr();
    }
    support::FreshMachine machine;
    support::TempHome home;
};

// The line end belongs to the constant, so whatever a test appends starts on line two, the first
// line that is parsed. The writer puts the same text at the top of its files.
const std::string CREATOR = "Zelmorix Emulator, Version 2.0.2\n";

TEST_F(Config, EveryKeySetsItsSetting) {
    int r = 0;
    // The numbers and switches checked below differ from the defaults (for example DISABLE_BASIC 1
    // becomes 0, SCREEN_REFRESH_RATIO 1 becomes 3), so a key that was skipped would show.
    // ATARI_FILES_DIR is given twice because each such line takes the next slot: /games goes to
    // slot 0 and /more to slot 1.
    std::string log =
        Read(CREATOR + "OS/A_ROM=/r/a.rom\nOS/B_ROM=/r/b.rom\nXL/XE_ROM=/r/xl.rom\n"
                       "BASIC_ROM=/r/basic.rom\n5200_ROM=/r/5200.rom\n"
                       "ATARI_FILES_DIR=/games\nATARI_FILES_DIR=/more\nSAVED_FILES_DIR=/saves\n"
                       "H1_DIR=/h1\nH2_DIR=/h2\nH3_DIR=/h3\nH4_DIR=/h4\nHD_READ_ONLY=0\n"
                       "PRINT_COMMAND=cat %s > /dev/null\nSCREEN_REFRESH_RATIO=3\n"
                       "DISABLE_BASIC=0\nENABLE_SIO_PATCH=0\nENABLE_H_PATCH=0\nENABLE_P_PATCH=0\n"
                       "ENABLE_R_PATCH=1\nENABLE_NEW_POKEY=1\nSTEREO_POKEY=1\nSPEAKER_SOUND=0\n"
                       "SERIO_SOUND=1\nMACHINE_TYPE=Atari OS/B\nRAM_SIZE=48\nDEFAULT_TV_MODE=NTSC\n",
             &r);
    EXPECT_EQ(r, 1);
    EXPECT_NE(log.find("Created by Zelmorix Emulator, Version 2.0.2"), std::string::npos) << log;
    EXPECT_EQ(log.find("Unrecognized"), std::string::npos) << log;
    EXPECT_STREQ(atari_osa_filename, "/r/a.rom");
    EXPECT_STREQ(atari_osb_filename, "/r/b.rom");
    EXPECT_STREQ(atari_xlxe_filename, "/r/xl.rom");
    EXPECT_STREQ(atari_basic_filename, "/r/basic.rom");
    EXPECT_STREQ(atari_5200_filename, "/r/5200.rom");
    ASSERT_EQ(n_atari_files_dir, 2);
    EXPECT_STREQ(atari_files_dir[1], "/more");
    ASSERT_EQ(n_saved_files_dir, 1);
    EXPECT_STREQ(saved_files_dir[0], "/saves");
    EXPECT_STREQ(atari_h_dir[0], "/h1");
    EXPECT_STREQ(atari_h_dir[3], "/h4");
    EXPECT_EQ(h_read_only, 0);
    EXPECT_STREQ(print_command, "cat %s > /dev/null");
    EXPECT_EQ(refresh_rate, 3);
    EXPECT_EQ(disable_basic, 0);
    EXPECT_EQ(enable_sio_patch, 0);
    EXPECT_EQ(enable_h_patch, 0);
    EXPECT_EQ(enable_p_patch, 0);
    EXPECT_EQ(enable_new_pokey, 1);
    EXPECT_EQ(stereo_enabled, 1);
    EXPECT_EQ(console_sound_enabled, 0);
    EXPECT_EQ(machine_type, MACHINE_OSB);
    EXPECT_EQ(ram_size, 48);
    EXPECT_EQ(tv_mode, TV_NTSC);
}

TEST_F(Config, NamedValuesOfMachineMemoryAndTelevision) {
    // Each row lists all three settings, so a line that disturbs a setting it does not name is
    // noticed as well. The two 320 KB layouts need different numbers to be told apart: RAMBO is
    // stored as 320 and COMPY SHOP as 321.
    struct Case {
        const char *line;
        int machine, ram, tv;
    } cases[] = {
        {"MACHINE_TYPE=Atari OS/A", MACHINE_OSA, 64, TV_PAL},
        {"MACHINE_TYPE=Atari 5200", MACHINE_5200, 64, TV_PAL},
        {"RAM_SIZE=320 (RAMBO)", MACHINE_XLXE, 320, TV_PAL},
        {"RAM_SIZE=320 (COMPY SHOP)", MACHINE_XLXE, 321, TV_PAL},
        {"RAM_SIZE=  128  ", MACHINE_XLXE, 128, TV_PAL}, // the value is trimmed
        {"RAM_SIZE=1088", MACHINE_XLXE, 1088, TV_PAL},
        {"DEFAULT_TV_MODE=NTSC", MACHINE_XLXE, 64, TV_NTSC},
    };
    for (auto &c : cases) {
        // Without this the rows would build on each other: the last one expects 64 KB, but the row
        // before it has just set 1088.
        support::ResetSettings();
        Read(CREATOR + c.line + "\n");
        EXPECT_EQ(machine_type, c.machine) << c.line;
        EXPECT_EQ(ram_size, c.ram) << c.line;
        EXPECT_EQ(tv_mode, c.tv) << c.line;
    }
}

TEST_F(Config, BadValuesAreLoggedAndChangeNothing) {
    // Near misses of valid values. A bare 320 is refused because it does not say which of the two
    // layouts is meant, and a print command is refused with a second %s or with %d, while "cat %s
    // > /dev/null" is accepted in the first test.
    struct Case {
        const char *line, *message;
    } cases[] = {
        {"MACHINE_TYPE=Atari 1200XL", "Invalid machine type: Atari 1200XL"},
        {"MACHINE_TYPE=atari xl/xe", "Invalid machine type: atari xl/xe"}, // values are case-sensitive
        {"RAM_SIZE=128k", "Invalid RAM size: 128k"},
        {"RAM_SIZE=320", "Invalid RAM size: 320"},
        {"DEFAULT_TV_MODE=SECAM", "Invalid TV Mode: SECAM"},
        {"PRINT_COMMAND=lpr %s; rm %s", "Unsafe PRINT_COMMAND ignored"},
        {"PRINT_COMMAND=lpr %d", "Unsafe PRINT_COMMAND ignored"},
        {"FOO=1", "Unrecognized variable: FOO"},
        {"machine_type=Atari 5200", "Unrecognized variable: machine_type"}, // keys too
        {"just some words", "Ignored config line: just some words"},
        {"\x01\x02\xff\xfe", "Ignored config line: \x01\x02\xff\xfe"},
    };
    for (auto &c : cases) {
        support::ResetSettings();
        std::string log = Read(CREATOR + c.line + "\n");
        EXPECT_NE(log.find(c.message), std::string::npos) << c.line << "\n" << log;
        // The four defaults are checked after each row, whichever key the row names, so a refused
        // value can neither be stored nor spill over into another setting.
        EXPECT_EQ(machine_type, MACHINE_XLXE) << c.line;
        EXPECT_EQ(ram_size, 64) << c.line;
        EXPECT_EQ(tv_mode, TV_PAL) << c.line;
        EXPECT_STREQ(print_command, "lpr %s") << c.line;
    }
}

TEST_F(Config, AFileOfBinaryGarbageIsReadLineByLineAndChangesNothing) {
    std::string garbage;
    // A fixed seed gives the same bytes on every run, so a failure can be repeated. The unsigned
    // arithmetic wraps modulo 2^32, and the top byte is taken because the low bits of such a
    // generator repeat after short cycles.
    uint32_t x = 12345;
    for (int i = 0; i < 20000; i++) {
        x = x * 1103515245u + 12345u;
        char c = (char)(x >> 24);
        garbage += c == '=' ? '\0' : c; // NULs, line ends and every other byte, but no "="
    }
    int r = 0;
    // The line end before RAM_SIZE closes the last garbage line; without it the key would be glued
    // to the garbage and not be recognised.
    Read(CREATOR + garbage + "\nRAM_SIZE=192\n", &r);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_EQ(tv_mode, TV_PAL);
    EXPECT_STREQ(atari_osa_filename, "\n");
    EXPECT_EQ(ram_size, 192) << "the file is never rejected as a whole";
}

TEST_F(Config, NumbersAndBooleansStoreMinusOneWhenNotWellFormed) {
    // Unlike the named values above, which keep the old setting when they are bad, these keys do
    // store something: -1. That holds for a word, for a number outside 0 and 1 given to a switch,
    // and for a missing value, so HD_READ_ONLY goes from its default 1 to -1.
    Read(CREATOR + "DISABLE_BASIC=yes\nSTEREO_POKEY=2\nSCREEN_REFRESH_RATIO=fast\nHD_READ_ONLY=\n");
    EXPECT_EQ(disable_basic, -1);
    EXPECT_EQ(stereo_enabled, -1);
    EXPECT_EQ(refresh_rate, -1);
    EXPECT_EQ(h_read_only, -1);
}

TEST_F(Config, TheFirstLineIsTheCreatorsAndIsNotParsed) {
    // The only line of this file is a valid setting, yet it is used up as the creator line and the
    // machine type keeps its default.
    Read("MACHINE_TYPE=Atari 5200\n");
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    // A creator line too long for its 255 characters is dropped whole: its rest is no line.
    Read(std::string(300, 'c') + "MACHINE_TYPE=Atari 5200\n" + "RAM_SIZE=128\n");
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    // Dropping the long creator line must stop at its own line end. The RAM_SIZE line right after
    // it still has to count.
    EXPECT_EQ(ram_size, 128);
}

TEST_F(Config, AnOverlongLineIsIgnoredWholeAndTheNextLineStillCounts) {
    // The line carries a second key and value at its far end. A reader that cut the line at its
    // buffer size and went on with the rest as a new line could take that tail for a setting.
    std::string path(UTIL_PATH_SIZE + 500, 'p');
    std::string log = Read(CREATOR + "OS/A_ROM=" + path + "=MACHINE_TYPE=Atari 5200\n" + "RAM_SIZE=128\n");
    EXPECT_NE(log.find("Ignored config line: OS/A_ROM=ppp"), std::string::npos);
    EXPECT_STREQ(atari_osa_filename, "\n");
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_EQ(ram_size, 128);
    // A path longer than a path buffer is not cut to a different path either.
    support::ResetSettings();
    // Ten characters over the path buffer, much closer to the limit than the line above, so a
    // reader that shortens the value instead of refusing it would be caught.
    log = Read(CREATOR + "OS/B_ROM=" + std::string(UTIL_PATH_SIZE + 10, 'q') + "\n");
    EXPECT_NE(log.find("Ignored config line: OS/B_ROM"), std::string::npos);
    EXPECT_STREQ(atari_osb_filename, "\n");
    // The longest path that fits is kept whole, with or without a final line end.
    std::string longest(UTIL_PATH_SIZE - 1, 'r');
    // A path of UTIL_PATH_SIZE - 1 characters leaves exactly one byte for the terminating NUL. The
    // exact comparison also shows that a carriage return is stripped and that a last line without
    // a line end loses nothing.
    for (const char *end : {"\n", "\r\n", ""}) {
        support::ResetSettings();
        Read(CREATOR + "XL/XE_ROM=" + longest + end);
        EXPECT_EQ(std::string(atari_xlxe_filename), longest) << "line end [" << end << "]";
    }
    // A creator line of exactly 255 characters leaves the next line to be read.
    Read(std::string(255, 'c') + "\nRAM_SIZE=192\n");
    // The boundary case: a reader that takes a full buffer for an overlong line and skips to the
    // next line end would swallow RAM_SIZE here and leave the 64 KB set by the reset above.
    EXPECT_EQ(ram_size, 192);
}

TEST_F(Config, RetiredDirectoryKeysGetOneMessageOnlyWithARealValue) {
    const char *message = "DISK_DIR, ROM_DIR, EXE_DIR and STATE_DIR configuration options";
    // A retired key with "." or with nothing after the equals sign gets no message at all, neither
    // the one about retired options nor the one for unknown variables.
    std::string log = Read(CREATOR + "DISK_DIR=.\nROM_DIR=\n");
    EXPECT_EQ(log.find(message), std::string::npos);
    EXPECT_EQ(log.find("Unrecognized"), std::string::npos);
    log = Read(CREATOR + "EXE_DIR=/games\nSTATE_DIR=/saves\n");
    size_t at = log.find(message);
    ASSERT_NE(at, std::string::npos) << log;
    // Two retired keys have real values here, but searching on from just behind the first match
    // finds no second message. Nor does EXE_DIR turn into a games directory, as the count below
    // shows.
    EXPECT_EQ(log.find(message, at + 1), std::string::npos); // once, at the end
    EXPECT_EQ(n_atari_files_dir, 0);
}

TEST_F(Config, DirectorySlotsStopAtEight) {
    std::string text = CREATOR;
    // Nine directories, /s0 to /s8, for eight slots. The last slot must still hold /s7 afterwards,
    // so the ninth line neither overwrites an entry nor raises the count.
    for (int i = 0; i < 9; i++)
        text += "SAVED_FILES_DIR=/s" + std::to_string(i) + "\n";
    std::string log = Read(text);
    EXPECT_EQ(n_saved_files_dir, MAX_DIRECTORIES);
    EXPECT_STREQ(saved_files_dir[7], "/s7");
    EXPECT_NE(log.find("All SAVED_FILES_DIR slots used!"), std::string::npos);
}

TEST_F(Config, MissingFilesFallBackToTheSystemFileAndKeepTheUserPath) {
    testing::internal::CaptureStderr();
    // With no path given, the user's file is looked for in HOME, which points into the temporary
    // directory. Its path stays in rtconfig_filename although the file is missing, so a later
    // write creates it there and not in /etc.
    int r = Zelmorix_ReadConfig(nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    std::string user = home.path(".zelmorix.cfg");
    EXPECT_STREQ(rtconfig_filename, user.c_str()); // from HOME
    EXPECT_NE(log.find("User config file '" + user + "' not found."), std::string::npos) << log;
    EXPECT_NE(log.find("Trying system wide config file: /etc/zelmorix.cfg"), std::string::npos);
    // The computer running the tests may have a system-wide file of its own, which would then be
    // read, so the failing result is checked only where there is none.
    if (!Util_fileexists("/etc/zelmorix.cfg")) {
        EXPECT_EQ(r, 0);
        EXPECT_NE(log.find("No configuration file found, will create fresh one from scratch:"),
                  std::string::npos);
    }
    // The user's file in HOME is found without a path.
    home.Write(".zelmorix.cfg", CREATOR + "RAM_SIZE=576\n");
    EXPECT_EQ(Zelmorix_ReadConfig(""), 1);
    EXPECT_EQ(ram_size, 576);
}

TEST_F(Config, WrittenFileHoldsEveryLineInOrder) {
    std::string path = home.path("out.cfg");
    strcpy(rtconfig_filename, path.c_str());
    strcpy(atari_osa_filename, "a.rom");
    strcpy(atari_osb_filename, "b.rom");
    strcpy(atari_xlxe_filename, "xl.rom");
    strcpy(atari_basic_filename, "bas.rom");
    strcpy(atari_5200_filename, "5200.rom");
    strcpy(atari_files_dir[0], "/g");
    // The writer goes by this count, not by which slots hold text: one ATARI_FILES_DIR line
    // appears and no SAVED_FILES_DIR line. The four H directories are different, as they are
    // written even when empty.
    n_atari_files_dir = 1;
    strcpy(atari_h_dir[1], "/h2");
    ram_size = 321;
    tv_mode = TV_NTSC;
    window_zoom = 3;
    window_fullscreen = 1;
    window_integer_zoom = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_WriteConfig(), 1);
    window_zoom = 2, window_fullscreen = 0, window_integer_zoom = 1; // as every other test has them
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Writing config file: " + path), std::string::npos);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Comparing the whole text pins the order of the lines and also fails on any extra one. The
    // stored 321 comes out as "320 (COMPY SHOP)", the form the reader accepts.
    EXPECT_EQ(text.str(), "Zelmorix Emulator, Version 2.0.2\n"
                          "OS/A_ROM=a.rom\nOS/B_ROM=b.rom\nXL/XE_ROM=xl.rom\nBASIC_ROM=bas.rom\n"
                          "5200_ROM=5200.rom\nATARI_FILES_DIR=/g\n"
                          "H1_DIR=\nH2_DIR=/h2\nH3_DIR=\nH4_DIR=\nHD_READ_ONLY=1\n"
                          "PRINT_COMMAND=lpr %s\nSCREEN_REFRESH_RATIO=1\nMACHINE_TYPE=Atari XL/XE\n"
                          "RAM_SIZE=320 (COMPY SHOP)\nDEFAULT_TV_MODE=NTSC\nWINDOW_ZOOM=3\nDISABLE_BASIC=1\n"
                          "ENABLE_SIO_PATCH=1\nENABLE_H_PATCH=1\nENABLE_P_PATCH=1\nENABLE_NEW_POKEY=0\n"
                          "STEREO_POKEY=0\nSPEAKER_SOUND=1\nWINDOW_FULLSCREEN=1\nWINDOW_INTEGER_ZOOM=0\n");
}

// Leaving a window that was resized keeps its settings in the file: only the window's lines
// change, every other line stays as it was, in its place; without a file nothing is written.
TEST_F(Config, WindowSettingsAloneAreBroughtUpToDate) {
    // The last line has no line end on purpose. The two old window lines are taken out and all
    // three settings are appended, so BASIC_ROM must first get its line end or WINDOW_ZOOM would
    // become part of the path.
    const std::string before = CREATOR + "MACHINE_TYPE=Atari 5200\nWINDOW_ZOOM=2\n# my note\nRAM_SIZE=16\n" +
                               "WINDOW_FULLSCREEN=0\nBASIC_ROM=/x/basic.rom";
    strcpy(rtconfig_filename, home.Write("w.cfg", before).c_str());
    window_zoom = 4, window_fullscreen = 1, window_integer_zoom = 0;
    EXPECT_EQ(Zelmorix_WriteWindowConfig(), 1);
    window_zoom = 2, window_fullscreen = 0, window_integer_zoom = 1;
    EXPECT_EQ(support::FileBytes(rtconfig_filename),
              CREATOR + "MACHINE_TYPE=Atari 5200\n# my note\nRAM_SIZE=16\nBASIC_ROM=/x/basic.rom\n" +
                  "WINDOW_ZOOM=4\nWINDOW_FULLSCREEN=1\nWINDOW_INTEGER_ZOOM=0\n");
    strcpy(rtconfig_filename, home.path("none.cfg").c_str());
    EXPECT_EQ(Zelmorix_WriteWindowConfig(), 0);
    struct stat st;
    EXPECT_NE(stat(rtconfig_filename, &st), 0) << "no file is made";
    // A file that cannot be kept whole is not written back cut: one line too long to hold, and
    // one longer than is read.
    std::string many;
    // 20000 lines of 14 bytes make 280000 bytes, which is past the 256 KB (262144 bytes) at which
    // reading stops.
    for (int i = 0; i < 20000; i++) // 300 KB of short lines
        many += "# a note line\n";
    for (const std::string &text : {CREATOR + "H1_DIR=" + std::string(20000, 'x') + "\nWINDOW_ZOOM=2\n",
                                    CREATOR + many + "WINDOW_ZOOM=2\n"}) {
        strcpy(rtconfig_filename, home.Write("big.cfg", text).c_str());
        EXPECT_EQ(Zelmorix_WriteWindowConfig(), 0);
        // A result of 0 must mean that the file was not touched: writing back just the part that
        // was read would lose the user's remaining lines.
        EXPECT_EQ(support::FileBytes(rtconfig_filename), text);
    }
}

// The window's settings: a zoom from 1 to 8 is taken, anything else is refused with a message
// and the zoom stays; fullscreen and whole zoom are switches.
TEST_F(Config, WindowSettingsAreReadWithTheirLimits) {
    struct Case {
        const char *lines;
        int zoom, fullscreen, integer_zoom;
        bool refused;
    } cases[] = {
        {"WINDOW_ZOOM=3\nWINDOW_FULLSCREEN=1\nWINDOW_INTEGER_ZOOM=0\n", 3, 1, 0, false},
        {"WINDOW_ZOOM=8\n", 8, 0, 1, false},
        {"WINDOW_ZOOM=0\n", 2, 0, 1, true},
        {"WINDOW_ZOOM=9\n", 2, 0, 1, true},
        {"WINDOW_ZOOM=big\n", 2, 0, 1, true},
    };
    for (const Case &c : cases) {
        // A refused zoom is expected to leave the value from before the read, so each row starts
        // from a known 2. The rows 0 and 9 lie just outside the accepted range, and 8 is its upper
        // end.
        window_zoom = 2, window_fullscreen = 0, window_integer_zoom = 1;
        std::string log = Read(CREATOR + c.lines);
        EXPECT_EQ(window_zoom, c.zoom) << c.lines;
        EXPECT_EQ(window_fullscreen, c.fullscreen) << c.lines;
        EXPECT_EQ(window_integer_zoom, c.integer_zoom) << c.lines;
        // The message is compared with the row's flag in both directions, so an accepted zoom that
        // is logged as invalid fails too.
        EXPECT_EQ(log.find("Invalid window zoom") != std::string::npos, c.refused) << c.lines << log;
    }
    window_zoom = 2, window_fullscreen = 0, window_integer_zoom = 1;
}

// Settings of an R: device and of serial-port sound, which this machine does not have: an old
// file with them loads without a complaint and changes nothing, and they are not written again.
TEST_F(Config, KeysOfMissingDevicesAreReadAndNeverWritten) {
    std::string log = Read(CREATOR + "ENABLE_R_PATCH=1\nSERIO_SOUND=1\nSTEREO_POKEY=1\n");
    EXPECT_EQ(log.find("Unrecognized"), std::string::npos) << log;
    EXPECT_EQ(stereo_enabled, 1) << "the lines after them are read";
    std::string path = home.path("again.cfg");
    strcpy(rtconfig_filename, path.c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(Zelmorix_WriteConfig(), 1);
    testing::internal::GetCapturedStderr();
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    for (const char *key : {"ENABLE_R_PATCH", "SERIO_SOUND"})
        EXPECT_EQ(text.str().find(key), std::string::npos) << key << " written:\n" << text.str();
    // Finding this line proves that the settings really were written; the two keys would also be
    // absent from an empty file.
    EXPECT_NE(text.str().find("STEREO_POKEY=1\n"), std::string::npos) << text.str();
}

TEST_F(Config, WriteThenReadGivesTheSameSettings) {
    std::string path = home.path("round.cfg");
    strcpy(rtconfig_filename, path.c_str());
    strcpy(atari_xlxe_filename, "/roms/xl with blanks.rom");
    strcpy(saved_files_dir[0], "/s");
    n_saved_files_dir = 1;
    machine_type = MACHINE_5200;
    // This works only if the writer adds the layout's name, since the reader refuses a plain
    // RAM_SIZE=320. The check for "Invalid" in the log covers the same point.
    ram_size = 320;
    refresh_rate = 4;
    disable_basic = 0;
    stereo_enabled = 1;
    console_sound_enabled = 0;
    h_read_only = 0;
    ASSERT_EQ(Zelmorix_WriteConfig(), 1);
    // Clears the values set above, so what is compared below must have come from the file and not
    // from memory.
    support::ResetSettings();
    testing::internal::CaptureStderr();
    ASSERT_EQ(Zelmorix_ReadConfig(path.c_str()), 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(log.find("Unrecognized"), std::string::npos) << log;
    EXPECT_EQ(log.find("Invalid"), std::string::npos) << log;
    EXPECT_STREQ(atari_xlxe_filename, "/roms/xl with blanks.rom");
    EXPECT_EQ(n_saved_files_dir, 1);
    EXPECT_EQ(machine_type, MACHINE_5200);
    EXPECT_EQ(ram_size, 320);
    EXPECT_EQ(refresh_rate, 4);
    EXPECT_EQ(disable_basic, 0);
    EXPECT_EQ(stereo_enabled, 1);
    EXPECT_EQ(console_sound_enabled, 0);
    EXPECT_EQ(h_read_only, 0);
}

TEST_F(Config, AFileThatCannotBeWrittenIsReported) {
    std::string path = home.path("no/such/dir/z.cfg");
    strcpy(rtconfig_filename, path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_WriteConfig(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Cannot write to config file: " + path),
              std::string::npos);
}

// A configuration far longer than 4 KB: eight directories of 3000 characters.
static void LongSettings() {
    // The leading digit makes each path different, and each is 3002 characters long. Together they
    // exceed 24000 bytes, well over the 4096-byte limit used below but under the 256 KB the reader
    // takes. The temporary string lives until snprintf has returned, so its c_str() is still valid
    // there.
    for (int i = 0; i < MAX_DIRECTORIES; i++)
        snprintf(atari_files_dir[i], UTIL_PATH_SIZE, "/%d%s", i, std::string(3000, 'd').c_str());
    n_atari_files_dir = MAX_DIRECTORIES;
}

TEST_F(Config, AFullDiskKeepsTheOldFileWholeAndReportsTheFailure) {
    std::string path = home.path("full.cfg");
    strcpy(rtconfig_filename, path.c_str());
    testing::internal::CaptureStderr();
    ASSERT_EQ(Zelmorix_WriteConfig(), 1);
    testing::internal::GetCapturedStderr();
    const std::string old = support::FileBytes(path);
    // The old file has to fit below the coming limit, so that the failure is caused by the longer
    // settings alone.
    ASSERT_LT(old.size(), 4096u);
    LongSettings();
    int result;
    std::string log;
    {
        // The limit lasts until the end of this block, which is why the result and the log are
        // declared outside it and the checks run after it has been lifted.
        support::FileSizeLimit disk(4096);
        if (!disk.active()) GTEST_SKIP() << "the file-size limit cannot be set here";
        testing::internal::CaptureStderr();
        result = Zelmorix_WriteConfig();
        log = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(result, 0);
    EXPECT_NE(log.find("Cannot write to config file: " + path), std::string::npos) << log;
    EXPECT_EQ(support::FileBytes(path), old) << "the old file is whole";
    EXPECT_TRUE(support::Temporaries(home.dir(), "full.cfg").empty());
    // Without the limit the same settings are written whole.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_WriteConfig(), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_GT(support::FileBytes(path).size(), 8u * 3000);
}

TEST_F(Config, AReaderNeverSeesAnEmptyOrPartialFileWhileItIsRewritten) {
    std::string path = home.path("shared.cfg");
    strcpy(rtconfig_filename, path.c_str());
    LongSettings();
    testing::internal::CaptureStderr();
    ASSERT_EQ(Zelmorix_WriteConfig(), 1);
    // The settings do not change during the test, so all the writes produce these same bytes. Any
    // read that differs has caught an empty or half-written file.
    const std::string whole = support::FileBytes(path);
    std::atomic<bool> writing{true};
    std::atomic<int> reads{0}, bad{0};
    std::thread reader([&] {
        while (writing) {
            if (support::FileBytes(path) != whole) bad++;
            reads++;
        }
    });
    int failed = 0;
    // Failures are counted and judged after the join. A fatal assertion in here would leave the
    // test with the thread still joinable, and its destructor would then call std::terminate.
    for (int i = 0; i < 200; i++)
        if (Zelmorix_WriteConfig() != 1) failed++;
    // The reader reads at least once more after the last write.
    int seen = reads;
    // Two more reads are awaited because the one under way when the count was taken may have begun
    // before the last write ended; the one after it cannot have.
    while (reads < seen + 2)
        std::this_thread::yield();
    // The flag must be cleared before the join, since the reader loops until it sees false and the
    // join would otherwise wait forever.
    writing = false;
    reader.join();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(bad, 0) << "of " << reads << " reads";
    EXPECT_TRUE(support::Temporaries(home.dir(), "shared.cfg").empty());
}

TEST_F(Config, ATemporaryOfADeadWriterIsSweptByTheNextSave) {
    std::string path = home.path("z.cfg");
    strcpy(rtconfig_filename, path.c_str());
    // The name of a temporary carries the process id of its writer, and that id is how an
    // abandoned file is told from one still in use.
    const std::string dead = "z.cfg.tmp-" + std::to_string(support::DeadPid()) + "-AbC123";
    const std::string alive = "z.cfg.tmp-" + std::to_string(getpid()) + "-XyZ789"; // its writer runs
    home.Write(dead, "cut");
    home.Write(alive, "busy");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_WriteConfig(), 1);
    testing::internal::GetCapturedStderr();
    // The exact list shows three things at once: the dead writer's file is gone, the running
    // writer's file is kept, and this save has left no temporary of its own.
    EXPECT_EQ(support::Temporaries(home.dir(), "z.cfg"), std::vector<std::string>{alive});
}

TEST_F(Config, AReadOnlyFileIsRefusedAndLeftAsItWas) {
    // Root may write any file; the file's own bits are what counts.
    std::string path = home.Write("ro.cfg", CREATOR + "RAM_SIZE=128\n");
    // On POSIX systems, renaming a new file over an old one needs write permission for the
    // directory only. The old file's own bits would not stop that, so the writer has to look at
    // them itself.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    strcpy(rtconfig_filename, path.c_str());
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_WriteConfig(), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot write to config file: " + path), std::string::npos) << log;
    EXPECT_EQ(support::FileBytes(path), CREATOR + "RAM_SIZE=128\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask leaves out the file type and keeps the permission bits, which must still be exactly
    // 0444 after the refused write.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_TRUE(support::Temporaries(home.dir(), "ro.cfg").empty());
}

TEST_F(Config, ADeviceOrAFifoIsNeitherReadNorWritten) {
    std::string fifo = home.path("pipe.cfg");
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and /dev/zero
    // never reaches an end. Either could hang a reader that opens whatever it is given, hence the
    // time check at the end of the loop.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const bool system_file = access("/etc/zelmorix.cfg", F_OK) == 0;
    for (const std::string &path : {std::string("/dev/zero"), fifo}) {
        SCOPED_TRACE(path);
        support::ResetSettings();
        auto start = std::chrono::steady_clock::now();
        testing::internal::CaptureStderr();
        int result = Zelmorix_ReadConfig(path.c_str());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("User config file '" + path + "' not found."), std::string::npos) << log;
        if (!system_file) {
            EXPECT_EQ(result, 0);
        }
        // The refused path is kept as the user's file, so the write that follows is aimed at the
        // device or FIFO itself.
        EXPECT_STREQ(rtconfig_filename, path.c_str());
        testing::internal::CaptureStderr();
        EXPECT_EQ(Zelmorix_WriteConfig(), 0) << "only a regular file is replaced";
        testing::internal::GetCapturedStderr();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Config, ReadingStopsAtTheSizeBound) {
    // A line near the start and one past 256 KB: only the first is taken.
    std::string text = CREATOR + "RAM_SIZE=192\n";
    // Filler lines of 4002 bytes without an equals sign take the text past 300 KB, so the
    // MACHINE_TYPE line added after them lies beyond the 262144 bytes that are read.
    while (text.size() < 300 * 1024)
        text += "x" + std::string(4000, 'f') + "\n";
    text += "MACHINE_TYPE=Atari 5200\n";
    int result = 0;
    std::string log = Read(text, &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(ram_size, 192);
    EXPECT_EQ(machine_type, MACHINE_XLXE) << "a line past the bound is not read";
    EXPECT_NE(log.find("the rest ignored"), std::string::npos) << log.substr(log.size() - 300);
    // One overlong line longer than the bound is not read to its end either.
    support::ResetSettings();
    // A single line of 1 MB, four times the bound: skipping to its end in search of the next line
    // would reach MACHINE_TYPE and change the machine.
    log = Read(CREATOR + std::string(1 << 20, 'x') + "\nMACHINE_TYPE=Atari 5200\n", &result);
    EXPECT_EQ(machine_type, MACHINE_XLXE);
}

TEST_F(Config, ARefreshRatioBeyondTheMenusRangeIsBroughtIntoIt) {
    // Two billion still fits a 32-bit int, so it counts as a number and is brought down to 99,
    // whereas a word such as "fast" is stored as -1. A value within the range, like the 7 below,
    // passes unchanged.
    Read(CREATOR + "SCREEN_REFRESH_RATIO=2000000000\n");
    EXPECT_EQ(refresh_rate, 99);
    Read(CREATOR + "SCREEN_REFRESH_RATIO=7\n");
    EXPECT_EQ(refresh_rate, 7);
}

} // namespace
