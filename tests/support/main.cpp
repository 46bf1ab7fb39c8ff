// The test program's entry: the modules' start values are taken before the first test can
// change one, then GoogleTest runs the tests.
#include "tests/support/settings.h"
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    support::TakeStartValues();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
