// The style of death tests. They run the test program again in a fresh process, so that the
// threads SDL may have started in this one do not matter. A cross-built test program that runs
// under a user-mode emulator cannot start itself again (the host does not know its format), so
// there the child process is forked from this one instead.
#pragma once
#include <gtest/gtest.h>

namespace support {

inline void UseDeathTestsInAFreshProcess() {
#ifdef ZELMORIX_EMULATED_TESTS
    GTEST_FLAG_SET(death_test_style, "fast");
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#endif
}

} // namespace support
