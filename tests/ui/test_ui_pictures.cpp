// The pictures of the built-in menu in docs/, written by tools/ui_pictures.sh (which runs this
// disabled test with ZELMORIX_UI_PICTURES naming the directory): the emulated screen saved with
// the menu drawn, on a machine without ROM images, so the menu has the character set the
// emulator itself brings.
#include "devices/sio.h"
#include "tests/support/args.h"
#include "tests/support/tempdir.h"
#include "tests/ui/ui_test.h"
#include "ui/ui.h"
#include "video/colours.h"
#include "video/screen.h"
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>

namespace {

using namespace uitest;

std::string picture_dir;

// Save the screen as it is now under the name in the pictures' directory.
Step Picture(const std::string &name) {
    return Do([name] {
        std::string path = picture_dir + "/" + name;
        EXPECT_EQ(Screen_SaveScreenshot(path.c_str(), 0), 1) << path;
    });
}

TEST(MenuPictures, DISABLED_WriteTheDocsPictures) {
    const char *dir = getenv("ZELMORIX_UI_PICTURES");
    ASSERT_NE(dir, nullptr) << "ZELMORIX_UI_PICTURES names the directory for the pictures";
    picture_dir = dir;
    support::FreshMachine machine(MACHINE_XLXE, 64);
    support::TempHome home(true);
    support::Args none;
    Palette_Initialise(&none.argc, none.argv());
    memset(atari_os, 0, sizeof atari_os); // no ROM image: the menu's own character set
    mkdir("games", 0755);
    std::vector<uint8_t> atr(16 + 720 * 128, 0);
    const uint8_t header[] = {0x96, 0x02, 0x80, 0x16, 0x80};
    std::copy(header, header + sizeof header, atr.begin());
    home.Write("games/jumper.atr", atr);
    home.Write("games/river.atr", atr);
    ASSERT_EQ(SIO_Mount(1, "games/jumper.atr", 0), 1);
    ASSERT_EQ(SIO_Mount(2, "games/river.atr", 1), 1);
    SIO_Dismount(3);
    ScriptedUser user({Picture("ui-main-menu.png"),
                       Key(K_DOWN),
                       Key(K_RETURN),
                       Key(K_DOWN),
                       Title("Disk Management"),
                       Picture("ui-disk-management.png"),
                       Key(K_ESC),
                       Key(K_DOWN),
                       Key(K_DOWN),
                       Key(K_DOWN),
                       Key(K_DOWN),
                       Key(K_DOWN),
                       Key(K_DOWN),
                       Key(K_DOWN),
                       Key(K_RETURN),
                       Title("Display Settings"),
                       Key(K_RETURN),
                       Key(K_DOWN),
                       Key(K_DOWN),
                       Key(K_DOWN),
                       Picture("ui-display-artifacting.png"),
                       Key(K_ESC),
                       Key(K_ESC),
                       Key(K_ESC)});
    ui();
    EXPECT_TRUE(user.Done());
}

} // namespace
