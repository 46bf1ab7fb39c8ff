// The main menu driven by scripted buttons: every item reached and acted on, the save-state
// slots with their files and messages, the repeat guard, the drawing, and the save name.
#include "core/atari.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "devices/cartridge.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "host/atari_sdl.h"
#include "hw/cpulcd.h"
#include "tests/frontend/menu_script.h"
#include "tests/support/death_test.h"
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace menu_test;

bool Exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// Calls of the state-file functions, with their arguments.
std::vector<std::string> state_calls;
int state_result = 1; // what the state-file functions return

int save_state(const char *path, const char *mode, uint8_t verbose) {
    state_calls.push_back(std::string("save ") + path + " " + mode + " " + std::to_string(verbose));
    if (!state_result) return 0;
    FILE *fp = fopen(path, "wb");
    if (fp == nullptr) return 0;
    fputs("state", fp);
    fclose(fp);
    return 1;
}
int read_state(const char *path, const char *mode) {
    state_calls.push_back(std::string("read ") + path + " " + mode);
    return state_result;
}

class MainMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        support::UseDeathTestsInAFreshProcess();
        state_calls.clear();
        state_result = 1;
        SaveAtariState_standin_hook = save_state; // FIXME: not yet built: the state files
        ReadAtariState_standin_hook = read_state;
        atari_update_save_name("");
    }
    MenuGuard guard;

    int item_ = MENU_LOAD_ROM; // the item selected when the script gets this far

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
        EXPECT_EQ(TextAt(10, 115, 8, Selected()), "Load ROM") << "the first item selected";
    });
    Select(MENU_LOAD_SLOT);
    Press(Y);
    Press(A);
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"yellow:Slot is empty !"});
    EXPECT_TRUE(state_calls.empty()) << "an empty slot is not read";
}

TEST_F(MainMenu, SlotThreeSavedLoadedAndDeleted) {
    const std::string file = "./save/sav_default_3.sta";
    on_message = [] {
        if (said.back() == "yellow:File saved !") {
            EXPECT_EQ(SlotLine(3, Rgb(255, 0, 128)), "- used");
        }
    };
    Select(MENU_SAVE_SLOT);
    Press(B, 3);
    Press(Y);
    Select(MENU_LOAD_SLOT);
    Press(Y);
    Select(MENU_DEL_SLOT);
    Press(Y);
    Press(Y);
    Press(A);
    Run();
    EXPECT_EQ(said, (std::vector<std::string>{"yellow:File saved !", "yellow:File loaded !",
                                              "yellow:File deleted !", "yellow:Slot is empty !"}));
    EXPECT_EQ(state_calls, (std::vector<std::string>{"save " + file + " wb 1", "read " + file + " rb"}));
    EXPECT_FALSE(Exists(guard.home().path("save/sav_default_3.sta"))) << "the deleted slot's file is gone";
    EXPECT_EQ(ATARI.atari_save_used[3], 0);
    EXPECT_EQ(psp_main_menu_slot, 3) << "the slot stays selected";
}

TEST_F(MainMenu, FailuresOfTheSlotsAreReportedInRed) {
    atari_snapshot_save_slot(0);
    ASSERT_EQ(ATARI.atari_save_used[0], 1);
    state_result = 0;
    ATARI.atari_save_used[1] = 1; // a slot marked used whose file has gone meanwhile
    Select(MENU_SAVE_SLOT);
    Press(X); // slot 4
    Press(Y);
    Select(MENU_LOAD_SLOT);
    Press(B); // slot 0
    Press(Y);
    Select(MENU_DEL_SLOT);
    Press(B); // slot 1
    Press(Y);
    Press(A);
    Run();
    EXPECT_EQ(said, (std::vector<std::string>{"red:Can't save file !", "red:Can't load file !",
                                              "red:Can't delete file !"}));
    EXPECT_EQ(ATARI.atari_save_used[4], 0) << "a failed save leaves the flag";
    EXPECT_EQ(ATARI.atari_save_used[1], 1) << "a failed delete leaves the flag";
}

TEST_F(MainMenu, SlotSelectionWrapsBothWays) {
    Select(MENU_SAVE_SLOT);
    Press(B, 5);
    Check([] { EXPECT_EQ(psp_main_menu_slot, 0) << "five steps come back"; });
    Press(X);
    Press(A);
    Run();
    EXPECT_EQ(psp_main_menu_slot, 4);
    for (int n : {5, 6, -1})
        EXPECT_NE(atari_snapshot_save_slot(n) | atari_snapshot_load_slot(n) | atari_snapshot_del_slot(n), 0)
            << n;
    EXPECT_TRUE(state_calls.empty()) << "slots above 4 fail at once";
}

TEST_F(MainMenu, HeldButtonsStepTheVolumeOnEveryPassButTheSlotEvery150ms) {
    Select(MENU_VOLUME);
    Hold(B, 10); // ten passes of the menu loop
    Press(0);
    Press(X);
    Check([] { EXPECT_EQ(TextAt(120, 25, 4, Selected()), "68"); });
    Select(MENU_SAVE_SLOT);
    Hold(B, 15); // 140 ms after the first poll: the same mask is still a held button
    Press(0);
    Hold(B, 17); // 160 ms: it steps again
    Press(A);
    Run();
    EXPECT_EQ(loc_Volume, 50 + 20 - 2);
    EXPECT_EQ(psp_main_menu_slot, 3);
}

TEST_F(MainMenu, ScreenshotIsTheTenthPictureShownAfterTheMenu) {
    Select(MENU_SCREENSHOT);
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
    Select(MENU_ATARI_MENU);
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
    for (const Case &c : {Case{"Reset ATARI", Y, true}, Case{"R anywhere", R, false}}) {
        MenuGuard fresh;
        item_ = MENU_LOAD_ROM;
        memory[0x0244] = 0; // COLDST: the cold start sets it
        if (c.select) Select(MENU_RESET);
        Press(c.press);
        Run();
        EXPECT_EQ(memory[0x0244], 1) << c.what;
        EXPECT_EQ(said, std::vector<std::string>{"red:Reset Atari !"}) << c.what;
    }
}

TEST_F(MainMenu, LeftWithABackToAtariOrSelect) {
    for (uint32_t press : {A, SELECT, Y}) {
        MenuGuard fresh;
        item_ = MENU_LOAD_ROM;
        if (press == Y) Select(MENU_BACK);
        Press(press);
        Run();
        EXPECT_TRUE(said.empty());
    }
}

TEST_F(MainMenu, ExitAsksForXAndAnyOtherButtonGoesBack) {
    Select(MENU_EXIT);
    Press(Y);
    Check([] { EXPECT_EQ(TextAt(180, 70, 20, Red()), "press X to confirm !"); });
    Press(B);
    Press(A);
    Run();
}

TEST_F(MainMenu, ExitConfirmedWithXEndsTheProgram) {
    EXPECT_EXIT(
        {
            Select(MENU_EXIT);
            Press(Y);
            Press(X);
            Run();
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MainMenu, SubmenusReturnToTheMainMenu) {
    Select(MENU_HELP);
    Press(Y);
    Press(SELECT); // leaves the help text
    Select(MENU_LOAD_ROM);
    Press(Y);
    Press(A); // leaves the file requester without a choice
    Select(MENU_KEYBOARD);
    Press(Y);
    Press(A);
    Select(MENU_SETTINGS);
    Press(Y);
    Press(A);
    Check([] { EXPECT_EQ(TextAt(10, 155, 8, Selected()), "Settings"); });
    Press(A);
    Run();
    EXPECT_TRUE(said.empty()) << "a requester left without a choice shows nothing";
    EXPECT_EQ(psp_main_menu_id, MENU_SETTINGS);
}

TEST_F(MainMenu, LoadRomStartsSoftwareWithItsMappingAndSettings) {
    mkdir("roms", 0777);
    mkdir("kbd", 0777);
    mkdir("set", 0777);
    guard.home().Write("roms/game.rom", std::vector<uint8_t>(4096, 0x01));   // the 5200's 4 KB cartridge
    guard.home().Write("roms/unknown.rom", std::vector<uint8_t>(133, 0x01)); // no known kind of file
    guard.home().Write("kbd/game.kbd", "Y=26\n");
    guard.home().Write("set/game.set", "atari_speed_limiter=30\n");
    Select(MENU_LOAD_ROM);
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
    psp_main_menu_id = MENU_SETTINGS;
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
    mkdir("kbd", 0777);
    mkdir("set", 0777);
    guard.home().Write("kbd/river.atr.kbd", "B=52\n");
    guard.home().Write("set/river.atr.set", "psp_skip_max_frame=3\n");
    EXPECT_EQ(atari_load_state("./save/sav_river.atr_2.sta"), 0);
    EXPECT_STREQ(ATARI.atari_save_name, "river.atr");
    EXPECT_EQ(state_calls, std::vector<std::string>{"read ./save/sav_river.atr_2.sta rb"});
    EXPECT_EQ(psp_kbd_mapping[KBD_CIRCLE], 52);
    EXPECT_EQ(ATARI.psp_skip_max_frame, 3);
    EXPECT_EQ(atari_load_state("./save/sav_game_1"), 0);
    EXPECT_STREQ(ATARI.atari_save_name, "game") << "the dot of ./ is no extension";
    state_result = 0;
    EXPECT_EQ(atari_load_state("./save/other.sta"), 1);
}

} // namespace
