// The menu toolkit: the character set taken from the machine's ROM, every primitive drawn into
// the screen buffer and read back cell by cell, the key reader's translation, auto-repeat and
// shortcuts, list and number selection, line editing, the file and directory browser, and the
// messages.
#include "core/emuos.h"
#include "tests/support/tempdir.h"
#include "tests/ui/ui_test.h"
#include "ui/ui_basic.h"
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace uitest;

// Fixture for every test that draws or reads keys. Googletest builds a new object per test, so no
// test sees the machine or screen contents of another. SetUp installs the character set before it
// clears the screen, and ReadCell and Text can then be used on a known, blank picture.
class Toolkit : public ::testing::Test {
  protected:
    void SetUp() override {
        InstallTestCharset();
        ClearScreen();
    }
    // A member and not a local of SetUp: it is constructed before SetUp runs and lives until the
    // test body has ended.
    support::FreshMachine machine{MACHINE_XLXE, 64};
};

// ---- Character set ----

// The character ROM lies in the hardware's internal order: internal codes 0-63 are ATASCII
// 32-95, 64-95 are the graphics characters ATASCII 0-31, 96-127 are the same in both.
TEST(ToolkitCharset, IsTakenFromEachMachinesRomInAtasciiOrder) {
    struct Case {
        int type, ram;
        int where; // 0: 0xE000 of the XL/XE OS image, else the address in memory
    };
    const Case cases[] = {{MACHINE_XLXE, 64, 0}, {MACHINE_OSB, 48, 0xe000}, {MACHINE_5200, 16, 0xf800}};
    for (const Case &c : cases) {
        support::FreshMachine fresh(c.type, c.ram);
        // Glyph g fills its eight rows with g + 1, from 1 for glyph 0 to 128 for glyph 127. This
        // fits a byte, and no row is zero, so a copied glyph cannot be mistaken for a blank one.
        uint8_t rom[1024];
        for (int i = 0; i < 1024; i++)
            rom[i] = (uint8_t)(i / 8 + 1); // every row of internal glyph g holds g + 1
        // A where of 0 selects the OS image: it starts at 0xC000, so its offset 0x2000 is address
        // 0xE000. The other two machines are given the set directly in memory. This has to come
        // before BasicUIInit, which reads the ROM.
        memcpy(c.where ? memory + c.where : atari_os + 0x2000, rom, sizeof rom);
        BasicUIInit();
        struct Glyph {
            int atascii, internal;
        };
        // The pairs take both ends of the first two ranges and two codes of the third. For example
        // 'A' is ATASCII 65, so internal 65 - 32 = 0x21, and its rows must read 0x22; 0x11 moves
        // up by 64 to 0x51. Row 3 stands for the whole glyph because its eight rows are equal.
        for (Glyph g : {Glyph{' ', 0x00}, Glyph{'A', 0x21}, Glyph{'_', 0x3f}, Glyph{0x00, 0x40},
                        Glyph{0x11, 0x51}, Glyph{0x1f, 0x5f}, Glyph{'a', 0x61}, Glyph{0x7f, 0x7f}})
            EXPECT_EQ(charset[g.atascii * 8 + 3], g.internal + 1)
                << "machine " << c.type << ", ATASCII " << g.atascii;
    }
}

TEST(ToolkitCharset, IsBuiltOnceAndAMachineWithoutRomGetsOurOwnOssSet) {
    for (int type : {MACHINE_XLXE, MACHINE_5200}) {
        support::FreshMachine fresh(type, type == MACHINE_5200 ? 16 : 64);
        memset(atari_os, 0, sizeof atari_os); // no ROM image: blank where the set is read
        BasicUIInit();
        // The built-in set is stored in internal order too, so the same conversion applies: 'A' is
        // looked up at glyph 0x21 of the image, not at 65.
        EXPECT_EQ(memcmp(charset + 'A' * 8, emuos_image + 0x21 * 8, 8), 0) << type;
        EXPECT_EQ(memcmp(charset + 0x11 * 8, emuos_image + 0x51 * 8, 8), 0) << type; // a frame corner
        // Both places are filled, the one in the OS image and the one at 0xF800, so whichever the
        // machine type reads from, a second build would show up as 0x55 rows.
        memset(atari_os + 0x2000, 0x55, 1024); // a ROM appearing later does not change the set
        memset(memory + 0xf800, 0x55, 1024);
        BasicUIInit();
        EXPECT_EQ(memcmp(charset + 'A' * 8, emuos_image + 0x21 * 8, 8), 0) << type;
    }
}

// ---- Drawing ----

TEST_F(Toolkit, PrintDrawsGlyphsAtTheirGridCellsInTheGivenColours) {
    Print(UI_COLOUR_TEXT, UI_COLOUR_BACK, "Hello", 3, 5, 38);
    // Column 3, row 5 starts at line 24 + 5 * 8, pixel 32 + 3 * 8; bit 7 of a row is its left pixel.
    const uint8_t *h = atari_screen + (24 + 40) * ATARI_WIDTH + 32 + 24;
    // Shifting the row left by col brings that pixel to bit 7, and the mask drops what was shifted
    // beyond it. A row of 0x66 gives 0xcc for col 1, bit 7 set, so the pixel has the text colour
    // 0x9a; for col 0 bit 7 is clear and the background 0x94 is expected.
    for (int r = 0; r < 8; r++)
        for (int col = 0; col < 8; col++)
            EXPECT_EQ(h[r * ATARI_WIDTH + col], (charset['H' * 8 + r] << col) & 0x80 ? 0x9a : 0x94)
                << "row " << r << " pixel " << col;
    EXPECT_EQ(Text(3, 5, 5), "Hello");
    // Seven cells from column 2 cover the five letters and one neighbour on each side, so a glyph
    // painted one cell off or in swapped colours would show.
    EXPECT_EQ(InverseMask(2, 5, 7), ".......");
    // The inverse look comes from the swapped colour arguments alone; 0xc1 without bit 7 is 0x41,
    // the plain 'A'.
    Print(UI_COLOUR_BACK, UI_COLOUR_TEXT, "\xc1", 0, 0, 1); // bit 7 is ignored: an inverse 'A'
    EXPECT_EQ(ReadCell(0, 0).c, 'A');
    EXPECT_TRUE(ReadCell(0, 0).inverse);
}

TEST_F(Toolkit, PrintShortensALongTextAroundThreeDots) {
    std::string fifty;
    for (int i = 0; i < 50; i++)
        fifty += (char)('A' + i % 26);
    Print(UI_COLOUR_TEXT, UI_COLOUR_BACK, fifty.c_str(), 1, 2, 38);
    // Of 38 cells three go to the dots and 35 to the text: 17 characters from the front and 18
    // from the end, the odd one going to the end.
    EXPECT_EQ(Text(1, 2, 38), fifty.substr(0, 17) + "..." + fifty.substr(50 - 18));
    // Column 39 is the first cell after the 38 that start at column 1, so it must stay blank.
    EXPECT_EQ(Text(39, 2, 1), " ");
    // The boundary case: eleven characters in a width of eleven must not be shortened.
    Print(UI_COLOUR_TEXT, UI_COLOUR_BACK, "exactly ten", 1, 3, 11); // fits: shown whole
    EXPECT_EQ(Text(1, 3, 11), "exactly ten");
}

TEST_F(Toolkit, BoxDrawsItsFrameWithTheLineCharacters) {
    // Printed before the frame, so that row 3 also proves that Box leaves the cells inside it
    // alone.
    Print(UI_COLOUR_TEXT, UI_COLOUR_BACK, "in", 3, 3, 2);
    // The two corners are inclusive: columns 2 to 6 and rows 2 to 5 make a frame 5 wide and 4
    // high, with 3 by 2 cells inside.
    Box(UI_COLOUR_TEXT, UI_COLOUR_BACK, 2, 2, 6, 5);
    const std::string corner_top = {'\x11', '\x12', '\x12', '\x12', '\x05'};
    const std::string corner_bottom = {'\x1a', '\x12', '\x12', '\x12', '\x03'};
    EXPECT_EQ(Text(2, 2, 5), corner_top);
    EXPECT_EQ(Text(2, 3, 5), "|in |");
    EXPECT_EQ(Text(2, 4, 5), "|   |");
    EXPECT_EQ(Text(2, 5, 5), corner_bottom);
}

TEST_F(Toolkit, ClearScreenBlanksTheBufferAndPaintsTheTextArea) {
    // 0x55 is neither the background colour nor 0, so a pixel that ClearScreen misses fails in
    // either area.
    memset(atari_screen, 0x55, ATARI_WIDTH * ATARI_HEIGHT);
    ClearScreen();
    for (int line : {0, 23, 24, 215, 216, 239})
        for (int x : {0, 31, 32, 351, 352, 383}) {
            bool text_area = line >= 24 && line < 216 && x >= 32 && x < 352;
            EXPECT_EQ(atari_screen[line * ATARI_WIDTH + x], text_area ? 0x94 : 0) << line << "," << x;
        }
}

// ---- Keys ----

TEST_F(Toolkit, KeyReaderTranslatesAtariKeyCodes) {
    struct Case {
        int code, ascii;
    };
    // Bit 6 of a key code is Shift and bit 7 is Control, so one key can give three results: 0x34
    // is backspace, 0x74 deletes the line and 0xb4 deletes a character. In the same way 0x3f is
    // 'a' and 0x7f is 'A'. The last code has no translation: the reader returns 0 for it instead
    // of waiting for another key.
    const Case cases[] = {
        {0x0c, UI_KEY_RETURN},
        {0x1c, UI_KEY_ESCAPE},
        {0x8e, UI_KEY_UP},
        {0x8f, UI_KEY_DOWN},
        {0x86, UI_KEY_LEFT},
        {0x87, UI_KEY_RIGHT},
        {0x21, UI_KEY_SPACE},
        {0x34, UI_KEY_BACKSPACE},
        {0x2c, UI_KEY_TAB},
        {0x74, UI_KEY_DELETE_LINE},
        {0xb4, UI_KEY_DELETE_CHAR},
        {0x76, UI_KEY_CLEAR},
        {0x3f, 'a'},
        {0x7f, 'A'},
        {0x1f, '1'},
        {0x26, '/'},
        {0x22, '.'},
        {0x4e, '_'},
        {0xc0, 0},
    };
    for (const Case &c : cases) {
        ScriptedUser user({Key(c.code)});
        EXPECT_EQ(GetKeyPress(), c.ascii) << "key code " << c.code;
    }
}

// A key held down by the frame clock of the test.
struct Held {
    // The key counts as down from frame 1 to frame 59. The state is static so that the functions
    // can be installed as hooks without an object.
    static int source(void) { return frames >= 1 && frames < 60 ? K_DOWN : KC_NONE; }
    static void frame(void) { frames++; }
    static inline int frames = 0;
};

TEST_F(Toolkit, HeldKeyRepeatsAfterTwentyFramesThenEveryThree) {
    // The key goes down at frame 1 and stays down until frame 60.
    Held::frames = 0;
    // The three hooks replace the keyboard, the wait for a frame and the display. Time advances
    // only when the reader waits, which makes the frame counts exact.
    ui_key_source = Held::source;
    ui_frame_wait = Held::frame;
    ui_display_screen = [] {};
    std::vector<int> at;
    // The reads end at frames 1, 22, 26, 30 and 34. All are below 60, so the key is never released
    // inside the loop and every read after the first is a repeat.
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(GetKeyPress(), UI_KEY_DOWN);
        at.push_back(Held::frames);
    }
    // Each read waits its own frame before it polls; the repeat delay comes on top of it.
    EXPECT_EQ(at, (std::vector<int>{1, 1 + 20 + 1, 22 + 3 + 1, 26 + 4, 30 + 4}));
    // At frame 100 the held key is up, so no repeat delay is spent. The read waits its one frame,
    // and at 101 the new source reports the key.
    Held::frames = 100; // let go: the next press reads at once and the delay is 20 again
    ui_key_source = [] { return Held::frames >= 101 ? K_DOWN : KC_NONE; };
    EXPECT_EQ(GetKeyPress(), UI_KEY_DOWN);
    EXPECT_EQ(Held::frames, 101);
    EXPECT_EQ(key_repeat, 20);
}

TEST_F(Toolkit, FrontEndShortcutsAreKeptAndEveryReadThenGivesEscape) {
    struct Case {
        int code, function;
    };
    const Case cases[] = {{KC_SCREENSHOT_INTERLACE, 11},
                          {KC_SCREENSHOT, 10},
                          {KC_EXIT, 17},
                          {KC_COLDSTART, 14},
                          {KC_WARMSTART, 13}};
    for (const Case &c : cases) {
        // This must be reset for each case: while a shortcut is pending, every read returns Escape
        // without looking at the keyboard, and the scripted key would never be read.
        alt_function = -1;
        ScriptedUser user({Key(c.code)});
        EXPECT_EQ(GetKeyPress(), UI_KEY_ESCAPE);
        EXPECT_EQ(alt_function, c.function);
        // An unchanged frame count proves that the second read did not wait. Because lists, the
        // line editor and the browser all end on Escape, a shortcut pressed inside nested dialogs
        // closes them one after another.
        int frames = user.frames;
        EXPECT_EQ(GetKeyPress(), UI_KEY_ESCAPE); // at once, without reading a key
        EXPECT_EQ(user.frames, frames);
        EXPECT_TRUE(user.Done());
    }
    // The last case of the loop left its shortcut pending; without this reset the read below would
    // give Escape instead of 'a'.
    alt_function = -1;
    ScriptedUser user({Key(KC_UI), Key(KC_BREAK), Key(0x3f)}); // the menu key and BREAK are ignored
    EXPECT_EQ(GetKeyPress(), 'a');
    EXPECT_EQ(alt_function, -1);
}

// ---- Lists ----

// A list at column 1, row 2, 20 wide, in one column of 5 rows.
struct ListCase {
    std::vector<Step> keys;
    int start;
    // The value Select returns, an item index or one of the UI_SELECT codes, and how the user
    // ended the list. For Escape and Tab the kind is 0, the value the tests start it with.
    int expected, kind;
};

TEST_F(Toolkit, SelectMovesOverHeadingsAndEndsWithTheKeysKind) {
    const char *items[] = {"apple", "Banana", "-- heading --", "avocado", "cherry"};
    const int heading[] = {0, 0, 1, 0, 0};
    // In the fourth case Up goes from 4 to 3, and the second Up passes the heading at 2 and lands
    // on 1. In the fifth the search for "a" begins after item 3, finds nothing in "cherry", wraps
    // and stops at "apple". Unlike the arrow keys, the letter search does not skip headings.
    const ListCase cases[] = {
        {Keys({K_DOWN, K_DOWN, K_RETURN}), 0, 3, UI_USER_SELECT}, // the heading is skipped
        {Keys({K_UP, K_RETURN}), 0, 0, UI_USER_SELECT},           // nothing above the first
        {Keys({K_DOWN, K_SPACE}), 4, 4, UI_USER_TOGGLE},          // nothing below the last
        {Keys({K_UP, K_UP, K_BACKSPACE}), 4, 1, UI_USER_DELETE},
        {Script({Type("a"), Keys({K_RETURN})}), 3, 0, UI_USER_SELECT}, // by first letter, wrapping, any case
        {Script({Type("b"), Keys({K_RETURN})}), 0, 1, UI_USER_SELECT},
        {Script({Type("-"), Keys({K_RETURN})}), 0, 2, UI_USER_SELECT}, // a letter may land on a heading
        {Keys({K_ESC}), 1, UI_SELECT_ESCAPE, 0},
        {Keys({K_TAB}), 1, UI_SELECT_TAB, 0},
    };
    for (const ListCase &c : cases) {
        ScriptedUser user(c.keys);
        int kind = 0;
        // After the items come the prefixes, suffixes, item tips and heading flags, where null
        // means none. Then follow 5 rows, 1 column, the position (1, 2), the width 20, drag mode
        // off, the common tip and the place for the kind.
        EXPECT_EQ(
            Select(c.start, 5, items, nullptr, nullptr, nullptr, heading, 5, 1, 1, 2, 20, 0, nullptr, &kind),
            c.expected);
        EXPECT_EQ(kind, c.kind);
        // The whole script must be used up: a key left over would mean that Select ended too
        // early.
        EXPECT_TRUE(user.Done());
    }
}

TEST_F(Toolkit, SelectDrawsPrefixItemAndSuffixAtTheRightEndWithTheCurrentItemInverse) {
    const char *items[] = {"Off", "a very long name of a disk image file"};
    const char *prefix[] = {" D1:", "*D2:"};
    const char *suffix[] = {"Yes", nullptr};
    // A Do step runs inside Select, between two keys, so it sees the list as the user would at
    // that moment. The same pattern is used for the other dialogs below.
    ScriptedUser user({Do([] {
                           EXPECT_EQ(Text(1, 2, 20), " D1:Off          Yes");
                           EXPECT_EQ(InverseMask(1, 2, 20), std::string(20, '#'));
                           // The prefix and the item are shortened as one text: 4 + 37 characters
                           // in 20 cells leave 17 beside the dots, 8 in front ("*D2:a ve") and 9
                           // at the end ("mage file").
                           EXPECT_EQ(Text(1, 3, 20), "*D2:a ve...mage file");
                           EXPECT_EQ(InverseMask(1, 3, 20), std::string(20, '.'));
                           EXPECT_EQ(Row(UI_TIP_ROW), ""); // the first item fits: no tip
                       }),
                       Key(K_DOWN), Do([] {
                           EXPECT_EQ(InverseMask(1, 2, 20), std::string(20, '.'));
                           // the whole text of an item too long for its width, centred
                           std::string tip = "a very long name of a disk image file";
                           // The tip has 37 characters, so centring it in 40 columns starts it at
                           // (40 - 37) / 2 = 1. The 38th cell stays blank, and going back up must
                           // wipe the whole tip again.
                           EXPECT_EQ(Text(1, UI_TIP_ROW, 38), tip + " ");
                           EXPECT_EQ(InverseMask(1, UI_TIP_ROW, 37), std::string(37, '#'));
                       }),
                       Key(K_UP), Do([] { EXPECT_EQ(Row(UI_TIP_ROW), ""); }), Key(K_RETURN)});
    // The last argument may be null when the caller does not need to know which key ended the
    // list.
    EXPECT_EQ(Select(0, 2, items, prefix, suffix, nullptr, nullptr, 5, 1, 1, 2, 20, 0, nullptr, nullptr), 0);
}

TEST_F(Toolkit, SelectShowsAnItemsOwnTipElseTheCommonOne) {
    const char *items[] = {"one", "two"};
    const char *tips[] = {"Return:insert", nullptr};
    ScriptedUser user({Do([] {
                           // Centred in 40 columns: 13 characters start at (40 - 13) / 2 = 13, and
                           // the 6 of "common" at 17.
                           EXPECT_EQ(Row(UI_TIP_ROW), std::string(13, ' ') + "Return:insert");
                           EXPECT_EQ(InverseMask(13, UI_TIP_ROW, 13), std::string(13, '#'));
                       }),
                       Key(K_DOWN), Do([] { EXPECT_EQ(Row(UI_TIP_ROW), std::string(17, ' ') + "common"); }),
                       Key(K_ESC)});
    Select(0, 2, items, nullptr, nullptr, tips, nullptr, 5, 1, 1, 2, 20, 0, "common", nullptr);
}

TEST_F(Toolkit, SelectMovesByColumnsAndScrollsWholeColumns) {
    std::vector<std::string> names;
    std::vector<const char *> items;
    for (int i = 0; i < 30; i++)
        names.push_back("item" + std::to_string(i));
    // The pointers are taken only after all names are in place. While names still grows it may
    // move its strings, and the text of a short string can lie inside the string object, so
    // earlier pointers would dangle.
    for (auto &n : names)
        items.push_back(n.c_str());
    // Left and Right move by one column, which is 5 items: 2 goes to 7. Beyond an end the move is
    // cut short: 3 - 5 gives 0 and 27 + 5 gives 29.
    const ListCase cases[] = {
        {Keys({K_RIGHT, K_RETURN}), 2, 7, UI_USER_SELECT},
        {Keys({K_LEFT, K_RETURN}), 3, 0, UI_USER_SELECT},    // not below the first
        {Keys({K_RIGHT, K_RETURN}), 27, 29, UI_USER_SELECT}, // not beyond the last
    };
    for (const ListCase &c : cases) {
        ScriptedUser user(c.keys);
        int kind = 0;
        EXPECT_EQ(Select(c.start, 30, items.data(), nullptr, nullptr, nullptr, nullptr, 5, 2, 1, 2, 8, 0,
                         nullptr, &kind),
                  c.expected);
    }
    // Two columns of five show items 0-9; moving to item 10 shows 5-14, item 10 at the top of
    // the second column.
    ScriptedUser user({Key(K_RIGHT), Key(K_RIGHT), Do([] {
                           // The second column begins at 1 + 8 + 1 = 10, one blank cell after the
                           // first. Item 10 is the first one not visible before the move, and the
                           // list shifts by a full column of 5, not by the single item needed.
                           EXPECT_EQ(Text(1, 2, 8), "item5   ");
                           EXPECT_EQ(Text(10, 2, 8), "item10  ");
                           EXPECT_EQ(InverseMask(10, 2, 8), "########");
                           EXPECT_EQ(Text(10, 6, 8), "item14  ");
                       }),
                       Key(K_ESC)});
    Select(0, 30, items.data(), nullptr, nullptr, nullptr, nullptr, 5, 2, 1, 2, 8, 0, nullptr, nullptr);
}

TEST_F(Toolkit, SelectInDragModeEndsOnUpAndDownAndIgnoresMoves) {
    const char *items[] = {"first", "second", "third"};
    // The returned index stays that of the item being dragged, and the kind tells the caller the
    // direction. In the last case Right, Left and "t", which would otherwise go to "third", leave
    // the selection on 1.
    const ListCase cases[] = {
        {Keys({K_UP}), 1, 1, UI_USER_DRAG_UP},
        {Keys({K_DOWN}), 1, 1, UI_USER_DRAG_DOWN},
        {Script({Keys({K_RIGHT, K_LEFT}), Type("t"), Keys({K_SPACE})}), 1, 1, UI_USER_TOGGLE},
    };
    for (const ListCase &c : cases) {
        ScriptedUser user(c.keys);
        int kind = 0;
        EXPECT_EQ(
            Select(c.start, 3, items, nullptr, nullptr, nullptr, nullptr, 5, 1, 1, 2, 20, 1, nullptr, &kind),
            c.expected);
        EXPECT_EQ(kind, c.kind);
        EXPECT_TRUE(user.Done());
    }
}

TEST_F(Toolkit, MenuFullScreenHasTitleFrameCheckBoxesAndReturnValues) {
    // The second field is the value to return, not an index. A hidden entry takes no row, so
    // "Ticked:" follows "Plain" directly. With UI_ITEM_TIP the last field is shown as the tip and
    // not at the right end. The entry of zeros and nulls ends the list.
    const ui_menu_item menu[] = {
        {UI_ITEM_ACTION, 7, nullptr, "Plain", "F5"},
        {UI_ITEM_HIDDEN, 8, nullptr, "Hidden", nullptr},
        {UI_ITEM_CHECKBOX | UI_ITEM_CHECKED, 9, nullptr, "Ticked:", nullptr},
        {UI_ITEM_CHECKBOX, 10, nullptr, "Not ticked:", nullptr},
        {UI_ITEM_ACTION | UI_ITEM_TIP, 11, " D1:", "Empty", "Return:insert"},
        {0, 0, nullptr, nullptr, nullptr},
    };
    ScriptedUser user({Do([] {
                           EXPECT_EQ(Row(0), std::string(17, ' ') + "Title");
                           EXPECT_EQ(ReadCell(0, 1).c, 0x11);
                           EXPECT_EQ(ReadCell(39, 23).c, 0x03);
                           EXPECT_EQ(Text(1, 2, 38), "Plain" + std::string(31, ' ') + "F5");
                           EXPECT_EQ(Text(1, 3, 38), "Ticked:" + std::string(28, ' ') + "Yes");
                           // "No" is padded to the three cells of "Yes", so both begin in the same
                           // column: 11 + 24 + 3 = 38.
                           EXPECT_EQ(Text(1, 4, 38), "Not ticked:" + std::string(24, ' ') + "No ");
                           EXPECT_EQ(Text(1, 5, 38), " D1:Empty" + std::string(29, ' '));
                           // The default is given as a return value: 10 belongs to the fourth
                           // entry, which is on the third row because of the hidden one.
                           EXPECT_EQ(InverseMask(1, 4, 38), std::string(38, '#')); // the default
                       }),
                       Key(K_DOWN), Do([] { EXPECT_EQ(FindRow("Return:insert"), UI_TIP_ROW); }),
                       Key(K_RETURN)});
    int kind = 0;
    EXPECT_EQ(BasicUISelect("Title", 0, 10, menu, &kind), 11);
    EXPECT_EQ(kind, UI_USER_SELECT);
}

TEST_F(Toolkit, PopupMenuIsABoxAroundItsEntriesInTheMiddle) {
    const ui_menu_item menu[] = {
        {UI_ITEM_ACTION, 0, nullptr, "none", nullptr},
        {UI_ITEM_ACTION, 1, nullptr, "blue/brown 1", nullptr},
        {UI_ITEM_ACTION, 2, nullptr, "blue/brown 2", nullptr},
        {UI_ITEM_ACTION, 3, nullptr, "GTIA", nullptr},
        {UI_ITEM_ACTION, 4, nullptr, "CTIA", nullptr},
        {0, 0, nullptr, nullptr, nullptr},
    };
    // Written first, in a row the popup does not cover, to show that a popup leaves the rest of
    // the screen standing.
    Print(UI_COLOUR_TEXT, UI_COLOUR_BACK, "underneath", 0, 0, 38);
    // 5 entries 12 wide: the list at column 14, rows 9-13, the frame around it.
    ScriptedUser user({Do([] {
                           // The longest entry has 12 characters, so the list starts at (40 - 12)
                           // / 2 = 14, and 5 entries start at row (24 - 5) / 2 = 9. The frame lies
                           // one cell outside: columns 13 and 26, rows 8 and 14.
                           EXPECT_EQ(ReadCell(13, 8).c, 0x11);
                           EXPECT_EQ(ReadCell(26, 8).c, 0x05);
                           EXPECT_EQ(ReadCell(13, 14).c, 0x1a);
                           EXPECT_EQ(ReadCell(26, 14).c, 0x03);
                           EXPECT_EQ(Text(14, 9, 12), "none        ");
                           EXPECT_EQ(Text(14, 13, 12), "CTIA        ");
                           // The default, 3, is the fourth entry and so on row 9 + 3 = 12; one
                           // step up makes the menu return 2.
                           EXPECT_EQ(InverseMask(14, 12, 12), std::string(12, '#'));
                           EXPECT_EQ(Row(0), "underneath"); // drawn over what is there
                       }),
                       Key(K_UP), Key(K_RETURN)});
    EXPECT_EQ(BasicUISelect(nullptr, UI_SELECT_POPUP, 3, menu, nullptr), 2);
}

TEST_F(Toolkit, MenuWithoutEntriesReturnsAtOnce) {
    // Hidden entries do not count, so this menu is as empty as one with just the end marker. The
    // result is -1 even though the default matches the hidden entry.
    const ui_menu_item menu[] = {{UI_ITEM_HIDDEN, 1, nullptr, "gone", nullptr},
                                 {0, 0, nullptr, nullptr, nullptr}};
    ScriptedUser user({});
    EXPECT_EQ(BasicUISelect("Empty", 0, 1, menu, nullptr), -1);
    EXPECT_EQ(user.frames, 0);
}

// ---- Numbers ----

TEST_F(Toolkit, NumberDialogOfFewNumbersIsOneFramedColumn) {
    // 1-4: the box from column 18 to 21, rows 9 to 14; the numbers at column 19 from row 10.
    ScriptedUser user({Do([] {
                           EXPECT_EQ(ReadCell(18, 9).c, 0x11);
                           EXPECT_EQ(ReadCell(21, 14).c, 0x03);
                           EXPECT_EQ(Text(19, 10, 2), " 1");
                           EXPECT_EQ(Text(19, 13, 2), " 4");
                           EXPECT_EQ(InverseMask(19, 11, 2), "##"); // the default, 2
                       }),
                       Key(K_DOWN), Key(K_RETURN)});
    EXPECT_EQ(BasicUISelectInt(2, 1, 4), 3);
    // Escape gives back the default, not the number the cursor had reached, which was 3.
    ScriptedUser cancel({Key(K_DOWN), Key(K_ESC)});
    EXPECT_EQ(BasicUISelectInt(2, 1, 4), 2);
}

TEST_F(Toolkit, NumberDialogOfManyNumbersHasColumnsOfTen) {
    // 1-99: ten columns from column 5, rows 7-16, in the box from column 4 to 34, rows 6-17.
    ScriptedUser user({Do([] {
                           // Ten columns of two digits with a blank between them are 10 * 3 - 1 =
                           // 29 wide and start at (40 - 29) / 2 = 5. The right side of the frame
                           // is at 5 + 29 = 34. The rows start at (24 - 10) / 2 = 7.
                           EXPECT_EQ(ReadCell(4, 6).c, 0x11);
                           EXPECT_EQ(ReadCell(34, 17).c, 0x03);
                           EXPECT_EQ(Text(5, 7, 2), " 1");
                           EXPECT_EQ(Text(8, 7, 2), "11");
                           EXPECT_EQ(Text(32, 15, 2), "99");
                           // 25 is the number at index 24: column 24 / 10 = 2 and row 24 % 10 = 4,
                           // so it is at 5 + 2 * 3 = 11 and 7 + 4 = 11. Right moves ten numbers
                           // on, to 35.
                           EXPECT_EQ(InverseMask(11, 11, 2), "##"); // 25
                       }),
                       Key(K_RIGHT), Key(K_RETURN)});
    EXPECT_EQ(BasicUISelectInt(25, 1, 99), 35);
    ScriptedUser start({Key(K_RETURN)});
    EXPECT_EQ(BasicUISelectInt(0, 1, 99), 1); // a default outside the range starts on the first
}

TEST_F(Toolkit, NumberDialogRefusesRangesBeyondTwoDigits) {
    // The three ranges are too large, reversed and negative. Each returns the default unchanged,
    // and a frame count of 0 shows that no dialog waited for a key.
    ScriptedUser user({});
    EXPECT_EQ(BasicUISelectInt(5, 0, 100), 5);
    EXPECT_EQ(BasicUISelectInt(5, 3, 2), 5);
    EXPECT_EQ(BasicUISelectInt(5, -1, 9), 5);
    EXPECT_EQ(user.frames, 0);
}

// ---- Line editing ----

struct EditCase {
    const char *start;
    std::vector<Step> keys;
    // 1 when Return accepted the text, 0 when Escape left it.
    int result;
    const char *expected;
};

TEST_F(Toolkit, LineEditingInsertsDeletesAndMovesTheCursor) {
    // The cursor starts behind the last character. Backspace removes the character to its left,
    // and K_DELETE_CHAR the one under it. In the long case the fourth Left stops at 0, where
    // backspace has nothing to remove; Right then puts the cursor on "b", which is deleted.
    const EditCase cases[] = {
        {"abc", Script({Type("de"), Keys({K_RETURN})}), 1, "abcde"},
        {"abc", Script({Keys({K_LEFT, K_LEFT}), Type("X"), Keys({K_RETURN})}), 1, "aXbc"},
        {"abc", Keys({K_LEFT, K_BACKSPACE, K_RETURN}), 1, "ac"},
        {"abc", Keys({K_LEFT, K_LEFT, K_DELETE_CHAR, K_RETURN}), 1, "ac"},
        {"abc", Keys({K_LEFT, K_LEFT, K_LEFT, K_LEFT, K_BACKSPACE, K_RIGHT, K_DELETE_CHAR, K_RETURN}), 1,
         "ac"},
        {"abc", Keys({K_RIGHT, K_DELETE_CHAR, K_RETURN}), 1, "abc"}, // nothing right of the end
        {"abc", Script({Keys({K_CLEAR}), Type("z"), Keys({K_RETURN})}), 1, "z"},
        {"abc", Keys({K_DELETE_LINE, K_RETURN}), 1, ""},
        {"abc", Script({Type("def"), Keys({K_ESC})}), 0, "abc"},               // cancelled: unchanged
        {"abcdefg", Script({Type("hijk"), Keys({K_RETURN})}), 1, "abcdefghi"}, // size 10: 9 characters
    };
    for (const EditCase &c : cases) {
        // The size passed to the editor includes the terminating zero, so 9 characters fit. Of
        // "hijk" typed after "abcdefg" only "hi" is taken, and the rest is dropped without ending
        // the edit.
        char text[10];
        strcpy(text, c.start);
        ScriptedUser user(c.keys);
        EXPECT_EQ(BasicUIEditString("Title", text, sizeof text), c.result) << c.start;
        EXPECT_STREQ(text, c.expected);
        EXPECT_TRUE(user.Done());
    }
}

TEST_F(Toolkit, LineEditingShowsTheTitleAndKeepsTheCursorVisible) {
    char text[64] = "0123456789012345678901234567890123456789"; // 40 characters
    // Columns 3 to 36, rows 11 to 13: 32 characters visible from column 4; the cursor at the
    // end, an inverse blank in the last visible column.
    ScriptedUser user({Do([] {
                           EXPECT_EQ(ReadCell(3, 11).c, 0x11);
                           // The title is written over the top line of the frame, starting in the
                           // column of the text.
                           EXPECT_EQ(Text(4, 11, 5), "Print");
                           EXPECT_EQ(ReadCell(36, 13).c, 0x03);
                           // The cursor is at position 40 and must be in the last of 32 columns,
                           // so the view starts at 40 - 31 = 9: characters 9 to 39, then the blank
                           // under the cursor.
                           EXPECT_EQ(Text(4, 12, 32), "9012345678901234567890123456789 ");
                           EXPECT_EQ(InverseMask(4, 12, 32), std::string(31, '.') + "#");
                       }),
                       Key(K_LEFT), Key(K_LEFT), Do([] {
                           // the view follows the cursor: "8", the 39th character, in the last column
                           EXPECT_EQ(ReadCell(35, 12).c, '8');
                           // Two steps left put the cursor at 38, and the view now starts at 38 -
                           // 31 = 7.
                           EXPECT_EQ(InverseMask(4, 12, 32), std::string(31, '.') + "#");
                       }),
                       Key(K_ESC)});
    EXPECT_EQ(BasicUIEditString("Print command", text, sizeof text), 0);
}

TEST_F(Toolkit, SaveDialogStartsInTheFirstDirectoryAndNeedsAName) {
    // An empty name makes the dialog start with the first directory and a slash. With Return at
    // once, no file is named and the caller's buffer stays empty.
    char dirs[2][UTIL_PATH_SIZE] = {"/games/saves", "/other"};
    char name[UTIL_PATH_SIZE] = "";
    ScriptedUser empty(
        {Do([] { EXPECT_EQ(FindRow("Save as ([Tab] = directory locator)"), 11); }), Key(K_RETURN)});
    EXPECT_EQ(BasicUIGetSaveFilename(name, dirs, 2), 0); // "/games/saves/" names no file
    EXPECT_STREQ(name, "");
    // The name is still empty, so this call starts from "/games/saves/" again, and the typed text
    // goes behind the slash.
    ScriptedUser typed(Script({Type("x.sta"), Keys({K_RETURN})}));
    EXPECT_EQ(BasicUIGetSaveFilename(name, dirs, 2), 1);
    EXPECT_STREQ(name, "/games/saves/x.sta");
}

TEST_F(Toolkit, TabInTheSaveDialogReplacesTheDirectoryAndKeepsTheName) {
    support::TempHome home;
    mkdir(home.path("saves").c_str(), 0755);
    char name[UTIL_PATH_SIZE];
    // The file itself does not exist, so the browser cannot preselect it and starts on its first
    // entry.
    snprintf(name, sizeof name, "%s/shot.png", home.dir().c_str());
    // The browser opens on the name's directory, on "[..]"; down to "[saves]", enter it, and
    // space takes it.
    ScriptedUser user({Key(K_TAB), Key(K_DOWN), Key(K_RETURN), Key(K_SPACE), Key(K_RETURN)});
    EXPECT_EQ(BasicUIGetSaveFilename(name, nullptr, 0), 1);
    // The browser reports directories with symbolic links resolved, and the temporary directory
    // may be reached through one. The expected path therefore has to be resolved as well.
    char real[UTIL_PATH_SIZE];
    ASSERT_NE(realpath(home.path("saves").c_str(), real), nullptr);
    EXPECT_EQ(std::string(name), std::string(real) + "/shot.png");
}

// ---- The file and directory browser ----

class Browser : public Toolkit {
  protected:
    // Overriding replaces the base version, so Toolkit::SetUp has to be called by hand; without it
    // there would be no character set to read the list back with.
    void SetUp() override {
        Toolkit::SetUp();
        // The directories are made first because "sub/x.bin" is written into one of them.
        for (const char *d : {"sub", ".cfg", "Zeta"})
            mkdir(home.path(d).c_str(), 0755);
        for (const char *f : {"b.atr", "A.xex", "c.txt", ".hidden", "sub/x.bin"})
            home.Write(f, "data");
        char real[UTIL_PATH_SIZE];
        root = realpath(home.dir().c_str(), real) ? real : home.dir();
    }
    support::TempHome home;
    std::string root; // the directory, as the browser names it
};

TEST_F(Browser, ListsDirectoriesInBracketsFirstThenFilesIgnoringCase) {
    const char *names[] = {"c.txt", "[Zeta]", "A.xex", "[..]", ".hidden", "[sub]", "[.cfg]", "b.atr", "[-x]"};
    // Sorts the pointers in place. Within a group, names with a leading dot come first: by plain
    // character order '-' (0x2d) would put "[-x]" before "[.cfg]" ('.' is 0x2e).
    FilenamesSort(names, 9);
    std::vector<std::string> sorted(names, names + 9);
    EXPECT_EQ(sorted, (std::vector<std::string>{"[..]", "[.cfg]", "[-x]", "[sub]", "[Zeta]", ".hidden",
                                                "A.xex", "b.atr", "c.txt"}));
    // The browser shows the directory as its title and the list in two columns of 18.
    char path[UTIL_PATH_SIZE] = "";
    snprintf(path, sizeof path, "%s/b.atr", root.c_str());
    std::string title = root;
    ScriptedUser user({Do([&] {
                           // A longer path is shortened around dots in the title and could not be
                           // found whole, so it is checked only when it fits.
                           if (title.size() <= 37) {
                               EXPECT_NE(Row(0).find(title), std::string::npos) << Row(0);
                           }
                           EXPECT_EQ(Text(1, 2, 18), "[..]              ");
                           EXPECT_EQ(Text(1, 3, 18), "[.cfg]            ");
                           EXPECT_EQ(Text(1, 4, 18), "[sub]             ");
                           EXPECT_EQ(Text(1, 5, 18), "[Zeta]            ");
                           EXPECT_EQ(Text(1, 6, 18), ".hidden           ");
                           EXPECT_EQ(Text(1, 8, 18), "b.atr             ");
                           EXPECT_EQ(InverseMask(1, 8, 18), std::string(18, '#')); // preselected
                       }),
                       Key(K_RETURN)});
    // The arguments are the path, which is both the starting point and the result, the directory
    // mode flag, and the directories to offer with their count. It returns 1 when something was
    // chosen and 0 when not.
    EXPECT_EQ(FileSelector(path, 0, nullptr, 0), 1);
    EXPECT_EQ(std::string(path), root + "/b.atr");
}

TEST_F(Browser, EntersDirectoriesAndGoesBackUpToTheOneItLeft) {
    char dirs[1][UTIL_PATH_SIZE];
    Util_strlcpy(dirs[0], home.dir().c_str(), UTIL_PATH_SIZE);
    // An empty path makes the browser start in the first of the given directories.
    char path[UTIL_PATH_SIZE] = "";
    // From the first directory: down twice to "[sub]", in; backspace goes up with "[sub]"
    // chosen; in again; down to "x.bin".
    ScriptedUser user({Key(K_DOWN), Key(K_DOWN), Key(K_RETURN), Key(K_BACKSPACE),
                       Do([] { EXPECT_EQ(InverseMask(1, 4, 5), "#####"); }), Key(K_RETURN),
                       Do([] { EXPECT_EQ(Text(1, 3, 5), "x.bin"); }), Key(K_DOWN), Key(K_RETURN)});
    EXPECT_EQ(FileSelector(path, 0, dirs, 1), 1);
    EXPECT_EQ(std::string(path), root + "/sub/x.bin");
    EXPECT_TRUE(user.Done());
}

TEST_F(Browser, DirectoryModeTakesTheCurrentDirectoryWithSpaceAndIgnoresFiles) {
    char path[UTIL_PATH_SIZE];
    Util_strlcpy(path, home.path("sub").c_str(), sizeof path);
    // The tip is shown in directory mode. Return on x.bin must neither end the browser nor move
    // the cursor, or the following Up would not reach "[..]".
    ScriptedUser user({Do([] { EXPECT_EQ(FindRow("Space: select current directory"), UI_TIP_ROW); }),
                       Key(K_DOWN), Key(K_RETURN), // x.bin: a file, ignored
                       Key(K_UP), Key(K_RETURN),   // "[..]": up
                       Key(K_SPACE)});
    EXPECT_EQ(FileSelector(path, 1, nullptr, 0), 1);
    EXPECT_EQ(std::string(path), root);
}

TEST_F(Browser, TabGoesToTheNextGivenDirectoryThatExists) {
    char dirs[3][UTIL_PATH_SIZE];
    Util_strlcpy(dirs[0], home.path("sub").c_str(), UTIL_PATH_SIZE);
    Util_strlcpy(dirs[1], home.path("missing").c_str(), UTIL_PATH_SIZE);
    Util_strlcpy(dirs[2], home.path("Zeta").c_str(), UTIL_PATH_SIZE);
    char path[UTIL_PATH_SIZE] = "";
    std::string zeta = root + "/Zeta", sub = root + "/sub";
    // The first Tab leaves "sub", skips "missing" and reaches "Zeta"; the second wraps round to
    // "sub". Looking for the last part of the path works even with a shortened title, because
    // shortening keeps the end of the text.
    ScriptedUser user({Key(K_TAB), Do([&] { EXPECT_NE(Row(0).find("Zeta"), std::string::npos) << Row(0); }),
                       Key(K_TAB), Do([&] { EXPECT_NE(Row(0).find("sub"), std::string::npos) << Row(0); }),
                       Key(K_SPACE)});
    EXPECT_EQ(FileSelector(path, 1, dirs, 3), 1);
    EXPECT_EQ(std::string(path), sub);
}

TEST_F(Browser, TellsWhenADirectoryCannotBeReadOrEntered) {
    char path[UTIL_PATH_SIZE];
    Util_strlcpy(path, home.path("missing").c_str(), sizeof path);
    ScriptedUser none({Do([] {
                           EXPECT_EQ(Text(7, UI_TIP_ROW, 25), "No files inside directory");
                           EXPECT_EQ(InverseMask(7, UI_TIP_ROW, 25), std::string(25, '#'));
                       }),
                       Key(K_RETURN)});
    // With nothing to list, the key only dismisses the message and the browser ends as if
    // cancelled.
    EXPECT_EQ(FileSelector(path, 1, nullptr, 0), 0);
    EXPECT_TRUE(none.Done());

    // "[Zeta]" goes away while the list is shown.
    Util_strlcpy(path, home.dir().c_str(), sizeof path);
    std::string zeta = home.path("Zeta");
    // Three steps down pass "[.cfg]" and "[sub]" and stop on "[Zeta]", which is empty and so can
    // be removed. After the message is dismissed the old list is still open, and it takes the
    // final Escape to leave it.
    ScriptedUser gone({Key(K_DOWN), Key(K_DOWN), Key(K_DOWN), Do([&] { rmdir(zeta.c_str()); }), Key(K_RETURN),
                       Do([] { EXPECT_EQ(Text(4, UI_TIP_ROW, 31), "Cannot enter selected directory"); }),
                       Key(K_RETURN), Key(K_ESC)});
    EXPECT_EQ(FileSelector(path, 1, nullptr, 0), 0);
    EXPECT_TRUE(gone.Done());

    // The directory and its parent go away while the list is shown.
    mkdir(home.path("a").c_str(), 0755);
    mkdir(home.path("a/b").c_str(), 0755);
    Util_strlcpy(path, home.path("a/b").c_str(), sizeof path);
    std::string a = home.path("a"), b = home.path("a/b");
    ScriptedUser orphan({Do([&] {
                             // The inner directory goes first, because rmdir removes only empty
                             // ones.
                             rmdir(b.c_str());
                             rmdir(a.c_str());
                         }),
                         Key(K_BACKSPACE),
                         Do([] { EXPECT_EQ(Text(5, UI_TIP_ROW, 29), "Cannot enter parent directory"); }),
                         Key(K_RETURN), Key(K_ESC)});
    EXPECT_EQ(FileSelector(path, 1, nullptr, 0), 0);
    EXPECT_TRUE(orphan.Done());
}

// ---- Messages ----

TEST_F(Toolkit, MessageIsCentredInverseOnTheTipRowAndWaitsForAKey) {
    ScriptedUser user({Do([] {
                           EXPECT_EQ(Row(UI_TIP_ROW), std::string(17, ' ') + "Hello");
                           EXPECT_EQ(InverseMask(17, UI_TIP_ROW, 5), "#####");
                       }),
                       Key(K_SPACE)});
    BasicUIMessage("Hello");
    EXPECT_TRUE(user.Done());
    // Two characters more than the 38 cells of the row, so the message is shortened in the same
    // way as by Print.
    std::string long_text(40, 'x');
    ScriptedUser wide(
        {Do([] { EXPECT_EQ(Text(1, UI_TIP_ROW, 38), std::string(17, 'x') + "..." + std::string(18, 'x')); }),
         Key(K_SPACE)});
    BasicUIMessage(long_text.c_str());
}

TEST_F(Toolkit, InfoScreenShowsCentredLinesAndWaitsForAKey) {
    ScriptedUser user({Do([] {
                           EXPECT_EQ(Row(0), std::string(16, ' ') + "Help me");
                           // The lines are centred in the 38 columns inside the frame: 5
                           // characters get (38 - 5) / 2 = 16 blanks in front, and 4 get 17. An
                           // empty line still takes up a row, so "last" is on row 4.
                           EXPECT_EQ(Text(1, 2, 38), std::string(16, ' ') + "first" + std::string(17, ' '));
                           EXPECT_EQ(Text(1, 3, 38), std::string(38, ' '));
                           EXPECT_EQ(Text(1, 4, 38), std::string(17, ' ') + "last" + std::string(17, ' '));
                           EXPECT_EQ(Text(7, UI_TIP_ROW, 25), "Press any key to continue");
                           EXPECT_TRUE(ReadCell(7, UI_TIP_ROW).inverse);
                       }),
                       Key(K_RETURN)});
    BasicUIInfoScreen("Help me", "first\n\nlast");
    EXPECT_TRUE(user.Done());
}

} // namespace
