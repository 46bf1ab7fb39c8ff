// POKEY's register model: the register decode of one and two chips, the sound-register
// hand-over, timer periods and interrupts, IRQEN/IRQST, the serial port's delays, pots and
// ALLPOT, RANDOM and its polynomial tables, SKSTAT and the keyboard hand-over.
#include "sound/pokey.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "devices/sio.h"
#include "sound/pokeysnd.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "video/antic.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr uint16_t BASE = 0xd200;

void W(int offset, uint8_t v) {
    POKEY_PutByte((uint16_t)(BASE + offset), v);
}
uint8_t R(int offset) {
    return POKEY_GetByte((uint16_t)(BASE + offset));
}

// Sound-register writes seen by the synthesis, recorded through its entry point.
struct SoundCall {
    int reg, value, chip, gain;
};
std::vector<SoundCall> sound_calls;
void record_sound(uint16_t reg, uint8_t value, uint8_t chip, uint8_t gain) {
    sound_calls.push_back({reg, value, chip, gain});
}
int vol_only_calls = 0;
void count_vol_only(void) {
    vol_only_calls++;
}

class Pokey : public ::testing::Test {
  protected:
    // Acknowledge every interrupt the way the OS does: disable, then enable again.
    static void Acknowledge(uint8_t enable) {
        W(POKEY_OFFSET_IRQEN, 0);
        W(POKEY_OFFSET_IRQEN, enable);
    }
    support::FreshMachine machine;
    // Tests record the synthesis's entry points and run ANTIC's line maps.
    support::Restore<decltype(Update_pokey_sound)> keep_sound{Update_pokey_sound};
    support::Restore<decltype(Update_vol_only_sound)> keep_vol_only{Update_vol_only_sound};
    support::Restore<int *> keep_map{cpu2antic_ptr};
};

TEST_F(Pokey, InitialiseSetsPowerOnValuesAndLeavesEveryArgument) {
    W(POKEY_OFFSET_AUDF1, 9);
    W(POKEY_OFFSET_IRQEN, 0xff);
    W(POKEY_OFFSET_SKCTL, 0x07);
    POT_input[3] = 17;
    support::Args a({"zelmorix", "-help", "-tape", "x.cas", "-artif"});
    testing::internal::CaptureStderr();
    EXPECT_EQ(POKEY_Initialise(&a.argc, a.argv()), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "POKEY has no options, so no help lines";
    ASSERT_EQ(a.argc, 5);
    EXPECT_EQ(a.Kept(), (std::vector<std::string>{"zelmorix", "-help", "-tape", "x.cas", "-artif"}));
    EXPECT_EQ(a.argv()[5], nullptr);

    EXPECT_EQ(AUDF[0], 0);
    EXPECT_EQ(DivNMax[0], 0);
    EXPECT_EQ(Base_mult[0], 28);
    EXPECT_EQ(IRQEN, 0);
    EXPECT_EQ(IRQST, 0xff);
    EXPECT_EQ(KBCODE, 0xff);
    EXPECT_EQ(SKSTAT, 0xef);
    EXPECT_EQ(SKCTLS, 0);
    EXPECT_EQ(pot_scanline, 0);
    EXPECT_EQ(POT_input[3], 228);
    EXPECT_GE(random_scanline_counter, 0);
    EXPECT_LT(random_scanline_counter, 131071);
    EXPECT_EQ(R(POKEY_OFFSET_SKSTAT), 0xff) << "bit 4 is the idle serial input line";
    EXPECT_EQ(R(POKEY_OFFSET_RANDOM), 0xff) << "SKCTL 0 holds the polynomials in reset";
}

// The 9-bit counter's first states by hand: 1FF -> 0FF -> 07F -> 03F -> 01F -> 10F -> 187.
// The 17-bit stream, eight steps a byte, by hand: 1FFFF -> 001FF -> 1E001 -> 003E0 -> 1FE03,
// giving the bytes FF 00 F0 01 (bits 1-8 of each state).
// Both are maximal-length counters: one period holds one more 1 than 0s.
TEST_F(Pokey, PolynomialTablesAreTheMaximalLengthCounters) {
    const uint8_t first9[] = {0xff, 0x7f, 0x3f, 0x1f, 0x0f, 0x87};
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(poly9_lookup[i], first9[i]) << "poly9 step " << i;
    EXPECT_EQ(poly17_lookup[0], 0xff);
    EXPECT_EQ(poly17_lookup[1], 0x00);
    EXPECT_EQ(poly17_lookup[2], 0xf0);
    EXPECT_EQ(poly17_lookup[3], 0x01);

    int ones9 = 0;
    for (int i = 0; i < 511; i++)
        ones9 += poly9_lookup[i] & 1;
    EXPECT_EQ(ones9, 256);
    auto bit17 = [](int p) { return (poly17_lookup[p >> 3] >> (p & 7)) & 1; };
    int ones17 = 0;
    for (int p = 0; p < 131071; p++)
        ones17 += bit17(p);
    EXPECT_EQ(ones17, 65536);
    // The bits past one period continue the sequence, so a read near its end stays in step.
    for (int p = 131071; p < 16385 * 8; p++)
        EXPECT_EQ(bit17(p), bit17(p - 131071)) << "bit " << p;
}

// The stream bytes FF 00 F0 01: bits 0-7 are 1, 8-19 are 0, 20-24 are 1.
TEST_F(Pokey, RandomReadsTheStreamAtTheCurrentCycle) {
    W(POKEY_OFFSET_SKCTL, 0x03);
    struct Case {
        uint8_t audctl;
        int counter, cycle;
        uint8_t expected;
    } cases[] = {
        {0x00, 0, 0, 0xff},          // the first eight bits
        {0x00, 0, 1, 0x7f},          // one cycle later: seven 1s, then a 0
        {0x00, 0, 7, 0x01},          // one 1 left
        {0x00, 0, 8, 0x00},          // the second byte
        {0x00, 0, 20, 0x1f},         // across a byte boundary: bits 20-24 set
        {0x00, 131071 + 2, 0, 0x3f}, // the counter wraps with the period
        {0x00, 2, 3, 0x07},          // counter and cycle add: bits 5-12
        {0x80, 0, 1, 0x7f},          // 9-bit: the table entry of the step
        {0x80, 511 + 4, 0, 0x0f},    // 9-bit wraps every 511 steps
    };
    for (auto &c : cases) {
        W(POKEY_OFFSET_AUDCTL, c.audctl);
        POKEY_SetRandomCounter(c.counter);
        xpos = c.cycle;
        EXPECT_EQ(R(POKEY_OFFSET_RANDOM), c.expected)
            << "AUDCTL " << int(c.audctl) << " counter " << c.counter << " cycle " << c.cycle;
    }
    // While a line is drawn, the processor's cycle is translated to ANTIC's.
    int map[CYCLE_MAP_SIZE] = {};
    map[5] = 8;
    cpu2antic_ptr = map;
    cur_screen_pos = 0;
    W(POKEY_OFFSET_AUDCTL, 0);
    POKEY_SetRandomCounter(0);
    xpos = 5;
    EXPECT_EQ(R(POKEY_OFFSET_RANDOM), 0x00);
}

TEST_F(Pokey, FrameKeepsTheRandomCounterWithinThePolynomialsPeriod) {
    struct Case {
        uint8_t audctl;
        int counter, expected;
    } cases[] = {
        {0x00, 131071 + 5, 5},
        {0x80, 511 * 3 + 7, 7},
        {0x00, -1, 32767}, // unsigned: 2^32 - 1 = 32767 modulo 2^17 - 1
    };
    for (auto &c : cases) {
        W(POKEY_OFFSET_AUDCTL, c.audctl);
        POKEY_SetRandomCounter(c.counter);
        POKEY_Frame();
        EXPECT_EQ(POKEY_GetRandomCounter(), c.expected) << "from " << c.counter;
    }
    POKEY_SetRandomCounter(10);
    POKEY_Scanline();
    EXPECT_EQ(POKEY_GetRandomCounter(), 124) << "a scanline is 114 steps";
}

TEST_F(Pokey, ReadsDecodeTheLowNibbleOnOneChipAndGiveZeroOnTheSecond) {
    KBCODE = 0x2d;
    SERIN = 0x5a;
    IRQST = 0xfb;
    struct Case {
        int stereo;
        uint16_t addr;
        uint8_t expected;
    } cases[] = {
        {0, 0xd209, 0x2d}, {0, 0xd20d, 0x5a}, {0, 0xd20e, 0xfb}, {0, 0xd20b, 0xff},
        {0, 0xd20c, 0xff}, {0, 0xd219, 0x2d}, // the register set repeats through the page
        {0, 0xd2fe, 0xfb}, {0, 0xe80e, 0xfb}, // the 5200's decode takes the same low bits
        {1, 0xd209, 0x2d}, {1, 0xd219, 0x00}, {1, 0xd21e, 0x00}, {1, 0xd210, 0x00},
    };
    for (auto &c : cases) {
        stereo_enabled = c.stereo;
        EXPECT_EQ(POKEY_GetByte(c.addr), c.expected) << std::hex << c.addr << " stereo " << c.stereo;
    }
}

TEST_F(Pokey, SoundWritesReachTheSynthesisWithTheirChip) {
    Update_pokey_sound = record_sound;
    struct Case {
        int stereo;
        uint16_t addr;
        uint8_t value;
        int reg, chip; // reg -1: no call
    } cases[] = {
        {0, 0xd200, 0x11, 0, 0},  {0, 0xd207, 0xa8, 7, 0},  {0, 0xd208, 0x01, 8, 0},
        {0, 0xd209, 0x00, 9, 0},  {0, 0xd211, 0x22, 1, 0}, // mono: 0x11 is AUDC1 of the only chip
        {0, 0xd20a, 0x00, -1, 0}, {0, 0xd20f, 0x03, -1, 0}, {1, 0xd211, 0x33, 1, 1},
        {1, 0xd216, 0x44, 6, 1},  {1, 0xd218, 0x01, 8, 1},  {1, 0xd219, 0x00, 9, 1},
        {1, 0xd21a, 0x55, -1, 0}, {1, 0xd21f, 0x55, -1, 0},
    };
    for (auto &c : cases) {
        stereo_enabled = c.stereo;
        sound_calls.clear();
        POKEY_PutByte(c.addr, c.value);
        SCOPED_TRACE(testing::Message() << std::hex << c.addr << " stereo " << c.stereo);
        if (c.reg < 0) {
            EXPECT_TRUE(sound_calls.empty());
            continue;
        }
        ASSERT_EQ(sound_calls.size(), 1u);
        EXPECT_EQ(sound_calls[0].reg, c.reg);
        EXPECT_EQ(sound_calls[0].value, c.value);
        EXPECT_EQ(sound_calls[0].chip, c.chip);
        EXPECT_EQ(sound_calls[0].gain, 2);
    }
    // Where the writes landed.
    EXPECT_EQ(AUDC[0], 0x22);
    EXPECT_EQ(AUDC[4], 0x33);
    EXPECT_EQ(AUDF[7], 0x44);
    EXPECT_EQ(AUDCTL[1], 0x01);
    EXPECT_EQ(Base_mult[1], 114);
    EXPECT_EQ(AUDCTL[0], 0x01) << "the second chip's AUDCTL leaves the first alone";

    Update_vol_only_sound = count_vol_only;
    vol_only_calls = 0;
    POKEY_Scanline();
    POKEY_Scanline();
    EXPECT_EQ(vol_only_calls, 2);
}

TEST_F(Pokey, SecondChipHasNoTimers) {
    stereo_enabled = 1;
    W(0x18, 0x01);
    W(0x10, 0x7f);
    EXPECT_EQ(DivNMax[0], 0);
    EXPECT_EQ(Base_mult[0], 28);
    EXPECT_EQ(AUDF[0], 0);
}

// Hand-worked periods in machine cycles: 64 kHz ticks are 28 cycles, 15 kHz ticks 114.
TEST_F(Pokey, TimerPeriodsFollowClockAndJoinSettings) {
    struct Case {
        uint8_t audctl, f1, f2, f3, f4;
        int t1, t2, t4;
    } cases[] = {
        {0x00, 0, 9, 0, 255, 114, 280, 7168},        // AUDF1 0: 28, raised to a line
        {0x40, 0, 0, 0, 0, 114, 114, 114},           // 1.79 MHz: 0 + 4, raised to a line
        {0x40, 200, 0, 0, 0, 204, 114, 114},         // 1.79 MHz: 200 + 4
        {0x01, 3, 0, 0, 1, 456, 114, 228},           // 15 kHz: (3 + 1) x 114
        {0x10, 0x34, 0x12, 0, 0, 1484, 130508, 114}, // 1+2 joined: (0x1234 + 1) x 28
        {0x50, 0x34, 0x12, 0, 0, 114, 4667, 114},    // 1+2 joined at 1.79 MHz: 0x1234 + 7
        {0x28, 0, 0, 0x28, 0, 114, 114, 114},        // 3+4 joined at 1.79 MHz: 47, raised
        {0x28, 0, 0, 0x00, 0x10, 114, 114, 4103},    // 0x1000 + 7
        {0x08, 0, 0, 0xff, 0xff, 114, 114, 1835008}, // 0x10000 x 28
        {0x09, 0, 0, 1, 0, 114, 114, 228},           // 3+4 joined at 15 kHz: 2 x 114
        {0x20, 0, 0, 0, 9, 114, 114, 280},           // channel 3's clock alone leaves timer 4
    };
    for (auto &c : cases) {
        W(POKEY_OFFSET_AUDCTL, c.audctl); // first, so the divisor writes must recompute
        W(POKEY_OFFSET_AUDF1, c.f1);
        W(POKEY_OFFSET_AUDF2, c.f2);
        W(POKEY_OFFSET_AUDF3, c.f3);
        W(POKEY_OFFSET_AUDF4, c.f4);
        SCOPED_TRACE(testing::Message() << "AUDCTL " << int(c.audctl));
        EXPECT_EQ(DivNMax[0], c.t1);
        EXPECT_EQ(DivNMax[1], c.t2);
        EXPECT_EQ(DivNMax[3], c.t4);
    }
}

// The channels' own periods, which the synthesis uses: no scanline limit, channel 3 too, and
// the second chip with its own divisors, AUDCTL and base clock.
TEST_F(Pokey, ChannelPeriodsOfBothChips) {
    stereo_enabled = 1;
    W(POKEY_OFFSET_AUDCTL, 0x60); // chip 0: channels 1 and 3 at 1.79 MHz
    W(POKEY_OFFSET_AUDF1, 0);
    W(POKEY_OFFSET_AUDF2, 2);
    W(POKEY_OFFSET_AUDF3, 10);
    W(POKEY_OFFSET_SECOND + POKEY_OFFSET_AUDCTL, 0x09); // chip 1: 3+4 joined at 15 kHz
    W(POKEY_OFFSET_SECOND + POKEY_OFFSET_AUDF1, 1);
    W(POKEY_OFFSET_SECOND + POKEY_OFFSET_AUDF3, 0x01);
    W(POKEY_OFFSET_SECOND + POKEY_OFFSET_AUDF4, 0x02);
    struct Case {
        int chip, ch, period;
    } cases[] = {
        {0, 0, 4},                 // 0 + 4, not raised to a line
        {0, 1, 3 * 28},            // (2 + 1) x 28
        {0, 2, 14},                // 10 + 4
        {1, 0, 2 * 114},           // (1 + 1) x 114
        {1, 3, (0x201 + 1) * 114}, // joined: (AUDF3 + 256 x AUDF4 + 1) x 114
    };
    for (auto &c : cases)
        EXPECT_EQ(POKEY_ChannelPeriod(AUDF + 4 * c.chip, AUDCTL[c.chip], Base_mult[c.chip], c.ch), c.period)
            << "chip " << c.chip << " channel " << c.ch + 1;
}

TEST_F(Pokey, DivisorWritesKeepTheCountAndStimerRestartsIt) {
    W(POKEY_OFFSET_AUDF1, 9);
    W(POKEY_OFFSET_STIMER, 0);
    EXPECT_EQ(DivNIRQ[0], 280);
    POKEY_Scanline();
    W(POKEY_OFFSET_AUDF1, 99);
    EXPECT_EQ(DivNIRQ[0], 166);
    EXPECT_EQ(DivNMax[0], 2800);
    W(POKEY_OFFSET_STIMER, 0);
    EXPECT_EQ(DivNIRQ[0], 2800);
}

// Lines on which each timer raises its own bit; the others stay clear.
TEST_F(Pokey, EachTimerRaisesItsOwnInterrupt) {
    struct Case {
        int audf;
        uint8_t bit;
    } cases[] = {
        {POKEY_OFFSET_AUDF1, IRQ_TIMER1}, {POKEY_OFFSET_AUDF2, IRQ_TIMER2}, {POKEY_OFFSET_AUDF4, IRQ_TIMER4}};
    for (auto &c : cases) {
        support::FreshMachine fresh;
        W(POKEY_OFFSET_AUDCTL, 0x01);
        W(POKEY_OFFSET_AUDF1, 0xff);
        W(POKEY_OFFSET_AUDF2, 0xff);
        W(POKEY_OFFSET_AUDF4, 0xff);
        W(c.audf, 1); // 2 lines
        W(POKEY_OFFSET_IRQEN, 0x07);
        W(POKEY_OFFSET_STIMER, 0);
        std::vector<int> fired;
        for (int line = 1; line <= 8; line++) {
            POKEY_Scanline();
            if (IRQ) {
                EXPECT_EQ(IRQST, (uint8_t)~c.bit) << "line " << line;
                fired.push_back(line);
                Acknowledge(0x07);
            }
        }
        // 228 -> 114 -> 0 -> underflow on the third line, then every second line.
        EXPECT_EQ(fired, (std::vector<int>{3, 5, 7})) << "bit " << int(c.bit);
    }
    // Disabled, a timer runs but raises nothing.
    support::FreshMachine fresh;
    W(POKEY_OFFSET_STIMER, 0);
    for (int i = 0; i < 4; i++)
        POKEY_Scanline();
    EXPECT_EQ(IRQ, 0);
    EXPECT_EQ(IRQST, 0xff);
}

// A 160-cycle timer (1.79 MHz, AUDF1 156): 160 lines are 18240 cycles = 114 periods. The
// 114th period ends exactly at the 160th line step, where the count is 0, not yet below.
TEST_F(Pokey, TimerCountNeverDrifts) {
    W(POKEY_OFFSET_AUDCTL, 0x40);
    W(POKEY_OFFSET_AUDF1, 156);
    W(POKEY_OFFSET_IRQEN, IRQ_TIMER1);
    W(POKEY_OFFSET_STIMER, 0);
    int fires = 0;
    for (int line = 0; line < 160; line++) {
        POKEY_Scanline();
        if (IRQ) fires++, Acknowledge(IRQ_TIMER1);
    }
    EXPECT_EQ(fires, 113);
    EXPECT_EQ(DivNIRQ[0], 0);
    POKEY_Scanline();
    EXPECT_EQ(IRQ, 1);

    // A period of exactly one line fires on every line and its count stays put.
    support::FreshMachine fresh;
    W(POKEY_OFFSET_AUDF1, 0);
    W(POKEY_OFFSET_IRQEN, IRQ_TIMER1);
    W(POKEY_OFFSET_STIMER, 0);
    POKEY_Scanline(); // 114 -> 0
    for (int line = 0; line < 1000; line++) {
        POKEY_Scanline();
        ASSERT_EQ(IRQ, 1) << "line " << line;
        Acknowledge(IRQ_TIMER1);
    }
    EXPECT_EQ(DivNIRQ[0], 0);
}

// Right after power-on no period has been computed (0): the timer fires on every line like
// the shortest period, and its count must not run away below zero.
TEST_F(Pokey, UncomputedPeriodFiresEveryLineWithoutRunningAway) {
    W(POKEY_OFFSET_IRQEN, IRQ_TIMER1);
    for (int line = 0; line < 3; line++) {
        POKEY_Scanline();
        EXPECT_EQ(IRQ, 1);
        Acknowledge(IRQ_TIMER1);
    }
    EXPECT_EQ(DivNIRQ[0], 0);
}

TEST_F(Pokey, IrqenClearsDisabledSourcesAndTheRequest) {
    struct Case {
        uint8_t irqst_before, irqen, irq_before;
        uint8_t irqst_after, irq_after;
    } cases[] = {
        {0xfe, 0x00, 1, 0xff, 0}, // timer 1 disabled: no longer pending, request dropped
        {0xfc, 0x02, 1, 0xfd, 1}, // timer 2 still enabled and pending: request stays
        {0xf7, 0x00, 1, 0xf7, 0}, // transmission done is never reset by IRQEN
        {0xff, 0xff, 1, 0xff, 0}, // nothing pending
        {0xf7, 0x08, 0, 0xf7, 1}, // enabling "transmission done" after it finished interrupts
    };
    for (auto &c : cases) {
        IRQST = c.irqst_before;
        IRQ = c.irq_before;
        W(POKEY_OFFSET_IRQEN, c.irqen);
        EXPECT_EQ(IRQST, c.irqst_after)
            << "IRQST " << std::hex << int(c.irqst_before) << " IRQEN " << int(c.irqen);
        EXPECT_EQ(IRQ, c.irq_after) << "IRQST " << std::hex << int(c.irqst_before) << " IRQEN "
                                    << int(c.irqen);
        EXPECT_EQ(IRQEN, c.irqen);
    }
}

TEST_F(Pokey, SeroutSchedulesOutputNeededAndTransmissionDone) {
    struct Case {
        uint8_t irqen;
    } cases[] = {{IRQ_SEROUT | IRQ_XMTDONE}, {0x00}};
    for (auto &c : cases) {
        support::FreshMachine fresh;
        IRQST = 0xf7; // a previous transmission finished
        W(POKEY_OFFSET_IRQEN, c.irqen);
        IRQ = 0;
        W(POKEY_OFFSET_SEROUT, 0x31);
        EXPECT_EQ(IRQST, 0xff) << "a transmission is in progress again";
        EXPECT_EQ(DELAYED_SEROUT_IRQ, 8);
        EXPECT_EQ(DELAYED_XMTDONE_IRQ, 15);
        bool enabled = c.irqen != 0;
        for (int line = 1; line <= 15; line++) {
            POKEY_Scanline();
            uint8_t expect = 0xff;
            if (enabled && line >= 8) expect &= (uint8_t)~IRQ_SEROUT;
            if (line >= 15) expect &= (uint8_t)~IRQ_XMTDONE; // status, whether enabled or not
            ASSERT_EQ(IRQST, expect) << "line " << line << " IRQEN " << int(c.irqen);
            ASSERT_EQ(IRQ, enabled && line >= 8 ? 1 : 0) << "line " << line;
        }
        EXPECT_EQ(DELAYED_SEROUT_IRQ, 0);
        EXPECT_EQ(DELAYED_XMTDONE_IRQ, 0);
    }
}

// The drive answers through SIO_GetByte; with no transfer going on it answers 0, which tells
// a fetched byte from the 0x55 left in SERIN.
TEST_F(Pokey, SerialInputByteArrivesOrOverruns) {
    struct Case {
        const char *what;
        uint8_t irqen, irqst;
        uint8_t serin, irqst_after, skstat_after, irq;
    } cases[] = {
        {"taken", IRQ_SERIN, 0xff, 0x00, 0xdf, 0xef, 1},
        {"previous byte not read", IRQ_SERIN, 0xdf, 0x55, 0xdf, 0xcf, 1},
        {"interrupt disabled", 0x00, 0xff, 0x55, 0xff, 0xef, 0},
    };
    for (auto &c : cases) {
        support::FreshMachine fresh;
        W(POKEY_OFFSET_IRQEN, c.irqen);
        IRQST = c.irqst;
        IRQ = 0;
        SERIN = 0x55;
        DELAYED_SERIN_IRQ = 3;
        POKEY_Scanline();
        POKEY_Scanline();
        EXPECT_EQ(IRQ, 0) << c.what;
        POKEY_Scanline();
        EXPECT_EQ(DELAYED_SERIN_IRQ, 0) << c.what;
        EXPECT_EQ(SERIN, c.serin) << c.what;
        EXPECT_EQ(IRQST, c.irqst_after) << c.what;
        EXPECT_EQ(SKSTAT, c.skstat_after) << c.what;
        EXPECT_EQ(IRQ, c.irq) << c.what;
    }
    // SKREST clears the latched errors.
    SKSTAT = 0x0f;
    W(POKEY_OFFSET_SKREST, 0);
    EXPECT_EQ(SKSTAT, 0xef);
}

// SEROUT bytes reach the drives only at the rates they accept: SKCTL mode 010, channels 3+4
// joined at 1.79 MHz, AUDF4 0 and AUDF3 0x28, 0x10, 0x08 or 0x0A. A drive that hears a whole
// command frame gets ready to acknowledge it.
TEST_F(Pokey, SeroutReachesTheDrivesOnlyAtTheirRates) {
    struct Case {
        const char *what;
        uint8_t skctl, audf3, audf4, audctl;
        bool heard;
    } cases[] = {
        {"19200 baud", 0x23, 0x28, 0x00, 0x28, true},
        {"AUDF3 0x10", 0x23, 0x10, 0x00, 0x28, true},
        {"AUDF3 0x08", 0x23, 0x08, 0x00, 0x28, true},
        {"AUDF3 0x0A", 0x23, 0x0a, 0x00, 0x28, true},
        {"AUDF3 0x29", 0x23, 0x29, 0x00, 0x28, false},
        {"AUDF4 not 0", 0x23, 0x28, 0x01, 0x28, false},
        {"channels 3 and 4 not joined", 0x23, 0x28, 0x00, 0x20, false},
        {"channel 3 not at 1.79 MHz", 0x23, 0x28, 0x00, 0x08, false},
        {"another serial mode", 0x13, 0x28, 0x00, 0x28, false},
    };
    const uint8_t frame[5] = {0x31, 'S', 0x00, 0x00, 0x84};
    for (auto &c : cases) {
        SIO_Initialise(nullptr, nullptr);
        W(POKEY_OFFSET_SKCTL, c.skctl);
        W(POKEY_OFFSET_AUDF3, c.audf3);
        W(POKEY_OFFSET_AUDF4, c.audf4);
        W(POKEY_OFFSET_AUDCTL, c.audctl);
        SwitchCommandFrame(1);
        for (uint8_t b : frame)
            W(POKEY_OFFSET_SEROUT, b);
        EXPECT_EQ(TransferStatus == XFER_ACK, c.heard) << c.what;
        EXPECT_EQ(DELAYED_SERIN_IRQ, c.heard ? 44 : 0) << c.what;
        DELAYED_SERIN_IRQ = 0;
    }
    SIO_Initialise(nullptr, nullptr);
}

// Pots 0-3 at 0, 1, 5 and 100; the others at rest (228).
TEST_F(Pokey, PotsCountUpFromPotgoAndAllpotShowsThoseStillCounting) {
    const uint8_t inputs[8] = {0, 1, 5, 100, 228, 228, 228, 228};
    for (int n = 0; n < 8; n++)
        POT_input[n] = inputs[n];
    pot_scanline = 228;
    W(POKEY_OFFSET_POTGO, 0);
    struct Case {
        int lines;
        uint8_t pot1, pot2, pot3, allpot;
    } cases[] = {
        {0, 0, 0, 0, 0xfe}, // pot 0 finishes at once
        {1, 1, 1, 1, 0xfc}, // pot 1 reaches its value on the first line
        {5, 1, 5, 5, 0xf8},     {99, 1, 5, 99, 0xf8},   {100, 1, 5, 100, 0xf0},
        {227, 1, 5, 100, 0xf0}, {228, 1, 5, 100, 0x00}, // the scan ends
        {300, 1, 5, 100, 0x00},                         // and stays ended
    };
    int done = 0;
    for (auto &c : cases) {
        for (; done < c.lines; done++)
            POKEY_Scanline();
        SCOPED_TRACE(testing::Message() << c.lines << " lines after POTGO");
        EXPECT_EQ(R(1), c.pot1);
        EXPECT_EQ(R(2), c.pot2);
        EXPECT_EQ(R(3), c.pot3);
        EXPECT_EQ(R(POKEY_OFFSET_ALLPOT), c.allpot);
    }
    EXPECT_EQ(R(4), 228);
    EXPECT_EQ(pot_scanline, 228);

    for (int n = 0; n < 8; n++)
        POT_input[n] = 50;
    W(POKEY_OFFSET_POTGO, 0);
    EXPECT_EQ(R(POKEY_OFFSET_ALLPOT), 0xff) << "every pot above 0 is counting";
    // The fast scan ends the scan at once, and POTGO then does not restart it.
    W(POKEY_OFFSET_SKCTL, 0x04);
    EXPECT_EQ(R(POKEY_OFFSET_ALLPOT), 0x00);
    W(POKEY_OFFSET_POTGO, 0);
    EXPECT_EQ(R(0), 50);
    EXPECT_EQ(R(POKEY_OFFSET_ALLPOT), 0x00);
}

// One key code per frame, with the OS acknowledging each keyboard interrupt at once.
TEST_F(Pokey, KeyboardInterruptsOncePerNewKey) {
    W(POKEY_OFFSET_IRQEN, IRQ_KEY);
    struct Frame {
        int key, shift;
        bool irq;
        uint8_t kbcode, skstat_keys; // SKSTAT bits 3 (Shift) and 2 (key down), active low
    } frames[] = {
        {-1, 0, false, 0xff, 0x0c},
        {0x3f, 0, true, 0x3f, 0x08},  // A, the code whose low six bits are all set
        {0x3f, 0, false, 0x3f, 0x08}, // held
        {0x7f, 1, false, 0x3f, 0x00}, // Shift added: same key
        {0xbf, 0, false, 0x3f, 0x08}, // Control instead: same key
        {0x2d, 0, true, 0x2d, 0x08},  // another key
        {-1, 1, false, 0x2d, 0x04},   // released; Shift alone held
        {0x2d, 0, true, 0x2d, 0x08},  // pressed again
        {-7, 0, false, 0x2d, 0x0c},   // a special code is no key
    };
    int n = 0;
    for (auto &f : frames) {
        IRQ = 0;
        POKEY_KeyboardScan(f.key, f.shift, nullptr);
        SCOPED_TRACE(testing::Message() << "frame " << n++ << " key " << f.key);
        EXPECT_EQ(IRQ, f.irq ? 1 : 0);
        EXPECT_EQ(IRQST, f.irq ? 0xbf : 0xff);
        EXPECT_EQ(KBCODE, f.kbcode);
        EXPECT_EQ(SKSTAT & 0x0c, f.skstat_keys);
        EXPECT_EQ(SKSTAT & SKSTAT_KBOVER, SKSTAT_KBOVER);
        Acknowledge(IRQ_KEY);
    }
}

TEST_F(Pokey, UnreadKeyOverrunsAndDisabledKeyboardOnlyStoresTheCode) {
    W(POKEY_OFFSET_IRQEN, IRQ_KEY);
    POKEY_KeyboardScan(0x3f, 0, nullptr);
    IRQ = 0;
    POKEY_KeyboardScan(0x15, 0, nullptr); // not acknowledged in between
    EXPECT_EQ(KBCODE, 0x15);
    EXPECT_EQ(IRQ, 0);
    EXPECT_EQ(SKSTAT & SKSTAT_KBOVER, 0);

    support::FreshMachine fresh;
    POKEY_KeyboardScan(0x3f, 0, nullptr);
    EXPECT_EQ(KBCODE, 0x3f);
    EXPECT_EQ(IRQ, 0);
    EXPECT_EQ(IRQST, 0xff);
    EXPECT_EQ(SKSTAT, 0xeb);
}

TEST_F(Pokey, BreakInterruptsWhenItTurnsOn) {
    struct Case {
        int machine;
        int key, shift;
        bool irq;
    } frames[] = {
        {MACHINE_XLXE, KC_BREAK, 0, true},  {MACHINE_XLXE, KC_BREAK, 0, false}, // held
        {MACHINE_XLXE, KC_NONE, 0, false},  {MACHINE_XLXE, KC_BREAK, 0, true},
        {MACHINE_XLXE, KC_NONE, 1, false},  // Shift is no BREAK on the computers
        {MACHINE_5200, KC_BREAK, 0, false}, // nor the key code on the 5200
        {MACHINE_5200, KC_NONE, 1, true},   // its second fire button is
        {MACHINE_5200, KC_NONE, 1, false},
    };
    W(POKEY_OFFSET_IRQEN, IRQ_BREAK);
    int n = 0;
    for (auto &f : frames) {
        machine_type = f.machine;
        IRQ = 0;
        POKEY_KeyboardScan(f.key, f.shift, nullptr);
        EXPECT_EQ(IRQ, f.irq ? 1 : 0) << "frame " << n;
        EXPECT_EQ(IRQST, f.irq ? 0x7f : 0xff) << "frame " << n++;
        Acknowledge(IRQ_BREAK);
    }
    machine_type = MACHINE_XLXE;
    W(POKEY_OFFSET_IRQEN, 0);
    POKEY_KeyboardScan(KC_NONE, 0, nullptr);
    POKEY_KeyboardScan(KC_BREAK, 0, nullptr);
    EXPECT_EQ(IRQ, 0) << "disabled";
    EXPECT_EQ(IRQST, 0xff);
}

TEST_F(Pokey, CassetteBootPressesTheSpaceBarForOneFrame) {
    W(POKEY_OFFSET_IRQEN, IRQ_KEY);
    int press_space = 1;
    POKEY_KeyboardScan(KC_NONE, 0, &press_space);
    EXPECT_EQ(press_space, 0);
    EXPECT_EQ(KBCODE, 0x21);
    EXPECT_EQ(IRQ, 1);
    EXPECT_EQ(SKSTAT & SKSTAT_KEYDOWN, 0);
    Acknowledge(IRQ_KEY);
    POKEY_KeyboardScan(KC_NONE, 0, &press_space);
    EXPECT_EQ(SKSTAT & SKSTAT_KEYDOWN, SKSTAT_KEYDOWN);
    press_space = 1;
    POKEY_KeyboardScan(0x21, 0, &press_space);
    EXPECT_EQ(press_space, 1) << "a real key leaves the request for a frame without one";
}

// The fresh machine with the fixture at 0x2000, POKEY and ANTIC on their pages, no NMIs.
void power_on_fixture(const char *name) {
    support::PowerOnFixture(name, 0x2000, 0x2000);
    SetHARDWARE(0xd200, 0xd2ff);
    SetHARDWARE(0xd400, 0xd4ff);
    NMIEN = 0;
}

// The fixture restarts a 3-line timer on line 0: the count (342) underflows on the line steps
// of lines 4, 7, 10 and 13, and the handler runs at once on each, reading VCOUNT = line / 2.
TEST_F(Pokey, TimerInterruptRunsTheHandlerOnTheScanlinesOfItsPeriod) {
    power_on_fixture("pokey_timer");
    ANTIC_Frame(1);
    EXPECT_EQ(memory[0x8f], 4);
    EXPECT_EQ(memory[0x80], 2);
    EXPECT_EQ(memory[0x81], 3);
    EXPECT_EQ(memory[0x82], 5);
    EXPECT_EQ(memory[0x83], 6);
    EXPECT_EQ(IRQEN, 0);
    EXPECT_EQ(IRQ, 0);
}

// Through the frame driver: the key of a frame is handed over before its first scanline, and a
// key held into the next frame raises nothing more.
TEST_F(Pokey, FrameKeyInterruptsBeforeTheFramesScanlines) {
    power_on_fixture("pokey_key");
    const int keys[] = {KC_NONE, 0x3f, 0x3f, 0x7f};
    for (int key : keys) {
        key_code = key;
        Zelmorix_Frame();
    }
    key_code = KC_NONE;
    EXPECT_EQ(memory[0x82], 1);
    EXPECT_EQ(memory[0x80], 0x3f);
    EXPECT_EQ(memory[0x81], 0) << "handled on the frame's first line";
}

} // namespace
