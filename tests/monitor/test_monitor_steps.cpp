// Break points, single steps, step-over, the return break, the break line and break-on-BRK
// driving a small program (tests/fixtures/monitor_steps.s), with the registers the monitor
// shows at each entry worked out by hand: every instruction runs from cycle 0 of the line, so
// an entry before an instruction shows cycle 0 and one after it shows that instruction's cycles.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "monitor/monitor.h"
#include "tests/monitor/monitor_session.h"
#include "tests/support/machine.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

std::string Repeat(const std::string &s, int n) {
    std::string all;
    for (int i = 0; i < n; i++)
        all += s;
    return all;
}

class MonitorSteps : public ::testing::Test {
  protected:
    void SetUp() override {
        support::PowerOnFixture("monitor_steps", 0x2000, 0x2000);
        memset(remember_JMP, 0, sizeof remember_JMP); // a bare machine's jump history is empty
        remember_jmp_curpos = 0;
    }
    support::FreshMachine machine;
};

TEST_F(MonitorSteps, BreakPointStepStepOverAndReturnBreak) {
    monitor_test::Session session("BPC 2002\nCONT\n"
                                  "O\n"
                                  "BPC\nG\n"
                                  "G\n"
                                  "O\n"
                                  "SETPC 2002\nG\n"
                                  "STACK\nR\n"
                                  "BBRK ON\nBPC D000\nCONT\n"
                                  "JUMPS\nSETA 99\nSETC 1\nCONT\n");
    EXPECT_EQ(Zelmorix_Exit(1), 1) << "entered as the menu enters it";
    support::RunUntilTrap(10000);
    EXPECT_EQ(session.Output(),
              // Entered from the menu at the start.
              "  0   0 A=00 X=00 Y=00 S=FF P=--*--I-- PC=2000: A2 03     LDX #$03\n"
              "> Breakpoint at PC=2002\n"
              "> (breakpoint at 2002)\n"
              "  0   0 A=00 X=03 Y=00 S=FF P=--*--I-- PC=2002: 20 12 20  JSR $2012\n"
              // O over the JSR: both subroutines ran; the user's break point is back.
              ">   0   0 A=11 X=03 Y=08 S=FF P=--*--I-- PC=2005: A9 42     LDA #$42\n"
              "> Breakpoint at PC=2002\n"
              // G: LDA #$42 (2 cycles), then DEX (2 cycles).
              ">   0   2 A=42 X=03 Y=08 S=FF P=--*--I-- PC=2007: CA        DEX\n"
              ">   0   2 A=42 X=02 Y=08 S=FF P=--*--I-- PC=2008: D0 FD     BNE $2007\n"
              // O over the branch: the loop ran out, X is 0 and Z set.
              ">   0   0 A=42 X=00 Y=08 S=FF P=--*--IZ- PC=200A: 00        BRK\n"
              // G at a new PC: the JSR (6 cycles) pushed the address of its last byte.
              "> >   0   6 A=42 X=00 Y=08 S=FD P=--*--IZ- PC=2012: A0 07     LDY #$07\n"
              "> 01FE: 04 20  2002: JSR 2012\n"
              // R: through the inner subroutine, back after the outer RTS (6 cycles).
              "> (returned)\n"
              "  0   6 A=11 X=00 Y=08 S=FF P=--*--I-- PC=2005: A9 42     LDA #$42\n"
              // BRK (7 cycles) enters the monitor one byte past itself.
              "> > PC breakpoint disabled\n"
              ">   0   7 A=42 X=00 Y=08 S=FF P=--*--IZ- PC=200B: EA        NOP\n"
              // JUMPS: the four JSRs run, after twelve empty slots.
              "> " +
                  Repeat("0000: 00        BRK\n", 12) +
                  "2002: 20 12 20  JSR $2012\n2014: 20 19 20  JSR $2019\n" +
                  "2002: 20 12 20  JSR $2012\n2014: 20 19 20  JSR $2019\n" + "> > > ");
    EXPECT_TRUE(session.AllRead());
    EXPECT_EQ(regPC, 0x200f) << "the program ran to its end";
    EXPECT_EQ(memory[0x0600], 0x99) << "the A set in the monitor was stored";
    EXPECT_EQ(support::Status() & C_FLAG, C_FLAG) << "the C set in the monitor reached the processor";
}

TEST_F(MonitorSteps, BreakLineStopsAtEveryInstructionOfItsScanline) {
    memory[0xfffe] = 0x0f; // the BRK interrupts to the JMP * at the end
    memory[0xffff] = 0x20;
    monitor_test::Session session("BLINE 0\nCONT\nG\nBLINE 999\nCONT\n");
    EXPECT_EQ(Zelmorix_Exit(1), 1);
    support::RunUntilTrap(10000);
    EXPECT_EQ(session.Output(), "  0   0 A=00 X=00 Y=00 S=FF P=--*--I-- PC=2000: A2 03     LDX #$03\n"
                                "> Breakpoint set at scanline 0\n"
                                "> (breakpoint at scanline 0)\n"
                                "  0   0 A=00 X=00 Y=00 S=FF P=--*--I-- PC=2000: A2 03     LDX #$03\n"
                                // G: a step, and the break line is still there at the next one.
                                "> (breakpoint at scanline 0)\n"
                                "  0   2 A=00 X=03 Y=00 S=FF P=--*--I-- PC=2002: 20 12 20  JSR $2012\n"
                                "> BLINE disabled\n"
                                "> ");
    EXPECT_TRUE(session.AllRead());
    EXPECT_EQ(regPC, 0x200f);
}

} // namespace
