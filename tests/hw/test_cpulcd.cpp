// The processor clock written into the system registers (the desktop's in-memory block),
// the range and repetition rules of a clock request, the software volume and the kernel
// module, which the desktop never loads.
#include "hw/cpulcd.h"
#include "tests/support/machine.h"
#include <gtest/gtest.h>

namespace {

constexpr int REG_MPLL = 0x910;          // main PLL setting
constexpr int REG_DISPLAY_CLOCK = 0x924; // high byte: display clock divider
constexpr int REG_CLOCK_CONTROL = 0x91c; // clock control bits

// Offsets are given in bytes but gp2x_regs is an array of 16-bit words, so the offset is halved:
// 0x910 becomes index 0x488.
volatile uint16_t &reg(int offset) {
    return gp2x_regs[offset >> 1];
}

class Cpulcd : public ::testing::Test {
  protected:
    void SetUp() override {
        cpulcd_init();
        ASSERT_NE(gp2x_regs, nullptr);
        // Marker values that no request in these tests produces, so an untouched register can be
        // told from a programmed one.
        set_registers(0x1111, 0x2222, 0x3333);
    }
    // One test clears the register pointer; initialising again brings it back for whatever runs
    // next.
    void TearDown() override { cpulcd_init(); }
    static void set_registers(uint16_t mpll, uint16_t display, uint16_t control) {
        reg(REG_MPLL) = mpll;
        reg(REG_DISPLAY_CLOCK) = display;
        reg(REG_CLOCK_CONTROL) = control;
    }
    static void expect_registers(uint16_t mpll, uint16_t display, uint16_t control) {
        EXPECT_EQ(reg(REG_MPLL), mpll);
        EXPECT_EQ(reg(REG_DISPLAY_CLOCK), display);
        EXPECT_EQ(reg(REG_CLOCK_CONTROL), control);
    }
    support::FreshMachine machine; // the clock and volume at their start values
};

// For 200 MHz the high byte of the PLL value is 81 - 8 = 0x49. The display divider is 200 * 14 /
// 200 = 14, stored as 0x40 | 14 = 0x4e above the old low byte 0xab. The control bits of mask
// 0x01c3 are cleared and the others stay, so 0xffff becomes 0xfe3c.
TEST_F(Cpulcd, ClockChangeProgramsPllDisplayDividerAndControlBits) {
    struct Case {
        int mhz;
        uint16_t display_before, control_before;
        uint16_t mpll, display, control;
    };
    const Case cases[] = {
        // M = 81, divider 14
        {200, 0x12ab, 0xffff, 0x4904, 0x4eab, 0xfe3c},
        // M = 105, divider 18
        {260, 0x00cd, 0xa5a5, 0x6104, 0x52cd, 0xa424},
        // M = 13, divider 2: the lowest clock accepted
        {33, 0xff00, 0x01c3, 0x0504, 0x4200, 0x0000},
        // M = 108, divider 18: the highest clock accepted
        {266, 0x0001, 0x0e3c, 0x6404, 0x5201, 0x0e3c},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.mhz << " MHz");
        // A request equal to the remembered clock is skipped, so it is put back to 60, a value
        // that no case asks for.
        loc_gp2x_speed = 60;
        set_registers(0x0000, c.display_before, c.control_before);
        gp2xPowerSetClockFrequency(c.mhz);
        expect_registers(c.mpll, c.display, c.control);
        EXPECT_EQ(loc_gp2x_speed, c.mhz);
    }
}

TEST_F(Cpulcd, DisplayDividerIsCappedAt63) {
    // This function is called directly because the range check in gp2xPowerSetClockFrequency would
    // turn 1000 away. Uncapped, 70 is 0x46 and already contains bit 0x40, so the divider would
    // read back as 6; capped it is 63, giving 0x7f.
    set_speed_clock(1000); // 1000 * 14 / 200 = 70
    EXPECT_EQ(reg(REG_DISPLAY_CLOCK) >> 8, 0x7f);
}

TEST_F(Cpulcd, RequestForTheClockAlreadySetProgramsNothing) {
    struct Case {
        const char *what;
        int first, second; // first 0: no earlier request
    };
    const Case cases[] = {
        {"first request for the start value 60", 0, 60},
        {"200 twice", 200, 200},
        {"133 twice", 133, 133},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        loc_gp2x_speed = 60;
        if (c.first) gp2xPowerSetClockFrequency(c.first);
        // The markers go in after the first request, so a second round of programming would
        // overwrite them and show.
        set_registers(0x1111, 0x2222, 0xffff);
        gp2xPowerSetClockFrequency(c.second);
        expect_registers(0x1111, 0x2222, 0xffff);
        EXPECT_EQ(loc_gp2x_speed, c.second);
    }
}

// 32 and 267 are the nearest values outside the accepted range; the remembered clock must stay at
// its start value too.
TEST_F(Cpulcd, ClockOutside33To266IsIgnored) {
    for (int mhz : {20, 32, 267, 300}) {
        SCOPED_TRACE(testing::Message() << mhz << " MHz");
        gp2xPowerSetClockFrequency(mhz);
        expect_registers(0x1111, 0x2222, 0x3333);
        EXPECT_EQ(loc_gp2x_speed, 60);
    }
}

TEST_F(Cpulcd, ClockIsRememberedWhenTheRegistersAreNotMapped) {
    gp2x_regs = nullptr;
    set_speed_clock(133);
    EXPECT_EQ(loc_gp2x_speed, 133);
    // Initialising maps the registers again without changing their contents, so the markers show
    // that the request wrote nothing.
    cpulcd_init();
    expect_registers(0x1111, 0x2222, 0x3333);
}

// An odd start value is cut off at the limit instead of stepping past it: 99 + 2 gives 100 and 1 -
// 2 gives 0.
TEST_F(Cpulcd, VolumeMovesInStepsOfTwoWithin0To100) {
    struct Case {
        int start;
        bool up;
        int result;
    };
    const Case cases[] = {
        {50, true, 52}, {50, false, 48}, {99, true, 100}, {100, true, 100},
        {1, false, 0},  {0, false, 0},   {0, true, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.up ? " up" : " down"));
        loc_Volume = c.start;
        if (c.up)
            gp2xIncreaseVolume();
        else
            gp2xDecreaseVolume();
        EXPECT_EQ(gp2xGetSoundVolume(), c.result);
    }
}

#ifndef ZELMORIX_HANDHELD
TEST_F(Cpulcd, DesktopHasNoKernelModule) {
    EXPECT_EQ(gp2xInsmodMMUhack(), 0);
    EXPECT_EQ(gp2xRmmodMMUhack(), 0);
}
#endif

} // namespace
