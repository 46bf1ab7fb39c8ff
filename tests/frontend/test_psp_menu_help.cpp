// The help pager driven by scripted buttons: moving by lines and pages, long lines, an absent
// file, the text read once, and the buttons that leave it.
#include "frontend/psp_data.h"
#include "frontend/psp_menu_help.h"
#include "tests/frontend/menu_script.h"
#include <string>

namespace {

using namespace menu_test;

// "line 0", "line 1" ...
std::string Numbered(int lines) {
    std::string text;
    for (int i = 0; i < lines; i++)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// Only the temporary directory's help.txt is found, not the build's copy beside the tests.
void OnlyTheCurrentDirectory() {
    psp_program_dir_read = 1;
    psp_program_dir[0] = '\0';
    psp_install_data_dir = "/nonexistent";
}

class HelpPager : public ::testing::Test {
  protected:
    void SetUp() override { OnlyTheCurrentDirectory(); }
    MenuGuard guard;
    static void Run() {
        script.push_front({0, nullptr});
        EXPECT_EQ(psp_help_menu(), 1);
        EXPECT_TRUE(ScriptDone()) << script.size() << " scripted polls left when the pager closed";
    }
    static uint16_t Ink() { return Selected(); } // the text's blue
    static std::string Row(int row) { return TextAt(0, 10 * row, PSP_HELP_COLUMNS, Ink()); }
};

TEST_F(HelpPager, LinesAndPages) {
    struct Case {
        int lines; // in the file
        int start; // first line shown when the pager opens
        uint32_t press;
        int first; // first line shown after it
    };
    const Case cases[] = {
        {10, 0, DOWN, 1},   {10, 9, DOWN, 9},  // a line follows the first shown, or none
        {10, 0, UP, 0},     {10, 5, UP, 4},    //
        {10, 0, RIGHT, 0},                     // fewer than 25 lines left: no page
        {60, 30, LEFT, 6},  {60, 20, LEFT, 0}, // a page back, or to the top
        {60, 24, LEFT, 0},  {60, 25, LEFT, 1}, //
        {60, 0, RIGHT, 24}, {60, 34, RIGHT, 58}, {60, 35, RIGHT, 35}, // more than 25 lines left
    };
    for (const Case &c : cases) {
        MenuGuard fresh;
        OnlyTheCurrentDirectory();
        fresh.home().Write("help.txt", Numbered(c.lines));
        Press(SELECT);
        Run(); // reads the text
        psp_help_current = c.start;
        Press(c.press);
        Check([&c] {
            EXPECT_EQ(Row(0), "line " + std::to_string(c.first)) << c.lines << " lines from " << c.start;
            const int last = c.first + PSP_HELP_ROWS - 1; // the bottom row: a line or blanks
            EXPECT_EQ(Row(PSP_HELP_ROWS - 1), last < c.lines ? "line " + std::to_string(last) : "");
        });
        Press(SELECT);
        Run();
        EXPECT_EQ(psp_help_current, c.first);
    }
}

TEST_F(HelpPager, LongLinesAreCutAndLineEndsRemoved) {
    const std::string long_line(80, 'x'), longer(600, 'y');
    guard.home().Write("help.txt", long_line + "\n" + longer + "\r\nthird\r\n");
    Check([&] {
        EXPECT_EQ(Row(0), long_line.substr(0, 53));
        EXPECT_EQ(Row(1), longer.substr(0, 53));
        EXPECT_EQ(Row(2), "third");
    });
    Press(SELECT);
    Run();
    EXPECT_EQ(psp_help_size, 3);
    EXPECT_EQ(strlen(psp_help[1]), (size_t)PSP_HELP_LINE_MAX);
}

TEST_F(HelpPager, AnAbsentFileSaysSo) {
    Check([] { EXPECT_EQ(Row(0), "no help file found !"); });
    Press(SELECT);
    Run();
    EXPECT_EQ(psp_help_size, 1);
}

TEST_F(HelpPager, OnlySelectLeavesAndTheTextIsReadOnce) {
    guard.home().Write("help.txt", Numbered(40));
    Press(A);
    Press(B);
    Press(DOWN);
    Press(SELECT);
    Run();
    guard.home().Write("help.txt", "changed\n");
    Check([] { EXPECT_EQ(Row(0), "line 1") << "the text and the position are kept"; });
    Press(SELECT);
    Run();
}

TEST_F(HelpPager, AtMost4096Lines) {
    guard.home().Write("help.txt", Numbered(5000));
    Press(SELECT);
    Run();
    EXPECT_EQ(psp_help_size, PSP_HELP_MAX_LINES);
    EXPECT_STREQ(psp_help[PSP_HELP_MAX_LINES - 1], "line 4095");
}

TEST(HelpText, OursIsFoundBesideTheProgram) {
    MenuGuard guard; // an empty current directory
    script.push_back({0, nullptr});
    Check([] { EXPECT_EQ(TextAt(0, 0, 16, Selected()), "ZELMORIX - Atari") << "help.txt of the build"; });
    Press(SELECT);
    psp_help_menu();
    EXPECT_GT(psp_help_size, PSP_HELP_ROWS);
    for (int i = 0; i < psp_help_size; i++)
        EXPECT_LE(strlen(psp_help[i]), (size_t)PSP_HELP_COLUMNS)
            << "line " << i + 1 << " is cut on the screen";
}

} // namespace
