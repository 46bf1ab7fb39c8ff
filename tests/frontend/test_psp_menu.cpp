// The main menu driven by scripted buttons: every item reached and acted on, the save-state
// slots with their files and messages (a machine saved in slot 3 and loaded back runs on as if
// never interrupted), the repeat guard, the drawing, and the save name.
#include "core/atari.h"
#include "core/memory.h"
#include "core/cpu.h"
#include "core/statesav.h"
#include "core/util.h"
#include "devices/cartridge.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "host/atari_sdl.h"
#include "hw/cpulcd.h"
#include "tests/frontend/menu_script.h"
#include "tests/support/death_test.h"
#include "video/screen.h"
#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The prompt of a destructive action: the handheld names its button, a desktop its keys.
#ifdef ZELMORIX_HANDHELD
const char CONFIRM_TEXT[] = "press X to confirm !";
#else
const char CONFIRM_TEXT[] = "Return/X to confirm !";
#endif

using namespace menu_test;

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A hash of the emulated screen.
uint64_t ScreenHash() {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < ATARI_WIDTH * ATARI_HEIGHT; i++)
        h = (h ^ atari_screen[i]) * 1099511628211ull;
    return h;
}

// What the machine does over some frames: the screen after each, and memory at the end.
struct Frames {
    std::vector<uint64_t> screens;
    std::vector<uint8_t> memory;
};

Frames RunOn(int frames) {
    Frames r;
    for (int f = 0; f < frames; f++) {
        support::RunFrames(1);
        r.screens.push_back(ScreenHash());
    }
    r.memory.assign(memory, memory + 65536);
    return r;
}

class MainMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        support::UseDeathTestsInAFreshProcess();
        atari_update_save_name("");
    }
    MenuGuard guard;

    int item_ = MAIN_MENU_LOAD_ROM; // the item selected when the script gets this far

    // From the item selected by then to `item` with UP or DOWN.
    void Select(int item) {
        for (; item_ > item; item_--)
            Press(UP);
        for (; item_ < item; item_++)
            Press(DOWN);
    }
    // Run the menu on the script (after the poll in which it finds no button held); every
    // scripted poll must be taken.
    static void Run() {
        script.push_front({0, nullptr});
        psp_main_menu();
        EXPECT_TRUE(ScriptDone()) << script.size() << " scripted polls left when the menu closed";
    }
    static std::string SlotLine(int slot, uint16_t ink) { return TextAt(100, 45 + 10 * slot, 32, ink); }
};

TEST_F(MainMenu, EmptySlotsAndTheMessageOfLoadingOne) {
    Check([] {
        for (int slot = 0; slot < 5; slot++)
            EXPECT_EQ(SlotLine(slot, slot == 0 ? Rgb(255, 0, 128) : Item()), "- empty") << "slot " << slot;
        EXPECT_EQ(TextAt(10, 115, 27, Selected()), "Load Program/Disk/Cart/Tape")
            << "the first item selected";
    });
    Select(MAIN_MENU_LOAD_SLOT);
    Press(Y);
    Press(A);
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"yellow:Slot is empty !"});
}

TEST_F(MainMenu, SlotThreeSavedLoadedAndDeleted) {
    const std::string file = "save/sav_default_3.sta";
    on_message = [file] {
        if (said.back() != "yellow:File saved !") return;
        EXPECT_EQ(SlotLine(3, Rgb(255, 0, 128)), "- used");
        EXPECT_EQ(Zelmorix_DetectFileType(file.c_str()), FILETYPE_STATE_GZ) << "a state file";
    };
    Select(MAIN_MENU_SAVE_SLOT);
    Press(B, 3);
    Press(Y);
    Select(MAIN_MENU_LOAD_SLOT);
    Press(Y);
    Select(MAIN_MENU_SAVE_SLOT);
    Press(Y); // over a used slot: asks first, and B does not confirm
    Check([] {
        EXPECT_EQ(TextAt(180, 70, 18, Red()), "Replace the slot ?");
        EXPECT_EQ(TextAt(180, 80, 21, Red()), CONFIRM_TEXT);
    });
    Press(B);
    Select(MAIN_MENU_DEL_SLOT);
    Press(Y);
    Check([] { EXPECT_EQ(TextAt(180, 70, 17, Red()), "Delete the slot ?"); });
    Press(A); // not confirmed: kept
    Press(Y);
    Press(X);
    Press(Y);
    Press(A);
    Run();
    EXPECT_EQ(said, (std::vector<std::string>{"yellow:File saved !", "yellow:File loaded !",
                                              "yellow:File deleted !", "yellow:Slot is empty !"}));
    EXPECT_FALSE(Exists(file)) << "the deleted slot's file is gone";
    EXPECT_EQ(ATARI.atari_save_used[3], 0);
    EXPECT_EQ(psp_main_menu_slot, 3) << "the slot stays selected";
}

// A machine of our own ROM images running a program that changes its screen, chips and memory
// every frame.
class MainMenuRunning : public MainMenu {
  protected:
    void SetUp() override {
        MainMenu::SetUp();
        Util_strlcpy(atari_xlxe_filename, support::FixturePath("rom_xl").c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_basic_filename, support::FixturePath("rom_basic").c_str(), UTIL_PATH_SIZE);
        machine_type = MACHINE_XLXE;
        ram_size = 64;
        ASSERT_EQ(Zelmorix_InitialiseMachine(), 1);
        support::RunFrames(3);
        const std::vector<uint8_t> code = support::ReadFile(support::FixturePath("state_run"));
        std::copy(code.begin(), code.end(), memory + 0x2000);
        // Display list: 100 mode-E lines of the screen at 0x3000.
        std::vector<uint8_t> dl = {0x70, 0x70, 0x70, 0x4e, 0x00, 0x30};
        dl.insert(dl.end(), 99, 0x0e);
        dl.insert(dl.end(), {0x41, 0x00, 0x10});
        std::copy(dl.begin(), dl.end(), memory + 0x1000);
        memory[0xb0] = 0x00, memory[0xb1] = 0xd0; // GTIA
        memory[0xb2] = 0x00, memory[0xb3] = 0xd2; // POKEY
        memory[0xb4] = 0;                         // no 130XE banks
        regPC = 0x2000;
        support::RunFrames(6);
    }
};

TEST_F(MainMenuRunning, AMachineSavedInSlotThreeAndLoadedBackRunsOnIdentically) {
    Select(MAIN_MENU_SAVE_SLOT);
    Press(B, 3);
    Press(Y);
    Press(A);
    Run();
    const Frames uninterrupted = RunOn(20);
    EXPECT_NE(uninterrupted.screens.front(), uninterrupted.screens.back()) << "the picture changes";
    support::RunFrames(7); // the machine goes on meanwhile
    regA = regX = regY = 0x99;
    memory[0x3000] ^= 0xff;
    Select(MAIN_MENU_LOAD_SLOT);
    Press(Y);
    Press(A);
    Run();
    EXPECT_EQ(said, (std::vector<std::string>{"yellow:File saved !", "yellow:File loaded !"}));
    const Frames restored = RunOn(20);
    EXPECT_EQ(restored.screens, uninterrupted.screens);
    EXPECT_TRUE(restored.memory == uninterrupted.memory) << "memory after the frames";
}

TEST_F(MainMenu, FailuresOfTheSlotsAreReportedInRed) {
    mkdir("save", 0777);
    guard.home().Write("save/sav_default_0.sta", "not a state file");
    atari_update_save_name("");
    ASSERT_EQ(ATARI.atari_save_used[0], 1);
    ATARI.atari_save_used[1] = 1; // a slot marked used whose file has gone meanwhile
    Select(MAIN_MENU_LOAD_SLOT);
    Press(Y); // slot 0
    Select(MAIN_MENU_DEL_SLOT);
    Press(B); // slot 1
    Press(Y);
    Press(X);
    // save/ becomes a file: nothing can be saved into it.
    Check([] { EXPECT_EQ(rename("save/sav_default_0.sta", "x") | rmdir("save") | rename("x", "save"), 0); });
    Select(MAIN_MENU_SAVE_SLOT);
    Press(B); // slot 2
    Press(Y);
    Press(A);
    testing::internal::CaptureStderr();
    Run();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(said, (std::vector<std::string>{"red:Can't load file !", "red:Can't delete file !",
                                              "red:Can't save file !"}));
    EXPECT_EQ(ATARI.atari_save_used[2], 0) << "a failed save leaves the flag";
    EXPECT_EQ(ATARI.atari_save_used[1], 1) << "a failed delete leaves the flag";
}

TEST_F(MainMenu, SlotSelectionWrapsBothWays) {
    Select(MAIN_MENU_SAVE_SLOT);
    Press(B, 5);
    Check([] { EXPECT_EQ(psp_main_menu_slot, 0) << "five steps come back"; });
    Press(X);
    Press(A);
    Run();
    EXPECT_EQ(psp_main_menu_slot, 4);
    for (int n : {5, 6, -1})
        EXPECT_NE(atari_snapshot_save_slot(n) | atari_snapshot_load_slot(n) | atari_snapshot_del_slot(n), 0)
            << n;
    EXPECT_FALSE(Exists("save")) << "slots above 4 fail at once";
}

TEST_F(MainMenu, HeldButtonsStepTheVolumeOnEveryPassButTheSlotEvery150ms) {
    Select(MAIN_MENU_VOLUME);
    Hold(B, 10); // ten passes of the menu loop
    Press(0);
    Press(X);
    Check([] { EXPECT_EQ(TextAt(120, 25, 4, Selected()), "68"); });
    Select(MAIN_MENU_SAVE_SLOT);
    Hold(B, 15); // 140 ms after the first poll: the same mask is still a held button
    Press(0);
    Hold(B, 17); // 160 ms: it steps again
    Press(A);
    Run();
    EXPECT_EQ(loc_Volume, 50 + 20 - 2);
    EXPECT_EQ(psp_main_menu_slot, 3);
}

TEST_F(MainMenu, ScreenshotIsTheTenthPictureShownAfterTheMenu) {
    Select(MAIN_MENU_SCREENSHOT);
    Press(Y);
    Run();
    EXPECT_EQ(psp_screenshot_mode, 10);
    ATARI.atari_speed_limiter = 0;
    support::Restore<SDL_Surface *> display(MainScreen, back_surface); // the display as set up
    for (int i = 1; i <= 10; i++) {
        EXPECT_FALSE(Exists("scr/screenshot_0.png")) << "after " << i - 1 << " pictures";
        Atari_DisplayScreen();
    }
    EXPECT_TRUE(Exists("scr/screenshot_0.png"));
    EXPECT_EQ(ATARI.psp_screenshot_id, 1);
}

TEST_F(MainMenu, AtariMenuQueuesTheUiKeyAndLeaves) {
    Select(MAIN_MENU_ATARI_MENU);
    Press(B);
    Run();
    EXPECT_EQ(command_mode, 1);
    EXPECT_STREQ(command_keys, "\x0c");
}

TEST_F(MainMenu, ResetColdStartsAndLeaves) {
    struct Case {
        const char *what;
        uint32_t press; // on the item Reset ATARI, or anywhere
        bool select;
    };
    for (const Case &c : {Case{"Reset ATARI", Y, true}, Case{"Right on Reset ATARI", B, true},
                          Case{"R anywhere", R, false}}) {
        MenuGuard fresh;
        item_ = MAIN_MENU_LOAD_ROM;
        memory[0x0244] = 0; // COLDST: the cold start sets it
        if (c.select) Select(MAIN_MENU_RESET);
        Press(c.press);
        Check([] { EXPECT_EQ(TextAt(180, 70, 19, Red()), "Reset the machine ?"); });
        Press(A); // not confirmed: no reset, the menu stays
        Check([] { EXPECT_EQ(memory[0x0244], 0); });
        Press(c.press);
        Press(X);
        Run();
        EXPECT_EQ(memory[0x0244], 1) << c.what;
        EXPECT_EQ(said, std::vector<std::string>{"red:Reset Atari !"}) << c.what;
    }
}

TEST_F(MainMenu, LeftWithABackToAtariOrSelect) {
    for (uint32_t press : {A, SELECT, Y}) {
        MenuGuard fresh;
        item_ = MAIN_MENU_LOAD_ROM;
        if (press == Y) Select(MAIN_MENU_BACK);
        Press(press);
        Run();
        EXPECT_TRUE(said.empty());
    }
}

TEST_F(MainMenu, ExitAsksForXAndAnyOtherButtonGoesBack) {
    Select(MAIN_MENU_EXIT);
    Press(Y);
    Check([] { EXPECT_EQ(TextAt(180, 70, 21, Red()), CONFIRM_TEXT); });
    Press(B);
    Press(A);
    Run();
}

TEST_F(MainMenu, ExitConfirmedWithXEndsTheProgram) {
    EXPECT_EXIT(
        {
            Select(MAIN_MENU_EXIT);
            Press(Y);
            Press(X);
            Run();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MainMenu, SubmenusReturnToTheMainMenu) {
    Select(MAIN_MENU_HELP);
    Press(Y);
    Press(SELECT); // leaves the help text
    Select(MAIN_MENU_LOAD_ROM);
    Press(Y);
    Press(A); // leaves the file requester without a choice
    Select(MAIN_MENU_KEYBOARD);
    Press(Y);
    Press(A);
    Select(MAIN_MENU_SETTINGS);
    Press(Y);
    Press(A);
    Check([] { EXPECT_EQ(TextAt(10, 155, 8, Selected()), "Settings"); });
    Press(A);
    Run();
    EXPECT_TRUE(said.empty()) << "a requester left without a choice shows nothing";
    EXPECT_EQ(psp_main_menu_id, MAIN_MENU_SETTINGS);
}

TEST_F(MainMenu, LoadRomStartsSoftwareWithItsMappingAndSettings) {
    mkdir("roms", 0777);
    mkdir("kbd", 0777);
    mkdir("set", 0777);
    guard.home().Write("roms/game.rom", std::vector<uint8_t>(4096, 0x01));   // the 5200's 4 KB cartridge
    guard.home().Write("roms/unknown.rom", std::vector<uint8_t>(133, 0x01)); // no known kind of file
    guard.home().Write("kbd/game.kbd", "Y=26\n");
    guard.home().Write("set/game.set", "atari_speed_limiter=30\n");
    Select(MAIN_MENU_LOAD_ROM);
    Press(Y);
    Press(DOWN); // "..", game.rom, unknown.rom
    Press(B);
    Press(Y);
    Press(DOWN, 2);
    Press(B);
    Check([] { EXPECT_EQ(TextAt(300 - 6 * 10, 5, 10, White()), "Game: game"); });
    Press(A);
    Run();
    EXPECT_EQ(said, (std::vector<std::string>{"yellow:File loaded !", "red:Can't load file !"}));
    EXPECT_EQ(cart_type, CART_5200_4);
    EXPECT_STREQ(ATARI.atari_save_name, "game") << "a file that cannot be started leaves the save name";
    EXPECT_EQ(psp_kbd_mapping[KBD_TRIANGLE], 26);
    EXPECT_EQ(ATARI.atari_speed_limiter, 30);
}

TEST_F(MainMenu, ItemColoursAndTheCutGameLine) {
    snprintf(ATARI.atari_save_name, sizeof ATARI.atari_save_name, "%s", "abcdefghijklmnopqrstuvwxyz0123");
    psp_main_menu_id = MAIN_MENU_SETTINGS;
    psp_display_screen_menu();
    EXPECT_EQ(TextAt(10, 155, 8, Selected()), "Settings");
    EXPECT_EQ(TextAt(10, 205, 4, Red()), "Exit");
    EXPECT_EQ(TextAt(10, 95, 4, Rgb(0, 255, 0)), "Help");
    EXPECT_EQ(TextAt(10, 125, 10, White()), "Atari Menu");
    EXPECT_EQ(TextAt(10, 15, 17, Item()), "Save Screenshot :");
    EXPECT_EQ(TextAt(120, 25, 4, Item()), "50");
    EXPECT_EQ(TextAt(126, 5, 30, White()), "Game: abcdefghijklmnopqrstuvw") << "cut to 29 characters";
}

TEST_F(MainMenu, SaveNamesFromFileNames) {
    mkdir("save", 0777);
    guard.home().Write("save/sav_river.atr_2.sta", "state");
    struct Case {
        const char *path;
        const char *name;
    };
    const Case cases[] = {
        {"", "default"},
        {"./roms/Games/river", "river"},
        {"./save/sav_river.atr_2", "river.atr"}, // a slot file names its game
        {"SAV_river.atr_5", "river.atr"},        // any case, digits up to 5
        {"sav_river_9", "sav_river_9"},          // a digit above 5: no slot file
        {"sav_river", "sav_river"},              // no "_" after "sav_"
        {"sav__0", "default"},
    };
    for (const Case &c : cases) {
        atari_update_save_name(c.path);
        EXPECT_STREQ(ATARI.atari_save_name, c.name) << c.path;
        EXPECT_EQ(ATARI.atari_save_used[2], strcmp(c.name, "river.atr") == 0) << c.path;
    }
    const std::string long_name(300, 'n');
    atari_update_save_name(long_name.c_str());
    EXPECT_EQ(strlen(ATARI.atari_save_name), sizeof ATARI.atari_save_name - 1);
}

TEST_F(MainMenu, StateFromTheRequesterNamesTheGameAndLoadsItsFiles) {
    mkdir("save", 0777);
    mkdir("kbd", 0777);
    mkdir("set", 0777);
    ASSERT_EQ(SaveAtariState("save/sav_river.atr_2.sta", "wb", 1), 1);
    guard.home().Write("kbd/river.atr.kbd", "B=52\n");
    guard.home().Write("set/river.atr.set", "psp_skip_max_frame=3\n");
    EXPECT_EQ(atari_load_state("./save/sav_river.atr_2.sta"), 0);
    EXPECT_STREQ(ATARI.atari_save_name, "river.atr");
    EXPECT_EQ(ATARI.atari_save_used[2], 1) << "its siblings are the game's slots";
    EXPECT_EQ(psp_kbd_mapping[KBD_CIRCLE], 52);
    EXPECT_EQ(refresh_rate, 4) << "three pictures left undrawn after each drawn one";
    testing::internal::CaptureStderr();
    EXPECT_EQ(atari_load_state("./save/sav_game_1"), 1) << "no such file";
    guard.home().Write("save/broken.sta", "not a state file");
    EXPECT_EQ(atari_load_state("./save/broken.sta"), 1) << "not a state file";
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(ATARI.atari_save_name, "river.atr") << "a state that fails to load renames nothing";
    ASSERT_EQ(SaveAtariState("save/sav_game_1", "wb", 1), 1);
    EXPECT_EQ(atari_load_state("./save/sav_game_1"), 0);
    EXPECT_STREQ(ATARI.atari_save_name, "game") << "the dot of ./ is no extension";
}

// The screenshot key (F10 on a desktop) saves the next automatic screenshot and a notice at the
// bottom of the shown picture says where it went; one that fails says so in red and leaves its
// number for the next one.
TEST_F(MainMenu, ScreenshotKeySaysWhereThePictureWentOrThatItFailed) {
    struct Case {
        const char *pattern;
        bool saved;
        int number; // the last number used afterwards
    };
    const Case cases[] = {{"shot%03d.png", true, 0}, {"gone/shot%03d.png", false, -1}};
    for (const Case &c : cases) {
        MenuGuard fresh;
        SCOPED_TRACE(c.pattern);
        strcpy(screenshot_filename_format, c.pattern);
        testing::internal::CaptureStderr();
        psp_menu_save_screenshot(0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(Exists(c.saved ? "shot000.png" : "gone"), c.saved);
        EXPECT_EQ(no, c.number);
        psp_sdl_clear_screen(0);
        psp_kbd_display_active_mapping(); // as every shown picture does
        const std::string where = fresh.home().dir() + "/shot000.png";
        if (c.saved)
            EXPECT_EQ(TextAt(0, 229, 53, Yellow()), ("Saved " + where).substr(0, 53));
        else
            EXPECT_EQ(TextAt(0, 229, 53, Red()), "Can't save gone/shot000.png");
        for (int i = 0; i < 120; i++)
            psp_kbd_display_active_mapping();
        EXPECT_EQ(psp_notice_pictures, 0) << "the notice goes after a while";
    }
}

} // namespace
