// The palette: the built-in table, the options, palette files, generation and adjustment.
#include "video/colours.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include <climits>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Tests change the global colortable, 256 ints holding 0xRRGGBB, and compare it with hand-worked
// values. The fixture starts from the built-in table and copies it to saved, which serves both as
// the expected result where nothing may change and as the source for resetting the table between
// cases. Option tests go through Run, which expects success and hands back the remaining
// arguments; the refusal test calls Palette_Initialise itself because it expects 0. Tests that
// need a palette file write one with TempFile and unlink it once it has been read.
class Palette : public ::testing::Test {
  protected:
    support::FreshMachine machine; // the palette as the program starts with it, and back after
    int saved[256];                // that built-in palette, to compare with
    // googletest calls SetUp after the members are constructed, so machine is in place before the
    // table is copied.
    void SetUp() override { memcpy(saved, colortable, sizeof saved); }

    // Run Palette_Initialise on a copy of `args` (the program name first); returns what stays.
    static std::vector<std::string> Run(std::vector<std::string> args) {
        support::Args a(args);
        EXPECT_EQ(Palette_Initialise(&a.argc, a.argv()), 1);
        return a.Kept();
    }
    // The caller must unlink the returned path. Checks here are EXPECT, since a fatal ASSERT can
    // only be used in a function returning void.
    static std::string TempFile(const std::vector<uint8_t> &bytes) {
        // mkstemp overwrites the XXXXXX in place, so this has to be a writable array and not a
        // pointer to a literal.
        char name[] = "/tmp/zelmorix_palXXXXXX";
        int fd = mkstemp(name);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
        close(fd);
        return name;
    }
};

TEST_F(Palette, BuiltInTableHoldsTheListedColours) {
    struct Case {
        int index, rgb;
    };
    const Case cases[] = {{0x00, 0x000000}, {0x0F, 0xFFFFFF}, {0x01, 0x3B3B3B}, {0x10, 0x5C2300},
                          {0x94, 0x2D769D}, {0x88, 0x779EF9}, {0xF0, 0x463300}, {0xFF, 0xFFFF97}};
    for (const Case &c : cases)
        EXPECT_EQ(colortable[c.index], c.rgb) << "entry " << c.index;
}

TEST_F(Palette, OptionsChangeTheTableAndLeaveOtherArgumentsInOrder) {
    struct Entry {
        int index, rgb;
    };
    struct Case {
        const char *what;
        std::vector<std::string> args;
        std::vector<std::string> left;
        std::vector<Entry> entries;
    };
    // With black 16 and white 235 at full saturation the luma cancels out: 0x94 is 45, 118, 157,
    // and 16 + 0.8588 * 45 = 54.6, cut to 0x36; the others give 0x75 and 0x96. For the generated
    // 0x17 the grey level is 7 * 17 = 119, so red is 119 + 59 = 0xB2, green 119 - 1 = 0x76, and
    // blue 119 - 157 is clamped to 0.
    const Case cases[] = {
        {"no options: the built-in table", {"zelmorix"}, {"zelmorix"}, {{0x94, 0x2D769D}}},
        // scale = 219 / 255; 0x94: luma 100.39 -> 16 + 0.8588 * (component - luma) + ...
        {"black 16, white 235",
         {"zelmorix", "-black", "16", "-white", "235"},
         {"zelmorix"},
         {{0x00, 0x101010}, {0x0F, 0xEBEBEB}, {0x94, 0x367596}}},
        // saturation 0: every entry becomes its luma; 0x94 has luma 100.39
        {"colors 0", {"zelmorix", "-colors", "0"}, {"zelmorix"}, {{0x94, 0x646464}, {0x0F, 0xFFFFFF}}},
        // hue 0 is the ramp 0, 17, 34 ...; hue 1 at shift 30: angle -0.157 pi, dr 59 dg -1 db -157
        {"genpal defaults",
         {"zelmorix", "-genpal"},
         {"zelmorix"},
         {{0x00, 0x000000},
          {0x01, 0x111111},
          {0x07, 0x777777},
          {0x0F, 0xFFFFFF},
          {0x17, 0xB27600},
          {0x94, 0x0153A7}}},
        {"other arguments kept in order",
         {"zelmorix", "-foo", "-colshift", "30", "bar", "-genpal", "baz"},
         {"zelmorix", "-foo", "bar", "baz"},
         {{0x17, 0xB27600}}},
        {"value missing at the end",
         {"zelmorix", "disk.atr", "-black"},
         {"zelmorix", "disk.atr"},
         {{0x00, 0x000000}, {0x94, 0x2D769D}}},
        {"palette file missing at the end", {"zelmorix", "-palette"}, {"zelmorix"}, {{0x94, 0x2D769D}}},
        {"help stays in the list", {"zelmorix", "-help"}, {"zelmorix", "-help"}, {{0x94, 0x2D769D}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Adjustment works on whatever the table holds, so without this reset one case's result
        // would be the next one's input.
        memcpy(colortable, saved, sizeof saved);
        EXPECT_EQ(Run(c.args), c.left);
        for (const Entry &e : c.entries)
            EXPECT_EQ(colortable[e.index], e.rgb) << std::hex << "entry 0x" << e.index;
    }
}

TEST_F(Palette, SaturationZeroMakesEveryEntryGrey) {
    Run({"zelmorix", "-colors", "0"});
    for (int i = 0; i < 256; i++) {
        int c = colortable[i];
        EXPECT_TRUE(((c >> 16) & 0xff) == ((c >> 8) & 0xff) && ((c >> 8) & 0xff) == (c & 0xff))
            << std::hex << "entry 0x" << i << " = 0x" << c;
    }
}

// A short file gives result 0, yet the entries read before its end stay replaced; callers can't
// take 0 to mean an untouched table.
TEST_F(Palette, FileReplacesTheEntriesItCovers) {
    struct Case {
        size_t bytes;
        int result;
        // This is bytes / 3 - 1, capped at 255: 300 bytes fill entries 0 to 99.
        int last_replaced; // entries 0..last_replaced come from the file
        int partial;       // entry with only some bytes read (-1: none), and its value
        int partial_value;
    };
    const Case cases[] = {
        {768, 1, 255, -1, 0},
        {800, 1, 255, -1, 0},        // bytes after the 768th are ignored
        {300, 0, 99, -1, 0},         // ends between entries: 100-255 unchanged
        {302, 0, 99, 100, 0x646500}, // entry 100 keeps red (100) and green (101) only
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " bytes");
        memcpy(colortable, saved, sizeof saved);
        std::vector<uint8_t> bytes(c.bytes);
        // The three components of an entry differ, so a swapped channel order would show.
        for (size_t k = 0; k < bytes.size(); k++)
            bytes[k] = (uint8_t)(k / 3 + k % 3); // entry i: i, i+1, i+2
        std::string path = TempFile(bytes);
        EXPECT_EQ(Palette_Read(path.c_str()), c.result);
        // Removed before the ASSERT below, which leaves the test at the first wrong entry and
        // would otherwise leave the file behind.
        unlink(path.c_str());
        for (int i = 0; i < 256; i++) {
            // The masks repeat the wrap of the uint8_t bytes: entry 255 is 255, 0, 1, so 0xFF0001.
            int want = i <= c.last_replaced ? ((i & 0xff) << 16 | ((i + 1) & 0xff) << 8 | ((i + 2) & 0xff))
                       : i == c.partial     ? c.partial_value
                                            : saved[i];
            ASSERT_EQ(colortable[i], want) << "entry " << i;
        }
    }
    // The last case left entries 0 to 100 changed, and the comparison below needs the built-in
    // table.
    memcpy(colortable, saved, sizeof saved);
    EXPECT_EQ(Palette_Read("/nonexistent/zelmorix.act"), 0);
    EXPECT_EQ(memcmp(colortable, saved, sizeof saved), 0) << "a missing file changes nothing";
}

// The file alone would make every entry 0x404040, so the expected values can only come from
// generation.
TEST_F(Palette, GeneratedPaletteOverwritesALoadedFile) {
    std::string path = TempFile(std::vector<uint8_t>(768, 0x40));
    Run({"zelmorix", "-palette", path, "-genpal"});
    unlink(path.c_str());
    EXPECT_EQ(colortable[0x07], 0x777777);
    EXPECT_EQ(colortable[0x17], 0xB27600);
}

TEST_F(Palette, SetRGBClampsEachComponent) {
    Palette_SetRGB(5, -5, 300, 128);
    EXPECT_EQ(colortable[5], 0x00FF80);
}

TEST_F(Palette, AdjustWithEqualLumaOfBlackAndWhiteLeavesTheTable) {
    // The level scale is the wanted range over the luma range between entries 0 and 15, such as
    // 219 / 255. Making the two equal leaves a range of zero to divide by.
    colortable[15] = colortable[0];
    int before[256];
    memcpy(before, colortable, sizeof before);
    Palette_Adjust(16, 235, 100);
    EXPECT_EQ(memcmp(colortable, before, sizeof before), 0);
}

// The message depends on how the value fails: 2000000000 fits an int and is reported as outside
// the range, while 99999999999 does not fit and counts as no number, as does anything with a minus
// sign.
TEST_F(Palette, AValueThatIsNoNumberOrOutOfRangeIsRefusedAndLeavesTheTable) {
    struct Case {
        const char *option, *value, *message;
    } cases[] = {
        {"-white", "2000000000", "Invalid argument for '-white': 2000000000 is outside 0-255"},
        {"-black", "99999999999", "Invalid argument for '-black': '99999999999' is not a number"},
        {"-black", "256", "Invalid argument for '-black': 256 is outside 0-255"},
        {"-colors", "-5", "Invalid argument for '-colors': '-5' is not a number"},
        {"-colors", "1001", "Invalid argument for '-colors': 1001 is outside 0-1000"},
        {"-colshift", "abc", "Invalid argument for '-colshift': 'abc' is not a number"},
        {"-colshift", "2000000000", "Invalid argument for '-colshift': 2000000000 is outside 0-200"},
        {"-white", "12x", "Invalid argument for '-white': '12x' is not a number"},
        {"-white", "", "Invalid argument for '-white': '' is not a number"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        memcpy(colortable, saved, sizeof saved);
        // Valid options stand on both sides of the bad one: -genpal and -colors 50 must be taken
        // out of the list but have no effect on the table.
        support::Args a({"zelmorix", "-genpal", c.option, c.value, "disk.atr", "-colors", "50"});
        testing::internal::CaptureStderr();
        EXPECT_EQ(Palette_Initialise(&a.argc, a.argv()), 0);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        EXPECT_EQ(a.Kept(), (std::vector<std::string>{"zelmorix", "disk.atr"})) << "its options still go";
        EXPECT_EQ(memcmp(colortable, saved, sizeof saved), 0) << "the table is not touched";
    }
    // The ends of the ranges are values like any other.
    memcpy(colortable, saved, sizeof saved);
    // Black above white is accepted too; each value is checked only against its own range.
    support::Args a(
        {"zelmorix", "-genpal", "-black", "255", "-white", "0", "-colors", "1000", "-colshift", "200"});
    EXPECT_EQ(Palette_Initialise(&a.argc, a.argv()), 1);
}

TEST_F(Palette, ExtremeLevelsGiveComponentsInRangeWithoutOverflow) {
    struct Case {
        // The third value is the colour shift for Palette_Generate and the saturation for
        // Palette_Adjust. INT_MAX - INT_MIN does not fit an int, so the first two rows would
        // overflow plain int arithmetic.
        int black, white, third;
    } cases[] = {
        {INT_MIN, INT_MAX, INT_MAX}, {INT_MAX, INT_MIN, INT_MIN}, {0, INT_MAX, 0}, {-1, 2000000000, 30}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.black) + " " + std::to_string(c.white));
        Palette_Generate(c.black, c.white, c.third);
        // A component below 0 or above 255 that was not clamped could set bits outside the low 24.
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(colortable[i] & ~0xFFFFFF, 0) << i;
        // This adjusts the table just generated from the same extreme levels, not the built-in
        // one.
        Palette_Adjust(c.black, c.white, c.third);
        for (int i = 0; i < 256; i++)
            ASSERT_EQ(colortable[i] & ~0xFFFFFF, 0) << i;
    }
    // A huge white level drives the ramp of hue 0 to full white from luminance 1.
    Palette_Generate(0, 2000000000, 30);
    EXPECT_EQ(colortable[0x00], 0x000000);
    // One luminance step is a fifteenth of the range, about 133 million here, so entry 1 is
    // already clamped to 255 in each component.
    EXPECT_EQ(colortable[0x01], 0xFFFFFF);
}

TEST_F(Palette, ADeviceOrAFifoIsNoPaletteFile) {
    char dir[] = "/tmp/zelmorix_palfifoXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string fifo = std::string(dir) + "/pal";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // The device never runs out of zero bytes, so reading it as a file would succeed and turn the
    // table black.
    EXPECT_EQ(Palette_Read("/dev/zero"), 0);
    // Nobody writes to this fifo, so an ordinary blocking open for reading would hang the test
    // here.
    EXPECT_EQ(Palette_Read(fifo.c_str()), 0);
    EXPECT_EQ(memcmp(colortable, saved, sizeof saved), 0);
    // The fifo goes first because rmdir removes only an empty directory.
    unlink(fifo.c_str());
    rmdir(dir);
}

} // namespace
