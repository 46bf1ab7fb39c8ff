// A fresh temporary directory for tests that need a file system: HOME points there while it
// lives (and, when asked, the current directory), and everything in it is removed at the end.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <ftw.h>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace support {

class TempHome {
  public:
    explicit TempHome(bool enter = false) {
        char tmpl[] = "/tmp/zelmorix_test_XXXXXX";
        const char *made = mkdtemp(tmpl);
        EXPECT_NE(made, nullptr) << "cannot create a temporary directory";
        dir_ = made ? made : "/tmp";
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
        nftw(dir_.c_str(), remove_entry, 16, FTW_DEPTH | FTW_PHYS);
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
    static int remove_entry(const char *p, const struct stat *, int, struct FTW *) { return remove(p); }
    std::string dir_, old_home_, old_cwd_;
    bool had_home_ = false, entered_ = false;
};

} // namespace support
