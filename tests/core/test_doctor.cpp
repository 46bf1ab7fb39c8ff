// The boot doctor: programs that need BASIC off, NTSC or the 400/800 with 48 KB are tried under
// every sensible set-up, each run is judged as the program behaves there (a crash, a hang on a
// still screen, the OS's idle screen), the set-up that works is named, and the machine's own
// set-up is back afterwards.
#include "core/atari.h"
#include "core/doctor.h"
#include "core/emuos.h"
#include "devices/binload.h"
#include "devices/cartridge.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// An executable of code assembled for 0x2000, run from there.
Bytes XexOf(const Bytes &code) {
    return support::XexAt2000(code);
}

class Doctor : public ::testing::Test {
  protected:
    void SetUp() override {
        // The user's images: our own OS and floating point laid out as a 400/800's and an
        // XL/XE's OS image. The machine starts on the built-in OS.
        Bytes os(emufp_image, emufp_image + EMUFP_SIZE);
        os.insert(os.end(), emuos_image, emuos_image + EMUOS_SIZE);
        Util_strlcpy(atari_osb_filename, home.Write("osb.rom", os).c_str(), UTIL_PATH_SIZE);
        os.insert(os.begin(), 0x1800, 0xff); // 0xC000-0xD7FF
        Util_strlcpy(atari_xlxe_filename, home.Write("xl.rom", os).c_str(), UTIL_PATH_SIZE);
        emuos_mode = 2;
        Zelmorix_InitialiseMachine();
    }
    std::vector<DoctorRow> Examine(const Bytes &file) {
        std::string path = home.Write("game.xex", file);
        DoctorRow rows[DOCTOR_MAX_ROWS];
        testing::internal::CaptureStderr();
        int n = Doctor_Examine(path.c_str(), rows, DOCTOR_MAX_ROWS);
        log = testing::internal::GetCapturedStderr();
        return std::vector<DoctorRow>(rows, rows + n);
    }
    support::FreshMachine machine{MACHINE_XLXE, 64, support::Image::Os};
    support::TempHome home;
    std::string log;
};

std::string Describe(const std::vector<DoctorRow> &rows) {
    std::string out;
    char line[160];
    for (const DoctorRow &r : rows) {
        Doctor_FormatSetup(r.setup, line, sizeof line);
        out += std::string(line) + "  " + Doctor_VerdictName(r.verdict) + "\n";
    }
    return out;
}

// Each fixture under every set-up: it works exactly under those it needs, and fails as its own
// first comment says under the others (a BASIC cartridge in the way does whatever its code
// does: only "not working" is certain there).
TEST_F(Doctor, EachFixtureWorksOnlyUnderTheSetUpItNeeds) {
    const DoctorVerdict ANY_FAILURE = DOCTOR_WORKS;
    struct Case {
        const char *fixture;
        std::function<bool(const DoctorSetup &)> needs; // the set-ups it works under
        DoctorVerdict otherwise;                        // what it does under the others
        bool basic;                                     // a BASIC image is there (a fixture)
    } cases[] = {
        // Our OS, the user's image here, keeps the XL/XE's BASIC off whatever keys are held; the
        // 400/800's BASIC is a cartridge the machine maps.
        {"doctor_basic_off",
         [](const DoctorSetup &s) { return !s.basic || (s.machine == MACHINE_XLXE && !s.builtin_os); },
         ANY_FAILURE, true},
        {"doctor_ntsc", [](const DoctorSetup &s) { return s.tv == TV_NTSC; }, DOCTOR_HANG, false},
        {"doctor_48k", [](const DoctorSetup &s) { return s.machine == MACHINE_OSB && s.ram == 48; },
         DOCTOR_CRASH, false},
    };
    for (const Case &c : cases) {
        Util_strlcpy(atari_basic_filename, c.basic ? support::FixturePath("rom_basic").c_str() : "none.rom",
                     UTIL_PATH_SIZE);
        std::vector<DoctorRow> rows = Examine(XexOf(support::ReadFile(support::FixturePath(c.fixture))));
        // Both machines and TV systems, on the built-in OS with BASIC off and on (our BASIC) and
        // on the user's (with BASIC off and on; the XL/XE's own OS needs a BASIC image).
        ASSERT_EQ(rows.size(), c.basic ? 16u : 10u) << c.fixture << "\n" << Describe(rows);
        for (const DoctorRow &r : rows) {
            if (c.needs(r.setup))
                EXPECT_EQ(r.verdict, DOCTOR_WORKS) << c.fixture << "\n" << Describe(rows);
            else if (c.otherwise == ANY_FAILURE)
                EXPECT_NE(r.verdict, DOCTOR_WORKS) << c.fixture << "\n" << Describe(rows);
            else
                EXPECT_EQ(r.verdict, c.otherwise) << c.fixture << "\n" << Describe(rows);
        }
        int best = Doctor_Best(rows.data(), (int)rows.size());
        ASSERT_GE(best, 0) << c.fixture;
        EXPECT_TRUE(c.needs(rows[best].setup)) << c.fixture;
    }
}

TEST_F(Doctor, AProgramThatEndsOrRunsIntoEmptyMemoryIsJudgedSo) {
    struct Case {
        const char *what;
        Bytes code;
        DoctorVerdict verdict;
    } cases[] = {
        {"a jump through DOSVEC: the idle screen", {0x6c, 0x0a, 0x00}, DOCTOR_IDLE},
        {"BRK after BRK", support::ReadFile(support::FixturePath("brk_slide")), DOCTOR_CRASH},
    };
    for (const Case &c : cases) {
        std::vector<DoctorRow> rows = Examine(XexOf(c.code));
        ASSERT_FALSE(rows.empty());
        for (const DoctorRow &r : rows)
            EXPECT_EQ(r.verdict, c.verdict) << c.what << "\n" << Describe(rows);
        EXPECT_EQ(Doctor_Best(rows.data(), (int)rows.size()), -1) << c.what;
    }
}

// The set-ups fit the file: the disk patch on and off only for a disk, only the 5200 for a
// 5200 cartridge (which cannot run there without a BIOS image).
TEST_F(Doctor, TheSetUpsFitTheFile) {
    Bytes atr(16 + 720 * 128, 0);
    const uint8_t header[5] = {0x96, 0x02, 0x80, 0x16, 0x80};
    std::copy(header, header + 5, atr.begin());
    Bytes cart(32768, 0); // a 5200 image: start vector 0x4010 at 0xBFFE, SEI STA $C01A JMP *
    cart[0x7ffe] = 0x10;
    cart[0x7fff] = 0x40;
    const uint8_t code[] = {0x78, 0x8d, 0x1a, 0xc0, 0x4c, 0x14, 0x40};
    std::copy(code, code + sizeof code, cart.begin() + 0x10);
    struct Case {
        const char *what;
        std::string name;
        Bytes file;
        size_t rows;
        bool both_patches, only_5200;
    } cases[] = {
        // Both machines and TV systems on the built-in OS with BASIC off and on, and the machine's
        // own set-up; a disk with the patch on and off; the 5200 on our BIOS (no BIOS image).
        {"an executable", "prog.xex", XexOf({0x4c, 0x00, 0x20}), 10, false, false},
        {"a disk", "disk.atr", atr, 20, true, false},
        {"a 5200 cartridge", "game.a52", cart, 2, false, true},
    };
    Util_strlcpy(atari_5200_filename, "none.rom", UTIL_PATH_SIZE);
    for (const Case &c : cases) {
        std::string path = home.Write(c.name, c.file);
        DoctorRow rows[DOCTOR_MAX_ROWS];
        testing::internal::CaptureStderr();
        int n = Doctor_Examine(path.c_str(), rows, DOCTOR_MAX_ROWS);
        testing::internal::GetCapturedStderr();
        std::vector<DoctorRow> got(rows, rows + n);
        EXPECT_EQ(got.size(), c.rows) << c.what << "\n" << Describe(got);
        int patch_off = 0, on_5200 = 0;
        for (const DoctorRow &r : got) {
            patch_off += r.setup.sio_patch == 0;
            on_5200 += r.setup.machine == MACHINE_5200;
            if (c.only_5200) {
                EXPECT_EQ(r.setup.builtin_os, 1) << c.what << ": no BIOS image, ours";
                EXPECT_NE(r.verdict, DOCTOR_CANNOT_RUN) << c.what << ": it runs on our BIOS";
            }
        }
        EXPECT_EQ(patch_off > 0, c.both_patches) << c.what << "\n" << Describe(got);
        EXPECT_EQ(on_5200, c.only_5200 ? n : 0) << c.what;
        EXPECT_EQ(machine_type, MACHINE_XLXE) << c.what << ": the machine's own set-up is back";
    }
}

TEST_F(Doctor, TheMachinesOwnSetUpIsBackAfterTheRuns) {
    machine_type = MACHINE_XLXE;
    ram_size = 64;
    tv_mode = TV_PAL;
    disable_basic = 1;
    Zelmorix_InitialiseMachine();
    std::vector<DoctorRow> rows = Examine(XexOf(support::ReadFile(support::FixturePath("doctor_ntsc"))));
    EXPECT_EQ(rows[0].setup.machine, MACHINE_XLXE) << "the machine's own set-up is tried first";
    EXPECT_EQ(rows[0].setup.tv, TV_PAL);
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_EQ(tv_mode, TV_PAL);
    EXPECT_EQ(disable_basic, 1);
    EXPECT_EQ(emuos_mode, 2);
    EXPECT_EQ(cart_switch_machine, 1);
    EXPECT_EQ(bin_file, nullptr) << "the file is out of the machine";
    EXPECT_EQ(machine_powered_off, 0);
}

TEST_F(Doctor, TheTableNamesTheSetUpThatWorks) {
    std::string path = home.Write("ntsc.xex", XexOf(support::ReadFile(support::FixturePath("doctor_ntsc"))));
    testing::internal::CaptureStderr();
    EXPECT_EQ(Doctor_Run(path.c_str()), 1);
    std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("Works with: XL/XE   64 KB  NTSC"), std::string::npos) << out;
    EXPECT_NE(out.find("XL/XE   64 KB  PAL   BASIC off  patch on   built-in OS       hangs"),
              std::string::npos)
        << out;
    EXPECT_EQ(tv_mode, TV_NTSC) << "the set-up that works is taken";
}

} // namespace
