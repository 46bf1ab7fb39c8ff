// The frame driver against the host interface's default (no display): a crash is reported by
// the frame with the processor left on the opcode, the default names the keyboard joysticks'
// keys as the window does, and a machine without an OS or BIOS is powered off with its
// reason drawn on the screen.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/host.h"
#include "core/memory.h"
#include "devices/input.h"
#include "tests/support/machine.h"
#include "video/screen.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

constexpr uint16_t PROGRAM = 0x2000; // where each test's code starts

// A fresh XL/XE on the host calls that need no display.
class HeadlessHost : public ::testing::Test {
  protected:
    support::FreshMachine machine;
    void SetUp() override { Host_UseHeadless(); }
    static FrameResult frame() {
        key_code = KC_NONE;
        return Zelmorix_Frame();
    }
    // LDA #$12, LDX #$34, LDY #$56, then the given two bytes at PROGRAM + 6.
    static void put_program(uint8_t b0, uint8_t b1) {
        const uint8_t code[] = {0xa9, 0x12, 0xa2, 0x34, 0xa0, 0x56, b0, b1};
        memcpy(memory + PROGRAM, code, sizeof code);
        regPC = PROGRAM;
    }
};

TEST_F(HeadlessHost, AHaltingOpcodeIsReportedByTheFrameWithTheProcessorOnIt) {
    for (uint8_t opcode : {0x02, 0x12, 0x22, 0x42, 0x72, 0x92, 0xb2, 0xd2}) {
        SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << (int)opcode);
        put_program(opcode, 0xea);
        host_crash_pending = 0;
        EXPECT_EQ(frame(), FRAME_CRASH);
        EXPECT_EQ(host_crash_opcode, opcode);
        EXPECT_EQ(host_crash_address, PROGRAM + 6);
        EXPECT_EQ(regPC, PROGRAM + 6) << "a real 6502 halts on the opcode";
        EXPECT_EQ(regA, 0x12);
        EXPECT_EQ(regX, 0x34);
        EXPECT_EQ(regY, 0x56);
        EXPECT_EQ(crash_code, -1) << "no dialog is left open";
        EXPECT_EQ(host_crash_pending, 0) << "the frame took the report";
        // The machine stays halted: the next frame reports it again and goes no further.
        EXPECT_EQ(frame(), FRAME_CRASH);
        EXPECT_EQ(regPC, PROGRAM + 6);
    }
}

TEST_F(HeadlessHost, AFrameWithoutACrashReportsNothing) {
    memory[PROGRAM] = 0x4c; // JMP PROGRAM
    memory[PROGRAM + 1] = PROGRAM & 0xff;
    memory[PROGRAM + 2] = PROGRAM >> 8;
    regPC = PROGRAM;
    EXPECT_EQ(frame(), FRAME_RAN);
    EXPECT_EQ(frame(), FRAME_RAN);
}

TEST_F(HeadlessHost, AnEscapeWithoutRoutineIsReportedAsACrash) {
    Zelmorix_RemoveEsc(0x7f);
    put_program(ESC_OPCODE, 0x7f);
    EXPECT_EQ(frame(), FRAME_CRASH);
    EXPECT_EQ(host_crash_opcode, ESC_OPCODE);
    EXPECT_EQ(host_crash_address, PROGRAM + 6);
}

TEST_F(HeadlessHost, TheMonitorLetsEmulationGoOn) {
    EXPECT_EQ(Zelmorix_Exit(1), 1) << "a break point in a headless run goes straight on";
}

// The order of the host calls made, one letter each.
std::string &calls() {
    static std::string log;
    return log;
}

TEST_F(HeadlessHost, TheMenuAndTheMonitorRunWithTheSoundPaused) {
    host.pause_sound = [] { calls() += 'p'; };
    host.resume_sound = [] { calls() += 'r'; };
    host.menu = [] { calls() += 'm'; };
    host.monitor = [] {
        calls() += 'M';
        return 1;
    };
    host.quit = [] { calls() += 'q'; };
    struct Case {
        const char *what;
        void (*act)(void);
        const char *calls;
    } cases[] = {
        {"the menu key", [] { key_code = KC_UI, Zelmorix_Frame(); }, "pmr"},
        {"the monitor, going on", [] { Zelmorix_Exit(1); }, "pMr"},
        {"leaving", [] { Zelmorix_Exit(0); }, "q"},
        {"a plain frame", [] { key_code = KC_NONE, Zelmorix_Frame(); }, ""},
    };
    for (const Case &c : cases) {
        calls().clear();
        c.act();
        EXPECT_EQ(calls(), c.calls) << c.what;
    }
}

TEST_F(HeadlessHost, NamesTheKeyboardJoysticksKeysAsTheWindowsKeyboardDoes) {
    char buffer[128];
    EXPECT_EQ(std::string(joy_0_description(buffer, sizeof buffer)),
              " (L=[4] R=[6] U=[8] D=[2] B=left ctrl)");
    EXPECT_EQ(std::string(joy_1_description(buffer, sizeof buffer)), " (L=a R=d U=w D=x B=tab)");
    EXPECT_STREQ(host.key_name(1), "unknown key");
}

// ---------------------------------------------------------------- a machine that cannot run

// The glyph of an ATASCII character of the built-in OS's set, as drawn at buffer column x,
// row y: true when every pixel is ink where the glyph has a bit and paper elsewhere.
bool glyph_at(char c, int x, int y) {
    int code = c < 0x20 ? c + 0x40 : c < 0x60 ? c - 0x20 : c;
    for (int row = 0; row < 8; row++)
        for (int col = 0; col < 8; col++) {
            bool ink = emuos_image[code * 8 + row] & (0x80 >> col);
            if (atari_screen[(y + row) * ATARI_WIDTH + x + col] != (ink ? 0x0f : 0x00)) return false;
        }
    return true;
}

class PoweredOff : public HeadlessHost {
  protected:
    // INC $80 and a jump back: a processor that runs moves the byte.
    static void put_counter() {
        const uint8_t code[] = {0xe6, 0x80, 0x4c, PROGRAM & 0xff, PROGRAM >> 8};
        memcpy(memory + PROGRAM, code, sizeof code);
        regPC = PROGRAM;
        memory[0x80] = 0;
    }
};

TEST_F(PoweredOff, AMachineWithoutItsOsOrBiosRunsNoProcessorAndSaysWhyOnTheScreen) {
    struct Case {
        const char *what;
        int machine;
        int builtin_os; // emuos_mode
        const char *reason;
    } cases[] = {
        {"5200 with the built-in BIOS off and no image", MACHINE_5200, 0, "No 5200 BIOS image"},
        {"XL/XE with the built-in OS off and no image", MACHINE_XLXE, 0, "No OS or BASIC ROM image"},
        {"800 with the built-in OS off and no image", MACHINE_OSB, 0, "No OS ROM image"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        machine_type = c.machine;
        emuos_mode = c.builtin_os;
        strcpy(atari_5200_filename, "/nonexistent/5200.rom");
        strcpy(atari_xlxe_filename, "/nonexistent/xl.rom");
        strcpy(atari_osb_filename, "/nonexistent/osb.rom");
        testing::internal::CaptureStderr();
        EXPECT_EQ(Zelmorix_InitialiseMachine(), 0);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(machine_powered_off, 1);
        put_counter();
        unsigned int frames = nframes;
        memset(atari_screen, 0x55, (size_t)ATARI_WIDTH * ATARI_HEIGHT);
        EXPECT_EQ(frame(), FRAME_POWERED_OFF);
        EXPECT_EQ(memory[0x80], 0) << "the processor did not run";
        EXPECT_EQ(regPC, PROGRAM);
        EXPECT_EQ(nframes, frames + 1) << "the frame still counts";
        EXPECT_EQ(display_screen, 1) << "the message is shown";
        EXPECT_STREQ(Zelmorix_PoweredOffReason(), c.reason);
        // Two centred lines: the first from buffer row 112, the reason 16 rows below.
        const std::string first = "The machine is off:", second = c.reason;
        int x1 = (ATARI_WIDTH - (int)first.size() * 8) / 2, x2 = (ATARI_WIDTH - (int)second.size() * 8) / 2;
        for (size_t i = 0; i < first.size(); i++)
            EXPECT_TRUE(glyph_at(first[i], x1 + 8 * (int)i, 112)) << "'" << first[i] << "' of the first line";
        for (size_t i = 0; i < second.size(); i++)
            EXPECT_TRUE(glyph_at(second[i], x2 + 8 * (int)i, 128)) << "'" << second[i] << "' of the reason";
        EXPECT_EQ(atari_screen[0], 0x00) << "the rest of the screen is paper";
        EXPECT_EQ(atari_screen[ATARI_WIDTH * ATARI_HEIGHT - 1], 0x00);
    }
}

TEST_F(PoweredOff, TheMachineRunsAgainOnceItHasItsOs) {
    machine_type = MACHINE_XLXE;
    emuos_mode = 0;
    strcpy(atari_xlxe_filename, "/nonexistent/xl.rom");
    testing::internal::CaptureStderr();
    Zelmorix_InitialiseMachine();
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(machine_powered_off, 1);
    emuos_mode = 1; // the built-in OS stands in for the missing image
    EXPECT_EQ(Zelmorix_InitialiseMachine(), 1);
    EXPECT_EQ(machine_powered_off, 0);
    put_counter();
    EXPECT_EQ(frame(), FRAME_RAN);
    EXPECT_NE(memory[0x80], 0) << "the processor ran";
}

} // namespace
