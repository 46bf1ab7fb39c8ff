// The key mapper: frames of button masks into the frame's key code, console keys and joystick;
// the trigger sets, the one-frame release delay, the start-up phase, the command player, the
// built-in menu's mapping, the indicator, and the ".kbd" files (round trip and broken files).
#include "tests/frontend/input_guard.h"
#include "tests/support/safe_write.h"
#include "tests/support/tempdir.h"
#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace input_test;

constexpr uint32_t UP = GP2X_CTRL_UP, RIGHT = GP2X_CTRL_RIGHT, DOWN = GP2X_CTRL_DOWN, LEFT = GP2X_CTRL_LEFT;
constexpr uint32_t Y = GP2X_CTRL_Y, B = GP2X_CTRL_B, X = GP2X_CTRL_X, A = GP2X_CTRL_A;
constexpr uint32_t SELECT = GP2X_CTRL_SELECT, L = GP2X_CTRL_LTRIGGER, R = GP2X_CTRL_RTRIGGER;
constexpr uint32_t FIRE = GP2X_CTRL_FIRE;
// joystick_states as bits: 1 up, 2 down, 4 left, 8 right, 16 fire 1, 32 fire 2.
constexpr int J_UP = 1, J_DOWN = 2, J_LEFT = 4, J_RIGHT = 8, J_FIRE1 = 16, J_FIRE2 = 32;

// Packs the six flags into one number, so one comparison per frame also catches a direction that
// should be off: flags 0 and 3 set give 1 | 8 = 9, which is J_UP | J_RIGHT.
int JoystickBits() {
    int bits = 0;
    for (int i = 0; i < 6; i++)
        if (joystick_states[i]) bits |= 1 << i;
    return bits;
}

// One frame: the buttons held, and what the machine gets.
struct Frame {
    uint32_t buttons;
    // Return value of psp_update_keys; -1 means no key.
    int key;
    // key_consol after the call: 7 with no console key down, 6 while START is.
    int consol;
    int joystick;
};

// The guard is a member, so it is constructed before SetUp opens SDL and destroyed after the test
// body has ended.
class Mapper : public ::testing::Test {
  protected:
    void SetUp() override { OpenSdl(); }
    InputGuard guard;

    // Run the frames 20 ms apart and compare each.
    static void Run(const std::vector<Frame> &frames, const char *what) {
        // Mapper state carries over from frame to frame and from one Run to the next in the same
        // test, so a row's expected values depend on the rows before it.
        for (size_t i = 0; i < frames.size(); i++) {
            const Frame &f = frames[i];
            // Buttons and clock must both be set before psp_update_keys, which decodes the one
            // against the other; key_consol and joystick_states are globals that hold this frame's
            // result only after the call.
            HoldButtons(f.buttons);
            now_ms += 20;
            const int key = psp_update_keys();
            EXPECT_EQ(key, f.key) << what << ", frame " << i;
            EXPECT_EQ(key_consol, f.consol) << what << ", frame " << i;
            EXPECT_EQ(JoystickBits(), f.joystick) << what << ", frame " << i;
        }
    }
};

TEST_F(Mapper, DefaultButtonsWithTheOneFrameReleaseDelay) {
    struct Case {
        const char *what;
        std::vector<Frame> frames;
    };
    // A button let go in one frame still counts in that frame and is gone in the next. For Y the
    // masks Y, Y, 0, 0 give 0x21, 0x21, 0x21, -1. In the last case X is let go in the second
    // frame: its fire bit lasts that frame, while B, no longer overruled, already brings the
    // console value to 6.
    const Case cases[] = {
        {"stick up: the joystick", {{UP, -1, 7, J_UP}, {UP, -1, 7, J_UP}, {0, -1, 7, J_UP}, {0, -1, 7, 0}}},
        {"diagonal", {{UP | RIGHT, -1, 7, J_UP | J_RIGHT}, {0, -1, 7, J_UP | J_RIGHT}, {0, -1, 7, 0}}},
        {"Y: SPACE held while held", {{Y, 0x21, 7, 0}, {Y, 0x21, 7, 0}, {0, 0x21, 7, 0}, {0, -1, 7, 0}}},
        {"B: START console key", {{B, -1, 6, 0}, {0, -1, 6, 0}, {0, -1, 7, 0}}},
        {"X and the pressed stick: fire 1",
         {{X, -1, 7, J_FIRE1},
          {0, -1, 7, J_FIRE1},
          {0, -1, 7, 0},
          {FIRE, -1, 7, J_FIRE1},
          {0, -1, 7, J_FIRE1},
          {0, -1, 7, 0}}},
        {"A: fire 2", {{A, -1, 7, J_FIRE2}, {0, -1, 7, J_FIRE2}, {0, -1, 7, 0}}},
        // Every decode resets the console keys first: X, decoded after B, wins.
        {"B with X", {{B | X, -1, 7, J_FIRE1}, {B, -1, 6, J_FIRE1}, {B, -1, 6, 0}}},
    };
    for (const Case &c : cases) {
        // Some cases end with a button still down, as the last one does with B, so each case needs
        // its own guard to start from an idle mapper.
        InputGuard fresh;
        Run(c.frames, c.what);
    }
}

TEST_F(Mapper, TriggerSetsWhileTheirTriggerIsHeld) {
    struct Case {
        const char *what;
        std::vector<Frame> frames;
    };
    // A button keeps the meaning it had when it was pressed until its release has gone through,
    // whatever the trigger does meanwhile. With the stick up before L, the joystick bit stays
    // through UP, UP | L and the release frame L; only the next press under L gives 0x8E. A
    // trigger on its own types nothing.
    const Case cases[] = {
        {"L+Y: ESC, kept while Y stays after L",
         {{L, -1, 7, 0},
          {L | Y, 0x1C, 7, 0},
          {Y, 0x1C, 7, 0},
          {Y, 0x1C, 7, 0},
          {0, 0x1C, 7, 0},
          {0, -1, 7, 0}}},
        {"R+Y: RETURN; R+B: SPACE",
         {{R, -1, 7, 0}, {R | Y, 0x0C, 7, 0}, {R, 0x0C, 7, 0}, {R, -1, 7, 0}, {R | B, 0x21, 7, 0}}},
        // Buttons are decoded in index order, so a trigger pressed in the same frame as a
        // lower button acts from the next frame on.
        {"L pressed with Y in one frame", {{L | Y, 0x21, 7, 0}, {L | Y, 0x21, 7, 0}}},
        {"L: the stick gives the cursor keys", {{L, -1, 7, 0}, {L | UP, 0x8E, 7, 0}, {L | LEFT, 0x86, 7, 0}}},
        {"a stick held before L stays the joystick until let go",
         {{UP, -1, 7, J_UP}, {UP | L, -1, 7, J_UP}, {L, -1, 7, J_UP}, {L, -1, 7, 0}, {L | UP, 0x8E, 7, 0}}},
    };
    for (const Case &c : cases) {
        InputGuard fresh;
        Run(c.frames, c.what);
    }
}

TEST_F(Mapper, TriggerIndicatorMarksTheActiveSet) {
    // A fill colour that is neither blue nor black shows which pixels the indicator left alone.
    psp_sdl_clear_screen(0x1234);
    kbd_ltrigger_mapping_active = 1;
    psp_kbd_display_active_mapping();
    // The pitch counts bytes, so the row offset is added to a byte pointer first; only then is x
    // applied in 16-bit pixels.
    const auto at = [](int x, int y) {
        return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(back_surface->pixels) +
                                            y * back_surface->pitch)[x];
    };
    const uint16_t blue = psp_sdl_rgb(0, 0, 255);
    // The probes sit on both sides of the edges: the left mark spans x 0 to 10 and y 0 to 3, the
    // right one x 309 to 319 on the same rows.
    EXPECT_EQ(at(0, 0), blue);
    EXPECT_EQ(at(10, 3), blue);
    EXPECT_EQ(at(11, 0), 0x1234);
    EXPECT_EQ(at(0, 4), 0x1234);
    EXPECT_EQ(at(309, 0), 0) << "the right set's mark is black while off";
    EXPECT_EQ(at(319, 3), 0);
    EXPECT_EQ(at(308, 0), 0x1234);
    kbd_ltrigger_mapping_active = 0;
    kbd_rtrigger_mapping_active = 1;
    psp_kbd_display_active_mapping();
    // The screen is not cleared between the two calls, so the left mark must be painted over in
    // black when its set goes off, not merely skipped.
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(319, 3), blue);
}

TEST_F(Mapper, JoystickCursorSettingPutsTheStickOnTheCursorKeys) {
    ATARI.psp_joystick_cursor = 1;
    // The joystick bits stay 0 throughout: with the setting on, the stick goes to the cursor keys
    // instead of the joystick, not to both. The release delay is the same as for other keys.
    Run({{UP, 0x8E, 7, 0}, {0, 0x8E, 7, 0}, {0, -1, 7, 0}, {DOWN, 0x8F, 7, 0}}, "cursor on");
}

TEST_F(Mapper, SelectOpensTheMainMenuAndClearsTheTriggerSets) {
    Run({{L, -1, 7, 0}}, "L held");
    EXPECT_EQ(kbd_ltrigger_mapping_active, 1);
    Run({{SELECT, -1, 7, 0}}, "SELECT");
    EXPECT_EQ(main_menu_opened, 1);
    EXPECT_EQ(kbd_ltrigger_mapping_active, 0);
}

TEST_F(Mapper, StartUpWaitsEightTenthsOfASecondOrForAButton) {
    struct Case {
        uint32_t ms_after_start; // time of the second call
        uint32_t buttons;        // held at the second call
        int menu;                // main menu opened by then
    };
    // 799 and 800 ms are the two sides of the limit; the third case ends the wait after only 20 ms
    // because Y is held.
    for (const Case &c : {Case{799, 0, 0}, Case{800, 0, 1}, Case{20, Y, 1}}) {
        InputGuard fresh;
        first_time = 1;
        // The clock starts well above 800, so a wait measured from zero instead of from the first
        // call would open the menu at once and fail the check below.
        now_ms = 5000;
        EXPECT_EQ(psp_update_keys(), KC_NONE) << "the first call";
        EXPECT_EQ(main_menu_opened, 0);
        now_ms = 5000 + c.ms_after_start;
        HoldButtons(c.buttons);
        // The button that ends the wait is used up by it: with Y held the call still returns
        // KC_NONE, not SPACE.
        EXPECT_EQ(psp_update_keys(), KC_NONE);
        EXPECT_EQ(main_menu_opened, c.menu) << c.ms_after_start << " ms";
        // The start-up phase ends in the same call that opens the menu, so the flag is the
        // opposite of the menu value.
        EXPECT_EQ(first_time, 1 - c.menu);
    }
}

TEST_F(Mapper, StartUpLoadsTheGamesMappingFile) {
    support::TempHome home;
    snprintf(ATARI.atari_home_dir, sizeof ATARI.atari_home_dir, "%s", home.dir().c_str());
    snprintf(ATARI.atari_save_name, sizeof ATARI.atari_save_name, "game");
    mkdir(home.path("kbd").c_str(), 0777);
    // 52 is an index into the key table, not a character or a key code; the frame then returns
    // that key's code, 0x7F, where the default for Y would give 0x21.
    home.Write("kbd/game.kbd", "Y=52\n");
    first_time = 1;
    // With a button held, a single call goes through the whole start-up: it loads the file, opens
    // the menu and types nothing. The mapping shows from the next frame.
    HoldButtons(Y);
    EXPECT_EQ(psp_update_keys(), KC_NONE);
    EXPECT_EQ(main_menu_opened, 1);
    HoldButtons(Y);
    now_ms += 20;
    EXPECT_EQ(psp_update_keys(), 0x7F) << "Y types A from the game's file";
}

// Each character is held 0.1 s, with 0.1 s between characters; one not in the character
// table types nothing but takes its turn.
TEST_F(Mapper, CommandPlayerTypesOneCharacterAtATime) {
    psp_kbd_run_command("A{b");
    std::vector<int> keys;
    // The expected run takes 31 frames; the limit of 40 turns a command that never ends into a
    // failed comparison instead of an endless loop.
    for (int frame = 0; frame < 40 && command_mode; frame++) {
        HoldButtons(Y); // buttons are not decoded meanwhile
        now_ms += 20;
        keys.push_back(psp_update_keys());
    }
    std::vector<int> want;
    // Six frames 20 ms apart span 100 ms from first to last, so each change shows in the seventh.
    // 'A' and 'b' take twelve frames each, pressed and then waiting, '{' only six, and the end
    // one: 12 + 6 + 12 + 1 = 31.
    const auto add = [&want](int n, int key) { want.insert(want.end(), n, key); };
    // 'A' pressed, held for six frames, released; the wait; '{' takes a turn typing nothing;
    // 'b'; the end one turn later.
    add(6, 0x7F);
    add(6, -1);
    add(6, -1);
    add(6, 0x15);
    add(6, -1);
    add(1, -1);
    EXPECT_EQ(keys, want);
    EXPECT_EQ(command_mode, 0);
    EXPECT_EQ(command_size, 0);
}

TEST_F(Mapper, CommandUiHandsTheMenuKeyToTheFrameDriver) {
    psp_kbd_run_command_ui();
    EXPECT_EQ(command_size, 1);
    // 200 ms is twice the player's 0.1 s step, so the very next call hands out the queued key.
    now_ms += 200;
    EXPECT_EQ(psp_update_keys(), KC_UI);
}

TEST_F(Mapper, BuiltInMenuMappingAndItsRestore) {
    psp_kbd_mapping[KBD_TRIANGLE] = 52; // a game's own Y
    psp_kbd_enter_ui_mapping();
    // Each row lets go of the previous button while pressing another, and the new key wins over
    // the old one's release delay: B gives 0x21 at once, not Y's 0x0C. SELECT has no key here, so
    // UP's 0x8E is still seen for that frame. L and R act as plain keys, not as triggers.
    Run({{Y, 0x0C, 7, 0},
         {B, 0x21, 7, 0},
         {L, 0x1C, 7, 0},
         {R, -1, 6, 0},
         {UP, 0x8E, 7, 0}, // the stick's cursor keys, whatever psp_joystick_cursor says
         {SELECT, 0x8E, 7, 0},
         {GP2X_CTRL_START, -1, 7, 0}}, // UP's release, nothing else
        "menu mapping");
    EXPECT_EQ(main_menu_opened, 0) << "SELECT opens no main menu meanwhile";
    EXPECT_EQ(danzeff_mode, 0) << "nor START the on-screen keyboard";
    psp_kbd_leave_ui_mapping();
    EXPECT_EQ(psp_kbd_mode_ui, 0);
    // Leaving must bring back the game's own 52, not the default for Y.
    EXPECT_EQ(psp_kbd_mapping[KBD_TRIANGLE], 52);
    EXPECT_EQ(psp_kbd_mapping[KBD_LTRIGGER], KBD_LTRIGGER_MAPPING);
}

TEST_F(Mapper, CharacterTableFindsEveryKeyOnceAndNothingElse) {
    EXPECT_EQ(atari_get_key_from_ascii('a'), 26);
    EXPECT_EQ(atari_get_key_from_ascii('"'), 15);
    EXPECT_EQ(atari_get_key_from_ascii(' '), ATARIK_SPACE);
    // RETURN and the menu key are found under the codes 23 and 12; the newline character, 10, is
    // among those not found.
    EXPECT_EQ(atari_get_key_from_ascii(23), 78) << "RETURN";
    EXPECT_EQ(atari_get_key_from_ascii(12), ATARIK_UI);
    const int not_found[] = {-1, 0, 1, 10, '{', '~', '`', 127, 200};
    for (int c : not_found)
        EXPECT_EQ(atari_get_key_from_ascii(c), -1) << c;
    // Each key whose name is one printable character is found by it.
    int single = 0;
    for (const psp_atari_key_t &k : psp_atari_key_info) {
        // Mapping entries and files name a key by its index, so the stored index must equal the
        // position in the table. The loop takes references, which makes the pointer difference
        // that position.
        EXPECT_EQ(k.index, &k - psp_atari_key_info);
        if (strlen(k.name) != 1) continue;
        single++;
        // Plain char may be signed; the cast keeps a byte above 127 from arriving as a negative
        // number. Two entries sharing a one-character name would fail here, since the lookup can
        // return only one of them.
        EXPECT_EQ(atari_get_key_from_ascii((unsigned char)k.name[0]), k.index) << k.name;
    }
    // Pins the number of names checked, so the loop cannot pass by skipping entries.
    EXPECT_EQ(single, 90);
}

// ---- ".kbd" files ----

std::string ReadText(const std::string &path) {
    // A file that cannot be opened gives an empty string, so callers see the failure in their own
    // checks on the text.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Each argument must hold KBD_MAX_ENTRIES values. The button names lie in one table, standard set
// first, then left, then right, hence the offsets.
void ExpectSets(const int *standard, const int *left, const int *right, const char *what) {
    for (int i = 0; i < KBD_MAX_ENTRIES; i++) {
        EXPECT_EQ(psp_kbd_mapping[i], standard[i]) << what << ": " << loc_button_name[i];
        EXPECT_EQ(psp_kbd_mapping_L[i], left[i]) << what << ": " << loc_button_name[KBD_MAX_ENTRIES + i];
        EXPECT_EQ(psp_kbd_mapping_R[i], right[i]) << what << ": " << loc_button_name[2 * KBD_MAX_ENTRIES + i];
    }
}

TEST_F(Mapper, MappingFileRoundTrip) {
    support::TempHome home;
    // One change in each set, each of another kind: an ordinary key, no key at all (-1) and a
    // console key (126, the highest index a file may state).
    psp_kbd_mapping[KBD_TRIANGLE] = 52;
    psp_kbd_mapping_L[KBD_CIRCLE] = KBD_UNASSIGNED;
    psp_kbd_mapping_R[KBD_JOY_LEFT] = ATARIK_CSTART;
    // Copies are needed because the reset and the load below overwrite the live sets.
    int s[KBD_MAX_ENTRIES], l[KBD_MAX_ENTRIES], r[KBD_MAX_ENTRIES];
    memcpy(s, psp_kbd_mapping, sizeof s);
    memcpy(l, psp_kbd_mapping_L, sizeof l);
    memcpy(r, psp_kbd_mapping_R, sizeof r);
    const std::string path = home.path("game.kbd");
    ASSERT_EQ(psp_kbd_save_mapping(path.c_str()), 0);
    const std::string text = ReadText(path);
    EXPECT_EQ(text.substr(0, 22), "UP=86\nRIGHT=87\nDOWN=88") << "the cursor keys' indices";
    // The leading newline ties the match to the start of a line; without it "L_Y=52" or "R_Y=52"
    // would match as well.
    EXPECT_NE(text.find("\nY=52\n"), std::string::npos);
    EXPECT_NE(text.find("\nL_B=-1\n"), std::string::npos);
    EXPECT_NE(text.find("\nLTRIGGER=-2\nRTRIGGER=-3\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 16), "\nR_JOY_LEFT=126\n");
    // One line for each entry of the three sets, the last one ended by a newline too.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 51);
    // Back to the defaults first, so the changed values can only come from the file.
    psp_kbd_reset_mapping();
    kbd_rtrigger_mapping_active = 1;
    ASSERT_EQ(psp_kbd_load_mapping(path.c_str()), 0);
    ExpectSets(s, l, r, "read back");
    EXPECT_EQ(kbd_rtrigger_mapping_active, 0);
}

TEST_F(Mapper, MappingFilesGameFileInTheHomeDirectory) {
    support::TempHome home;
    snprintf(ATARI.atari_home_dir, sizeof ATARI.atari_home_dir, "%s", home.dir().c_str());
    snprintf(ATARI.atari_save_name, sizeof ATARI.atari_save_name, "Jumpman");
    psp_kbd_mapping[KBD_CROSS] = 84;
    EXPECT_EQ(atari_kbd_save(), 0) << "the kbd directory is made when missing";
    EXPECT_NE(ReadText(home.path("kbd/Jumpman.kbd")).find("\nX=84\n"), std::string::npos);
    // The reset makes the 84 below proof that the file was read.
    psp_kbd_reset_mapping();
    atari_kbd_load();
    EXPECT_EQ(psp_kbd_mapping[KBD_CROSS], 84);
    snprintf(ATARI.atari_save_name, sizeof ATARI.atari_save_name, "none");
    atari_kbd_load(); // no such file: nothing changes
    EXPECT_EQ(psp_kbd_mapping[KBD_CROSS], 84);
}

// A file changes only the entries it states validly, starting from the defaults.
TEST_F(Mapper, MappingFileWithBrokenLines) {
    struct Change {
        int set; // 0 standard, 1 left, 2 right
        int index, value;
    };
    struct Case {
        const char *what;
        // A std::string can hold NUL bytes. The binary case passes its length, 19, because
        // construction from a plain literal would stop at the first NUL, and it splits the literal
        // after "\0" so that the following 3 is not taken into the octal escape.
        std::string text;
        // The entries that must differ from the defaults; an empty list means the file changes
        // nothing.
        std::vector<Change> changes;
    };
    // 512 bytes and more: a reader cutting it into pieces would find "DOWN=9" in the second.
    const std::string long_tail = "#" + std::string(510, 'x') + "DOWN=9\n";
    // Valid values run from -3 to 126, so 127 and -4 are dropped. A value must be a decimal number
    // as a whole: "12abc" is not read as 12 nor "0x10" as 0 or 16, while blanks around the 7 are
    // allowed. Names match in either case. The '#' and 510 x make 511 characters, what fgets puts
    // into a 512-byte buffer, so "DOWN=9" would open the next piece.
    const Case cases[] = {
        {"only R_Y", "R_Y=84\n", {{2, KBD_TRIANGLE, 84}}},
        {"empty", "", {}},
        {"cut short", "UP=5\nRIG", {{0, KBD_UP, 5}}},
        {"no final newline", "B=3", {{0, KBD_CIRCLE, 3}}},
        {"unknown names", "FOO=3\nUPP=2\nUP\n=4\n", {}},
        {"case, comments and carriage returns",
         "#UP=3\r\nl_y=1\r\n\r\nDown=4\r",
         {{1, KBD_TRIANGLE, 1}, {0, KBD_DOWN, 4}}},
        {"values out of range or not numbers",
         "UP=127\nDOWN=-4\nLEFT=99999999999999999999\nY=12abc\nB=\nX= 7 \nA=-3\nRIGHT=0x10\n",
         {{0, KBD_CROSS, 7}, {0, KBD_SQUARE, -3}}},
        {"an over-long line is skipped whole", long_tail + "LEFT=4\n", {{0, KBD_LEFT, 4}}},
        {"over-long value", "B=" + std::string(600, ' ') + "5\nY=6\n", {{0, KBD_TRIANGLE, 6}}},
        {"binary",
         std::string("\0\xff=\x01\n\x80UP=\0"
                     "3\nDOWN=2\n",
                     19),
         {{0, KBD_DOWN, 2}}},
    };
    for (const Case &c : cases) {
        support::TempHome home;
        psp_kbd_mapping[KBD_SELECT] = 99; // not the default: the file starts from the defaults
        const std::string path = home.Write("test.kbd", c.text);
        // Broken lines are not an error: the load still reports success and keeps what it could
        // use.
        ASSERT_EQ(psp_kbd_load_mapping(path.c_str()), 0) << c.what;
        int want[3][KBD_MAX_ENTRIES];
        memcpy(want[0], loc_default_mapping, sizeof want[0]);
        memcpy(want[1], loc_default_mapping_L, sizeof want[1]);
        memcpy(want[2], loc_default_mapping_R, sizeof want[2]);
        for (const Change &ch : c.changes)
            want[ch.set][ch.index] = ch.value;
        ExpectSets(want[0], want[1], want[2], c.what);
    }
}

TEST_F(Mapper, MappingFileThatCannotBeOpenedOrWritten) {
    psp_kbd_mapping[KBD_TRIANGLE] = 52;
    kbd_ltrigger_mapping_active = 1;
    EXPECT_EQ(psp_kbd_load_mapping("/nonexistent/dir/game.kbd"), 1);
    EXPECT_EQ(psp_kbd_mapping[KBD_TRIANGLE], 52) << "the sets stay as they were";
    // The trigger flags are cleared even when the load fails and the sets stay.
    EXPECT_EQ(kbd_ltrigger_mapping_active, 0);
    EXPECT_EQ(psp_kbd_save_mapping("/nonexistent/dir/game.kbd"), 1);
}

TEST_F(Mapper, MappingFilesAreWrittenWholeAndReadOnlyAsBoundedRegularFiles) {
    support::TempHome home;
    const std::string path = home.path("game.kbd");
    ASSERT_EQ(psp_kbd_save_mapping(path.c_str()), 0);
    const std::string old = support::FileBytes(path);
    // Makes the live sets differ from the file, so that a save that got through would change its
    // bytes.
    psp_kbd_mapping[KBD_TRIANGLE] = 52;
    {
        support::FileSizeLimit disk(100); // 51 lines need about 600 bytes
        if (disk.active()) {
            EXPECT_EQ(psp_kbd_save_mapping(path.c_str()), 1) << "a full disk is a failure";
        }
    }
    // A failed save must leave the previous file byte for byte, not cut off at the limit.
    EXPECT_EQ(support::FileBytes(path), old);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0); // refused even for root
    EXPECT_EQ(psp_kbd_save_mapping(path.c_str()), 1);
    EXPECT_EQ(support::FileBytes(path), old);
    // Neither failed save may leave its temporary file behind.
    EXPECT_TRUE(support::Temporaries(home.dir(), "game.kbd").empty());
    // A device or a FIFO is refused at once and the sets stay as they are.
    const std::string fifo = home.path("pipe.kbd");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The FIFO has no writer, so an ordinary blocking open would wait forever, and /dev/zero never
    // reaches an end. The time limit shows that both are turned away without reading on.
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(psp_kbd_load_mapping("/dev/zero"), 1);
    EXPECT_EQ(psp_kbd_load_mapping(fifo.c_str()), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(psp_kbd_mapping[KBD_TRIANGLE], 52);
    // A line past 64 KB is not read.
    std::string text = "R_Y=84\n";
    // Each filler line is 103 bytes. Starting from 7, the loop stops after 637 of them at 65618
    // bytes, so "Y=52" begins beyond 65536.
    while (text.size() <= 64 * 1024)
        text += "# " + std::string(100, 'c') + "\n";
    text += "Y=52\n";
    const std::string longer = home.Write("long.kbd", text);
    ASSERT_EQ(psp_kbd_load_mapping(longer.c_str()), 0);
    EXPECT_EQ(psp_kbd_mapping_R[KBD_TRIANGLE], 84);
    // The load succeeds with what lies before the limit. Y is back at its default, not at the 52
    // set above, because a load starts from the defaults.
    EXPECT_EQ(psp_kbd_mapping[KBD_TRIANGLE], loc_default_mapping[KBD_TRIANGLE]);
}

// Entries the key-mapping menu could hold beyond the table do nothing when pressed.
TEST_F(Mapper, EntriesBeyondTheTableDoNothing) {
    // 127 and -4 are the nearest values outside the range -3 to 126; the others lie far out.
    for (int entry : {127, 1000, -4, -100}) {
        InputGuard fresh;
        psp_kbd_mapping[KBD_TRIANGLE] = entry;
        // The three frames cover press, release and the frame after, since the entry is used on
        // the way down and again on the way up.
        Run({{Y, -1, 7, 0}, {0, -1, 7, 0}, {0, -1, 7, 0}}, "out of range");
    }
}

} // namespace
