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
#include "tests/support/tempdir.h"
#include "video/gtia.h"
#include <gtest/gtest.h>
#include <string>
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
    // Several rows share the length 16384, so only their first bytes can separate them: CART and
    // FF FF are decided by the header, while four 0xFF and 00 01 fall through to the ROM length.
    // The boot row needs both parts to agree: byte 1 is 3 and 128 x 3 = 384.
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
        {"2 KB is a raw disk, not a ROM", file_of({0x01, 0x00}, 2048), FILETYPE_XFD},
        {"2 MB is a raw disk, not a ROM", file_of({0x01, 0x00}, 2097152), FILETYPE_XFD},
        {"boot file: length 128 x byte 1", file_of({0x00, 0x03}, 384), FILETYPE_BOOT},
        {"720 sectors", file_of({0x01, 0x02}, 92160), FILETYPE_XFD},
        {"133 bytes", file_of({0x01, 0x02}, 133), FILETYPE_ERROR},
        {"three bytes", Bytes{0x96, 0x02, 0x80}, FILETYPE_ERROR},
        {"empty", Bytes{}, FILETYPE_ERROR},
    };
    support::TempHome home;
    for (auto &c : cases) {
        // One name serves all the rows, so neither the name nor its extension can account for the
        // different types expected.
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
    // 16 header bytes + 720 x 128 = 92176.
    Bytes b(16 + 720 * 128, 0x00);
    // Bytes 2 and 3 hold the data size in 16-byte units, low byte first: 0x1680 x 16 = 92160, the
    // length without the header. Bytes 4 and 5 hold the sector size; byte 5 stays 0 from the fill,
    // giving 0x0080 = 128.
    b[0] = 0x96, b[1] = 0x02, b[2] = 0x80, b[3] = 0x16, b[4] = 0x80;
    return b;
}
// A one-pass DCM archive: sector 1 as 128 bytes of 0x11, then the end of the pass.
Bytes dcm_image() {
    Bytes b = {0xfa, 0x81, 0x01, 0x00, 0xc7};
    b.insert(b.end(), 128, 0x11);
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
        // Programs keep bin_file open, while cassette and boot files go through the tape and leave
        // it null.
        EXPECT_EQ(bin_file != nullptr, !c.tape) << c.what << ": the program stays open for the loader";
        EXPECT_EQ(std::string(cassette_filename), c.tape ? path : "None") << c.what;
        EXPECT_EQ(hold_start, c.tape ? 1 : 0) << c.what;
        BIN_loader("/nonexistent"); // closes the program again
        // Cleared by hand so that the next case starts from 0 and its expected values can only
        // come from its own load.
        start_binloading = loading_basic = 0;
        CASSETTE_Remove();
    }
    // An executable cannot run on the 5200: nothing is loaded, nothing cold-started.
    machine_type = MACHINE_5200;
    std::string path = home.Write("game.xex", file_of({0xff, 0xff, 0x00, 0x20}, 400));
    memory[0x0244] = 0;
    // The file is still recognisable as an executable, but the refusal by the loader turns the
    // result into 0 instead of FILETYPE_XEX.
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), 0);
    EXPECT_EQ(memory[0x0244], 0);
    EXPECT_EQ(bin_file, nullptr);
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
        {file_of({0x96, 0x02}, 400)}, // an ATR with a sector size of 0x5555
        {file_of({'Z', 'E', 'L', 'M'}, 400)}, // not the whole magic
    };
    // One capture spans the whole loop here, so it is closed once after it.
    testing::internal::CaptureStderr();
    for (auto &c : cases) {
        std::string path = home.Write("bad.bin", c.bytes);
        memory[0x0244] = 0;
        // A held OPTION serves as a marker: a successful state load resets the table to 0x0f, a
        // failed open must leave 0x0b.
        consol_table[1] = 0x0b;
        EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), 0);
        EXPECT_EQ(memory[0x0244], 0);
        EXPECT_EQ(hold_start, 0);
        EXPECT_EQ(consol_table[1], 0x0b);
    }
    testing::internal::GetCapturedStderr();
    // The bad ATR was recognised by its header and sent to drive 1, yet the failed mount must
    // leave that drive off.
    EXPECT_EQ(drive_status[0], DRIVE_OFF);
    // The same 133 bytes that detection rejects in the table at the top, now through the whole
    // open path.
    std::string path = home.Write("odd.bin", file_of({0x01, 0x02}, 133));
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 0), 0);
}

} // namespace
