// The frame driver (drawn frames, frame count, special key codes), the cold start with its
// console-key override, the warm start of the 400/800 (NMI) and of XL/XE and 5200 (reset),
// the exit path of the core, and a machine whose clock wraps.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "monitor/monitor.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "tests/support/machine.h"
#include "ui/ui.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include "tests/support/death_test.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr uint16_t COLDST = 0x0244;      // the operating system's cold-start flag
constexpr uint16_t RESET_ENTRY = 0x2000; // reset (and IRQ) vector target: JMP *
constexpr uint16_t NMI_ENTRY = 0x3000;   // NMI vector target: JMP *
constexpr uint8_t PORTA_SENTINEL = 0x5a; // a port A value no reset leaves behind

// Plain globals, because the hooks that change them are captureless functions; loop_vectors zeroes
// both counters and puts the answer back to 1.
int menu_calls = 0;
int monitor_calls = 0;
int monitor_result = 1;

void count_menu(void) {
    menu_calls++;
}
int answer_monitor(void) {
    monitor_calls++;
    return monitor_result;
}

// The jump targets its own address, so the processor stays there however many cycles run and regPC
// still tells which vector was taken. For 0x2000 the bytes are 4c 00 20, low byte of the address
// first.
void put_jmp_self(uint16_t addr) {
    memory[addr] = 0x4c; // JMP addr
    memory[addr + 1] = addr & 0xff;
    memory[addr + 2] = addr >> 8;
}

void put_vector(uint16_t vec, uint16_t target) {
    memory[vec] = target & 0xff;
    memory[vec + 1] = target >> 8;
}

// A fresh XL/XE with every vector on a JMP * loop, the host's menu and monitor calls counting.
class AtariMachine : public ::testing::Test {
  protected:
    void SetUp() override { loop_vectors(); }
    static void loop_vectors() {
        put_jmp_self(RESET_ENTRY);
        put_jmp_self(NMI_ENTRY);
        put_vector(0xfffa, NMI_ENTRY);
        put_vector(0xfffc, RESET_ENTRY);
        put_vector(0xfffe, RESET_ENTRY);
        regPC = RESET_ENTRY;
        menu_calls = monitor_calls = 0;
        monitor_result = 1;
        host.menu = count_menu;
        host.monitor = answer_monitor;
    }
    static void frame(int code) {
        key_code = code;
        Zelmorix_Frame();
    }
    support::FreshMachine machine;
};

// ---------------------------------------------------------------- frame driver

TEST_F(AtariMachine, FrameDrawsEveryRefreshRateThFrameAndRunsEveryFrame) {
    const long frame_cycles = (long)TV_PAL * LINE_C;
    for (int rate : {1, 2, 3}) {
        SCOPED_TRACE("refresh_rate " + std::to_string(rate));
        refresh_rate = rate;
        refresh_counter = 0;
        for (int n = 1; n <= 9; n++) {
            uint32_t clock_before = screenline_cpu_clock;
            frame(KC_NONE);
            EXPECT_EQ(display_screen, n % rate == 0 ? 1 : 0) << "frame " << n;
            EXPECT_EQ(ANTIC_CycleDelta(screenline_cpu_clock, clock_before), frame_cycles) << "frame " << n;
        }
    }
}

TEST_F(AtariMachine, FrameCountRisesByOnePerFrameWhateverTheKey) {
    unsigned int before = nframes;
    frame(KC_NONE);
    frame(KC_COLDSTART);
    frame(KC_WARMSTART);
    frame(0x3f);
    // The unsigned difference stays right even if the counter wraps. Counting 4 also shows that
    // neither start key sets nframes back.
    EXPECT_EQ(nframes - before, 4u);
}

TEST_F(AtariMachine, SpecialKeyCodesActOnlyAsTheirNameSays) {
    struct Case {
        int code;
        bool chips_reset; // PIA (and the processor) reset
        bool cold;        // COLDST set and console override primed
        int menu_calls;
    };
    // Bare negative codes and ordinary keys such as 0x3f must leave the chips, COLDST, the console
    // override and the menu alone.
    const Case cases[] = {
        {KC_WARMSTART, true, false, 0}, {KC_COLDSTART, true, true, 0}, {KC_UI, false, false, 1},
        {KC_NONE, false, false, 0},     {KC_BREAK, false, false, 0},   {-6, false, false, 0},
        {-10, false, false, 0},         {-100, false, false, 0},       {0x00, false, false, 0},
        {0x3f, false, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("key code " + std::to_string(c.code));
        // Without a new machine per row, COLDST and consol_index set by the cold start row would
        // still be there in the rows after it.
        support::FreshMachine fresh;
        loop_vectors();
        PORTA = PORTA_SENTINEL;
        frame(c.code);
        EXPECT_EQ(PORTA, c.chips_reset ? 0xff : PORTA_SENTINEL);
        EXPECT_EQ(memory[COLDST], c.cold ? 1 : 0);
        EXPECT_EQ(consol_index, c.cold ? 2 : 0);
        EXPECT_EQ(menu_calls, c.menu_calls);
    }
}

// The frame driver only reports the exit key: the main loop leaves (with status 0), and the
// machine does not run in that frame.
TEST_F(AtariMachine, ExitKeyIsReportedAndRunsNoFrame) {
    unsigned int frames_before = nframes;
    uint16_t pc_before = regPC;
    key_code = KC_EXIT;
    EXPECT_EQ(Zelmorix_Frame(), FRAME_QUIT);
    EXPECT_EQ(nframes, frames_before);
    EXPECT_EQ(regPC, pc_before);
    key_code = KC_NONE;
    EXPECT_EQ(Zelmorix_Frame(), FRAME_RAN);
    EXPECT_EQ(nframes, frames_before + 1);
}

// ---------------------------------------------------------------- cold start

TEST_F(AtariMachine, ColdstartSetsColdstAndPrimesTheConsoleKeys) {
    struct Case {
        int disable_basic, loading_basic, hold_start;
        uint8_t held; // active low: bit 0 START, bit 2 OPTION
    };
    const Case cases[] = {
        {0, 0, 0, 0x0f},                                   // nothing held
        {0, 0, 1, 0x0e},                                   // START
        {0, 1, 0, 0x0f}, {0, 1, 1, 0x0e}, {1, 0, 0, 0x0b}, // OPTION: BASIC off
        {1, 0, 1, 0x0a},                                   // OPTION and START
        {1, 1, 0, 0x0f},                                   // a BASIC program loads: BASIC stays on
        {1, 1, 1, 0x0e},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "disable_basic " << c.disable_basic << " loading_basic "
                                        << c.loading_basic << " hold_start " << c.hold_start);
        support::FreshMachine fresh;
        loop_vectors();
        disable_basic = c.disable_basic;
        loading_basic = c.loading_basic;
        hold_start = c.hold_start;
        have_basic = 1;
        consol_table[0] = 0x05;
        consol_table[1] = consol_table[2] = 0x00;
        Coldstart();
        EXPECT_EQ(memory[COLDST], 1);
        EXPECT_EQ(consol_index, 2);
        EXPECT_EQ(consol_table[2], c.held);
        EXPECT_EQ(consol_table[1], c.held);
        EXPECT_EQ(consol_table[0], 0x05); // the live keys' entry is not the override's
        // An XL/XE with no BASIC at all starts with BASIC off, a BASIC program or not.
        have_basic = 0;
        Coldstart();
        EXPECT_EQ(consol_table[2], c.held & 0x0b); // OPTION held (bit 2 low)
    }
}

TEST_F(AtariMachine, ColdstartResetsChipsAndTakesTheResetVector) {
    // Program counter, A, X, Y, stack pointer and status, in that order. The interrupt flag starts
    // clear and the stack pointer away from 0xff, so the checks below can see the reset change
    // them.
    support::SetRegisters(0x1234, 0x11, 0x22, 0x33, 0x80, 0x00);
    PORTA = PORTA_SENTINEL;
    NMIEN = 0xc0;
    NMIST = 0x00;
    Coldstart();
    EXPECT_EQ(PORTA, 0xff);
    EXPECT_EQ(NMIEN, 0x00);
    EXPECT_EQ(NMIST, 0x1f);
    EXPECT_EQ(regPC, RESET_ENTRY);
    EXPECT_EQ(regS, 0xff);
    EXPECT_TRUE(support::Status() & I_FLAG);
}

// ---------------------------------------------------------------- warm start

TEST_F(AtariMachine, WarmstartOf400800EntersTheNmiAndKeepsRegistersAndMemory) {
    for (int type : {MACHINE_OSA, MACHINE_OSB}) {
        SCOPED_TRACE("machine_type " + std::to_string(type));
        support::FreshMachine fresh;
        loop_vectors();
        machine_type = type;
        // The stack pointer 0xf0 puts the three pushed bytes at 0x01f0 down to 0x01ee and leaves
        // 0xed.
        support::SetRegisters(0x1234, 0x11, 0x22, 0x33, 0xf0, N_FLAG | C_FLAG);
        memory[0x0600] = 0xa5;
        PORTA = PORTA_SENTINEL;
        NMIEN = 0xc0;
        consol_index = 1;
        // Taken after the whole set-up, so a later difference can come only from Warmstart.
        std::vector<uint8_t> before(memory, memory + 65536);

        Warmstart();

        // This is the 0x1f of a chip reset with bit 5 added, which marks the reset key as the
        // source of the NMI.
        EXPECT_EQ(NMIST, 0x3f);
        EXPECT_EQ(regPC, NMI_ENTRY);
        EXPECT_EQ(regS, 0xed);
        EXPECT_EQ(memory[0x01f0], 0x12); // return address, high byte first
        EXPECT_EQ(memory[0x01ef], 0x34);
        // 0x80 + 0x20 + 0x01. The interrupt flag is missing here although it is set afterwards, so
        // the status is pushed before the flag is raised.
        EXPECT_EQ(memory[0x01ee], 0xa1); // N, bit 5 and C; B clear
        EXPECT_TRUE(support::Status() & I_FLAG);
        EXPECT_EQ(regA, 0x11);
        EXPECT_EQ(regX, 0x22);
        EXPECT_EQ(regY, 0x33);
        // The pushed bytes were checked above; copying them into the snapshot lets the comparison
        // cover the other 65533 bytes, COLDST and the marker at 0x0600 among them.
        before[0x01ee] = memory[0x01ee];
        before[0x01ef] = memory[0x01ef];
        before[0x01f0] = memory[0x01f0];
        EXPECT_TRUE(std::equal(before.begin(), before.end(), memory)) << "memory changed";
        // No hardware reset: ports, NMI enable and console override are left alone.
        EXPECT_EQ(PORTA, PORTA_SENTINEL);
        EXPECT_EQ(NMIEN, 0xc0);
        EXPECT_EQ(consol_index, 1);
    }
}

TEST_F(AtariMachine, WarmstartOfXlXeAnd5200ResetsThroughTheResetVector) {
    for (int type : {MACHINE_XLXE, MACHINE_5200}) {
        SCOPED_TRACE("machine_type " + std::to_string(type));
        support::FreshMachine fresh;
        loop_vectors();
        machine_type = type;
        support::SetRegisters(0x1234, 0x11, 0x22, 0x33, 0xf0, 0x00);
        memory[0x0600] = 0xa5;
        PORTA = PORTA_SENTINEL;
        NMIEN = 0xc0;
        NMIST = 0x00;
        // Neither 0 nor the 2 of a cold start, so the last check notices both a cleared and a
        // primed override.
        consol_index = 1;
        std::vector<uint8_t> before(memory, memory + 65536);

        Warmstart();

        EXPECT_EQ(regPC, RESET_ENTRY);
        EXPECT_EQ(regS, 0xff);
        EXPECT_TRUE(support::Status() & I_FLAG);
        EXPECT_EQ(regA, 0x11);
        EXPECT_EQ(regX, 0x22);
        EXPECT_EQ(regY, 0x33);
        EXPECT_EQ(PORTA, 0xff);
        EXPECT_EQ(NMIEN, 0x00);
        EXPECT_EQ(NMIST, 0x1f);
        // No stack bytes are excepted here: this path pushes nothing, unlike the NMI of the
        // 400/800.
        EXPECT_TRUE(std::equal(before.begin(), before.end(), memory)) << "memory changed";
        EXPECT_EQ(consol_index, 1);
    }
}

// ---------------------------------------------------------------- exit path

TEST_F(AtariMachine, ExitGoesOnOnlyWhenTheMonitorSaysSo) {
    struct Case {
        int run_monitor, monitor_says, result, monitor_calls;
    };
    // In the first row the monitor would answer 1, yet the result is 0 with no call, so its answer
    // counts only when it is run.
    const Case cases[] = {
        {0, 1, 0, 0}, // no monitor: the program is to end
        {1, 1, 1, 1}, // the monitor continues emulation
        {1, 0, 0, 1}, // the monitor quits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "run_monitor " << c.run_monitor << " monitor says " << c.monitor_says);
        // This loop does not go through loop_vectors, so the counter is cleared by hand for each
        // row.
        monitor_calls = 0;
        monitor_result = c.monitor_says;
        EXPECT_EQ(Zelmorix_Exit(c.run_monitor), c.result);
        EXPECT_EQ(monitor_calls, c.monitor_calls);
    }
}

// ---------------------------------------------------------------- machine time

// What a run of the clock_wrap fixture shows: the screen and the sound of every frame, and the
// timer interrupts' log of VCOUNT values with its next slot.
struct ClockRun {
    std::vector<uint8_t> screens;
    std::vector<uint8_t> samples;
    std::vector<uint8_t> irq_lines;
    uint32_t clock_after = 0;
};

constexpr uint16_t IRQ_LOG = 0x0600;   // the fixture's ring of VCOUNT values
constexpr uint16_t IRQ_SLOT = 0x81;    // its next slot
constexpr int SAMPLES_PER_FRAME = 876; // 312 x 114 cycles at 44.1 kHz, rounded down

// `frames` drawn frames of the fixture on a fresh machine whose clock starts at `start`.
ClockRun run_clock_fixture(uint32_t start, int frames) {
    support::FreshMachine machine;
    support::PowerOnFixture("clock_wrap", 0x2000, 0x2000);
    SetHARDWARE(0xd000, 0xd0ff);
    SetHARDWARE(0xd200, 0xd2ff);
    SetHARDWARE(0xd400, 0xd4ff);
    tv_mode = TV_PAL;
    screenline_cpu_clock = start;
    POKEY_SetRandomCounter(0);
    Pokey_sound_init(POKEY_CLOCK, 44100, 1, 0);
    ClockRun run;
    std::vector<uint8_t> sound(SAMPLES_PER_FRAME);
    for (int f = 0; f < frames; f++) {
        ANTIC_Frame(1);
        POKEY_Frame();
        Pokey_process(sound.data(), SAMPLES_PER_FRAME);
        run.samples.insert(run.samples.end(), sound.begin(), sound.end());
        run.screens.insert(run.screens.end(), atari_screen, atari_screen + ATARI_WIDTH * ATARI_HEIGHT);
    }
    uint8_t slots = memory[IRQ_SLOT];
    run.irq_lines.assign(memory + IRQ_LOG, memory + IRQ_LOG + slots);
    run.clock_after = screenline_cpu_clock;
    return run;
}

TEST(MachineTime, WrapOfTheClockChangesNeitherPictureNorTimerInterruptsNorSound) {
    constexpr int FRAMES = 8;
    const uint32_t frame_cycles = (uint32_t)TV_PAL * LINE_C;
    const ClockRun reference = run_clock_fixture(0, FRAMES);
    // The fixture really runs: timer 1 (1820 cycles, 15.96 lines) interrupts every 15 or 16
    // lines, so successive VCOUNT values lie 7 or 8 apart within the frame's 156 line pairs;
    // the sound is not a constant level; the mid-line colour writes show.
    ASSERT_GT(reference.irq_lines.size(), (size_t)(FRAMES * 18));
    for (size_t i = 1; i < reference.irq_lines.size(); i++) {
        int step = (reference.irq_lines[i] - reference.irq_lines[i - 1] + TV_PAL / 2) % (TV_PAL / 2);
        EXPECT_TRUE(step == 7 || step == 8) << "interrupt " << i << " comes " << step << " line pairs on";
    }
    EXPECT_NE(std::count(reference.samples.begin(), reference.samples.end(), reference.samples[0]),
              (long)reference.samples.size());
    const std::vector<uint8_t> last_frame(reference.screens.end() - ATARI_WIDTH * ATARI_HEIGHT,
                                          reference.screens.end());
    EXPECT_GT(std::set<uint8_t>(last_frame.begin(), last_frame.end()).size(), 8u);
    // Three frames before the signed and before the unsigned wrap, so that both come in the
    // middle of the run.
    for (uint32_t start : {0x80000000u - 3 * frame_cycles, 0u - 3 * frame_cycles}) {
        SCOPED_TRACE("clock from " + std::to_string(start));
        const ClockRun run = run_clock_fixture(start, FRAMES);
        EXPECT_EQ(ANTIC_CycleDelta(run.clock_after, start), (int32_t)(FRAMES * frame_cycles));
        EXPECT_TRUE(run.screens == reference.screens) << "the picture differs";
        EXPECT_EQ(run.irq_lines, reference.irq_lines);
        EXPECT_TRUE(run.samples == reference.samples) << "the sound differs";
    }
}

} // namespace
