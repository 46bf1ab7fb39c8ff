// Checks shared by the tests of files written whole: a full disk made by a file-size limit, the
// bytes of a file, the temporaries left beside it, and a process id that no process has.
#pragma once
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace support {

// While it lives, no file of this process can grow beyond `bytes` (a write beyond fails with
// EFBIG, SIGXFSZ ignored); both are restored at the end. active() is false when the limit
// cannot be set, and the test should then be skipped.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        if (getrlimit(RLIMIT_FSIZE, &old_limit_) != 0) return;
        old_handler_ = signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = old_limit_;
        limit.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        if (active_) setrlimit(RLIMIT_FSIZE, &old_limit_);
        if (old_handler_ != SIG_ERR) signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    bool active() const { return active_; }

  private:
    struct rlimit old_limit_ = {};
    void (*old_handler_)(int) = SIG_ERR;
    bool active_ = false;
};

// The whole contents of a file; empty when it cannot be read.
inline std::string FileBytes(const std::string &path) {
    std::string bytes;
    FILE *fp = fopen(path.c_str(), "rb");
    if (fp == nullptr) return bytes;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, fp)) > 0)
        bytes.append(buffer, got);
    fclose(fp);
    return bytes;
}

// Names in dir that begin with "<name>.tmp-" (the safe-write helper's temporaries of name).
inline std::vector<std::string> Temporaries(const std::string &dir, const std::string &name) {
    std::vector<std::string> found;
    DIR *d = opendir(dir.c_str());
    if (d == nullptr) return found;
    const std::string prefix = name + ".tmp-";
    while (struct dirent *e = readdir(d))
        if (std::string(e->d_name).compare(0, prefix.size(), prefix) == 0) found.push_back(e->d_name);
    closedir(d);
    return found;
}

// The id of a process that has ended and been reaped: no process has it (for the short while
// a test needs it).
inline pid_t DeadPid() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status;
    waitpid(pid, &status, 0);
    return pid;
}

} // namespace support
