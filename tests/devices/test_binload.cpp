// The executable loader: a fixture executable booted through drive 1 and the patched serial
// entry (its initialisation routines called through the stack, bytes aimed at ROM dropped and
// at the chips written, a segment wrapping through $0000), truncated files, files that cannot
// load, and the boot sector itself.
#include "devices/binload.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "tests/devices/dev_machine.h"
#include "tests/support/tempdir.h"
#include "video/gtia.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using namespace devtest;

// Places fixed by tests/fixtures/bin_program.s.
constexpr uint16_t INIT2 = 0x3010, MAIN = 0x3020, MAIN_LOOP = 0x3030;
constexpr uint16_t INIT1_CALLS = 0x3100, INIT1_SAW = 0x3101, INIT2_CALLS = 0x3102, INIT2_SAW = 0x3103;
constexpr uint16_t MAIN_RAN = 0x3104, MAIN_STACK = 0x3105, MAIN_SAW_INIT2 = 0x3106;
// The stack pointer when the OS's boot code calls the boot sector: reset at $FF, then a JSR to
// the boot routine and its JSR $0706.
constexpr uint8_t BOOT_STACK = 0xfb;

class BinLoad : public DeviceTest {
  protected:
    support::TempHome home;
    // Load a file and run the machine; what the loader logged.
    std::string Run(const std::string &path, int frames = BOOT_FRAMES) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(BIN_loader(path.c_str()), 1);
        support::RunFrames(frames);
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(BinLoad, AnExecutableBootsRunsItsInitialisationRoutinesAndStarts) {
    drive_status[0] = DRIVE_EMPTY;
    uint8_t rom_before[4], fffe = memory[0xfffe], ffff = memory[0xffff];
    memcpy(rom_before, memory + 0xe000, 4);
    Run(support::FixturePath("bin_program"));
    EXPECT_EQ(drive_status[0], DRIVE_OFF) << "an empty drive 1 is switched off";
    // The boot sector at $0700: one sector, loaded at $0700, init $E477, the escape at $0706.
    EXPECT_EQ(Memory(0x0700, 8), (Bytes{0x00, 0x01, 0x00, 0x07, 0x77, 0xe4, 0xf2, 0x0d}));
    EXPECT_EQ(memory[0x0244], 0) << "COLDST: the boot counts as done";
    EXPECT_EQ(memory[0x0009], 1) << "BOOT";
    // init1 ran once, before the segment after its INITAD was loaded.
    EXPECT_EQ(memory[INIT1_CALLS], 1);
    EXPECT_EQ(memory[INIT1_SAW], 0);
    EXPECT_EQ(Memory(0x3180, 4), (Bytes{0x11, 0x22, 0x33, 0x44}));
    // Bytes aimed at the OS ROM are dropped, those aimed at GTIA reach its registers.
    EXPECT_EQ(memcmp(memory + 0xe000, rom_before, 4), 0);
    EXPECT_EQ(COLPF[0], 0x12);
    EXPECT_EQ(COLPF[1], 0x34);
    EXPECT_EQ(COLPF[2], 0x56);
    EXPECT_EQ(COLPF[3], 0x78);
    EXPECT_EQ(COLBK, 0x9a);
    // The segment from $FFFE wraps: the ROM bytes stay, $0000 and $0001 take the rest.
    EXPECT_EQ(memory[0xfffe], fffe);
    EXPECT_EQ(memory[0xffff], ffff);
    EXPECT_EQ(memory[0x0000], 0xbb);
    EXPECT_EQ(memory[0x0001], 0xcc);
    // RUNAD and INITAD in one segment: init2 first, loading goes on, then the program.
    EXPECT_EQ(memory[INIT2_CALLS], 1);
    EXPECT_EQ(memory[INIT2_SAW], 0);
    EXPECT_EQ(memory[0x3190], 0x77);
    EXPECT_EQ(memory[MAIN_RAN], 0x5a);
    EXPECT_EQ(memory[MAIN_SAW_INIT2], 1);
    EXPECT_EQ(regPC, MAIN_LOOP);
    EXPECT_EQ(memory[MAIN_STACK], BOOT_STACK) << "every initialisation call left the stack as it was";
    EXPECT_EQ(BIN_Word(RUNAD), MAIN);
    EXPECT_EQ(memory[INITAD + 1], INITAD_NONE) << "no initialisation requested at the end";
    EXPECT_EQ(memory[0x0300], 0x31) << "DDEVIC as after a disk transfer";
    EXPECT_EQ(bin_file, nullptr) << "closed at its end";
    EXPECT_EQ(start_binloading, 0);
}

// The segments of the fixture executable, each with its 4-byte header.
std::vector<Bytes> fixture_segments() {
    Bytes all = support::ReadFile(support::FixturePath("bin_program"));
    std::vector<Bytes> segs;
    size_t i = 2; // after $FF $FF
    while (i + 4 <= all.size()) {
        int start = all[i] | all[i + 1] << 8, end = all[i + 2] | all[i + 3] << 8;
        size_t n = (size_t)((end - start) & 0xffff) + 1;
        segs.emplace_back(all.begin() + i, all.begin() + i + 4 + n);
        i += 4 + n;
    }
    EXPECT_EQ(segs.size(), 8u) << "bin_program.s changed";
    return segs;
}

TEST_F(BinLoad, ATruncatedFileRunsWhatItHasOrStopsWithItsMessage) {
    std::vector<Bytes> seg = fixture_segments();
    Bytes ff = {0xff, 0xff};
    // The program, then RUNAD = main, INITAD = init2 and two more bytes, cut after INITAD.
    Bytes runinit = {0xe0, 0x02, 0xe5, 0x02, MAIN & 0xff, MAIN >> 8, INIT2 & 0xff, INIT2 >> 8};
    Bytes cut_after_init = ff;
    cut_after_init.insert(cut_after_init.end(), seg[0].begin(), seg[0].end());
    cut_after_init.insert(cut_after_init.end(), runinit.begin(), runinit.end());
    // The program and init1's INITAD, cut inside the next segment: no RUNAD segment was read,
    // so it runs from its first segment's start, init1, which returns into the OS.
    Bytes cut_in_data = ff;
    for (int s = 0; s < 3; s++)
        cut_in_data.insert(cut_in_data.end(), seg[s].begin(), seg[s].end());
    cut_in_data.resize(cut_in_data.size() - 2);
    struct Case {
        const char *what;
        Bytes file;
        bool message;     // "binload: not valid BIN file"
        int init1, init2; // calls
        bool main_runs;
        uint16_t pc;
    } cases[] = {
        {"cut after INITAD in a segment", cut_after_init, false, 0, 1, true, MAIN_LOOP},
        {"cut inside a data segment", cut_in_data, false, 2, 0, false, IDLE},
        {"cut inside the first header", Bytes{0xff, 0xff, 0x00, 0x30, 0x10}, true, 0, 0, false, IDLE},
        {"only $FF $FF", ff, true, 0, 0, false, IDLE},
    };
    for (auto &c : cases) {
        PowerOnDevOs();
        std::string log = Run(home.Write("cut.xex", c.file));
        EXPECT_EQ(log.find("binload: not valid BIN file") != std::string::npos, c.message)
            << c.what << ": " << log;
        EXPECT_EQ(memory[INIT1_CALLS], c.init1) << c.what;
        EXPECT_EQ(memory[INIT2_CALLS], c.init2) << c.what;
        EXPECT_EQ(memory[MAIN_RAN] == 0x5a, c.main_runs) << c.what;
        EXPECT_EQ(regPC, c.pc) << c.what;
        if (c.main_runs) {
            EXPECT_EQ(memory[MAIN_STACK], BOOT_STACK) << c.what;
        }
        EXPECT_EQ(bin_file, nullptr) << c.what;
        EXPECT_EQ(start_binloading, 0) << c.what;
    }
}

TEST_F(BinLoad, AFileThatCannotLoadLeavesTheMachineAsItWas) {
    struct Case {
        const char *what;
        Bytes file; // empty: no file at all
        int machine;
        const char *message;
    } cases[] = {
        {"unknown contents", Bytes{'A', 'B', 'C'}, MACHINE_OSB, "not recognized as a DOS or BASIC program"},
        {"one byte", Bytes{0xff}, MACHINE_OSB, "not recognized as a DOS or BASIC program"},
        {"no file", Bytes{}, MACHINE_OSB, "binload: can't open"},
        {"the 5200", Bytes{0xff, 0xff, 0x00, 0x30}, MACHINE_5200,
         "binload: can't run Atari programs directly on the 5200"},
    };
    for (auto &c : cases) {
        machine_type = c.machine;
        drive_status[0] = DRIVE_EMPTY;
        memory[0x0244] = 0x55;
        std::string path = c.file.empty() ? home.path("missing.xex") : home.Write("bad.xex", c.file);
        testing::internal::CaptureStderr();
        EXPECT_EQ(BIN_loader(path.c_str()), 0) << c.what;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << c.what << ": " << log;
        EXPECT_EQ(memory[0x0244], 0x55) << c.what << ": no cold start";
        EXPECT_EQ(drive_status[0], DRIVE_EMPTY) << c.what;
        EXPECT_EQ(bin_file, nullptr) << c.what;
        EXPECT_EQ(start_binloading, 0) << c.what;
        EXPECT_EQ(loading_basic, 0) << c.what;
    }
}

TEST_F(BinLoad, ANewLoadClosesTheOneBefore) {
    std::string a = home.Write("a.xex", Bytes{0xff, 0xff, 0x00, 0x30, 0x00, 0x30, 0x60});
    ASSERT_EQ(BIN_loader(a.c_str()), 1);
    FILE *first = bin_file;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(start_binloading, 1);
    // Before the machine booted the first: it is dropped, its boot sector is not served.
    std::string b = home.Write("b.bas", Bytes{0x00, 0x00, 0x01});
    ASSERT_EQ(BIN_loader(b.c_str()), 1);
    EXPECT_NE(bin_file, nullptr);
    EXPECT_EQ(loading_basic, 1);
    EXPECT_EQ(start_binloading, 0);
    // A listing starts with a line number.
    std::string l = home.Write("c.lst", std::string("10 REM\n"));
    ASSERT_EQ(BIN_loader(l.c_str()), 1);
    EXPECT_EQ(loading_basic, 2);
}

} // namespace
