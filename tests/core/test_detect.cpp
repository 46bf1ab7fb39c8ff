// Recognising software files by their contents (headers first, then the length rules) and
// handing each kind to its loader, with the reboot that follows.
#include "core/atari.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "devices/binload.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/sio.h"
#include "tests/support/machine.h"
#include "tests/support/open_counter.h"
#include "tests/support/tempdir.h"
#include "video/gtia.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// `len` bytes beginning with `head`, the rest 0x55 (a byte no rule looks at).
Bytes file_of(Bytes head, size_t len) {
    // The filler matters for any header field that head leaves unset: an ATR head of only two
    // bytes gets 0x55 0x55 as its sector size, which the failure test below relies on.
    Bytes b(len, 0x55);
    // Stops at the shorter of the two, so a head longer than len is cut and the result still has
    // exactly len bytes.
    for (size_t i = 0; i < head.size() && i < len; i++)
        b[i] = head[i];
    return b;
}

// Compresses contents into a file under the temporary home and returns its path. A failed open is
// reported with EXPECT, not ASSERT, because a fatal assertion cannot be used in a function that
// returns a value; the path is then returned without a file behind it.
std::string write_gzip(const support::TempHome &home, const std::string &name, const Bytes &contents) {
    std::string path = home.path(name);
    gzFile gz = gzopen(path.c_str(), "wb");
    EXPECT_NE(gz, nullptr);
    if (gz) {
        // Empty contents skip the write but still reach gzclose, which finishes the file.
        if (!contents.empty()) gzwrite(gz, contents.data(), (unsigned)contents.size());
        gzclose(gz);
    }
    return path;
}

TEST(DetectFileType, HeadersAndLengthsGiveTheType) {
    struct Case {
        const char *what;
        Bytes bytes;
        int type;
    } cases[] = {
        {"tokenised BASIC", file_of({0x00, 0x00, 0x01, 0x00}, 300), FILETYPE_BAS},
        {"all zero: no BASIC, a raw disk by length", Bytes(92160, 0x00), FILETYPE_XFD},
        {"listing with a digit", file_of({'1', '0', ' ', 'P'}, 77), FILETYPE_LST},
        {"listing with a blank", file_of({'5', ' ', 'R', 'E'}, 77), FILETYPE_LST},
        {"digit then letter is no listing", file_of({'1', 'A', 'B', 'C'}, 77), FILETYPE_ERROR},
        {"state file", file_of({'Z', 'E', 'L', 'M', 'O', 'R', 'I', 'X'}, 500), FILETYPE_STATE},
        {"cartridge header", file_of({'C', 'A', 'R', 'T'}, 16400), FILETYPE_CART},
        {"cartridge header on a ROM length", file_of({'C', 'A', 'R', 'T'}, 16384), FILETYPE_CART},
        {"cassette", file_of({'F', 'U', 'J', 'I'}, 1000), FILETYPE_CAS},
        {"ATR", file_of({0x96, 0x02, 0x80, 0x16}, 92176), FILETYPE_ATR},
        {"DCM 0xF9", file_of({0xf9, 0x00}, 999), FILETYPE_DCM},
        {"DCM 0xFA", file_of({0xfa, 0x00}, 999), FILETYPE_DCM},
        {"executable on a ROM length", file_of({0xff, 0xff, 0x00, 0x20}, 16384), FILETYPE_XEX},
        {"four 0xFF: no executable", file_of({0xff, 0xff, 0xff, 0xff}, 16384), FILETYPE_ROM},
        {"00 01 on a ROM length", file_of({0x00, 0x01}, 16384), FILETYPE_ROM},
        {"4 KB is the smallest ROM", file_of({0x01, 0x00}, 4096), FILETYPE_ROM},
        {"1 MB is the largest ROM", file_of({0x01, 0x00}, 1048576), FILETYPE_ROM},
        {"40960 bytes", file_of({0x01, 0x00}, 40960), FILETYPE_ROM},
        {"2 KB is no ROM, and no disk without an image's name", file_of({0x01, 0x00}, 2048), FILETYPE_ERROR},
        {"2 MB is no ROM, and no disk without an image's name", file_of({0x01, 0x00}, 2097152),
         FILETYPE_ERROR},
        {"boot file: length 128 x byte 1", file_of({0x00, 0x03}, 384), FILETYPE_BOOT},
        {"720 sectors", file_of({0x01, 0x02}, 92160), FILETYPE_XFD},
        {"133 bytes", file_of({0x01, 0x02}, 133), FILETYPE_ERROR},
        {"three bytes", Bytes{0x96, 0x02, 0x80}, FILETYPE_ERROR},
        {"empty", Bytes{}, FILETYPE_ERROR},
    };
    support::TempHome home;
    for (auto &c : cases) {
        std::string path = home.Write("f.bin", c.bytes);
        EXPECT_EQ(Zelmorix_DetectFileType(path.c_str()), c.type) << c.what;
    }
}

TEST(DetectFileType, GzipFilesAreJudgedByTheirContents) {
    support::TempHome home;
    // The contents here are what goes in before compression, so header bytes and lengths refer to
    // the unpacked data, not to the file on disk.
    struct Case {
        const char *what;
        Bytes contents;
        int type;
    } cases[] = {
        {"compressed ATR", file_of({0x96, 0x02, 0x80, 0x16}, 2000), FILETYPE_ATR_GZ},
        {"compressed state", file_of({'Z', 'E', 'L', 'M', 'O', 'R', 'I', 'X', 4}, 100), FILETYPE_STATE_GZ},
        {"anything else", file_of({0x01, 0x02, 0x03, 0x04}, 92160), FILETYPE_XFD_GZ},
        {"fewer than four bytes inside", Bytes{0x96, 0x02}, FILETYPE_ERROR},
    };
    for (auto &c : cases)
        EXPECT_EQ(Zelmorix_DetectFileType(write_gzip(home, "f.gz", c.contents).c_str()), c.type) << c.what;
}

TEST(DetectFileType, UnreadablePathsAreErrors) {
    support::TempHome home;
    EXPECT_EQ(Zelmorix_DetectFileType(home.path("missing.atr").c_str()), FILETYPE_ERROR);
    // A directory exists but cannot be read as a file, so it must end as an error like the missing
    // path above it.
    EXPECT_EQ(Zelmorix_DetectFileType(home.dir().c_str()), FILETYPE_ERROR);
    // Three times UTIL_PATH_SIZE, so the name cannot fit a buffer of that size.
    std::string overlong(3 * UTIL_PATH_SIZE, 'x');
    EXPECT_EQ(Zelmorix_DetectFileType(overlong.c_str()), FILETYPE_ERROR);
}

// A single-density ATR of 720 sectors (92176 bytes).
Bytes atr_image() {
    Bytes b(16 + 720 * 128, 0x00);
    b[0] = 0x96, b[1] = 0x02, b[2] = 0x80, b[3] = 0x16, b[4] = 0x80;
    return b;
}
// A one-pass DCM archive: sector 1 as 128 bytes of 0x11, then the end of the pass.
Bytes dcm_image() {
    Bytes b = {0xfa, 0x81, 0x01, 0x00, 0xc7};
    b.resize(b.size() + 128, 0x11);
    b.push_back(0x45);
    return b;
}

// The uncompressed contents of a state file of the machine as it is.
Bytes state_bytes(const support::TempHome &home) {
    // Saves the running machine and reads the file back through zlib, so the result can be written
    // out again as a plain, uncompressed state file. The contents depend on the moment of the
    // call: whatever a test changes in memory afterwards is not in them.
    std::string path = home.path("made.sta");
    EXPECT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
    Bytes b;
    gzFile gz = gzopen(path.c_str(), "rb");
    uint8_t chunk[4096];
    int got;
    // Ends on 0 at the end of the data and on a negative result after a read error; a file that
    // did not open skips the loop and gives an empty result.
    while (gz && (got = gzread(gz, chunk, sizeof(chunk))) > 0)
        b.insert(b.end(), chunk, chunk + got);
    if (gz) gzclose(gz);
    return b;
}

// GoogleTest builds a new fixture object for each test, so machine and home are made anew per test
// but shared by all the cases looped over inside one.
class OpenFile : public ::testing::Test {
  protected:
    support::FreshMachine machine;
    support::TempHome home;
};

// Cartridges go to the real cartridge slot: tests/devices/test_cartridge.cpp. Disks and state
// files go to the real drives and state reader.
TEST_F(OpenFile, EachTypeGoesToItsLoaderAndRebootsWhenAsked) {
    struct Case {
        const char *what;
        Bytes bytes;
        int type;
        const char *loader; // "drive" or "state"
        bool cold_starts;   // with reboot 1
    } cases[] = {
        {"ATR", atr_image(), FILETYPE_ATR, "drive", true},
        {"raw disk", file_of({0x01, 0x02}, 92160), FILETYPE_XFD, "drive", true},
        {"DCM", dcm_image(), FILETYPE_DCM, "drive", true},
        {"state", state_bytes(home), FILETYPE_STATE, "state", false},
    };
    for (auto &c : cases) {
        std::string path = home.Write("soft.bin", c.bytes);
        memory[0x0244] = 0;    // COLDST: the cold start sets it
        memory[0x0600] = 0x5a; // the restored state holds 0 here
        hold_start = 0;
        testing::internal::CaptureStderr(); // a state names ROM images the test does not have
        // Arguments after the path: reboot, drive number counted from 1, read-only. Drive 3 is
        // therefore index 2 in the arrays checked below.
        EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 3, 1), c.type) << c.what;
        // The capture has to end in every pass, because GoogleTest allows only one stderr capture
        // at a time.
        testing::internal::GetCapturedStderr();
        std::string loader = c.loader;
        if (loader == "drive") {
            EXPECT_STREQ(sio_filename[2], path.c_str()) << c.what;
            EXPECT_EQ(drive_status[2], DRIVE_READ_ONLY) << c.what;
            // Every case uses the same path and drive, so a disk left mounted would let the next
            // case pass these checks even if its own mount did nothing.
            SIO_Dismount(3);
        } else {
            // The 0x5a written before the call is gone only if the state's memory was really
            // loaded.
            EXPECT_EQ(memory[0x0600], 0x00) << c.what;
        }
        EXPECT_EQ(memory[0x0244], c.cold_starts ? 1 : 0) << c.what;
        EXPECT_EQ(hold_start, 0) << c.what;
    }
}

TEST_F(OpenFile, ExecutablesBasicProgramsAndTapesGoToTheirLoaders) {
    struct Case {
        const char *what;
        Bytes bytes;
        int type;
        int binloading, basic; // start_binloading, loading_basic afterwards
        bool tape;             // inserted as the tape, booted with START held
    } cases[] = {
        {"executable", file_of({0xff, 0xff, 0x00, 0x20}, 400), FILETYPE_XEX, 1, 0, false},
        {"BASIC", file_of({0x00, 0x00, 0x01}, 400), FILETYPE_BAS, 0, 1, false},
        {"listing", file_of({'1', '0'}, 400), FILETYPE_LST, 0, 2, false},
        {"cassette", file_of({'F', 'U', 'J', 'I'}, 400), FILETYPE_CAS, 0, 0, true},
        {"boot file", file_of({0x00, 0x03}, 384), FILETYPE_BOOT, 0, 0, true},
    };
    CASSETTE_Remove(); // a tape another test left in
    for (auto &c : cases) {
        std::string path = home.Write("soft.bin", c.bytes);
        memory[0x0244] = 0;
        hold_start = 0;
        EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), c.type) << c.what;
        EXPECT_EQ(memory[0x0244], 1) << c.what << ": cold-started";
        EXPECT_EQ(start_binloading, c.binloading) << c.what;
        EXPECT_EQ(loading_basic, c.basic) << c.what;
        EXPECT_EQ(bin_file != nullptr, !c.tape) << c.what << ": the program stays open for the loader";
        EXPECT_EQ(std::string(cassette_filename), c.tape ? path : "None") << c.what;
        EXPECT_EQ(hold_start, c.tape ? 1 : 0) << c.what;
        BIN_loader("/nonexistent"); // closes the program again
        start_binloading = loading_basic = 0;
        CASSETTE_Remove();
    }
    // An executable cannot run on the 5200: with the machine kept, nothing is loaded, nothing
    // cold-started; otherwise the machine goes to a computer and the program loads there.
    machine_type = MACHINE_5200;
    cart_switch_machine = 0;
    std::string path = home.Write("game.xex", file_of({0xff, 0xff, 0x00, 0x20}, 400));
    memory[0x0244] = 0;
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), 0);
    EXPECT_EQ(memory[0x0244], 0);
    EXPECT_EQ(bin_file, nullptr);
    cart_switch_machine = 1;
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), FILETYPE_XEX);
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_NE(bin_file, nullptr);
    BIN_loader("/nonexistent");
}

TEST_F(OpenFile, WithoutRebootNothingIsColdStarted) {
    std::string path = home.Write("d.atr", atr_image());
    memory[0x0244] = 0;
    // The disk is still mounted, here in drive 1 and writable; only the cold start is left out.
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 0, 1, 0), FILETYPE_ATR);
    EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE);
    EXPECT_EQ(memory[0x0244], 0);
    path = home.Write("t.cas", file_of({'F', 'U', 'J', 'I'}, 400));
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 0, 1, 0), FILETYPE_CAS);
    // START is held only to boot from the tape, so inserting one without a reboot must not press
    // it.
    EXPECT_EQ(hold_start, 0);
}

TEST_F(OpenFile, ARestoredStateReadsNoConsoleKeyHeld) {
    std::string path = home.Write("s.sta", state_bytes(home));
    // Set after the state was saved. Console key bits are 0 while pressed: 0x0f is no key, and
    // clearing bit 2 for OPTION gives 0x0b.
    consol_table[1] = consol_table[2] = 0x0b; // OPTION held by a cold start
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), FILETYPE_STATE);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(consol_table[1], 0x0f);
    EXPECT_EQ(consol_table[2], 0x0f);
}

TEST_F(OpenFile, AFailingLoaderOrAnUnknownFileGivesZeroAndNoReboot) {
    // Executables and tapes refused by their loaders: tests/devices/test_binload.cpp and the
    // 5200 case above.
    struct Case {
        Bytes bytes;
    } cases[] = {
        {file_of({0x96, 0x02}, 400)},         // an ATR with a sector size of 0x5555
        {file_of({'Z', 'E', 'L', 'M'}, 400)}, // not the whole magic
    };
    testing::internal::CaptureStderr();
    for (auto &c : cases) {
        std::string path = home.Write("bad.bin", c.bytes);
        memory[0x0244] = 0;
        consol_table[1] = 0x0b;
        EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), 0);
        EXPECT_EQ(memory[0x0244], 0);
        EXPECT_EQ(hold_start, 0);
        EXPECT_EQ(consol_table[1], 0x0b);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(drive_status[0], DRIVE_OFF);
    std::string path = home.Write("odd.bin", file_of({0x01, 0x02}, 133));
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), 0);
}

// ---- One open per file ----

// The state file's bytes with memory[0x0600] holding `marker` when it was saved.
Bytes state_with(const support::TempHome &home, uint8_t marker) {
    memory[0x0600] = marker;
    return state_bytes(home);
}

// Gzip-compressed bytes.
Bytes gzipped(const support::TempHome &home, const Bytes &contents) {
    return support::ReadFile(write_gzip(home, "packed.gz", contents));
}

// The rest of an open stream from its start; empty for none.
Bytes stream_bytes(FILE *fp) {
    Bytes b;
    if (fp == nullptr || fseek(fp, 0, SEEK_SET) != 0) return b;
    int c;
    while ((c = fgetc(fp)) != EOF)
        b.push_back((uint8_t)c);
    return b;
}

// The file of every kind that a loader takes, each with two contents that tell them apart,
// and what the machine holds of the one it loaded.
struct LoadCase {
    const char *what;
    Bytes first, second;
    int type;
    Bytes (*loaded)(); // what the loader kept of the file it was given
};

Bytes drive_1() {
    return stream_bytes(disk[0]);
}
Bytes program() {
    return stream_bytes(bin_file);
}
Bytes tape() {
    return stream_bytes(cassette_file);
}
Bytes cartridge() {
    return Bytes(cart_image, cart_image + cart_image_size);
}
Bytes memory_0600() {
    return Bytes{memory[0x0600]};
}

Bytes atr_marked(uint8_t marker) {
    Bytes b = atr_image();
    b[16] = marker;
    return b;
}
Bytes cart_marked(uint8_t marker) {
    Bytes b = file_of({'C', 'A', 'R', 'T', 0, 0, 0, 1}, 16 + 8192);
    b[16] = marker;
    return b;
}

std::vector<LoadCase> load_cases(const support::TempHome &home) {
    Bytes rom_a(4096, 0x11), rom_b(4096, 0x22); // a 5200 4 KB image: its only type
    return {
        {"ATR", atr_marked(1), atr_marked(2), FILETYPE_ATR, drive_1},
        {"raw disk", file_of({0x01, 0x02}, 92160), file_of({0x01, 0x03}, 92160), FILETYPE_XFD, drive_1},
        {"gzip ATR", gzipped(home, atr_marked(1)), gzipped(home, atr_marked(2)), FILETYPE_ATR_GZ, drive_1},
        {"DCM", dcm_image(), file_of({0xfa, 0x81, 0x01, 0x00, 0xc7}, 134), FILETYPE_DCM, drive_1},
        {"executable", file_of({0xff, 0xff, 0x00, 0x20, 0x01}, 400), file_of({0xff, 0xff, 0x00, 0x30}, 400),
         FILETYPE_XEX, program},
        {"BASIC", file_of({0x00, 0x00, 0x01}, 400), file_of({0x00, 0x00, 0x02}, 400), FILETYPE_BAS, program},
        {"listing", file_of({'1', '0'}, 400), file_of({'2', '0'}, 400), FILETYPE_LST, program},
        {"CART file", cart_marked(1), cart_marked(2), FILETYPE_CART, cartridge},
        {"raw cartridge", rom_a, rom_b, FILETYPE_ROM, cartridge},
        {"cassette", file_of({'F', 'U', 'J', 'I', 1}, 400), file_of({'F', 'U', 'J', 'I', 2}, 400),
         FILETYPE_CAS, tape},
        {"boot file", file_of({0x00, 0x03, 1}, 384), file_of({0x00, 0x03, 2}, 384), FILETYPE_BOOT, tape},
        {"state", state_with(home, 0x11), state_with(home, 0x22), FILETYPE_STATE, memory_0600},
        {"gzip state", gzipped(home, state_with(home, 0x11)), gzipped(home, state_with(home, 0x22)),
         FILETYPE_STATE_GZ, memory_0600},
    };
}

// What a loader kept of the file it loaded, as it would be read from the file itself.
Bytes expected_of(const LoadCase &c, const Bytes &file) {
    if (c.loaded == memory_0600) return Bytes{c.first == file ? (uint8_t)0x11 : (uint8_t)0x22};
    if (c.loaded == cartridge) return c.type == FILETYPE_CART ? Bytes(file.begin() + 16, file.end()) : file;
    if (c.type == FILETYPE_DCM) return Bytes(); // unpacked: compared by the sector below
    if (c.type == FILETYPE_ATR_GZ) {
        Bytes inner = c.first == file ? atr_marked(1) : atr_marked(2);
        return inner;
    }
    return file;
}

// Everything a load left in: drives, tape, program, cartridge.
void take_everything_out() {
    SIO_Dismount(1);
    CASSETTE_Remove();
    testing::internal::CaptureStderr();
    BIN_loader("/nonexistent"); // closes the program
    testing::internal::GetCapturedStderr();
    start_binloading = loading_basic = 0;
    CART_Remove();
}

class OpenOnce : public ::testing::Test {
  protected:
    support::FreshMachine machine;
    support::TempHome home;
    void SetUp() override { CASSETTE_Remove(); }
    void TearDown() override { take_everything_out(); }
};

TEST_F(OpenOnce, EveryKindIsOpenedOnceFromHeadToLoader) {
    for (const LoadCase &c : load_cases(home)) {
        std::string path = home.Write("soft.bin", c.first);
        support::OpenCounter counter(path);
        if (!counter.active()) GTEST_SKIP() << "inotify is not available";
        testing::internal::CaptureStderr(); // a state names ROM images the test does not have
        EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), c.type) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(counter.opens(), 1) << c.what;
        take_everything_out();
        EXPECT_EQ(Zelmorix_DetectFileType(path.c_str()), c.type) << c.what;
        EXPECT_EQ(counter.opens(), 1) << c.what << ": recognising alone";
    }
}

// The name is replaced by another file of the same kind between the open and the load: what
// is loaded is the file that was opened.
TEST_F(OpenOnce, TheLoaderTakesTheOpenFileNotTheNameAgain) {
    for (const LoadCase &c : load_cases(home)) {
        std::string path = home.Write("soft.bin", c.first);
        std::string other = home.Write("other.bin", c.second);
        LoadFile file;
        ASSERT_TRUE(Zelmorix_OpenLoadFile(path.c_str(), 0, &file)) << c.what;
        EXPECT_EQ(file.type, c.type) << c.what;
        ASSERT_EQ(rename(other.c_str(), path.c_str()), 0);
        memory[0x0600] = 0x55;
        testing::internal::CaptureStderr();
        EXPECT_EQ(Zelmorix_LoadFile(&file, 0, 1), c.type) << c.what;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(file.fp, nullptr) << c.what << ": the loader took the stream";
        if (c.type == FILETYPE_DCM) {
            uint8_t sector[128];
            EXPECT_EQ(ReadSector(0, 1, sector), SIO_COMPLETE) << c.what;
            EXPECT_EQ(sector[0], 0x11) << c.what << ": the first archive's sector 1";
        } else {
            EXPECT_EQ(c.loaded(), expected_of(c, c.first)) << c.what;
        }
        take_everything_out();
    }
}

TEST_F(OpenOnce, AWritableDiskIsMountedReadWriteThroughTheOneOpen) {
    std::string path = home.Write("d.atr", atr_image());
    LoadFile file;
    ASSERT_TRUE(Zelmorix_OpenLoadFile(path.c_str(), 0, &file));
    EXPECT_FALSE(file.read_only);
    EXPECT_EQ(Zelmorix_LoadFile(&file, 0, 2), FILETYPE_ATR);
    EXPECT_EQ(drive_status[1], DRIVE_READ_WRITE);
    SIO_Dismount(2);
    ASSERT_TRUE(Zelmorix_OpenLoadFile(path.c_str(), 1, &file));
    EXPECT_TRUE(file.read_only) << "read-only asked";
    EXPECT_EQ(Zelmorix_LoadFile(&file, 0, 2), FILETYPE_ATR);
    EXPECT_EQ(drive_status[1], DRIVE_READ_ONLY);
    SIO_Dismount(2);
}

TEST_F(OpenOnce, AFileOfNoKindIsClosedAndLoadsNothing) {
    std::string path = home.Write("odd.bin", file_of({0x01, 0x02}, 133));
    support::OpenCounter counter(path);
    LoadFile file;
    ASSERT_TRUE(Zelmorix_OpenLoadFile(path.c_str(), 0, &file));
    EXPECT_EQ(file.type, FILETYPE_ERROR);
    memory[0x0244] = 0;
    EXPECT_EQ(Zelmorix_LoadFile(&file, 1, 1), 0);
    EXPECT_EQ(file.fp, nullptr);
    EXPECT_EQ(memory[0x0244], 0) << "no reboot";
    EXPECT_FALSE(Zelmorix_OpenLoadFile(home.path("missing").c_str(), 0, &file));
    EXPECT_FALSE(Zelmorix_OpenLoadFile(home.dir().c_str(), 0, &file)) << "a directory";
    const std::string fifo = home.path("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(Zelmorix_OpenLoadFile(fifo.c_str(), 0, &file)) << "a FIFO, refused without waiting";
    EXPECT_EQ(Zelmorix_OpenFile(fifo.c_str(), 1, 1, 1), 0);
    if (counter.active()) {
        EXPECT_EQ(counter.opens(), 1);
    }
}

// The head is read at offsets: the stream it was read from still starts at the beginning.
TEST_F(OpenOnce, ReadingTheHeadLeavesTheStreamAtItsStart) {
    std::string path = write_gzip(home, "d.atz", atr_image());
    FILE *fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    FileHead head;
    ASSERT_TRUE(Zelmorix_ReadFileHead(fp, &head));
    EXPECT_EQ(head.count, FILE_HEAD_SIZE);
    EXPECT_EQ(head.length, (int64_t)support::ReadFile(path).size());
    EXPECT_EQ(head.inner_count, FILE_INNER_HEAD_SIZE);
    EXPECT_EQ(head.inner[0], 0x96);
    EXPECT_EQ(Zelmorix_RecogniseHead(&head), FILETYPE_ATR_GZ);
    EXPECT_EQ(fgetc(fp), 0x1f) << "the stream still reads from the first byte";
    fclose(fp);
}

} // namespace
