// The key-mapping menu driven by scripted buttons: stepping through the key table, the three
// sets and their trigger consistency, picking on the on-screen keyboard, loading, saving and
// resetting mapping files, the skins, and leaving with or without the changes.
#include "frontend/psp_danzeff.h"
#include "frontend/psp_data.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu_kbd.h"
#include "tests/frontend/menu_script.h"
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace menu_test;

constexpr int ITEM_UP = MENU_KBD_UP, ITEM_LEFT = MENU_KBD_UP + 2, ITEM_Y = MENU_KBD_UP + 6,
              ITEM_B = MENU_KBD_UP + 7;

std::vector<std::string> Lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The three active sets one after the other.
std::vector<int> AllSets() {
    std::vector<int> all;
    for (const int *set : {psp_kbd_mapping, psp_kbd_mapping_L, psp_kbd_mapping_R})
        all.insert(all.end(), set, set + KBD_MAX_ENTRIES);
    return all;
}

class KeyMappingMenu : public ::testing::Test {
  protected:
    void SetUp() override {
        psp_kbd_reset_mapping();
        atari_update_save_name("");
    }
    MenuGuard guard;
    int item_ = MENU_KBD_LOAD; // the item selected when the script gets this far

    void Select(int item) {
        for (; item_ > item; item_--)
            Press(UP);
        for (; item_ < item; item_++)
            Press(DOWN);
    }
    static void Run() {
        script.push_front({0, nullptr});
        psp_keyboard_menu();
        EXPECT_TRUE(ScriptDone()) << script.size() << " scripted polls left when the menu closed";
    }
    // The value shown beside an item's row y, in the colour of the selected item.
    static void Shows(int y, const std::string &text) {
        Check([y, text] { EXPECT_EQ(TextAt(80, y, 20, Selected()), text) << "row " << y; });
    }
};

TEST_F(KeyMappingMenu, EntriesStepThroughTheKeyTableAndWrap) {
    psp_kbd_mapping[KBD_LEFT] = KBD_UNASSIGNED;
    Select(ITEM_UP);
    Shows(35, "UP");
    Press(X);
    Shows(35, "LEFT");
    Press(X);
    Shows(35, "SPACE");
    Select(ITEM_LEFT);
    Shows(55, "UNASSIGNED");
    for (const char *name : {"L MAPPING", "R MAPPING", "CSTART"}) {
        Press(X);
        Shows(55, name);
    }
    Press(B);
    Shows(55, "R MAPPING");
    Press(SELECT);
    Run();
    EXPECT_EQ(psp_kbd_mapping[KBD_UP], 84);
    EXPECT_EQ(psp_kbd_mapping[KBD_LEFT], KBD_RTRIGGER_MAPPING);
}

TEST_F(KeyMappingMenu, ValuesFromOutsideTheTableShowTheirNumber) {
    psp_kbd_mapping[KBD_LEFT] = 300;
    psp_kbd_mapping[KBD_RIGHT] = -9;
    Select(ITEM_LEFT);
    Shows(55, "KEY 300");
    Press(B);
    Shows(55, "R MAPPING");
    Press(DOWN);
    Shows(65, "KEY -9");
    Press(X);
    Shows(65, "CSTART");
    Press(A);
    Run();
    EXPECT_EQ(psp_kbd_mapping[KBD_LEFT], 300) << "A drops the changes";
}

TEST_F(KeyMappingMenu, ATriggerSetButtonIsKeptInAllThreeSetsWhenSaved) {
    psp_kbd_mapping[KBD_TRIANGLE] = KBD_UNASSIGNED;
    Select(ITEM_Y);
    Press(X); // L MAPPING
    Select(MENU_KBD_SAVE);
    Press(B);
    Press(A);
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"yellow:File saved !"});
    for (const int *set : {psp_kbd_mapping, psp_kbd_mapping_L, psp_kbd_mapping_R})
        EXPECT_EQ(set[KBD_TRIANGLE], KBD_LTRIGGER_MAPPING);
    const std::vector<std::string> lines = Lines("kbd/default.kbd");
    ASSERT_EQ(lines.size(), 51u);
    for (const char *line : {"Y=-2", "L_Y=-2", "R_Y=-2", "UP=86", "L_UP=118"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    // Read back, the file gives the same three sets.
    const std::vector<int> saved = AllSets();
    psp_kbd_reset_mapping();
    ASSERT_EQ(atari_kbd_load(), 0);
    EXPECT_EQ(AllSets(), saved);
}

TEST_F(KeyMappingMenu, TheMappingItemChoosesTheSetEdited) {
    Select(MENU_KBD_KBD_SELECT);
    for (const char *set : {"left", "right", "standard"}) {
        Press(B);
        Check([set] { EXPECT_EQ(TextAt(80, 25, 20, Selected()), set); });
    }
    Press(X); // right
    Select(ITEM_UP);
    Shows(35, "JOY_UP");
    Press(X); // EXIT in the right-trigger set
    Press(SELECT);
    Run();
    EXPECT_EQ(psp_kbd_mapping_R[KBD_UP], 117);
    EXPECT_EQ(psp_kbd_mapping[KBD_UP], 86) << "the standard set untouched";
    EXPECT_EQ(menu_kbd_selected, KBD_RTRIGGER_MAPPING) << "kept for the next opening";
}

TEST_F(KeyMappingMenu, PickingAKeyOnTheOnScreenKeyboard) {
    Press(START); // on Load Keyboard: the first button item is taken
    Press(START);
    Check([] { EXPECT_EQ(psp_kbd_menu_id, ITEM_UP); });
    item_ = ITEM_UP;
    Select(ITEM_B);
    Press(START);
    Press(UP | LEFT | A); // the letters page's top-left cell, A: "a"
    Shows(105, "a");
    Press(DOWN); // the stick belongs to the keyboard: the item stays
    Press(X);    // the centre cell's X: a blank, SPACE
    Shows(105, "SPACE");
    Press(SELECT); // leaves picking, not the menu
    Press(SELECT);
    Run();
    EXPECT_EQ(psp_kbd_mapping[KBD_CIRCLE], ATARIK_SPACE);
    EXPECT_EQ(psp_kbd_menu_id, ITEM_B);
}

TEST_F(KeyMappingMenu, LeavingWithAOrSelectOrBack) {
    struct Case {
        const char *what;
        uint32_t leave;
        bool kept;
    };
    for (const Case &c : {Case{"A", A, false}, Case{"SELECT", SELECT, true}, Case{"Back to Menu", B, true}}) {
        MenuGuard fresh;
        psp_kbd_reset_mapping();
        item_ = MENU_KBD_LOAD;
        Select(ITEM_UP);
        Press(B);
        if (c.leave == B) Select(MENU_KBD_BACK);
        Press(c.leave);
        Run();
        EXPECT_EQ(psp_kbd_mapping[KBD_UP], c.kept ? 87 : 86) << c.what;
    }
}

TEST_F(KeyMappingMenu, LoadingAFileAndResettingChangeTheActiveSetsAtOnce) {
    mkdir("kbd", 0777);
    guard.home().Write("kbd/game.kbd", "UP=84\nL_B=1\n");
    guard.home().Write("kbd/pack.zip", "archives are not listed here");
    Select(MENU_KBD_KBD_SELECT);
    Press(B); // edit the left set
    Select(MENU_KBD_LOAD);
    Press(B);
    Check([] {
        EXPECT_EQ(TextAt(0, 25, 30, Item()), "game.kbd");
        EXPECT_EQ(TextAt(0, 35, 30, Item()), "");
    });
    Press(DOWN);
    Press(B);
    Check([] { EXPECT_EQ(TextAt(80, 25, 20, Rgb(0, 255, 0)), "standard") << "back to the standard set"; });
    Press(A); // the load is not undone
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"yellow:File loaded !"});
    EXPECT_EQ(psp_kbd_mapping[KBD_UP], 84);
    EXPECT_EQ(psp_kbd_mapping_L[KBD_CIRCLE], 1);

    MenuGuard fresh;
    psp_kbd_mapping[KBD_UP] = 5;
    item_ = MENU_KBD_LOAD;
    Select(MENU_KBD_RESET);
    Press(B);
    Check([] { EXPECT_EQ(TextAt(180, 60, 20, Red()), "Reset the keyboard ?"); });
    Press(X);
    Select(ITEM_UP);
    Shows(35, "UP");
    Press(A);
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"red:Reset Keyboard !"});
    EXPECT_EQ(psp_kbd_mapping[KBD_UP], 86);
}

TEST_F(KeyMappingMenu, AnUnwritableMappingFileIsReported) {
    guard.home().Write("kbd", "a file where the directory should be");
    Select(MENU_KBD_SAVE);
    Press(B);
    Press(A);
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"red:Can't save file !"});
}

TEST_F(KeyMappingMenu, SkinsStepBothWaysAndWrap) {
    ASSERT_GE(psp_kbd_last_skin, 0) << "the build's skins beside the tests";
    support::Restore<int> last(psp_kbd_last_skin, psp_kbd_last_skin + 1);
    support::Restore<int> skin(psp_kbd_skin);
    support::Restore<char[DANZEFF_MAX_SKINS][DANZEFF_SKIN_NAME]> names(psp_kbd_skin_dir);
    snprintf(psp_kbd_skin_dir[psp_kbd_last_skin], DANZEFF_SKIN_NAME, "zzz-no-pictures/");
    // The skins beside the test program, by a path that holds in the temporary directory too.
    support::Restore<char[sizeof danzeff_skin_root]> root(danzeff_skin_root);
    ASSERT_TRUE(psp_data_find("graphics", danzeff_skin_root, sizeof danzeff_skin_root));
    const std::string first(psp_kbd_skin_dir[0], strcspn(psp_kbd_skin_dir[0], "/"));
    psp_kbd_skin = 0;
    Select(MENU_KBD_SKIN);
    Press(X); // from the first to the last
    Shows(15, "zzz-no-pictures");
    Press(B); // from the last to the first
    Shows(15, first);
    Press(A);
    Run();
    EXPECT_EQ(psp_kbd_skin, 0);
    EXPECT_EQ(danzeff_initialized, 1) << "the first skin's pictures loaded again";
}

} // namespace
