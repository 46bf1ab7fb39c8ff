// The test program's entry: the modules' start values are taken before the first test can
// change one, then GoogleTest runs the tests.
#include "tests/support/settings.h"
#include "core/host.h"
#include "host/window_host.h"
#include <gtest/gtest.h>

// A test that runs the processor into a break point (the one at 0xD000 too, which is plain RAM
// on a bare machine) without acting as the user itself meets a monitor that goes straight back
// to emulation: the real one would read the test program's standard input and, at its end,
// end the program as if every test had passed. Tests that drive the real monitor put it back in
// the host's calls while their script runs (tests/monitor/monitor_session.h).
static int continue_emulation(void) {
    return 1;
}

int main(int argc, char **argv) {
    // The tests of the menu, the crash dialog and the monitor reach them through the machine.
    Host_UseWindow();
    host.monitor = continue_emulation;
    support::TakeStartValues();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
