// The real monitor in a test: while a session lives, the monitor (instead of the test program's
// stand-in that goes straight back to emulation) reads its commands from a string and what it
// writes is kept; at the end its own state (labels, the remembered line and search, a pending
// step-over) is back at the program's start values.
#pragma once
#include <cstdio>
#include <string>

namespace monitor_test {

class Session {
  public:
    // `script`: the lines the user types, each ending in "\n".
    explicit Session(const std::string &script);
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // Everything the monitor has written so far.
    std::string Output();
    // Whether every line of the script was read.
    bool AllRead();

  private:
    FILE *in_;
    FILE *out_;
    int (*monitor_before_)(void); // the host's monitor call, back when the session ends
};

// One monitor call on `script`; `result` gets what monitor() returned. Returns the output.
std::string RunMonitor(const std::string &script, int *result = nullptr);

} // namespace monitor_test
