// The exit handler on the desktop: it puts the clock back and returns, so the process ends
// normally with the status given to exit; there is no launcher to hand over to.
#include "host/psp_main.h"
#include "hw/cpulcd.h"
#include <cstdlib>
#include "tests/support/death_test.h"
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Registered before the exit handler, so it runs after it: standard error is closed by then,
// so a wrong clock is reported through the exit status.
void check_clock_restored(void) {
    if (loc_gp2x_speed != 200 || gp2x_regs[0x910 >> 1] != 0x4904) _exit(3);
}

#ifndef ZELMORIX_HANDHELD
TEST(HostExit, ExitHandlerRestoresTheClockAndTheProcessEndsNormally) {
    support::UseDeathTestsInAFreshProcess();
    EXPECT_EXIT(
        {
            cpulcd_init();
            set_speed_clock(133);
            atexit(check_clock_restored);
            atexit(cleanup_output);
            exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
#endif

} // namespace
