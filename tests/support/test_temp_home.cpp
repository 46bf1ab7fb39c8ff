// The temporary home of file-system tests: made in TMPDIR, removed whole at its end, and removed
// too by a process that exits while it lives, but never by a forked child of its maker.
#include "tests/support/death_test.h"
#include "tests/support/tempdir.h"
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// TMPDIR set to `dir` while it lives.
class Tmpdir {
  public:
    explicit Tmpdir(const std::string &dir) {
        const char *old = getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        setenv("TMPDIR", dir.c_str(), 1);
    }
    ~Tmpdir() {
        if (had_)
            setenv("TMPDIR", old_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    Tmpdir(const Tmpdir &) = delete;
    Tmpdir &operator=(const Tmpdir &) = delete;

  private:
    bool had_ = false;
    std::string old_;
};

// The names in a directory but "." and "..".
std::vector<std::string> entries(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return names;
    while (struct dirent *e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
    closedir(d);
    return names;
}

bool is_dir(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string cwd() {
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) ? buffer : "";
}

TEST(TempHome, IsMadeInTmpdirAndRemovedWholeAtItsEnd) {
    support::TempHome outer;
    Tmpdir in_outer(outer.dir());
    const std::string home_before = getenv("HOME"), cwd_before = cwd();
    std::string made;
    {
        support::TempHome home(true);
        made = home.dir();
        EXPECT_EQ(made.rfind(outer.dir() + "/zelmorix_test_", 0), 0u) << made;
        EXPECT_EQ(std::string(getenv("HOME")), made);
        EXPECT_EQ(cwd(), made);
        ASSERT_EQ(mkdir(home.path("sub").c_str(), 0755), 0);
        home.Write("sub/deep.bin", std::vector<uint8_t>{1, 2, 3});
        home.Write("top.txt", "text");
    }
    EXPECT_FALSE(is_dir(made));
    EXPECT_TRUE(entries(outer.dir()).empty());
    EXPECT_EQ(std::string(getenv("HOME")), home_before);
    EXPECT_EQ(cwd(), cwd_before);
}

// A death test's child (a fresh run of this test, or a fork of this process) makes its own
// directories in TMPDIR and ends by exit(): none of them is left.
TEST(TempHome, AProcessThatExitsRemovesTheDirectoriesItMade) {
    support::TempHome outer;
    Tmpdir in_outer(outer.dir());
    support::UseDeathTestsInAFreshProcess();
    EXPECT_EXIT(
        {
            support::TempHome first;
            support::TempHome second(true);
            second.Write("file", "left behind?");
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_TRUE(entries(outer.dir()).empty()) << "left: " << entries(outer.dir()).size();
}

TEST(TempHome, AForkedChildThatExitsLeavesItsParentsDirectories) {
    support::TempHome home;
    home.Write("kept", "parent's");
    fflush(nullptr); // the child must not write this process's buffered output again
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(is_dir(home.dir()));
    EXPECT_EQ(entries(home.dir()), std::vector<std::string>{"kept"});
}

} // namespace
