// A fresh temporary directory for tests that need a file system: HOME points there while it
// lives (and, when asked, the current directory), and everything in it is removed at the end.
// It is made in TMPDIR (else /tmp). A process that ends by exit() while directories live (a
// death test's child, which runs the test again up to the statement that ends it, or a test
// of the program's exit) removes them as it ends; a forked child leaves its parent's alone.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ftw.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace support {

class TempHome {
  public:
    explicit TempHome(bool enter = false) {
        const char *tmpdir = getenv("TMPDIR");
        std::string tmpl =
            std::string(tmpdir != nullptr && tmpdir[0] != '\0' ? tmpdir : "/tmp") + "/zelmorix_test_XXXXXX";
        const char *made = mkdtemp(&tmpl[0]);
        EXPECT_NE(made, nullptr) << "cannot create a temporary directory in " << tmpl;
        made_ = made != nullptr;
        dir_ = made_ ? made : "/tmp";
        if (made_) live().push_back({dir_, getpid()});
        const char *home = getenv("HOME");
        had_home_ = home != nullptr;
        if (had_home_) old_home_ = home;
        setenv("HOME", dir_.c_str(), 1);
        char cwd[4096];
        if (getcwd(cwd, sizeof(cwd))) old_cwd_ = cwd;
        entered_ = enter && chdir(dir_.c_str()) == 0;
    }
    ~TempHome() {
        if (entered_ && chdir(old_cwd_.c_str()) != 0) ADD_FAILURE() << "cannot go back to " << old_cwd_;
        if (had_home_)
            setenv("HOME", old_home_.c_str(), 1);
        else
            unsetenv("HOME");
        if (!made_) return; // nothing of ours to remove (and never /tmp itself)
        remove_tree(dir_);
        std::vector<Live> &dirs = live();
        dirs.erase(std::remove_if(dirs.begin(), dirs.end(), [this](const Live &d) { return d.dir == dir_; }),
                   dirs.end());
    }
    TempHome(const TempHome &) = delete;
    TempHome &operator=(const TempHome &) = delete;

    const std::string &dir() const { return dir_; }
    std::string path(const std::string &name) const { return dir_ + "/" + name; }
    // Write a file below the directory; returns its full path.
    std::string Write(const std::string &name, const std::vector<uint8_t> &bytes) const {
        std::string p = path(name);
        FILE *fp = fopen(p.c_str(), "wb");
        EXPECT_NE(fp, nullptr) << "cannot write " << p;
        if (fp) {
            if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), fp);
            fclose(fp);
        }
        return p;
    }
    std::string Write(const std::string &name, const std::string &text) const {
        return Write(name, std::vector<uint8_t>(text.begin(), text.end()));
    }

  private:
    struct Live {
        std::string dir;
        pid_t owner; // the process that made it
    };
    // The directories of this process and its forked children; the first call arranges their
    // removal at exit.
    static std::vector<Live> &live() {
        static std::vector<Live> dirs;
        static const bool removed_at_exit = atexit(remove_live) == 0;
        (void)removed_at_exit;
        return dirs;
    }
    static void remove_live() {
        for (const Live &d : live())
            if (d.owner == getpid()) remove_tree(d.dir);
    }
    static void remove_tree(const std::string &dir) {
        nftw(dir.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
    }
    static int remove_entry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }
    std::string dir_, old_home_, old_cwd_;
    bool made_ = false, had_home_ = false, entered_ = false;
};

} // namespace support
