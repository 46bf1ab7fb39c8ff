// The processor's timing, interrupts, break points, history, crash path and memory rules.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/host.h"
#include "core/memory.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "ui/ui.h"
#include "video/antic.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

// Each test pokes a few bytes of machine code into memory, sets the registers, runs the processor
// and compares registers, memory and cycle position with what the chip should leave.
// StepInstruction runs one instruction, while GO(limit) runs until xpos reaches the limit, so
// tests that use GO set xpos first. Registers, break settings and history rings are globals shared
// with the core, so tables of cases set their state anew on each round. The host hooks for monitor
// and crash are replaced by small functions that record the call or change a register.
class Cpu : public ::testing::Test {
  protected:
    // Declared first, so it is built before the two pointer guards and destroyed after them.
    support::FreshMachine machine;
    // Tests point ANTIC's cycle maps at their own.
    support::Restore<int *> keep_antic2cpu{antic2cpu_ptr};
    // The halt test points both maps at an array local to its body, so the pointers must not stay
    // on it once the test is over.
    support::Restore<int *> keep_cpu2antic{cpu2antic_ptr};
    // Writes straight into the memory array, so it also fills ranges marked as ROM or hardware.
    // The address is 16 bits wide and wraps from 0xFFFF to 0x0000.
    void poke(uint16_t addr, std::vector<uint8_t> bytes) {
        for (uint8_t b : bytes)
            memory[addr++] = b;
    }
    // Stores the target low byte first: 0xE477 at 0xFFFC becomes 0x77 there and 0xE4 at 0xFFFD.
    void vector(uint16_t at, uint16_t target) {
        memory[at] = target & 0xff;
        memory[at + 1] = target >> 8;
    }
    // regS names the next free slot, so depth 1 is the byte pushed last. The cast keeps the sum
    // inside page one: with S at 0xFF, depth 1 reads 0x0100, not 0x0200.
    uint8_t stack(int depth) { return memory[0x0100 + (uint8_t)(regS + depth)]; }
};

// Monitor and menu stand-ins record what the processor handed them.
std::vector<uint16_t> monitor_pcs;
// Non-zero lets the processor run on; 0 ends the program, as the quit test shows.
int monitor_answer = 1;
// Logs the PC at each entry. The log is a global that grows, so a test clears it before the run it
// wants to check.
int record_monitor() {
    monitor_pcs.push_back(regPC);
    return monitor_answer;
}

// A page crossing is judged on the final address: 0x10FF + 1 = 0x1100 adds a cycle to a load,
// whereas stores and INC have a fixed cost. A branch compares its target with the address after
// it: BNE at 0x10FD goes from 0x10FF to 0x1105, so 2 + 1 taken + 1 crossing = 4. BEQ at 0x1001
// goes back 16 from 0x1003 to 0x0FF3.
TEST_F(Cpu, CycleCountsIncludePageCrossingAndBranchExtras) {
    struct Case {
        const char *what;
        uint16_t at;
        std::vector<uint8_t> code;
        // p chooses the branch outcome: 0x30 has Z clear and 0x32 has Z set.
        uint8_t x, y, p;
        int cycles;
    } cases[] = {
        {"LDA abs,X crossing", 0x2000, {0xbd, 0xff, 0x10}, 1, 0, 0x30, 5},
        {"LDA abs,X same page", 0x2000, {0xbd, 0xff, 0x10}, 0, 0, 0x30, 4},
        {"LDX abs,Y crossing", 0x2000, {0xbe, 0xf0, 0x10}, 0, 0x20, 0x30, 5},
        {"STA abs,X crossing costs no extra", 0x2000, {0x9d, 0xff, 0x10}, 1, 0, 0x30, 5},
        {"INC abs,X never adds", 0x2000, {0xfe, 0xff, 0x10}, 1, 0, 0x30, 7},
        {"LDA (zp),Y crossing", 0x2000, {0xb1, 0x80}, 0, 0x01, 0x30, 6},
        {"NOP abs,X crossing", 0x2000, {0x1c, 0xff, 0x10}, 1, 0, 0x30, 5},
        {"BNE taken into the next page", 0x10fd, {0xd0, 0x06}, 0, 0, 0x30, 4},
        {"BNE taken within the page", 0x1000, {0xd0, 0x06}, 0, 0, 0x30, 3},
        {"BNE not taken", 0x1000, {0xd0, 0x06}, 0, 0, 0x32, 2},
        {"BEQ backwards across a page", 0x1001, {0xf0, 0xf0}, 0, 0, 0x32, 4},
    };
    for (auto &c : cases) {
        support::PowerOnBare();
        poke(c.at, c.code);
        // Pointer 0x10FF for the (zp),Y case; Y = 1 carries it to 0x1100.
        poke(0x0080, {0xff, 0x10});
        support::SetRegisters(c.at, 0, c.x, c.y, 0xff, c.p);
        EXPECT_EQ(support::StepInstruction(), c.cycles) << c.what;
    }
}

TEST_F(Cpu, DecimalAddTakesZeroFromTheBinarySum) {
    poke(0x2000, {0x69, 0x01}); // ADC #$01
    // C starts clear, so the sum is exactly 99 + 1: A wraps to 00 with carry out, yet N is set
    // although A reads zero.
    support::SetRegisters(0x2000, 0x99, 0, 0, 0xff, 0x30 | D_FLAG);
    support::StepInstruction();
    EXPECT_EQ(regA, 0x00);
    uint8_t p = support::Status();
    EXPECT_EQ(p & C_FLAG, C_FLAG);
    EXPECT_EQ(p & Z_FLAG, 0) << "binary sum 0x9A is not zero";
    EXPECT_EQ(p & N_FLAG, N_FLAG);
}

TEST_F(Cpu, PointerFetchesWrapAsTheChipDoes) {
    // JMP (ind) takes the high byte from the start of the same page.
    poke(0x2000, {0x6c, 0xff, 0x30});
    memory[0x30ff] = 0x34;
    memory[0x3000] = 0x12;
    // Decoy: a fetch that ran on into the next page would take this byte and jump to 0x9934.
    memory[0x3100] = 0x99;
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    support::StepInstruction();
    EXPECT_EQ(regPC, 0x1234);

    // A zero-page pointer at 0xFF takes its high byte from 0x0000, for (zp,X) and (zp),Y.
    for (uint8_t op : {0xa1, 0xb1}) {
        support::PowerOnBare();
        poke(0x2000, {op, 0xff});
        memory[0x00ff] = 0x00;
        memory[0x0000] = 0x40;
        // Decoy high byte: without the wrap the pointer would be 0x5000 and A would load 0x55. X
        // and Y are both 0, so the two addressing modes share one setup.
        memory[0x0100] = 0x50;
        memory[0x4000] = 0xaa;
        memory[0x5000] = 0x55;
        support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
        support::StepInstruction();
        EXPECT_EQ(regA, 0xaa) << std::hex << (int)op;
    }
}

TEST_F(Cpu, ResetTakesTheVectorAndKeepsTheDataRegisters) {
    vector(0xfffc, 0xe477);
    support::SetRegisters(0x2000, 0x11, 0x22, 0x33, 0x10, 0xcb);
    IRQ = 1;
    CPU_Reset();
    EXPECT_EQ(regPC, 0xe477);
    EXPECT_EQ(regS, 0xff);
    EXPECT_EQ(support::Status(), 0x34);
    EXPECT_EQ(IRQ, 0);
    EXPECT_EQ(regA, 0x11);
    EXPECT_EQ(regX, 0x22);
    EXPECT_EQ(regY, 0x33);
}

TEST_F(Cpu, NmiPushesAddressAndStatusWithBreakClearWhateverTheMask) {
    vector(0xfffa, 0x4000);
    support::SetRegisters(0x2345, 0, 0, 0, 0xff, 0x30 | I_FLAG | D_FLAG | C_FLAG);
    xpos = 10;
    NMI();
    EXPECT_EQ(regPC, 0x4000);
    EXPECT_EQ(regS, 0xfc);
    EXPECT_EQ(memory[0x01ff], 0x23);
    EXPECT_EQ(memory[0x01fe], 0x45);
    EXPECT_EQ(memory[0x01fd], 0x20 | I_FLAG | D_FLAG | C_FLAG);
    EXPECT_EQ(support::Status() & I_FLAG, I_FLAG);
    EXPECT_EQ(xpos, 17);
    EXPECT_EQ(ret_nesting, 1);
}

// Raises the interrupt request after the first instruction, as a chip would mid-run.
int raise_irq_after_step() {
    // Installed as the monitor with break_step on, so it runs after each instruction. Returning 1
    // keeps the program going.
    IRQ = 1;
    return 1;
}

TEST_F(Cpu, MaskableInterruptIsTakenOnlyAtTheDefinedPoints) {
    struct Case {
        const char *what;
        std::vector<uint8_t> code; // at 0x2000
        uint8_t p;
        bool raised_mid_run; // else pending from the start
        bool taken;
        uint16_t return_address;
    } cases[] = {
        {"at the start of GO with I clear", {0xea}, 0x30, false, true, 0x2000},
        {"right after CLI", {0x58, 0xea}, 0x30 | I_FLAG, false, true, 0x2001},
        {"right after PLP clearing I", {0x28, 0xea}, 0x30 | I_FLAG, false, true, 0x2001},
        {"right after RTI clearing I", {0x40}, 0x30 | I_FLAG, false, true, 0x3000},
        {"not while I is set", {0xea, 0xea, 0xea, 0xea}, 0x30 | I_FLAG, false, false, 0},
        {"not at other boundaries, SEI among them", {0xea, 0x78, 0xea, 0xea}, 0x30, true, false, 0},
    };
    for (auto &c : cases) {
        support::PowerOnBare();
        poke(0x2000, c.code);
        poke(0x3000, {0xea});
        vector(0xfffe, 0x5000);
        // The handler jumps to itself, so the PC still reads 0x5000 however many cycles are left
        // after the entry.
        poke(0x5000, {0x4c, 0x00, 0x50});
        // With S at 0xFC the next pull reads 0x01FD: PLP takes the 0x30 there, and RTI takes that
        // status and then 0x3000.
        support::SetRegisters(0x2000, 0, 0, 0, 0xfc, c.p);
        poke(0x01fd, {0x30, 0x00, 0x30}); // for PLP and RTI: status with I clear, return to 0x3000
        IRQ = c.raised_mid_run ? 0 : 1;
        if (c.raised_mid_run) {
            host.monitor = raise_irq_after_step;
            break_step = 1;
        }
        xpos = 0;
        GO(8);
        break_step = 0;
        EXPECT_EQ(regPC == 0x5000, c.taken) << c.what;
        if (c.taken && regPC == 0x5000) {
            // Read relative to regS because PLP and RTI move the stack before the interrupt pushes
            // its three bytes.
            EXPECT_EQ(stack(2) | stack(3) << 8, c.return_address) << c.what;
            EXPECT_EQ(stack(1) & B_FLAG, 0) << c.what << ": pushed status has B clear";
            EXPECT_EQ(support::Status() & I_FLAG, I_FLAG) << c.what;
        }
    }
}

TEST_F(Cpu, BrkInterruptsOrEntersTheMonitorWhenAsked) {
    vector(0xfffe, 0x6000);
    poke(0x2000, {0x00, 0xea});
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30 | D_FLAG);
    support::StepInstruction();
    EXPECT_EQ(regPC, 0x6000);
    EXPECT_EQ(memory[0x01ff] << 8 | memory[0x01fe], 0x2002) << "returns two bytes after the BRK";
    EXPECT_EQ(memory[0x01fd], 0x30 | D_FLAG) << "pushed with B and bit 5 set";
    EXPECT_EQ(support::Status() & (I_FLAG | D_FLAG), I_FLAG | D_FLAG) << "I set, D kept";
    EXPECT_EQ(ret_nesting, 1);

    support::PowerOnBare();
    poke(0x2000, {0x00, 0xea});
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    // Now BRK goes to the monitor instead of through the vector, with the PC just past the opcode.
    break_brk = 1;
    monitor_pcs.clear();
    host.monitor = record_monitor;
    support::StepInstruction();
    EXPECT_EQ(monitor_pcs, std::vector<uint16_t>{0x2001});
    EXPECT_EQ(regS, 0xff) << "nothing pushed";
    EXPECT_EQ(regPC, 0x2001);
}

// The low byte is read before the pushes. With the JSR at 0x01FD, the return address 0x01FF puts
// 0x01 over the 0x12 and 0xFF over the 0x34, yet the target is 0x0134: the old low byte with the
// new high byte.
TEST_F(Cpu, JsrFetchesTheTargetHighByteAfterPushingTheReturnAddress) {
    // JSR 0x1234 pushes the address of its last byte before it reads that byte, so a stack
    // over the instruction changes the jump: the pushed byte becomes the target's high byte.
    struct Case {
        const char *what;
        uint16_t at;
        uint16_t target;
    } cases[] = {
        {"stack clear of the instruction", 0x2000, 0x1234},
        {"high byte pushed over the last byte", 0x01fd, 0x0134}, // 0x01FF := 0x01
        {"low byte pushed over the last byte", 0x01fc, 0xfe34},  // 0x01FE := 0xFE
    };
    for (auto &c : cases) {
        support::PowerOnBare();
        poke(c.at, {0x20, 0x34, 0x12});
        support::SetRegisters(c.at, 0, 0, 0, 0xff, 0x30);
        EXPECT_EQ(support::StepInstruction(), 6) << c.what;
        EXPECT_EQ(regPC, c.target) << c.what;
        EXPECT_EQ(regS, 0xfd) << c.what;
        EXPECT_EQ(memory[0x01ff] << 8 | memory[0x01fe], c.at + 2) << c.what << ": its last byte's address";
    }
}

// The program never reaches 0xD000, and 999 keeps the line break quiet, so each case arms one
// condition. Step breaks come after an instruction, hence 0x2010 is the first stop; address and
// line breaks come before it, hence 0x2000 is listed for the line.
TEST_F(Cpu, BreakPointsStepAndReturnTrackingEnterTheMonitor) {
    // 0x2000: JSR 0x2010 ; NOP ; NOP     0x2010: NOP ; RTS
    poke(0x2000, {0x20, 0x10, 0x20, 0xea, 0xea, 0xea});
    poke(0x2010, {0xea, 0x60});
    host.monitor = record_monitor;
    monitor_answer = 1;
    struct Case {
        const char *what;
        uint16_t addr;
        int ybreak;
        uint8_t step, ret;
        std::vector<uint16_t> entered;
    } cases[] = {
        {"break point, not checked again on the way on", 0x2010, 999, 0, 0, {0x2010}},
        {"every instruction on the break line", 0xd000, 0, 0, 0, {0x2000, 0x2010, 0x2011, 0x2003}},
        {"after every step", 0xd000, 999, 1, 0, {0x2010, 0x2011, 0x2003, 0x2004}},
        {"when the subroutine level drops to 0, then stepping", 0xd000, 999, 0, 1, {0x2003, 0x2004}},
    };
    for (auto &c : cases) {
        support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
        break_addr = c.addr;
        break_ypos = c.ybreak;
        break_step = c.step;
        break_ret = c.ret;
        // JSR raises the level to 1 and RTS brings it back to 0, which is what the return break
        // waits for, so the count must start at 0.
        ret_nesting = 0;
        monitor_pcs.clear();
        xpos = 0;
        // The last NOP starts at cycle 14, below the limit of 15, so it still runs in full.
        GO(6 + 2 + 6 + 1); // JSR, NOP, RTS and the first NOP after it
        EXPECT_EQ(monitor_pcs, c.entered) << c.what;
        // The return break leaves stepping switched on, as its second entry at 0x2004 shows.
        break_step = 0;
    }
    break_addr = 0xd000;
    break_ypos = 999;
    break_ret = 0;
}

TEST_F(Cpu, MonitorAskingToQuitEndsTheProgram) {
    poke(0x2000, {0xea});
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    break_addr = 0x2000;
    host.monitor = [] { return 0; };
    // The death test runs the step in a child process, so the exit does not end the test run.
    EXPECT_EXIT(support::StepInstruction(), ::testing::ExitedWithCode(0), "");
}

int rts_handler_calls;
TEST_F(Cpu, RtsHandlerRunsOnceAfterTheNextRts) {
    poke(0x2000, {0x20, 0x10, 0x20, 0x20, 0x10, 0x20, 0xea}); // JSR sub ; JSR sub ; NOP
    poke(0x2010, {0x60});
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    rts_handler_calls = 0;
    rts_handler = [] {
        EXPECT_EQ(regPC, 0x2003) << "called with the registers after the RTS";
        rts_handler_calls++;
    };
    xpos = 0;
    // Room for both JSR and RTS pairs: the second RTS must find the handler already cleared.
    GO(6 + 6 + 6 + 6);
    EXPECT_EQ(rts_handler_calls, 1);
    EXPECT_EQ(rts_handler, nullptr);
}

TEST_F(Cpu, HistoryRingsRecordInstructionsAndJumps) {
    // 0x2000: NOP x 70, then JMP 0x2100; 0x2100: JSR 0x2200; 0x2200: JMP (0x0080) -> 0x2300
    for (int i = 0; i < 70; i++)
        memory[0x2000 + i] = 0xea;
    poke(0x2046, {0x4c, 0x00, 0x21});
    poke(0x2100, {0x20, 0x00, 0x22});
    poke(0x2200, {0x6c, 0x80, 0x00});
    poke(0x0080, {0x00, 0x23});
    poke(0x2300, {0xea});
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    ypos = 3;
    remember_PC_curpos = 0;
    remember_jmp_curpos = 0;
    xpos = 0;
    // The 70 NOPs take 140 cycles, and the jumps 3, 6 and 5; the extra 1 lets the NOP at 0x2300
    // start.
    GO(140 + 3 + 6 + 5 + 1); // up to and including the NOP at 0x2300
    // The cursor names the next slot to write. Adding 63 modulo 64 steps back one without going
    // below zero.
    int last = (remember_PC_curpos + 63) % 64;
    EXPECT_EQ(remember_PC[last], 0x2300);
    // Line and cycle are packed as ypos * 256 + xpos at the start of the instruction: 768 + 154 =
    // 922.
    EXPECT_EQ(remember_xpos[last], 3 * 256 + 140 + 3 + 6 + 5);
    EXPECT_EQ(remember_PC[(last + 63) % 64], 0x2200);
    EXPECT_EQ(remember_PC_curpos, (70 + 4) % 64) << "74 instructions wrap the ring of 64";
    EXPECT_EQ(remember_jmp_curpos, 3);
    EXPECT_EQ(remember_JMP[0], 0x2046);
    EXPECT_EQ(remember_JMP[1], 0x2100);
    EXPECT_EQ(remember_JMP[2], 0x2200);
    ypos = 0;
}

TEST_F(Cpu, OnlyTheHaltingOpcodesCrash) {
    // Static, so the lambda can reach it without a capture.
    static int crashes;
    host.crash = [] { crashes++; };
    for (int op = 0; op < 256; op++) {
        if (op == 0xf2 || op == 0xd2) continue; // escape codes
        support::PowerOnBare();
        // Opcode 0x00 is BRK and needs somewhere to land.
        vector(0xfffe, 0x6000);
        poke(0x2000, {(uint8_t)op, 0x00, 0x00});
        support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
        crashes = 0;
        support::StepInstruction();
        // Column 2 of the opcode table halts except for these four; with the two escape codes
        // skipped, ten opcodes should crash.
        bool halting = (op & 0x0f) == 0x02 && op != 0x82 && op != 0xa2 && op != 0xc2 && op != 0xe2;
        EXPECT_EQ(crashes, halting ? 1 : 0) << std::hex << op;
        if (halting) {
            EXPECT_EQ(crash_code, op);
            EXPECT_EQ(crash_address, 0x2000);
            EXPECT_EQ(crash_afterCIM, 0x2001);
            EXPECT_EQ(regPC, 0x2000) << "the same opcode is met again unless the dialog moves on";
        }
    }
}

TEST_F(Cpu, CrashDialogMayContinueAfterTheOpcode) {
    poke(0x2000, {0x02, 0xe8, 0x4c, 0x02, 0x20}); // CIM ; INX ; JMP *
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    // Moving the PC past the opcode is what resumes the program. INX then runs once before the
    // endless JMP at 0x2002, so X is 1.
    host.crash = [] { regPC = crash_afterCIM; };
    xpos = 0;
    GO(20);
    EXPECT_EQ(regX, 1);
    EXPECT_EQ(regPC, 0x2002);
}

TEST_F(Cpu, EscapeOpcodesSkipTheirCodeAndEscRtsReturns) {
    poke(0x2000, {0xf2, 0x41, 0xea});
    Zelmorix_AddEsc(0x2000, 0x41, [] {}); // an escape runs only at its registered place
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    support::StepInstruction();
    EXPECT_EQ(regPC, 0x2002);

    poke(0x3000, {0xd2, 0x42});
    Zelmorix_AddEscRts2(0x3000, 0x42, [] {});
    poke(0x01fe, {0x05, 0x40}); // return address 0x4005 - 1
    // S at 0xFD makes the return pull 0x4005 from 0x01FE and 0x01FF and go on at the byte after
    // it, 0x4006.
    support::SetRegisters(0x3000, 0, 0, 0, 0xfd, 0x30);
    support::StepInstruction();
    EXPECT_EQ(regPC, 0x4006);
    EXPECT_EQ(regS, 0xff);
}

TEST_F(Cpu, StoresToRomAndMissingMemoryChangeNothing) {
    struct Case {
        const char *what;
        std::vector<uint8_t> code;
    } cases[] = {
        {"STA abs", {0x8d, 0x00, 0xc0}},   {"STA (zp),Y", {0x91, 0x80}},    {"SAX abs", {0x8f, 0x00, 0xc0}},
        {"SHA abs,Y", {0x9f, 0x00, 0xc0}}, {"INC abs", {0xee, 0x00, 0xc0}}, {"ASO abs", {0x0f, 0x00, 0xc0}},
        {"DCM abs,X", {0xdf, 0x00, 0xc0}},
    };
    for (auto &c : cases) {
        support::PowerOnBare();
        SetROM(0xc000, 0xcfff);
        memory[0xc000] = 0x5a;
        poke(0x0080, {0x00, 0xc0});
        poke(0x2000, c.code);
        // A and X of 0xFF make STA and SAX write 0xFF, which would show against the 0x5A in ROM.
        support::SetRegisters(0x2000, 0xff, 0xff, 0, 0xff, 0x30);
        support::StepInstruction();
        EXPECT_EQ(memory[0xc000], 0x5a) << c.what;
    }
}

TEST_F(Cpu, ChipRegistersAreReachedAndMayMoveTheProcessorInTheLine) {
    // STA WSYNC early in an undrawn line jumps the processor to cycle 106.
    SetHARDWARE(0xd400, 0xd4ff);
    poke(0x2000, {0x8d, 0x0a, 0xd4, 0xea});
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    xpos = 0;
    // The store ends at cycle 4 and xpos is moved to 106, so a limit of 107 leaves room for just
    // the NOP to start.
    GO(107);
    int last = (remember_PC_curpos + 63) % 64;
    EXPECT_EQ(remember_PC[last], 0x2003);
    EXPECT_EQ(remember_xpos[last], 106) << "the NOP after STA WSYNC starts at cycle 106";
    EXPECT_EQ(wsync_halt, 0);

    // Past cycle 106 the processor sleeps into the next line.
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    xpos = 108;
    // The store ends at 112, so the NOP would still fit below 114; the PC staying at 0x2003 shows
    // the halt.
    GO(114);
    EXPECT_EQ(wsync_halt, 1);
    EXPECT_EQ(regPC, 0x2003);
}

// On an undrawn line the processor wakes at 106, and a delay only asks for a higher limit. On a
// drawn line, cycle 106 goes through the map to 106 - 16 = 90 and the delay is added, giving 91.
// If the limit falls short, the halt and xpos stay untouched for a later GO.
TEST_F(Cpu, WsyncHaltResumesAtCycle106OfTheNextLine) {
    poke(0x2000, {0xea, 0xea});
    int drawn_map[CYCLE_MAP_SIZE];
    for (int i = 0; i < CYCLE_MAP_SIZE; i++)
        drawn_map[i] = i - 16; // 16 cycles stolen before
    struct Case {
        const char *what;
        int screen_pos, delayed, limit;
        bool resumes;
        int resume_at;
    } cases[] = {
        {"undrawn line, limit before 106", NOT_DRAWING, 0, 100, false, 0},
        {"undrawn line, limit just past 106", NOT_DRAWING, 0, 107, true, 106},
        {"undrawn line, delayed one cycle", NOT_DRAWING, 1, 106, false, 0},
        {"undrawn line, delayed, limit past it", NOT_DRAWING, 1, 108, true, 106},
        {"drawn line, before the mapped point", 12, 0, 89, false, 0},
        {"drawn line, at the mapped point + delay", 12, 1, 92, true, 91},
    };
    for (auto &c : cases) {
        support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
        wsync_halt = 1;
        delayed_wsync = c.delayed;
        cur_screen_pos = c.screen_pos;
        antic2cpu_ptr = cpu2antic_ptr = drawn_map;
        xpos = 3;
        GO(c.limit);
        EXPECT_EQ(wsync_halt, c.resumes ? 0 : 1) << c.what;
        if (c.resumes) {
            EXPECT_EQ(delayed_wsync, 0) << c.what;
            EXPECT_EQ(regPC, 0x2001) << c.what << ": one NOP ran";
            EXPECT_EQ(xpos, c.resume_at + 2) << c.what << ": from the resume point";
        } else {
            EXPECT_EQ(regPC, 0x2000) << c.what << ": still halted";
            EXPECT_EQ(xpos, 3) << c.what;
        }
    }
    cur_screen_pos = NOT_DRAWING;
}

TEST_F(Cpu, GoWithALimitNotAboveXposExecutesNothing) {
    poke(0x2000, {0xe8});
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    IRQ = 1;
    xpos = 50;
    GO(50);
    EXPECT_EQ(regPC, 0x2000);
    EXPECT_EQ(regS, 0xff) << "no interrupt either";
    EXPECT_EQ(xpos, 50);
}

TEST_F(Cpu, StatusFoldsAndUnfoldsEveryFlag) {
    for (int p = 0; p < 256; p++) {
        regP = (uint8_t)(p | 0x30);
        CPU_PutStatus();
        // Wipes N, V, Z and C from regP, so they can only come back from where CPU_PutStatus
        // unfolded them. For p = 0xC3, regP is 0x30 here and must read 0xF3 afterwards.
        regP = 0x30 | (p & 0x0c); // only D, I, B and bit 5 are kept while running
        CPU_GetStatus();
        EXPECT_EQ(regP, p | 0x30);
    }
}

TEST_F(Cpu, FixtureCallsAndReturnsBalanceTheStack) {
    support::PowerOnFixture("cpu_calls", 0x2000, 0x2000);
    long n = support::RunUntilTrap(1000);
    EXPECT_LT(n, 1000);
    // A count of 0 would mean the code was not reached, and 2 that it was entered again. S back at
    // 0xFF shows that pushes and pulls matched.
    EXPECT_EQ(memory[0x80], 1) << "BRK handler ran once";
    EXPECT_EQ(memory[0x81], 1) << "subroutine ran once";
    EXPECT_EQ(memory[0x82], 1) << "nested subroutine ran once";
    EXPECT_EQ(regS, 0xff);
}

} // namespace
