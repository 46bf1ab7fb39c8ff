// The shared utilities: bounded copies, path joining and splitting, line ends and blanks,
// number and boolean parsing, case helpers, the small file helpers, and the log.
#include "core/util.h"
#include "core/log.h"
#include "tests/support/tempdir.h"
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Util, StrlcpyCopiesAtMostSizeMinusOneAndTerminates) {
    char buf[8];
    memset(buf, 'x', sizeof(buf));
    Util_strlcpy(buf, "abcdefghij", 5);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], 'x'); // nothing written past the limit
    Util_strlcpy(buf, "ab", sizeof(buf));
    EXPECT_STREQ(buf, "ab");
}

TEST(Util, CatpathPutsOneSlashBetweenDirectoryAndName) {
    struct Case {
        const char *dir, *name, *want;
    } cases[] = {
        {"", "atarixl.rom", "atarixl.rom"},           // empty directory: the bare name
        {"/usr/share", "a.rom", "/usr/share/a.rom"},  // a slash between
        {"/usr/share/", "a.rom", "/usr/share/a.rom"}, // the directory already ends in one
        {"rom", "/abs.rom", "rom/abs.rom"},           // a name beginning with "/" is appended
        {"/", "x", "/x"},
    };
    char out[UTIL_PATH_SIZE];
    for (auto &c : cases) {
        Util_catpath(out, c.dir, c.name);
        EXPECT_STREQ(out, c.want) << c.dir << " + " << c.name;
    }
}

TEST(Util, CatpathCutsAnOverlongResultAtItsBuffer) {
    std::string dir(UTIL_PATH_SIZE, 'd');
    char out[UTIL_PATH_SIZE + 16];
    memset(out, 'x', sizeof(out));
    Util_catpath(out, dir.c_str(), "name");
    EXPECT_EQ(strlen(out), (size_t)UTIL_PATH_SIZE - 1);
    EXPECT_EQ(out[UTIL_PATH_SIZE], 'x');
}

TEST(Util, SplitpathSplitsAtTheLastSlashKeepingTheRoot) {
    struct Case {
        const char *path, *dir, *name;
    } cases[] = {
        {"game.atr", "", "game.atr"}, // no slash
        {"/usr/bin/zelmorix", "/usr/bin", "zelmorix"},
        {"/zelmorix", "/", "zelmorix"},     // the root stays
        {"C:/zelmorix", "C:/", "zelmorix"}, // so does a drive's root
        {"dir/", "", "dir/"},               // a final slash does not split
        {"a/b/", "a", "b/"},
        {"", "", ""},
    };
    for (auto &c : cases) {
        char dir[UTIL_PATH_SIZE] = "junk", name[UTIL_PATH_SIZE] = "junk";
        Util_splitpath(c.path, dir, name);
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(name, c.name) << c.path;
    }
    char dir[UTIL_PATH_SIZE];
    Util_splitpath("x/y", dir, nullptr); // either result may be left out
    EXPECT_STREQ(dir, "x");
}

TEST(Util, ChompAndTrimRemoveLineEndsAndBlanks) {
    struct Case {
        const char *in, *chomped, *trimmed;
    } cases[] = {
        {"abc\n", "abc", "abc"},
        {"abc\r\n", "abc", "abc"},
        {"\n", "", ""},
        {"\r", "", ""},
        {"a\n\n", "a\n", "a"}, // only one line end goes
        {" \t key \r\n", " \t key ", "key"},
        {"", "", ""},
    };
    for (auto &c : cases) {
        char a[64], b[64];
        strcpy(a, c.in);
        strcpy(b, c.in);
        Util_chomp(a);
        Util_trim(b);
        EXPECT_STREQ(a, c.chomped) << "chomp of [" << c.in << "]";
        EXPECT_STREQ(b, c.trimmed) << "trim of [" << c.in << "]";
    }
}

TEST(Util, NumbersAndBooleansAreStrict) {
    struct Case {
        const char *text;
        int dec, hex, boolean;
    } cases[] = {
        {"0", 0, 0, 0},
        {"1", 1, 1, 1},
        {"128", 128, 0x128, -1},
        {"ff", -1, 255, -1},
        {"FfA0", -1, 0xffa0, -1},
        {"", -1, -1, -1},
        {"12k", -1, -1, -1}, // a stray letter spoils the whole value
        {"-5", -1, -1, -1},  // never negative
        {" 1", -1, -1, -1},  // no blanks
        {"yes", -1, -1, -1},
        {"2147483647", INT_MAX, -1, -1},
        {"99999999999999999999", -1, -1, -1}, // beyond int: refused, not wrapped
    };
    for (auto &c : cases) {
        EXPECT_EQ(Util_sscandec(c.text), c.dec) << c.text;
        EXPECT_EQ(Util_sscanhex(c.text), c.hex) << c.text;
        EXPECT_EQ(Util_sscanbool(c.text), c.boolean) << c.text;
    }
}

TEST(Util, CaseHelpersTouchOnlyAsciiLetters) {
    char s[] = "Atari 800xl-\xe9";
    EXPECT_STREQ(Util_strupper(s), "ATARI 800XL-\xe9");
    EXPECT_STREQ(Util_strlower(s), "atari 800xl-\xe9");
    EXPECT_TRUE(Util_chrieq('a', 'A'));
    EXPECT_TRUE(Util_chrieq('Z', 'z'));
    EXPECT_FALSE(Util_chrieq('a', 'b'));
    EXPECT_FALSE(Util_chrieq('@', '`')); // differ by 0x20 but are not letters
    char buf[16];
    char *end = Util_stpcpy(buf, "abc");
    EXPECT_EQ(end, buf + 3);
    EXPECT_STREQ(buf, "abc");
}

TEST(Util, FileHelpersSeeFilesDirectoriesAndLengths) {
    support::TempHome home(true);
    std::string file = home.Write("f.bin", std::vector<uint8_t>(300, 7));
    EXPECT_TRUE(Util_fileexists(file.c_str()));
    EXPECT_FALSE(Util_fileexists(home.path("missing").c_str()));
    EXPECT_TRUE(Util_direxists(home.dir().c_str()));
    EXPECT_FALSE(Util_direxists(file.c_str()));
    FILE *fp = fopen(file.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(Util_flen(fp), 300);
    EXPECT_EQ(fgetc(fp), EOF); // left at the end
    fclose(fp);

    char name1[16], name2[16];
    FILE *u1 = Util_uniqopen(name1, "wb");
    FILE *u2 = Util_uniqopen(name2, "wb");
    ASSERT_NE(u1, nullptr);
    ASSERT_NE(u2, nullptr);
    EXPECT_EQ(strncmp(name1, "a8", 2), 0);
    EXPECT_EQ(strlen(name1), 8u);
    EXPECT_STRNE(name1, name2);
    EXPECT_TRUE(Util_fileexists(home.path(name1).c_str())); // in the current directory
    fclose(u1);
    fclose(u2);
}

TEST(Log, AprintWritesOneFormattedLineToStandardError) {
    testing::internal::CaptureStderr();
    Aprint("Error reading %s (%d)", "os.rom", 7);
    Aflushlog();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading os.rom (7)\n");
}

} // namespace
