#include "tests/monitor/monitor_session.h"
#include "core/cpu.h"
#include "core/host.h"
#include "monitor/monitor.h"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

namespace monitor_test {

namespace {

// A monitor that answers QUIT makes the processor end the program with status 0, which would
// end the test program as if every test had passed; while a session is open such an exit
// fails the run instead.
bool session_open = false;

void fail_if_a_session_is_open(void) {
    if (!session_open) return;
    const char message[] = "The program ended while a monitor session of a test was open\n";
    if (write(2, message, sizeof message - 1) < 0) {
        // nothing more can be reported
    }
    _exit(1);
}

const int exit_check_registered = atexit(fail_if_a_session_is_open);

void reset_monitor_state() {
    free_user_labels();
    symtable_builtin_enable = 1;
    old_s[0] = '\0';
    search_length = 0;
    break_over = 0;
    break_addr_saved = 0xd000;
}

} // namespace

Session::Session(const std::string &script) {
    EXPECT_EQ(exit_check_registered, 0);
    in_ = tmpfile();
    out_ = tmpfile();
    EXPECT_NE(in_, nullptr);
    EXPECT_NE(out_, nullptr);
    fwrite(script.data(), 1, script.size(), in_);
    rewind(in_);
    monitor_in = in_;
    monitor_out = out_;
    monitor_before_ = host.monitor;
    host.monitor = monitor; // the real monitor, not the test program's stand-in
    session_open = true;
}

Session::~Session() {
    session_open = false;
    host.monitor = monitor_before_;
    monitor_in = monitor_out = nullptr;
    fclose(in_);
    fclose(out_);
    reset_monitor_state();
}

std::string Session::Output() {
    fflush(out_);
    long end = ftell(out_);
    std::string text((size_t)end, '\0');
    rewind(out_);
    size_t got = fread(&text[0], 1, text.size(), out_);
    text.resize(got);
    fseek(out_, 0, SEEK_END);
    return text;
}

bool Session::AllRead() {
    int c = getc(in_);
    if (c == EOF) return true;
    ungetc(c, in_);
    return false;
}

std::string RunMonitor(const std::string &script, int *result) {
    Session session(script);
    int r = monitor();
    if (result != nullptr) *result = r;
    return session.Output();
}

} // namespace monitor_test
