// The boot doctor in the built-in menu: the table is shown as a page of the menu, the set-up
// that works is offered, and taking it starts the program under it and keeps it in the game's
// settings file. Also the picture of the table in docs/ (written by tools/ui_pictures.sh).
#include "core/doctor.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "tests/support/args.h"
#include "tests/support/tempdir.h"
#include "tests/ui/ui_test.h"
#include "ui/ui_doctor.h"
#include "video/colours.h"
#include "video/screen.h"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

using namespace uitest;
using Bytes = std::vector<uint8_t>;

// The fixture that needs NTSC as an executable run from 0x2000.
std::string WriteNtscProgram(const support::TempHome &home) {
    return home.Write("ntsc.xex", support::XexAt2000(support::ReadFile(support::FixturePath("doctor_ntsc"))));
}

TEST(BootDoctorMenu, TheTableIsShownAndTheSetUpThatWorksIsTakenAndKept) {
    support::FreshMachine machine(MACHINE_XLXE, 64);
    support::TempHome home;
    emuos_mode = 2;
    Zelmorix_InitialiseMachine();
    InstallTestCharset();
    Util_strlcpy(ATARI.atari_home_dir, home.dir().c_str(), sizeof ATARI.atari_home_dir);
    std::string path = WriteNtscProgram(home);
    ScriptedUser user({Do([] {
                           EXPECT_GE(FindRow("XL/XE   64K PAL  B- P+ int hangs"), 0);
                           EXPECT_GE(FindRow("XL/XE   64K NTSC B- P+ int works"), 0);
                       }),
                       Key(K_ESC), // the page
                       Do([] { EXPECT_GE(FindRow("Take it and keep it for the game"), 0); }), Key(K_RETURN)});
    EXPECT_TRUE(UI_BootDoctorFile(path.c_str()));
    EXPECT_TRUE(user.Done());
    EXPECT_EQ(tv_mode, TV_NTSC) << "the set-up that works is the machine's";
    std::vector<uint8_t> set = support::ReadFile(home.path("set/ntsc.set"));
    std::string text(set.begin(), set.end());
    EXPECT_NE(text.find("tv_mode=262\n"), std::string::npos) << text;
    EXPECT_NE(text.find("machine_type=2\n"), std::string::npos) << text;
}

TEST(MenuPictures, DISABLED_WriteTheDoctorPicture) {
    const char *dir = getenv("ZELMORIX_UI_PICTURES");
    ASSERT_NE(dir, nullptr) << "ZELMORIX_UI_PICTURES names the directory for the pictures";
    support::FreshMachine machine(MACHINE_XLXE, 64);
    support::TempHome home;
    support::Args none;
    Palette_Initialise(&none.argc, none.argv());
    memset(atari_os, 0, sizeof atari_os); // no ROM image: the menu's own character set
    ui_driver->fInit();
    emuos_mode = 2;
    std::string path = WriteNtscProgram(home);
    std::string picture = std::string(dir) + "/doctor.png";
    ScriptedUser user({Do([picture] { EXPECT_EQ(Screen_SaveScreenshot(picture.c_str(), 0), 1) << picture; }),
                       Key(K_ESC), Key(K_ESC)});
    UI_BootDoctorFile(path.c_str());
    EXPECT_TRUE(user.Done());
}

} // namespace
