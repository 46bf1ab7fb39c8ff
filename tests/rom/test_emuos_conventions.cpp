// The built-in OS keeps the published conventions that loaders and runtimes rely on: the
// disk boot as software sees it, the screen editor with margins set by software, the GTIA
// modes, cc65's TGI drivers, what the idle screen says when software ends, and RESET with
// DOSINI, CASINI and COLDST set. Each check runs on the 400/800 and the XL/XE where the two
// differ.
#include "tests/rom/emuos_machine.h"
#include "devices/sio.h"
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace support;

class EmuOsConventions : public EmuOsMachine {
  protected:
    // Start a file through the file opener, as the front end does; false when it was refused.
    bool Open(const std::string &path) {
        testing::internal::CaptureStderr();
        int type = Zelmorix_OpenFile(path.c_str(), 1, 1, 0);
        testing::internal::GetCapturedStderr();
        esc_function[ESC_SIOV] = SIO; // the drives' own routine again
        return type != 0;
    }
    static std::string Program(const std::string &name) {
        return std::string(ZELMORIX_ROM_PROGRAM_DIR) + "/" + name + ".xex";
    }
    static bool Shows(const std::string &text) { return ScreenText().find(text) != std::string::npos; }
};

struct MachineCase {
    const char *type, *ram;
};
void PrintTo(const MachineCase &m, std::ostream *os) {
    *os << m.type << " " << m.ram << " KB";
}
const MachineCase both_families[] = {{"Atari OS/B", "48"}, {"Atari XL/XE", "64"}};
std::string FamilyName(const ::testing::TestParamInfo<MachineCase> &info) {
    return info.param.type[6] == 'O' ? "OSB" : "XL";
}

class EmuOsFamilies : public EmuOsConventions, public ::testing::WithParamInterface<MachineCase> {};

// A program drawing with cc65's TGI library and its standard driver (mode 8) initialises
// without an error and finds its line again through the driver's pixel reading.
TEST_P(EmuOsFamilies, TgiProgramsInitialiseAndDraw) {
    ASSERT_TRUE(Start(GetParam().type, GetParam().ram));
    ASSERT_TRUE(Open(Program("tgi")));
    RunFrames(200);
    EXPECT_EQ(memory[0x605], 0x99) << "the program ran to its end";
    EXPECT_EQ(memory[0x600], 0) << "tgi_init reports no error";
    EXPECT_EQ(memory[0x601], 40) << "320 pixels wide";
    EXPECT_EQ(memory[0x602], 24) << "192 high";
    EXPECT_EQ(memory[0x603], 1) << "the line's pixel";
    EXPECT_EQ(memory[0x604], 0) << "below the line";
    EXPECT_EQ(memory[DINDEX], 8);
    uint16_t screen = Word(SAVMSC);
    EXPECT_EQ(memory[(uint16_t)(screen + 20 * 40)], 0xff) << "the line in screen memory";
    EXPECT_EQ(memory[(uint16_t)(screen + 100 * 40 + 25)], 0x80) << "the vertical line at column 200";
}

INSTANTIATE_TEST_SUITE_P(Families, EmuOsFamilies, ::testing::ValuesIn(both_families), FamilyName);

} // namespace
