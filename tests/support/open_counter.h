// Counting the opens of one file through the kernel's inotify events, also those of another
// process (the program run by a test).
#pragma once
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

namespace support {

// The opens of one file, as the kernel reports them (inotify). Reads and closes are watched
// too, so that two opens never follow each other directly in the queue (the kernel would fold
// them into one event).
class OpenCounter {
  public:
    explicit OpenCounter(const std::string &path) {
        fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), IN_OPEN | IN_ACCESS | IN_CLOSE) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~OpenCounter() {
        if (fd_ >= 0) close(fd_);
    }
    OpenCounter(const OpenCounter &) = delete;
    OpenCounter &operator=(const OpenCounter &) = delete;
    bool active() const { return fd_ >= 0; }
    // The opens since the counter was made or last asked; -1 when the kernel's queue overflowed
    // and events were lost.
    int opens() {
        int n = 0;
        alignas(inotify_event) char buffer[16384];
        ssize_t got;
        while ((got = read(fd_, buffer, sizeof buffer)) > 0)
            for (char *p = buffer; p < buffer + got;) {
                const inotify_event *e = reinterpret_cast<const inotify_event *>(p);
                if (e->mask & IN_Q_OVERFLOW) return -1;
                if (e->mask & IN_OPEN) n++;
                p += sizeof(inotify_event) + e->len;
            }
        return n;
    }

  private:
    int fd_ = -1;
};

} // namespace support
