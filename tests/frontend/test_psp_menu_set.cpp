// The settings menu driven by scripted buttons (every item stepped and acted on, leaving with
// and without the changes) and the ".set" files: the round trip, the defaults, broken files,
// files written whole (full disk, read-only file), reads bounded, the speed limit kept in range.
#include "core/atari.h"
#include "core/memory.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "hw/cpulcd.h"
#include "tests/frontend/menu_script.h"
#include "tests/support/machine.h"
#include "tests/support/safe_write.h"
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace menu_test;

// A file that can't be opened gives an empty string, since nothing is copied into the stream; a
// comparison with the expected text then fails as an ordinary check.
std::string ReadText(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The six settings of the record, in the order of the file; the skip is the frame ratio less one.
std::vector<int> Settings() {
    return {ATARI.psp_cpu_clock,    ATARI.psp_joystick_cursor, refresh_rate - 1,
            ATARI.atari_snd_enable, ATARI.atari_view_fps,      ATARI.atari_speed_limiter};
}

// Tests first queue presses and checks, then call Run(), which opens the menu and plays them in
// that order. Nothing queued has happened before Run(), so a record value to be seen by the menu
// must be set ahead of it, and a value on screen can be tested only from inside Check().
class SettingsMenu : public ::testing::Test {
  protected:
    // The defaults don't touch refresh_rate, so a test that depends on a particular skip sets it
    // itself.
    void SetUp() override {
        atari_update_save_name("");
        atari_default_settings();
    }
    MenuGuard guard;
    int item_ = MENU_SET_LOAD; // the item selected when the script gets this far

    // Queues the UP or DOWN presses that lead from item_ to the wanted item; one loop at most does
    // anything. It relies on the item constants following the order on screen. Arrow presses
    // queued directly with Press() don't move item_, so a Select() after them would count from the
    // wrong place.
    void Select(int item) {
        for (; item_ > item; item_--)
            Press(UP);
        for (; item_ < item; item_++)
            Press(DOWN);
    }
    static void Run() {
        // Goes in front of what the test has queued: the menu's first poll sees no button and runs
        // no check.
        script.push_front({0, nullptr});
        psp_settings_menu();
        // Presses left over mean that the menu closed earlier than the script expected, so the
        // checks behind them never ran.
        EXPECT_TRUE(ScriptDone()) << script.size() << " scripted polls left when the menu closed";
    }
    // The value shown beside an item (at x = 140), in the colour of a selected item.
    static std::string Value(int y) { return TextAt(140, y, 13, Selected()); }
};

// The speed limit moves in steps of 5 and wraps round: from the default 50, B gives 55, 60, then 0
// (shown as "no"), then 5, and X goes back through "no" to 60. The clock moves in steps of 10 from
// 200.
TEST_F(SettingsMenu, EveryValueStepsThroughItsRange) {
    struct Case {
        int item;
        int y;
        std::vector<uint32_t> presses;
        std::vector<std::string> shown; // after each press
    };
    const Case cases[] = {
        {MENU_SET_SOUND, 15, {B, X}, {"no", "yes"}},
        {MENU_SET_SPEED, 25, {B, B, B, B, X, X}, {"55 fps", "60 fps", "no", "5 fps", "no", "60 fps"}},
        {MENU_SET_SKIP_FPS, 35, {X, B, B}, {"0", "1", "2"}},
        {MENU_SET_VIEW_FPS, 45, {B, B}, {"yes", "no"}},
        {MENU_SET_JOYSTICK, 55, {X, X}, {"yes", "no"}},
        {MENU_SET_CLOCK, 65, {X, B, B}, {"190", "200", "210"}},
    };
    for (const Case &c : cases) {
        MenuGuard fresh;
        atari_default_settings();
        // Each Run() opens the menu anew on "Load settings", so the tracked item has to go back
        // there too, or Select() would queue the wrong number of steps.
        item_ = MENU_SET_LOAD;
        Select(c.item);
        for (size_t i = 0; i < c.presses.size(); i++) {
            Press(c.presses[i]);
            // The check runs later, inside Run(). By then the loop has moved on, so i is captured
            // by value; c may be a reference because Run() is called before this round of the
            // outer loop ends.
            Check([&c, i] { EXPECT_EQ(Value(c.y), c.shown[i]) << "item " << c.item << ", press " << i; });
        }
        Press(A);
        Run();
    }
}

// At the top end B changes nothing: refresh_rate 26 (a skip of 25) and 260 MHz stay. SELECT is
// used to leave because it keeps changes; after A an unwanted step would be dropped and go unseen.
TEST_F(SettingsMenu, LimitsOfTheSkipAndTheClock) {
    refresh_rate = 26;
    ATARI.psp_cpu_clock = 260;
    Select(MENU_SET_SKIP_FPS);
    Press(B);
    Select(MENU_SET_CLOCK);
    Press(B);
    Press(SELECT);
    Run();
    EXPECT_EQ(refresh_rate, 26);
    EXPECT_EQ(ATARI.psp_cpu_clock, 260);
    // 60 is the lower end, so X leaves it. 500 is above what B can reach, as a settings file may
    // set it; X takes one step of 10 to 490 and doesn't pull it down to 260.
    for (const int start : {60, 500}) {
        MenuGuard fresh;
        ATARI.psp_cpu_clock = start;
        item_ = MENU_SET_LOAD;
        Select(MENU_SET_CLOCK);
        Press(X);
        Press(SELECT);
        Run();
        EXPECT_EQ(ATARI.psp_cpu_clock, start == 60 ? 60 : 490);
    }
}

TEST_F(SettingsMenu, ALeavesWithoutTheChangesSelectAndBackKeepThem) {
    struct Case {
        const char *what;
        std::vector<uint32_t> leave; // after turning sound off and the fps display on
        bool kept;
    };
    const Case cases[] = {
        {"A", {A}, false},
        {"SELECT", {SELECT}, true},
        {"Back to Menu", {DOWN, DOWN, DOWN, DOWN, DOWN, DOWN, B}, true}, // from Display fps
    };
    for (const Case &c : cases) {
        MenuGuard fresh;
        atari_default_settings();
        // Set after the defaults and never changed in the menu. The menu works with the skip, here
        // 3, so going in and out must subtract one and add it again; a slip in either would leave
        // 3 or 5.
        refresh_rate = 4;
        item_ = MENU_SET_LOAD;
        Select(MENU_SET_SOUND);
        Press(B);
        Select(MENU_SET_VIEW_FPS);
        Press(B);
        for (uint32_t b : c.leave)
            Press(b);
        Run();
        EXPECT_EQ(ATARI.atari_snd_enable, c.kept ? 0 : 1) << c.what;
        EXPECT_EQ(ATARI.atari_view_fps, c.kept ? 1 : 0) << c.what;
        EXPECT_EQ(refresh_rate, 4) << c.what << ": the skip is written back as it was";
    }
}

// The same question is answered twice: A declines and the limit still reads 10, then X confirms
// and it reads 50. The last A leaves without the changes, yet 50 stays, because the reset has
// already written to the record.
TEST_F(SettingsMenu, ResetKeepsTheSkipAndRLeavesWithTheDefaults) {
    refresh_rate = 5;
    ATARI.atari_speed_limiter = 10;
    ATARI.psp_screenshot_id = 6;
    Select(MENU_SET_RESET);
    Press(B); // Right on "Reset settings": asks first
    Check([] { EXPECT_EQ(TextAt(170, 90, 20, Red()), "Reset the settings ?"); });
    Press(A); // not confirmed
    Check([] { EXPECT_EQ(TextAt(140, 25, 13, Item()), "10 fps"); });
    Press(B);
    Press(X);
    Check([] { EXPECT_EQ(TextAt(140, 25, 13, Item()), "50 fps"); });
    Press(A);
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"red:Reset Settings !"});
    EXPECT_EQ(ATARI.atari_speed_limiter, 50) << "the defaults go into the record at once";
    EXPECT_EQ(refresh_rate, 5);
    EXPECT_EQ(ATARI.psp_screenshot_id, 0);

    MenuGuard fresh;
    ATARI.atari_snd_enable = 0;
    ATARI.psp_cpu_clock = 100;
    // R is pressed on the item the menu opens on, with no Select() before it. X confirms, and the
    // menu closes without a further press.
    Press(R);
    Press(X);
    Run();
    EXPECT_EQ(ATARI.atari_snd_enable, 1);
    EXPECT_EQ(ATARI.psp_cpu_clock, 200);
    EXPECT_EQ(loc_gp2x_speed, 200) << "the clock is applied";
}

// Traced from the defaults: speed 50 less one step is 45, the skip goes from 0 to 3, and the clock
// from 200 to 210. Settings still at zero are written as well.
TEST_F(SettingsMenu, SaveWritesTheSixLinesAndLoadReadsThemBack) {
    snprintf(ATARI.atari_save_name, sizeof ATARI.atari_save_name, "game");
    Select(MENU_SET_SPEED);
    Press(X); // 45
    Select(MENU_SET_SKIP_FPS);
    Press(B, 3);
    Select(MENU_SET_CLOCK);
    Press(B); // 210
    Select(MENU_SET_SAVE);
    Press(B);
    Press(A); // the save has written the changes back
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"yellow:File saved !"});
    EXPECT_EQ(ReadText("set/game.set"), "psp_cpu_clock=210\npsp_joystick_cursor=0\npsp_skip_max_frame=3\n"
                                        "atari_snd_enable=1\natari_view_fps=0\natari_speed_limiter=45\n");
    const std::vector<int> saved = Settings();
    EXPECT_EQ(refresh_rate, 4) << "three pictures left undrawn after each drawn one";
    // Moves the record away from the saved values, so that the comparison below can pass only if
    // the load brings them back. refresh_rate needs its own line because the defaults leave it
    // alone.
    atari_default_settings();
    refresh_rate = 1;
    EXPECT_EQ(atari_load_settings(), 0);
    EXPECT_EQ(Settings(), saved);
    EXPECT_EQ(loc_gp2x_speed, 210);
}

TEST_F(SettingsMenu, AnUnwritableFileIsReportedAndTheValuesStay) {
    // A plain file takes the name of the directory, so no settings file can be created beneath it.
    guard.home().Write("set", "a file where the directory should be");
    Select(MENU_SET_SOUND);
    Press(B);
    Select(MENU_SET_SAVE);
    Press(B);
    Press(A);
    Run();
    EXPECT_EQ(said, std::vector<std::string>{"red:Can't save file !"});
    // Sound stays off although the menu was left with A: the save puts the menu's values into the
    // record even when writing the file fails.
    EXPECT_EQ(ATARI.atari_snd_enable, 0);
}

TEST_F(SettingsMenu, LoadSettingsThroughTheRequester) {
    mkdir("set", 0777);
    guard.home().Write("set/fast.set", "atari_speed_limiter=0\natari_view_fps=1\n");
    guard.home().Write("set/games.zip", "not really an archive");
    guard.home().Write("set/other.kbd", "Y=1\n");
    Press(B); // Load settings: the requester in ./set/
    Check([] {
        EXPECT_EQ(TextAt(0, 15, 30, Selected()), "../");
        EXPECT_EQ(TextAt(0, 25, 30, Item()), "fast.set");
        EXPECT_EQ(TextAt(0, 35, 30, Item()), "games.zip") << "archives are listed beside settings files";
        EXPECT_EQ(TextAt(0, 45, 30, Item()), "") << "no mapping file";
    });
    Press(DOWN);
    // Takes fast.set, which gives the first "File loaded !" message and returns to the menu, still
    // on "Load settings".
    Press(B);
    Press(B); // again: the requester starts where it was left, on fast.set
    Press(DOWN);
    Press(B); // the archive: taken, nothing loaded
    Press(A);
    Run();
    // The second message belongs to the archive, which is reported in the same way although no
    // setting comes from it.
    EXPECT_EQ(said, (std::vector<std::string>{"yellow:File loaded !", "yellow:File loaded !"}));
    EXPECT_EQ(ATARI.atari_speed_limiter, 0)
        << "loaded, and kept after A (the load itself changed the record)";
    EXPECT_EQ(ATARI.atari_view_fps, 1);
}

// ---- Files ----

class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        atari_default_settings();
        // Must follow the defaults, which set the clock to 200. No test loads 123 from a file, so
        // finding it afterwards proves that no clock was applied.
        loc_gp2x_speed = 123;
    }
    MenuGuard guard;
};

TEST_F(SettingsFile, DefaultsLeaveTheSkipAndSetTheClockAtOnce) {
    refresh_rate = 10;
    ATARI.psp_screenshot_id = 4;
    ATARI.atari_snd_enable = 0;
    atari_default_settings();
    // In the order of Settings(): clock 200, cursor off, skip 9 (refresh_rate 10 less one,
    // untouched), sound on, fps display off, limit 50.
    EXPECT_EQ(Settings(), (std::vector<int>{200, 0, 9, 1, 0, 50}));
    EXPECT_EQ(ATARI.psp_screenshot_id, 0);
    EXPECT_EQ(loc_gp2x_speed, 200);
}

TEST_F(SettingsFile, ABrokenFileSetsOnlyWhatItStatesValidly) {
    // 512 characters; cut after 511 it would read as the number 7.
    const std::string overlong = "psp_skip_max_frame=7" + std::string(491, ' ') + "8";
    const std::string text = "# a comment line: atari_snd_enable=0\n"
                             "ATARI_SPEED_LIMITER=30\n"       // keys ignore case
                             "psp_joystick_cursor = 1 \r\n"   // blanks and a carriage return
                             "atari_view_fps=1x\n"            // not a number
                             "atari_render_mode=2\n"          // a setting that is gone
                             "psp_cpu_clock=99999999999999\n" // beyond an int
                             "no equals sign\n"               //
                             "unknown_key=5\n"                //
                             + overlong +
                             "\n"                                       // too long: skipped whole
                             "atari_snd_enable=0\natari_snd_enable=1\n" // the last one counts
                             "psp_cpu_clock=500";                       // no line feed at the end
    guard.home().Write("broken.set", text);
    // Lines that can't be used don't make the load fail; the result is still 0.
    EXPECT_EQ(loc_atari_load_settings("broken.set"), 0);
    // The clock is 500 because the last line counts without a line feed and the oversized number
    // was ignored. The skip stays 0 since the overlong line gave neither 7 nor 8, the fps display
    // stays off because "1x" is refused, and sound is on from the later of its two lines.
    EXPECT_EQ(Settings(), (std::vector<int>{500, 1, 0, 1, 0, 30}));
    EXPECT_EQ(loc_gp2x_speed, 123) << "500 MHz is stored but the clock ignores it";
    guard.home().Write("clock.set", "psp_cpu_clock=150\n");
    atari_load_file_settings("clock.set");
    EXPECT_EQ(loc_gp2x_speed, 150) << "the clock is applied after the file";
}

TEST_F(SettingsFile, AMissingFileChangesNothing) {
    ATARI.atari_speed_limiter = 35;
    // A missing file also returns 0, so a caller can't tell from the result whether anything was
    // read.
    EXPECT_EQ(loc_atari_load_settings("no/such.set"), 0);
    EXPECT_EQ(atari_load_settings(), 0); // ./set/default.set is not there either
    EXPECT_EQ(ATARI.atari_speed_limiter, 35);
    EXPECT_EQ(loc_gp2x_speed, 123) << "no clock applied";
}

TEST_F(SettingsFile, ASaveOnAFullDiskReportsTheFailureAndKeepsTheOldFile) {
    snprintf(ATARI.atari_save_name, sizeof ATARI.atari_save_name, "game");
    ASSERT_EQ(atari_save_settings(), 0);
    const std::string path = guard.home().path("set/game.set");
    const std::string old = support::FileBytes(path);
    ASSERT_FALSE(old.empty());
    // Makes the new contents differ from the old, so that a file replaced in spite of the failure
    // would show up in the comparison.
    ATARI.psp_cpu_clock = 180;
    int result;
    {
        // The limit holds for this block alone; the result is carried out of it so that the checks
        // run without the limit. Being above zero, it lets a write begin and then fail part-way.
        support::FileSizeLimit disk(40); // the six lines need about 140 bytes
        if (!disk.active()) GTEST_SKIP() << "the file-size limit cannot be set here";
        result = atari_save_settings();
    }
    EXPECT_EQ(result, 1);
    EXPECT_EQ(support::FileBytes(path), old);
    EXPECT_TRUE(support::Temporaries(guard.home().path("set"), "game.set").empty());
}

// Renaming a new file over an old one needs write permission on the directory, not on the file, so
// the read-only mode has to be checked for itself. Root would also pass an ordinary permission
// check.
TEST_F(SettingsFile, AReadOnlyFileIsRefusedAndLeftAsItWas) {
    snprintf(ATARI.atari_save_name, sizeof ATARI.atari_save_name, "game");
    mkdir("set", 0777);
    const std::string path = guard.home().Write("set/game.set", "psp_cpu_clock=100\n");
    ASSERT_EQ(chmod(path.c_str(), 0444), 0); // refused even for root
    EXPECT_EQ(atari_save_settings(), 1);
    EXPECT_EQ(support::FileBytes(path), "psp_cpu_clock=100\n");
    EXPECT_TRUE(support::Temporaries(guard.home().path("set"), "game.set").empty());
}

// Both ends of the int range are valid numbers and are clamped to 0 or 60. That differs from a
// number too big for an int, whose line is ignored.
TEST_F(SettingsFile, ASpeedLimitOutsideTheMenusRangeIsBroughtIntoIt) {
    struct Case {
        const char *value;
        int limiter;
    } cases[] = {{"-1", 0}, {"-2147483648", 0}, {"61", 60}, {"2147483647", 60}, {"0", 0}, {"35", 35}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        guard.home().Write("limit.set", std::string("atari_speed_limiter=") + c.value + "\n");
        // None of the expected results is 50, so a line that was ignored would be noticed.
        ATARI.atari_speed_limiter = 50;
        loc_atari_load_settings("limit.set");
        EXPECT_EQ(ATARI.atari_speed_limiter, c.limiter);
    }
}

// /dev/zero never ends and holds no line feed, and opening a FIFO for reading normally blocks
// until a writer comes. A loader that simply opened and read them would hang.
TEST_F(SettingsFile, ADeviceOrAFifoChangesNothingAndALongFileIsReadOnlyToItsBound) {
    ASSERT_EQ(mkfifo("pipe.set", 0644), 0);
    ATARI.atari_speed_limiter = 35;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(loc_atari_load_settings("/dev/zero"), 0);
    EXPECT_EQ(loc_atari_load_settings("pipe.set"), 0);
    // A generous bound: it is there to catch a very long read, not to measure speed.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(ATARI.atari_speed_limiter, 35);
    EXPECT_EQ(loc_gp2x_speed, 123) << "no clock applied";
    // A line at the start is taken, one past the bound is not.
    std::string text = "atari_speed_limiter=20\n";
    // Adds comment lines of 103 bytes, which set nothing, until the text is longer than
    // SETTINGS_FILE_MAX. The fps line appended next therefore starts beyond the bound.
    while (text.size() <= (size_t)SETTINGS_FILE_MAX)
        text += "# " + std::string(100, 'c') + "\n";
    text += "atari_view_fps=1\n";
    guard.home().Write("long.set", text);
    loc_atari_load_settings("long.set");
    EXPECT_EQ(ATARI.atari_speed_limiter, 20);
    EXPECT_EQ(ATARI.atari_view_fps, 0);
}

} // namespace

namespace {

// A game that keeps a machine set-up (the boot doctor's choice): its keys are written only then,
// read back with the values each may take, and the machine is powered on as they say.
TEST_F(SettingsFile, AKeptMachineSetUpIsWrittenReadAndApplied) {
    support::FreshMachine machine(MACHINE_XLXE, 64, support::Image::Os);
    guard.home().Write("plain.set", "psp_cpu_clock=150\n");
    loc_atari_load_settings("plain.set");
    EXPECT_EQ(settings_keep_machine, 0) << "a file without machine keys keeps none";
    emuos_mode = 2;
    // A later line wins only if its value is valid: ram_size=47 and tv_mode=300 come last, yet 48
    // and 262 stand.
    guard.home().Write("kept.set", "machine_type=1\nram_size=48\ntv_mode=262\ndisable_basic=1\n"
                                   "ram_size=47\n" // no machine has that: ignored
                                   "tv_mode=300\n" // nor that
                                   "enable_sio_patch=0\n");
    loc_atari_load_settings("kept.set");
    EXPECT_EQ(settings_keep_machine, 1);
    EXPECT_EQ(machine_type, MACHINE_OSB);
    EXPECT_EQ(ram_size, 48);
    EXPECT_EQ(tv_mode, TV_NTSC);
    EXPECT_EQ(enable_sio_patch, 0);
    EXPECT_EQ(machine_powered_off, 0) << "powered on as the file says";
    EXPECT_EQ(memory[0x0244], 1) << "and cold-started";
}

} // namespace
