// The button reader: the handheld's joystick-button events (pushed as SDL events) into the
// button mask, one event per poll, the diagonals, unknown buttons, and the volume keys' timing.
#include "tests/frontend/input_guard.h"
#include <gtest/gtest.h>

namespace {

using namespace input_test;

class ButtonReader : public ::testing::Test {
  protected:
    void SetUp() override { OpenSdl(); }
    InputGuard guard;

    static gp2xCtrlData Poll() {
        gp2xCtrlData c;
        gp2xCtrlPeekBufferPositive(&c);
        return c;
    }
};

TEST_F(ButtonReader, EveryButtonNumberSetsItsBitsWhileHeld) {
    struct Case {
        int number;
        uint32_t mask;
    };
    const Case cases[] = {
        {0, 0x0001},  {1, 0x0009},  {2, 0x0008},  {3, 0x000C},  {4, 0x0004},  {5, 0x0006},  {6, 0x0002},
        {7, 0x0003},  {8, 0x0200},  {9, 0x0100},  {10, 0x0400}, {11, 0x0800}, {12, 0x0080}, {13, 0x0020},
        {14, 0x0040}, {15, 0x0010}, {16, 0x2000}, {17, 0x4000}, {18, 0x1000},
    };
    for (const Case &c : cases) {
        PushJoyButton(c.number, true);
        gp2xCtrlData down = Poll();
        EXPECT_EQ(down.buttons, c.mask) << "button " << c.number;
        EXPECT_EQ(gp2xCtrlPeekBufferPositive(&down), 1) << "still held without a new event";
        PushJoyButton(c.number, false);
        gp2xCtrlData up = Poll();
        EXPECT_EQ(up.buttons, 0u) << "button " << c.number;
        EXPECT_EQ(gp2xCtrlPeekBufferPositive(&up), 0);
    }
}

TEST_F(ButtonReader, DiagonalsAndDirectionsAreHeldApart) {
    PushJoyButton(7, true); // up-right
    PushJoyButton(0, true); // up
    PushJoyButton(7, false);
    EXPECT_EQ(Poll().buttons, 0x0003u);
    EXPECT_EQ(Poll().buttons, 0x0003u);
    EXPECT_EQ(Poll().buttons, 0x0001u) << "letting go of the diagonal leaves up held";
}

TEST_F(ButtonReader, NumbersAbove18AndOtherEventsChangeNothing) {
    PushJoyButton(12, true);
    EXPECT_EQ(Poll().buttons, 0x0080u);
    for (int number : {19, 20, 31, 255}) {
        PushJoyButton(number, true);
        EXPECT_EQ(Poll().buttons, 0x0080u) << number;
    }
    PushKey(SDLK_a, true, 'a'); // not one of the handheld's buttons
    EXPECT_EQ(Poll().buttons, 0x0080u);
}

TEST_F(ButtonReader, OneEventPerPollWithAMicrosecondTimeStamp) {
    now_ms = 4321;
    PushJoyButton(12, true);
    PushJoyButton(13, true);
    const gp2xCtrlData first = Poll();
    EXPECT_EQ(first.buttons, 0x0080u) << "the second event waits for the next poll";
    EXPECT_EQ(first.timestamp, 4321000u);
    EXPECT_EQ(Poll().buttons, 0x00A0u);
}

TEST_F(ButtonReader, ReadWaitsForAButtonAndWaitNoButtonForNone) {
    PushJoyButton(15, true);
    gp2xCtrlData c;
    EXPECT_EQ(gp2xCtrlReadBufferPositive(&c, 1), 1);
    EXPECT_EQ(c.buttons, 0x0010u);
    PushJoyButton(14, true);
    PushJoyButton(15, false);
    PushJoyButton(14, false);
    psp_kbd_wait_no_button(); // returns only after all three events
    EXPECT_EQ(loc_CurrEventButtons, 0u);
    EXPECT_EQ(SDL_PollEvent(nullptr), 0);
}

// A held key steps at once, again on the first poll after 0.3 s, then on the first poll after
// each further 0.1 s; a new press steps at once; down wins over up; 0 and 100 are the limits.
TEST_F(ButtonReader, VolumeKeysRepeatAfterThreeTenthsThenEveryTenth) {
    struct Step {
        uint32_t ms; // poll time
        int button;  // event before the poll: +n pressed, -n released (n = number + 1), 0 none
        int volume;  // after the poll
    };
    const Step steps[] = {
        {0, 17, 52},                                                // volume up (button 16) pressed: at once
        {100, 0, 52},  {300, 0, 52},                                // not above 0.3 s
        {301, 0, 54},                                               // first repeat
        {350, 0, 54},  {401, 0, 54},                                // exactly 0.1 s since the repeat: not yet
        {402, 0, 56},  {503, 0, 58},  {604, 0, 60}, {610, -17, 60}, // released
        {620, 17, 62},                                              // pressed again: at once
        {700, 18, 60}, // volume down (17) pressed as well: it wins, at once
        {800, 0, 60},  {1001, 0, 58},
    };
    loc_Volume = 50;
    for (const Step &s : steps) {
        now_ms = 10000 + s.ms;
        if (s.button) PushJoyButton(abs(s.button) - 1, s.button > 0);
        Poll();
        EXPECT_EQ(gp2xGetSoundVolume(), s.volume) << "at " << s.ms << " ms";
    }
}

TEST_F(ButtonReader, VolumeStaysWithinZeroAndHundred) {
    struct Case {
        int button, start, after_three_steps;
    };
    for (const Case &c : {Case{16, 97, 100}, Case{17, 3, 0}}) {
        loc_Volume = c.start;
        PushJoyButton(c.button, true);
        for (uint32_t ms : {0u, 400u, 800u}) {
            now_ms = 20000 + ms;
            Poll();
        }
        EXPECT_EQ(gp2xGetSoundVolume(), c.after_three_steps) << "button " << c.button;
        PushJoyButton(c.button, false);
        Poll();
    }
}

} // namespace
