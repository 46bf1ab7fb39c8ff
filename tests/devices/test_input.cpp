// The controller ports: host joystick, blocking, autofire, pots, MultiJoy4, the keyboard
// hand-over to POKEY, pointer devices moved by synthetic deltas, and the options.
#include "devices/input.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "sound/pokey.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Drives the emulated ports by writing global host state (key states, joystick mask, mouse deltas)
// and then reading back what the input code derives from it. Each test starts on a newly built
// OS-B machine with 48K. Most tests follow one order: set the globals, call INPUT_Frame, then
// compare PORT_input, TRIG and POT_input. Directions, triggers and the SKSTAT key bits are active
// low, so a pressed input reads as 0.
class Input : public ::testing::Test {
  protected:
    support::FreshMachine machine{MACHINE_OSB, 48};
    // Host joystick from a 4-bit "held" mask: bit 0 up, 1 down, 2 left, 3 right.
    void hold(int dirs, bool fire = false) {
        // All four directions and the fire state are rewritten, so one call fully replaces the
        // previous one. Index 4 is the first stick's fire; index 5, the second stick's, is left
        // alone.
        for (int i = 0; i < 4; i++)
            joystick_states[i] = (dirs >> i) & 1;
        joystick_states[4] = fire;
    }
};

TEST_F(Input, HostStickPrefersRightAndDown) {
    // A held direction clears its bit in the low nibble: up and left (0x5) give 0xff - 0x05 =
    // 0xfa. For an opposite pair only one bit is cleared, so 0x3 reads 0xfd (down) and 0xf reads
    // 0xf5 (down and right).
    struct Case {
        int held;
        int port;
    } cases[] = {
        {0x0, 0xff}, {0x1, 0xfe}, {0x2, 0xfd}, {0x4, 0xfb}, {0x8, 0xf7}, {0x5, 0xfa},
        {0x6, 0xf9}, {0x9, 0xf6}, {0xa, 0xf5}, {0x3, 0xfd}, {0xc, 0xf7}, {0xf, 0xf5},
    };
    for (auto &c : cases) {
        hold(c.held);
        EXPECT_EQ(Atari_PORT(0), c.port) << "held " << c.held;
    }
    EXPECT_EQ(Atari_PORT(1), 0xff);
    // With the first keyboard joystick disabled, up, left and fire are all held, yet the port and
    // the trigger must read idle.
    kbd_joy_0_enabled = 0;
    hold(0x5, true);
    EXPECT_EQ(Atari_PORT(0), 0xff);
    EXPECT_EQ(Atari_TRIG(0), 1);
}

TEST_F(Input, HostTriggersFollowTheirEnables) {
    joystick_states[4] = joystick_states[5] = 1;
    EXPECT_EQ(Atari_TRIG(0), 0);
    EXPECT_EQ(Atari_TRIG(1), 1) << "port 1 follows fire 2 only when enabled";
    kbd_joy_1_enabled = 1;
    EXPECT_EQ(Atari_TRIG(1), 0);
    EXPECT_EQ(Atari_TRIG(2), 1);
    EXPECT_EQ(Atari_TRIG(3), 1);
}

TEST_F(Input, OppositeDirectionsKeepTheNewerOne) {
    // Stick nibbles fed in one after another, with the value expected after each. 0x03 has left
    // and right both low; after 0x0b (left) the newer one is right, giving 0x07. The repeated pair
    // must not count the resolved 0x07 as the previous stick, or left would look newer and the
    // result would flip to 0x0b.
    struct Case {
        const char *what;
        std::vector<uint8_t> raw, seen;
    } cases[] = {
        {"left, then left+right", {0x0b, 0x03}, {0x0b, 0x07}},
        {"right, then left+right", {0x07, 0x03}, {0x07, 0x0b}},
        {"up, then up+down", {0x0e, 0x0c}, {0x0e, 0x0d}},
        {"down, then up+down", {0x0d, 0x0c}, {0x0d, 0x0e}},
        {"held pair stays resolved the same way", {0x0b, 0x03, 0x03}, {0x0b, 0x07, 0x07}},
        {"both pairs after centre keep left and up", {0x0f, 0x00}, {0x0f, 0x0a}},
    };
    for (auto &c : cases) {
        // last_stick carries over between calls, so each case starts from centre instead of from
        // whatever the case before it left.
        last_stick[1] = 0x0f;
        for (size_t i = 0; i < c.raw.size(); i++) {
            STICK[1] = c.raw[i];
            block_opposite_directions(1);
            EXPECT_EQ(STICK[1], c.seen[i]) << c.what << ", step " << i;
        }
    }
}

TEST_F(Input, FrameStepBlocksOnlyWhenAsked) {
    // The host never reports a pair, so the frame step passes its single directions through.
    hold(0x4);
    // The port byte holds two sticks: the low nibble 0xb is left on stick 0, the high nibble 0xf
    // is the centred stick 1. Only the low nibble reaches last_stick[0].
    INPUT_Frame();
    EXPECT_EQ(PORT_input[0], 0xfb);
    EXPECT_EQ(last_stick[0], 0x0b);
    joy_block_opposite_directions = 0;
    hold(0x8);
    INPUT_Frame();
    EXPECT_EQ(last_stick[0], 0x07) << "without blocking the raw value is remembered whole";
}

TEST_F(Input, AutofirePulsesWithFrameCountBitOne) {
    joy_autofire[0] = AUTOFIRE_FIRE;
    std::vector<int> held, released;
    // The loop variable is the emulator's global frame counter itself. Two input frames run at
    // each value, one with fire held and one without, so both lists sample the same phase. Bit 1
    // is clear for 0, 1, 4 and 5, which gives the pressed zeros in the held list.
    for (nframes = 0; nframes < 8; nframes++) {
        hold(0, true);
        INPUT_Frame();
        held.push_back(TRIG[0]);
        hold(0, false);
        INPUT_Frame();
        released.push_back(TRIG[0]);
    }
    EXPECT_EQ(held, (std::vector<int>{0, 0, 1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(released, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, 1}));
    joy_autofire[0] = AUTOFIRE_CONT;
    // Fire is still released from the loop's last pass. 2 has bit 1 set, so the trigger is up; 4
    // has it clear, so the trigger is down.
    nframes = 2;
    INPUT_Frame();
    EXPECT_EQ(TRIG[0], 1);
    nframes = 4;
    INPUT_Frame();
    EXPECT_EQ(TRIG[0], 0) << "continuous autofire pulses without the button";
}

TEST_F(Input, TriggersAndPotsByMachine) {
    struct Case {
        int machine;
        int held;
        uint8_t trig2, trig3;
        uint8_t pot0, pot1;
    } cases[] = {
        {MACHINE_OSB, 0x0, 1, 1, 228, 228},  {MACHINE_XLXE, 0x0, 1, 0, 228, 228}, // TRIG3: no cartridge
        {MACHINE_5200, 0x5, 1, 1, 6, 6},                                          // up-left
        {MACHINE_5200, 0xa, 1, 1, 220, 220},                                      // down-right
        {MACHINE_5200, 0x0, 1, 1, 114, 114},                                      // centred
    };
    for (auto &c : cases) {
        // Only the type is switched; the machine stays the one the fixture built. On the 5200 the
        // directions become pot positions, 6 for up or left and 220 for down or right around a
        // centre of 114, while the computer types read 228 here.
        machine_type = c.machine;
        hold(c.held);
        INPUT_Frame();
        EXPECT_EQ(TRIG[2], c.trig2) << c.machine;
        EXPECT_EQ(TRIG[3], c.trig3) << c.machine;
        EXPECT_EQ(POT_input[0], c.pot0) << c.machine << " held " << c.held;
        EXPECT_EQ(POT_input[1], c.pot1) << c.machine << " held " << c.held;
    }
    machine_type = MACHINE_XLXE;
    // TRIG[3] was 0 for the XL/XE row above; the flag alone must turn it to 1 at the next input
    // frame.
    cartA0BF_enabled = 1;
    INPUT_Frame();
    EXPECT_EQ(TRIG[3], 1) << "the XL/XE TRIG3 follows the cartridge window, never the host";
}

TEST_F(Input, MultiJoySelectsOneStickForPortZero) {
    joy_multijoy = 1;
    hold(0x4, true); // port 0 left + fire
    INPUT_Frame();
    EXPECT_EQ(PORT_input[0], 0xfb);
    EXPECT_EQ(PORT_input[1], 0xff);
    // The stick number comes from the upper nibble: 0x2e selects stick 2 and the 0xe has no effect
    // on it. The selection updates port and trigger at once, with no INPUT_Frame in between, so a
    // program that switches sticks within a frame reads the right one.
    INPUT_SelectMultiJoy(0x2e);
    EXPECT_EQ(joy_multijoy_no, 2);
    EXPECT_EQ(PORT_input[0], 0xff) << "stick 2 is centred";
    EXPECT_EQ(TRIG[0], 1);
    INPUT_SelectMultiJoy(0x00);
    EXPECT_EQ(PORT_input[0], 0xfb);
    EXPECT_EQ(TRIG[0], 0);
}

// The scan's rules are POKEY's; the frame step hands it the key, Shift and the space request.
TEST_F(Input, FrameStepHandsTheKeyShiftAndSpaceToPokey) {
    // Bit 6 of IRQEN enables the keyboard interrupt, which the IRQ check below relies on.
    IRQEN = 0x40;
    key_code = 0x3f;
    key_shift = 1;
    INPUT_Frame();
    EXPECT_EQ(KBCODE, 0x3f);
    EXPECT_EQ(IRQ, 1);
    EXPECT_EQ(SKSTAT & 0x0c, 0) << "key down and Shift held";
    key_shift = 0;
    // The key must be released first so that the code seen next comes from the space request. That
    // request is used up by one frame: press_space is back to 0 afterwards.
    key_code = KC_NONE;
    press_space = 1;
    INPUT_Frame();
    EXPECT_EQ(KBCODE, 0x21) << "Space typed for the cassette boot";
    EXPECT_EQ(press_space, 0);
}

TEST_F(Input, PointerDevicesMoveBySyntheticDeltas) {
    // Paddles on a computer: x counts down as the pointer moves right.
    mouse_mode = MOUSE_PAD;
    // Positions are kept in sixteenths of a unit. A delta of 16 times the default speed 3 is 48
    // sixteenths, or three units, so the position becomes 117 and the pot reads 228 - 117 = 111.
    mouse_x = mouse_y = 114 * 16;
    mouse_delta_x = 16;
    mouse_delta_y = 16;
    INPUT_Frame();
    EXPECT_EQ(POT_input[0], 114 - 3);
    EXPECT_EQ(POT_input[1], 114 - 3);
    mouse_delta_x = -10000;
    INPUT_Frame();
    EXPECT_EQ(POT_input[0], 228) << "clamped at the highest pot value";
    mouse_delta_x = mouse_delta_y = 0;
    mouse_buttons = 1;
    INPUT_Frame();
    EXPECT_EQ(PORT_input[0] & 0x0f, 0x0b) << "first button on the stick's left bit";

    // Light pen: position latched for ANTIC, button on the up bit.
    mouse_mode = MOUSE_PEN;
    // The pen starts at 84, 60; the deltas move it three units right and three up, hence the + 3
    // and - 3 in the expected latches.
    mouse_x = 84 * 16;
    mouse_y = 60 * 16;
    mouse_buttons = 1;
    mouse_delta_x = 16;
    mouse_delta_y = -16;
    INPUT_Frame();
    EXPECT_EQ(PENH_input, 44 + 42 + 84 + 3);
    EXPECT_EQ(PENV_input, 4 + 2 + 60 - 3);
    EXPECT_EQ(PORT_input[0] & 0x0f, 0x0e);

    // Amiga mouse: one step right per frame and more between scanlines.
    mouse_mode = MOUSE_AMIGA;
    // In this mode the position counts whole steps, not sixteenths. The three units are spread
    // over the frame: INPUT_Frame makes the first step, and the next follows after 312 / 3 = 104
    // scanlines, which is exactly how many the loop runs.
    mouse_x = mouse_y = 0;
    mouse_buttons = 0;
    mouse_delta_x = 32; // (32 * 3) >> 1 = 48 sixteenths: three units
    mouse_delta_y = 0;
    INPUT_Frame();
    EXPECT_EQ(mouse_x, 1);
    EXPECT_EQ(PORT_input[0] & 0x0f, 0x2) << "code of x phase 1";
    EXPECT_EQ(max_scanline_counter, 312 / 3);
    mouse_delta_x = 0;
    for (int line = 0; line < 312 / 3; line++)
        INPUT_Scanline();
    EXPECT_EQ(mouse_x, 2);
    EXPECT_EQ(PORT_input[0] & 0x0f, 0xa) << "code of x phase 2";
}

// One frame of each pointer device from a known position, deltas of one unit (16) times speed 3.
TEST_F(Input, EveryPointerDeviceTurnsDeltasIntoItsPort) {
    // An expected value of -1 means that output is not checked for the row. The starts are in
    // sixteenths: 1824 is 114 units and 960 is 60.
    struct Case {
        const char *what;
        int mode, machine, dx, dy, buttons, start;
        int pot0, pot1, stick, trig0;
    } cases[] = {
        {"koala: both axes add", MOUSE_KOALA, MACHINE_OSB, 16, 16, 0, 1824, 117, 117, 0xf, 1},
        {"touch: y subtracts", MOUSE_TOUCH, MACHINE_OSB, 16, 16, 0, 1824, 117, 111, 0xf, 1},
        {"pad on the 5200 adds, button fires", MOUSE_PAD, MACHINE_5200, 16, 16, 1, 1824, 117, 117, -1, 0},
        {"gun: up bit while not pressed", MOUSE_GUN, MACHINE_OSB, 0, 0, 0, 960, -1, -1, 0xe, 1},
        {"gun: pressed releases it", MOUSE_GUN, MACHINE_OSB, 0, 0, 1, 960, -1, -1, 0xf, 1},
        {"ST mouse one unit down", MOUSE_ST, MACHINE_OSB, 0, 32, 0, 0, -1, -1, 0x8, 1},
        {"Amiga mouse one unit down", MOUSE_AMIGA, MACHINE_OSB, 0, 32, 0, 0, -1, -1, 0x1, 1},
        {"trak-ball one unit left", MOUSE_TRAK, MACHINE_OSB, -32, 0, 0, 0, -1, -1, 0x6, 1},
        {"pointer joystick right", MOUSE_JOY, MACHINE_OSB, 16, 0, 1, 0, -1, -1, 0x7, 0},
        {"pointer joystick on the 5200", MOUSE_JOY, MACHINE_5200, 16, -16, 0, 0, 120, 108, -1, 1},
    };
    for (auto &c : cases) {
        support::FreshMachine fresh(MACHINE_OSB, 48);
        // Set after the machine is built, so every row has the same OS-B memory and only the type
        // differs. The speed is not set here; the expected values rest on the default of 3.
        machine_type = c.machine;
        mouse_mode = c.mode;
        mouse_x = mouse_y = c.start;
        mouse_delta_x = c.dx;
        mouse_delta_y = c.dy;
        mouse_buttons = c.buttons;
        INPUT_Frame();
        if (c.pot0 >= 0) {
            EXPECT_EQ(POT_input[0], c.pot0) << c.what;
        }
        if (c.pot1 >= 0) {
            EXPECT_EQ(POT_input[1], c.pot1) << c.what;
        }
        if (c.stick >= 0) {
            EXPECT_EQ(PORT_input[0] & 0x0f, c.stick) << c.what;
        }
        EXPECT_EQ(TRIG[0], c.trig0) << c.what;
    }
    // The 5200's second button is its Shift-like bit 3 of SKSTAT.
    support::FreshMachine fresh(MACHINE_5200, 16);
    mouse_mode = MOUSE_PAD;
    // The value is a bit mask, so 2 means the second button alone. SKSTAT bit 3 is active low and
    // must read 0.
    mouse_buttons = 2;
    INPUT_Frame();
    EXPECT_EQ(SKSTAT & 0x08, 0);
}

TEST_F(Input, LightPenCrossHairFlipsLuminance) {
    // A single colour everywhere makes each flipped pixel show. Flipping the low four bits turns
    // 0x94 into 0x9b and keeps the hue nibble 9; flipping them again gives 0x94 back, so a second
    // draw erases the pointer.
    memset(atari_screen, 0x94, ATARI_WIDTH * ATARI_HEIGHT);
    mouse_mode = MOUSE_PEN;
    mouse_pen_show_pointer = 1;
    mouse_x = 10 * 16;
    mouse_y = 1 * 16; // Y = 2: the bar's top is clipped at line 0
    INPUT_DrawMousePointer();
    auto px = [](int line, int x) { return atari_screen[line * ATARI_WIDTH + x]; };
    EXPECT_EQ(px(2, 20 + 20), 0x9b);
    EXPECT_EQ(px(3, 20 + 29), 0x9b);
    EXPECT_EQ(px(2, 20 + 24), 0x94) << "the gap";
    EXPECT_EQ(px(0, 20 + 24), 0x9b);
    EXPECT_EQ(px(7, 20 + 25), 0x9b);
    EXPECT_EQ(px(8, 20 + 25), 0x94);
    INPUT_DrawMousePointer();
    EXPECT_EQ(px(2, 20 + 20), 0x94) << "drawing twice restores the picture";
}

TEST_F(Input, OptionsAreTakenOutAndBadValuesFallBack) {
    // Ports are counted from 1 on the command line and from 0 in mouse_port, so "2" is stored as
    // 1. An option missing its value at the end of the line is still removed and leaves the
    // default, while -help stays in the list.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> left;
        int mode, port, speed, multijoy;
        const char *message;
    } cases[] = {
        {{"-mouse", "pen", "-x", "-mouseport", "2"}, {"-x"}, MOUSE_PEN, 1, 3, 0, ""},
        {{"-mouseport", "5"}, {}, MOUSE_OFF, 0, 3, 0, "Invalid mouse port, using 1"},
        {{"-mousespeed", "0"}, {}, MOUSE_OFF, 0, 3, 0, "Invalid mouse speed, using 3"},
        {{"-mousespeed", "9", "-multijoy"}, {}, MOUSE_OFF, 0, 9, 1, ""},
        {{"-mouse", "wheel", "file.atr"}, {"file.atr"}, MOUSE_OFF, 0, 3, 0, ""},
        {{"file.atr", "-mouseport"}, {"file.atr"}, MOUSE_OFF, 0, 3, 0, ""},
        {{"-help", "-a"},
         {"-help", "-a"},
         MOUSE_OFF,
         0,
         3,
         0,
         "\t-multijoy        Emulate MultiJoy4 interface"},
    };
    for (auto &c : cases) {
        support::FreshMachine fresh(MACHINE_OSB, 48);
        std::vector<std::string> store = c.args;
        // Option parsing expects a program name in the first slot; it is erased again before the
        // leftovers are compared.
        store.insert(store.begin(), "zelmorix");
        support::Args a(store);
        testing::internal::CaptureStderr();
        INPUT_Initialise(&a.argc, a.argv());
        std::string log = testing::internal::GetCapturedStderr();
        std::vector<std::string> left = a.Kept();
        left.erase(left.begin());
        EXPECT_EQ(left, c.left) << c.args[0];
        EXPECT_EQ(mouse_mode, c.mode) << c.args[0];
        EXPECT_EQ(mouse_port, c.port) << c.args[0];
        EXPECT_EQ(mouse_speed, c.speed) << c.args[0];
        EXPECT_EQ(joy_multijoy, c.multijoy) << c.args[0];
        // An empty message is found in any log, so rows with "" do not check that nothing was
        // printed.
        EXPECT_NE(log.find(c.message), std::string::npos) << "log: " << log;
    }
}

TEST_F(Input, ChosenDeviceStartsCentred) {
    struct Case {
        const char *word;
        int x, y;
    } cases[] = {{"pad", 1824, 1824}, {"koala", 1824, 1824}, {"pen", 1344, 960}, {"gun", 1344, 960}};
    for (auto &c : cases) {
        support::Args a({"zelmorix", "-mouse", c.word});
        // Cleared so that the centre has to come from INPUT_Initialise and not from the previous
        // row, which may expect the same numbers. In sixteenths, 1824 is 114 units, 1344 is 84 and
        // 960 is 60.
        mouse_x = mouse_y = 0;
        INPUT_Initialise(&a.argc, a.argv());
        EXPECT_EQ(a.argc, 1);
        EXPECT_EQ(mouse_x, c.x) << c.word;
        EXPECT_EQ(mouse_y, c.y) << c.word;
    }
}

TEST_F(Input, KeyDescriptionsNameTheKeys) {
    // Must be read before the init call, since afterwards video counts as open either way. The
    // test shuts video down at its end only if it was closed here.
    bool video_was_open = SDL_WasInit(SDL_INIT_VIDEO) != 0; // the screen of earlier tests stays
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << "key names need SDL's video (dummy driver)";
    char buf[64];
    EXPECT_STREQ(joy_1_description(buf, sizeof buf), " (L=a R=d U=w D=x B=tab)");
    // Eight bytes leave room for seven characters and the terminating zero.
    char small[8];
    joy_1_description(small, sizeof small);
    EXPECT_EQ(strlen(small), 7u) << "cut to the buffer";
    if (!video_was_open) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace
