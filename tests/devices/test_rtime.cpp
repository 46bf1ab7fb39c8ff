// The R-Time 8: the host's local time in the clock's binary-coded decimal registers, the
// register protocol's three states through 0xD5B8/0xD5B9, its place in the cartridge control
// page, and its options.
#include "core/atari.h"
#include "core/memory.h"
#include "devices/cartridge.h"
#include "devices/rtime.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A bare machine with the control page reaching the cartridge and the clock, the clock idle and
// present; put back afterwards.
class RTime : public ::testing::Test {
  protected:
    void SetUp() override { SetHARDWARE(0xd500, 0xd5ff); }
    support::FreshMachine machine;
};

uint8_t Read(uint16_t addr = 0xd5b8) {
    return MEMORY_GetByte(addr);
}
void Write(uint8_t v, uint16_t addr = 0xd5b8) {
    MEMORY_PutByte(addr, v);
}

// The time field a register shows, by hand: 0 seconds ... 5 year, 6 the clock's week day.
int Field(int reg, const struct tm &t) {
    const int fields[7] = {
        t.tm_sec, t.tm_min, t.tm_hour, t.tm_mday, t.tm_mon + 1, t.tm_year % 100, (t.tm_wday + 2) % 7 + 1};
    return fields[reg];
}

TEST_F(RTime, TimeRegistersReadTheHostsLocalTimeAsTwoDigits) {
    // Register 2 written to 0xD5B8, then two reads: tens and units of the hour; likewise every
    // time register, through either address. A second that passes between the reads is retried.
    for (int reg = 0; reg < 7; reg++) {
        for (int attempt = 0; attempt < 5; attempt++) {
            time_t before = time(nullptr);
            Write((uint8_t)reg, reg % 2 ? 0xd5b9 : 0xd5b8);
            uint8_t tens = Read(), units = Read(0xd5b9);
            time_t after = time(nullptr);
            if (before != after) continue;
            struct tm t;
            ASSERT_NE(localtime_r(&before, &t), nullptr);
            EXPECT_EQ(tens, Field(reg, t) / 10) << "register " << reg;
            EXPECT_EQ(units, Field(reg, t) % 10) << "register " << reg;
            break;
        }
    }
}

TEST_F(RTime, TimeFieldsInTheClocksFormat) {
    struct tm t = {};
    t.tm_sec = 59;
    t.tm_min = 7;
    t.tm_hour = 23;
    t.tm_mday = 31;
    t.tm_mon = 11;   // December
    t.tm_year = 124; // 2024
    t.tm_wday = 5;   // Friday
    const uint8_t want[7] = {0x59, 0x07, 0x23, 0x31, 0x12, 0x24, 0x01};
    for (int reg = 0; reg < 7; reg++)
        EXPECT_EQ(RTIME_TimeRegister(reg, &t), want[reg]) << "register " << reg;
    t.tm_year = 99; // 1999
    t.tm_mon = 0;
    EXPECT_EQ(RTIME_TimeRegister(5, &t), 0x99);
    EXPECT_EQ(RTIME_TimeRegister(4, &t), 0x01);
    // The week starts on Friday: Sunday (host 0) is 3 ... Thursday 7.
    const uint8_t weekday[7] = {3, 4, 5, 6, 7, 1, 2};
    for (int d = 0; d < 7; d++) {
        t.tm_wday = d;
        EXPECT_EQ(RTIME_TimeRegister(6, &t), weekday[d]) << "host week day " << d;
    }
}

TEST_F(RTime, WritesFollowTheRegisterProtocol) {
    // Register number, high nibble, low nibble; the register number and the low nibble use the
    // low four bits, the high nibble is shifted up and cut to eight bits.
    struct Case {
        uint8_t reg, high, low;
        int stored_in;
        uint8_t stored;
    } cases[] = {
        {9, 1, 2, 9, 0x12},
        {0x1b, 0x0a, 0x05, 11, 0xa5},
        {10, 0x3f, 0x1a, 10, 0xfa},
        {15, 0, 0xff, 15, 0x0f},
    };
    for (const Case &c : cases) {
        Write(c.reg);
        Write(c.high, 0xd5b9);
        Write(c.low);
        EXPECT_EQ(regset[c.stored_in], c.stored) << (int)c.reg;
        EXPECT_EQ(rtime_state, 0);
        Write(c.reg);
        EXPECT_EQ(Read(), c.stored >> 4) << (int)c.reg;
        EXPECT_EQ(Read(), c.stored & 0x0f) << (int)c.reg;
        EXPECT_EQ(rtime_state, 0);
    }
    // Idle, a read gives 0 and selects nothing.
    EXPECT_EQ(Read(), 0);
    EXPECT_EQ(Read(0xd5b9), 0);
    EXPECT_EQ(rtime_state, 0);
    // A written time register still reads the host's year.
    Write(5);
    Write(9);
    Write(9);
    EXPECT_EQ(regset[5], 0x99);
    time_t now = time(nullptr);
    struct tm t;
    ASSERT_NE(localtime_r(&now, &t), nullptr);
    Write(5);
    EXPECT_EQ(Read(), (t.tm_year % 100) / 10);
}

TEST_F(RTime, TheClockOwnsItsAddressesOnlyWhileEnabled) {
    // Atarimax 1 MB: a read of 0xD5B8 would close its window (bank 0xB8 is above 127).
    support::TempHome home;
    std::vector<uint8_t> file = {'C', 'A', 'R', 'T', 0, 0, 0, CART_ATARIMAX_1M, 0, 0, 0, 0, 0, 0, 0, 0};
    file.resize(16 + 1024 * 1024, 0x5a);
    uint32_t sum = 0x5a * 1024 * 1024;
    for (int i = 0; i < 4; i++)
        file[8 + i] = (uint8_t)(sum >> (24 - 8 * i));
    machine_type = MACHINE_XLXE;
    ram_size = 64;
    ASSERT_EQ(CART_Insert(home.Write("max.car", file).c_str()), 0);
    ASSERT_EQ(cartA0BF_enabled, 1);

    EXPECT_EQ(Read(), 0x00); // the clock, idle
    Write(3);                // selects register 3 and switches no bank
    EXPECT_EQ(cartA0BF_enabled, 1);
    EXPECT_EQ(rtime_state, 1);
    rtime_state = 0;

    rtime_enabled = 0;
    EXPECT_EQ(Read(0xd5b9), 0xff);
    EXPECT_EQ(cartA0BF_enabled, 0) << "the cartridge saw the access";
    EXPECT_EQ(rtime_state, 0);
    CART_Remove();
}

TEST_F(RTime, OptionsEnableAndDisableTheClock) {
    struct Case {
        std::vector<std::string> args, kept;
        int enabled;
    } cases[] = {
        {{"-nortime", "a.atr"}, {"a.atr"}, 0},
        {{"-nortime", "-x", "-rtime"}, {"-x"}, 1},
        {{"-cart", "-help"}, {"-cart", "-help"}, 1},
    };
    for (const Case &c : cases) {
        rtime_enabled = 1;
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "zelmorix");
        support::Args a(args);
        testing::internal::CaptureStderr();
        EXPECT_EQ(RTIME_Initialise(&a.argc, a.argv()), 1);
        std::string log = testing::internal::GetCapturedStderr();
        std::vector<std::string> kept = a.Kept();
        kept.erase(kept.begin());
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(rtime_enabled, c.enabled);
        bool help = c.args.back() == "-help";
        EXPECT_EQ(log.find("\t-rtime           Enable R-Time 8 emulation\n"
                           "\t-nortime         Disable R-Time 8 emulation\n") != std::string::npos,
                  help)
            << log;
    }
}

} // namespace
