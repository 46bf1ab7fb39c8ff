// The shared utilities: bounded copies, path joining and splitting, line ends and blanks,
// number and boolean parsing, case helpers, the small file helpers, and the log.
#include "core/util.h"
#include "core/log.h"
#include "tests/support/safe_write.h"
#include "tests/support/tempdir.h"
#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the string helpers over tables of inputs with their expected results, and the file helpers
// against real files, directories, FIFOs and sockets made in temporary directories. Buffers are
// filled beforehand where a stray or missing write has to show, and errno is cleared before a call
// whose error code is checked. The safe-write tests look at a target from two sides, its bytes and
// the listing of its directory, so a leftover temporary file fails them even when the contents are
// right. A replacement done by hand begins with Util_SafeBegin, writes through the stream in the
// struct, and ends with either a commit or an abort.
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
        // No size is passed, so the output buffer must hold UTIL_PATH_SIZE bytes whatever the
        // lengths of the two parts.
        Util_catpath(out, c.dir, c.name);
        EXPECT_STREQ(out, c.want) << c.dir << " + " << c.name;
    }
}

TEST(Util, CatpathCutsAnOverlongResultAtItsBuffer) {
    // The directory alone is one character longer than fits beside the terminator, so nothing of
    // the name survives. The 16 spare bytes of the output keep their fill, and the one at index
    // UTIL_PATH_SIZE is the first that an overrun would change.
    std::string dir(UTIL_PATH_SIZE, 'd');
    char out[UTIL_PATH_SIZE + 16];
    memset(out, 'x', sizeof(out));
    Util_catpath(out, dir.c_str(), "name");
    EXPECT_EQ(strlen(out), (size_t)UTIL_PATH_SIZE - 1);
    EXPECT_EQ(out[UTIL_PATH_SIZE], 'x');
}

// A slash in the last position is passed over in the search: "a/b/" splits after "a" and leaves
// "b/" as the name, while "dir/" has no other slash and so comes back whole as a name with an
// empty directory.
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
        // The junk shows that an empty part is really written as an empty string; for "game.atr" a
        // directory buffer left untouched would still read "junk".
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
        // Both functions change the string in place, so each gets a writable copy of its own; the
        // table's strings must stay below 64 bytes.
        strcpy(a, c.in);
        strcpy(b, c.in);
        Util_chomp(a);
        Util_trim(b);
        EXPECT_STREQ(a, c.chomped) << "chomp of [" << c.in << "]";
        EXPECT_STREQ(b, c.trimmed) << "trim of [" << c.in << "]";
    }
}

// A result of -1 means refused, which cannot be mistaken for a value because negative numbers are
// not accepted. The same text may pass one parser and fail another: "128" is 128 in decimal, 0x128
// (296) in hex and no boolean, and "2147483647" just fits an int in decimal but is ten digits long
// in hex, too large for one.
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
    // The last byte lies outside ASCII and is negative where char is signed; it must come through
    // both conversions unchanged. The conversions work in place, so the lowercase call starts from
    // the uppercased text.
    char s[] = "Atari 800xl-\xe9";
    EXPECT_STREQ(Util_strupper(s), "ATARI 800XL-\xe9");
    EXPECT_STREQ(Util_strlower(s), "atari 800xl-\xe9");
    EXPECT_TRUE(Util_chrieq('a', 'A'));
    EXPECT_TRUE(Util_chrieq('Z', 'z'));
    EXPECT_FALSE(Util_chrieq('a', 'b'));
    EXPECT_FALSE(Util_chrieq('@', '`')); // differ by 0x20 but are not letters
    char buf[16];
    // The returned pointer stands on the terminator, three past the start for "abc", so a further
    // piece can be appended there without measuring the string again.
    char *end = Util_stpcpy(buf, "abc");
    EXPECT_EQ(end, buf + 3);
    EXPECT_STREQ(buf, "abc");
}

TEST(Util, FileHelpersSeeFilesDirectoriesAndLengths) {
    // The argument makes the temporary directory the current one, which Util_uniqopen needs below:
    // it gives back a bare name, and the file has to land where home.path looks for it.
    support::TempHome home(true);
    std::string file = home.Write("f.bin", std::vector<uint8_t>(300, 7));
    EXPECT_TRUE(Util_fileexists(file.c_str()));
    EXPECT_FALSE(Util_fileexists(home.path("missing").c_str()));
    EXPECT_TRUE(Util_direxists(home.dir().c_str()));
    EXPECT_FALSE(Util_direxists(file.c_str()));
    FILE *fp = fopen(file.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    // Measuring moves the stream position, so a caller that wants the contents must seek back to
    // the start first.
    EXPECT_EQ(Util_flen(fp), 300);
    EXPECT_EQ(fgetc(fp), EOF); // left at the end
    fclose(fp);

    char name1[16], name2[16];
    FILE *u1 = Util_uniqopen(name1, "wb");
    // The first file is still there when the second name is chosen, so the two names must differ.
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

// Lists a directory without its two dot entries. The names are sorted because readdir promises no
// order, so expected lists must be written in byte order. A directory that cannot be opened gives
// an empty list.
std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = d ? readdir(d) : nullptr)
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    if (d) closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(UtilOpen, OnlyRegularFilesOpenAndNothingElseBlocksOrIsCut) {
    support::TempHome home;
    std::string file = home.Write("disk.atr", std::vector<uint8_t>(64, 1));
    std::string fifo = home.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string link = home.path("link.atr");
    ASSERT_EQ(symlink(file.c_str(), link.c_str()), 0);
    std::string sock = home.path("sock");
    int sfd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // A socket address has room for only a short path, about a hundred bytes, so the temporary
    // directory must not be deeply nested: a cut path would bind the socket under a name other
    // than the one tested.
    Util_strlcpy(addr.sun_path, sock.c_str(), sizeof addr.sun_path);
    // Binding is what creates the socket's entry in the file system; without it the path would
    // merely be missing and give ENOENT.
    ASSERT_EQ(bind(sfd, (sockaddr *)&addr, sizeof addr), 0);
    struct Case {
        std::string path;
        int err; // 0: opens
    } cases[] = {{file, 0},
                 {link, 0},
                 {home.dir(), EISDIR},
                 {fifo, EINVAL},
                 {sock, EINVAL},
                 {"/dev/null", EINVAL},
                 {home.path("missing"), ENOENT}};
    // A FIFO without a writer would block a plain open for reading, and one without a reader
    // a plain open for writing: every mode must come back at once.
    for (const char *mode : {"rb", "rb+", "wb", "ab"}) {
        for (const auto &c : cases) {
            errno = 0;
            FILE *fp = Util_fopenRegular(c.path.c_str(), mode);
            // A missing file is an error only for modes starting with "r", which includes "rb+";
            // "wb" and "ab" create it and must succeed.
            if (c.err == 0 || (c.err == ENOENT && mode[0] != 'r')) {
                EXPECT_NE(fp, nullptr) << c.path << " " << mode << ": " << strerror(errno);
            } else {
                EXPECT_EQ(fp, nullptr) << c.path << " " << mode;
                EXPECT_EQ(errno, c.err) << c.path << " " << mode;
            }
            if (fp) {
                // The descriptor blocks again, so ordinary reads and writes behave as usual.
                EXPECT_EQ(fcntl(fileno(fp), F_GETFL) & O_NONBLOCK, 0);
                fclose(fp);
            }
            // The writing modes have just created this file, so it goes again to be missing for
            // the next mode. For the other cases the call finds nothing to remove.
            unlink(home.path("missing").c_str());
        }
        // Restore the file between modes: "wb" empties it.
        home.Write("disk.atr", std::vector<uint8_t>(64, 1));
    }
    close(sfd);
    EXPECT_STREQ(Util_OpenError(EISDIR), "is a directory");
    EXPECT_STREQ(Util_OpenError(EINVAL), "is not a regular file");
}

TEST(UtilOpen, ModesKeepTruncateOrAppendAsFopenDoes) {
    support::TempHome home;
    struct Case {
        const char *mode;
        const char *write;
        const char *after;
    } cases[] = {
        {"rb+", "XY", "XYcdef"}, {"wb", "XY", "XY"}, {"ab", "XY", "abcdefXY"}, {"a+", "XY", "abcdefXY"}};
    for (const auto &c : cases) {
        // The file is written afresh for each mode, since the case before has changed it. With
        // "rb+" writing starts at offset 0 without cutting, so "XY" replaces "ab" and "cdef"
        // remains.
        std::string path = home.Write("f", std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e', 'f'});
        FILE *fp = Util_fopenRegular(path.c_str(), c.mode);
        ASSERT_NE(fp, nullptr) << c.mode;
        fputs(c.write, fp);
        fclose(fp);
        EXPECT_EQ(support::FileBytes(path), c.after) << c.mode;
    }
    int fd = Util_OpenRegular(home.path("f").c_str(), O_RDONLY);
    EXPECT_GE(fd, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0); // no print command inherits it
    close(fd);
}

TEST(UtilSafeWrite, ReplacesTheFileWholeAndKeepsItsPermissions) {
    support::TempHome home;
    std::string path = home.Write("cfg", std::vector<uint8_t>{'o', 'l', 'd'});
    // A replacement file would not normally get mode 0640 by itself, so finding it afterwards
    // shows that the old mode was carried over.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(Util_SafeWriteFile(path.c_str(), "new contents", 12));
    EXPECT_EQ(support::FileBytes(path), "new contents");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits, which st_mode holds together with the permissions.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(home.dir()), std::vector<std::string>{"cfg"});
    // A new file in a bare name goes to the current directory.
    support::TempHome here(true);
    ASSERT_TRUE(Util_SafeWriteFile("bare", "x", 1));
    EXPECT_EQ(support::FileBytes(here.path("bare")), "x");
}

TEST(UtilSafeWrite, RefusesTargetsThatAreReadOnlyOrNotFilesAndLeavesThemAsTheyWere) {
    support::TempHome home;
    std::string ro = home.Write("ro", std::vector<uint8_t>{'k', 'e', 'e', 'p'});
    // Root may write to a file whatever its mode, so for the refusal to hold there too it has to
    // come from the permission bits themselves and not from a failed open.
    ASSERT_EQ(chmod(ro.c_str(), 0444), 0);
    std::string fifo = home.path("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        int err;
    } cases[] = {{ro, EACCES},
                 {home.dir(), EISDIR},
                 {fifo, EINVAL},
                 {"/dev/null", EINVAL},
                 {home.path("no/such/dir/f"), ENOENT}};
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_FALSE(Util_SafeWriteFile(c.path.c_str(), "x", 1)) << c.path; // also as root
        EXPECT_EQ(errno, c.err) << c.path;
    }
    EXPECT_EQ(support::FileBytes(ro), "keep");
    // The refused writes must not leave a temporary file beside their targets either.
    EXPECT_EQ(entries(home.dir()), (std::vector<std::string>{"fifo", "ro"}));
}

TEST(UtilSafeWrite, AFullDiskLeavesTheOldFileWholeAndNoTemporary) {
    support::TempHome home;
    std::string path = home.Write("state", std::vector<uint8_t>(100, 'A'));
    std::vector<char> big(64 * 1024, 'B');
    // Declared outside the block so that the result is checked after the size limit object is
    // gone; the limit should cover the write alone. The 64 KB of data are sixteen times the limit,
    // so the write cannot complete, while the old 100 bytes lie well below it.
    bool ok;
    {
        support::FileSizeLimit disk(4096); // a full disk: writes beyond it fail with EFBIG
        if (!disk.active()) GTEST_SKIP() << "the file size limit (RLIMIT_FSIZE) cannot be lowered here";
        ok = Util_SafeWriteFile(path.c_str(), big.data(), big.size());
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(support::FileBytes(path), std::string(100, 'A'));
    EXPECT_EQ(entries(home.dir()), std::vector<std::string>{"state"});

    // A write that fails before the commit is discarded the same way.
    Util_SafeFile f;
    ASSERT_TRUE(Util_SafeBegin(&f, path.c_str()));
    fputs("half", f.fp);
    // The false argument reports that the caller's writing failed. The commit then returns false
    // and drops the temporary, although "half" itself was written without trouble.
    EXPECT_FALSE(Util_SafeCommit(&f, false));
    EXPECT_EQ(support::FileBytes(path), std::string(100, 'A'));
    EXPECT_EQ(entries(home.dir()), std::vector<std::string>{"state"});
}

TEST(UtilSafeWrite, TemporariesOfDeadWritersAreSweptAndLiveOnesKept) {
    support::TempHome home;
    std::string path = home.Write("zelmorix.cfg", std::vector<uint8_t>{'1'});
    // A temporary is named after its target, then the process id of its writer, then a suffix.
    // Sweeping needs both a matching target and a dead writer: the parent process still runs, so
    // its file stays, and the one for other.cfg stays although its writer is dead.
    std::string dead = "zelmorix.cfg.tmp-" + std::to_string(support::DeadPid()) + "-AbC123";
    std::string live = "zelmorix.cfg.tmp-" + std::to_string(getppid()) + "-AbC123";
    std::string other = "other.cfg.tmp-" + std::to_string(support::DeadPid()) + "-AbC123";
    for (const auto &n : {dead, live, other})
        home.Write(n, std::vector<uint8_t>{'t'});
    ASSERT_TRUE(Util_SafeWriteFile(path.c_str(), "2", 1));
    // In sorted order the plain name comes before the longer one that begins with it.
    EXPECT_EQ(entries(home.dir()), (std::vector<std::string>{other, "zelmorix.cfg", live}));
    EXPECT_EQ(support::FileBytes(path), "2");
    // Aborting removes the temporary file it made.
    Util_SafeFile f;
    ASSERT_TRUE(Util_SafeBegin(&f, path.c_str()));
    Util_SafeAbort(&f);
    EXPECT_EQ(entries(home.dir()), (std::vector<std::string>{other, "zelmorix.cfg", live}));
}

TEST(Log, AprintWritesOneFormattedLineToStandardError) {
    testing::internal::CaptureStderr();
    Aprint("Error reading %s (%d)", "os.rom", 7);
    // Flushed before the capture is read, so that no text is still waiting in a buffer. The format
    // has no line end; Aprint adds it.
    Aflushlog();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading os.rom (7)\n");
}

} // namespace
