/*
 * Powers on a bare machine and expects address 0x1234 mapped as RAM.
 */
#include "tests/support/machine.h"
#include "core/memory.h"
#include <gtest/gtest.h>
TEST(Smoke, Builds) { support::PowerOnBare(); EXPECT_EQ(attrib[0x1234], ATTR_RAM); }
