// Desktop input: a sentence typed with Shift and Control through synthetic SDL key events
// reaches the program through POKEY's keyboard interrupt; the PC keys' Atari codes; the
// arrow keys and a synthetic gamepad move the Atari joystick; function keys; focus and
// "-help".
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "core/pia.h"
#include "sound/pokey.h"
#include "tests/frontend/input_guard.h"
#include "tests/support/death_test.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <climits>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using namespace input_test;

int paced_polls = 0; // polls of the typing clock below

class DesktopInput : public ::testing::Test {
  protected:
    void SetUp() override {
        OpenSdl();
        desktop_input = 1;
    }
    InputGuard guard;

    // One frame's key, as the main loop takes it.
    static int Frame() {
        now_ms += 20;
        return psp_update_keys();
    }
    // Press and let go of one key, a frame each; the key code while it was down.
    static int Tap(SDLKey sym, Uint16 unicode) {
        PushKey(sym, true, unicode);
        const int down = Frame();
        PushKey(sym, false);
        Frame();
        return down;
    }
};

// The guard's fresh machine with the fixture that records every key's KBCODE and SKSTAT,
// POKEY and ANTIC on their pages, no NMIs.
void PowerOnTypingFixture() {
    support::PowerOnFixture("desktop_typing", 0x2000, 0x2000);
    SetHARDWARE(0xd200, 0xd2ff);
    SetHARDWARE(0xd400, 0xd4ff);
    NMIEN = 0;
}

// What the user does, one SDL key event per entry: a key with the character SDL gives for it.
struct Stroke {
    SDLKey sym;
    bool down;
    Uint16 unicode;
};

TEST_F(DesktopInput, TypedSentenceWithShiftAndControlReachesTheProgram) {
    PowerOnTypingFixture();
    const Stroke strokes[] = {
        {SDLK_LSHIFT, true, 0},  {SDLK_h, true, 'H'},     {SDLK_h, false, 0},      {SDLK_LSHIFT, false, 0},
        {SDLK_e, true, 'e'},     {SDLK_e, false, 0},      {SDLK_l, true, 'l'},     {SDLK_l, false, 0},
        {SDLK_l, true, 'l'},     {SDLK_l, false, 0},      {SDLK_o, true, 'o'},     {SDLK_o, false, 0},
        {SDLK_COMMA, true, ','}, {SDLK_COMMA, false, 0},  {SDLK_SPACE, true, ' '}, {SDLK_SPACE, false, 0},
        {SDLK_LSHIFT, true, 0},  {SDLK_w, true, 'W'},     {SDLK_w, false, 0},      {SDLK_1, true, '!'},
        {SDLK_1, false, 0},      {SDLK_LSHIFT, false, 0}, {SDLK_LCTRL, true, 0},   {SDLK_a, true, 1},
        {SDLK_a, false, 0},      {SDLK_LCTRL, false, 0},  {SDLK_8, true, '8'},     {SDLK_8, false, 0},
        {SDLK_LSHIFT, true, 0},  {SDLK_8, true, '*'},     {SDLK_8, false, 0},      {SDLK_LSHIFT, false, 0},
        {SDLK_RETURN, true, 13}, {SDLK_RETURN, false, 0},
    };
    for (const Stroke &s : strokes)
        PushKey(s.sym, s.down, s.unicode);
    for (int frame = 0; frame < 40; frame++) {
        now_ms += 20;
        key_code = psp_update_keys();
        Zelmorix_Frame();
    }
    key_code = KC_NONE;
    // The Atari's codes: H is Shift+H, "!" is Shift+1, Control+A, "8", and "*" its own key
    // whatever the PC needs for it.
    const std::vector<int> want = {0x79, 0x2A, 0x00, 0x00, 0x08, 0x20, 0x21,
                                   0x6E, 0x5F, 0xBF, 0x35, 0x07, 0x0C};
    const std::vector<int> shifted = {1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0}; // a PC Shift was held
    ASSERT_EQ(memory[0x80], want.size());
    for (size_t i = 0; i < want.size(); i++) {
        EXPECT_EQ(memory[0x600 + i], want[i]) << "key " << i;
        EXPECT_EQ((memory[0x700 + i] & SKSTAT_SHIFT) == 0, shifted[i] == 1)
            << "SKSTAT's Shift bit, key " << i;
        EXPECT_EQ(memory[0x700 + i] & SKSTAT_KEYDOWN, 0) << "a key is down, key " << i;
    }
}

// The built-in OS's idle screen: what the PC keyboard types (Caps Lock, Shift for a capital
// and "!", Control+arrows moving the cursor back over what was typed) appears at its line
// editor.
TEST_F(DesktopInput, TypedSentenceShowsAtTheBuiltInOsLineEditor) {
    support::Restore<const uint8_t *> os(emuos_h, emuos_image);
    ASSERT_TRUE(Zelmorix_InitialiseMachine()) << "no ROM images are set: the built-in OS starts";
    for (int frame = 0; frame < 60; frame++) {
        key_code = KC_NONE;
        Zelmorix_Frame();
    }
    const int row = memory[0x54], col = memory[0x55]; // ROWCRS, COLCRS: where typing goes
    // Each key held for two frames and let go for four, longer than the OS's debounce.
    auto stroke = [](SDLKey sym, bool down, Uint16 unicode) {
        PushKey(sym, down, unicode);
        for (int frame = 0; frame < (down ? 2 : 4); frame++) {
            now_ms += 20;
            key_code = psp_update_keys();
            Zelmorix_Frame();
        }
    };
    // The Atari starts in capitals: Caps Lock first gives small letters.
    const Stroke strokes[] = {
        {SDLK_CAPSLOCK, true, 0}, {SDLK_CAPSLOCK, false, 0}, {SDLK_LSHIFT, true, 0}, {SDLK_h, true, 'H'},
        {SDLK_h, false, 0},       {SDLK_LSHIFT, false, 0},   {SDLK_i, true, 'i'},    {SDLK_i, false, 0},
        {SDLK_LSHIFT, true, 0},   {SDLK_1, true, '!'},       {SDLK_1, false, 0},     {SDLK_LSHIFT, false, 0},
        {SDLK_LCTRL, true, 0},    {SDLK_LEFT, true, 0},      {SDLK_LEFT, false, 0},  {SDLK_LCTRL, false, 0},
        {SDLK_o, true, 'o'},      {SDLK_o, false, 0},
    };
    for (const Stroke &s : strokes)
        stroke(s.sym, s.down, s.unicode);
    const uint16_t screen = (uint16_t)(memory[0x58] | memory[0x59] << 8); // SAVMSC
    std::string shown;
    for (int c = col; c < col + 3; c++) {
        uint8_t internal = memory[(uint16_t)(screen + 40 * row + c)] & 0x7f; // the cursor is inverse
        shown += (char)(internal < 0x40 ? internal + 0x20 : internal < 0x60 ? internal - 0x40 : internal);
    }
    EXPECT_EQ(shown, "Hio") << "\"Hi!\", the cursor back one place, then \"o\" over the \"!\"";
}

// The Atari code each PC key gives, with the modifiers held before it.
TEST_F(DesktopInput, PcKeysTypeTheirAtariKeys) {
    struct Case {
        SDLKey sym;
        Uint16 unicode;
        SDLKey modifier; // SDLK_UNKNOWN: none
        int code;
    };
    const Case cases[] = {
        {SDLK_BACKSPACE, 8, SDLK_UNKNOWN, 0x34}, {SDLK_BACKSPACE, 8, SDLK_LSHIFT, 0x74},
        {SDLK_BACKSPACE, 8, SDLK_LCTRL, 0xB4},   {SDLK_TAB, 9, SDLK_UNKNOWN, 0x2C},
        {SDLK_ESCAPE, 27, SDLK_UNKNOWN, 0x1C},   {SDLK_RETURN, 13, SDLK_RSHIFT, 0x4C},
        {SDLK_KP_ENTER, 13, SDLK_UNKNOWN, 0x0C}, {SDLK_CAPSLOCK, 0, SDLK_UNKNOWN, 0x3C},
        {SDLK_DELETE, 127, SDLK_UNKNOWN, 0xB4},  {SDLK_DELETE, 127, SDLK_LSHIFT, 0x74},
        {SDLK_INSERT, 0, SDLK_UNKNOWN, 0xB7},    {SDLK_INSERT, 0, SDLK_LSHIFT, 0x77},
        {SDLK_HOME, 0, SDLK_UNKNOWN, 0x76},      {SDLK_BACKQUOTE, '`', SDLK_UNKNOWN, 0x27},
        {SDLK_F6, 0, SDLK_UNKNOWN, 0x11},        {SDLK_UP, 0, SDLK_LCTRL, 0x8E},
        {SDLK_DOWN, 0, SDLK_LCTRL, 0x8F},        {SDLK_LEFT, 0, SDLK_LCTRL, 0x86},
        {SDLK_RIGHT, 0, SDLK_LCTRL, 0x87},       {SDLK_2, '@', SDLK_LSHIFT, 0x75},
        {SDLK_MINUS, '-', SDLK_LCTRL, 0x8E},     {SDLK_2, 0, SDLK_LCTRL, 0x9E},
        {SDLK_PERIOD, '>', SDLK_LSHIFT, 0x37},   {SDLK_KP5, '5', SDLK_UNKNOWN, 0x1D},
        {SDLK_z, 'Z', SDLK_LSHIFT, 0x57},        {SDLK_z, 26, SDLK_LCTRL, 0x97},
        {SDLK_QUOTE, '"', SDLK_LSHIFT, 0x5E},    {SDLK_SLASH, '?', SDLK_LSHIFT, 0x66},
        {SDLK_F7, 0, SDLK_UNKNOWN, KC_BREAK},    {SDLK_PAUSE, 0, SDLK_UNKNOWN, KC_BREAK},
    };
    for (const Case &c : cases) {
        if (c.modifier != SDLK_UNKNOWN) PushKey(c.modifier, true);
        if (c.modifier != SDLK_UNKNOWN) Frame();
        EXPECT_EQ(Tap(c.sym, c.unicode), c.code)
            << SDL_GetKeyName(c.sym) << " with " << SDL_GetKeyName(c.modifier);
        if (c.modifier != SDLK_UNKNOWN) PushKey(c.modifier, false);
        if (c.modifier != SDLK_UNKNOWN) Frame();
        EXPECT_EQ(Frame(), KC_NONE);
    }
    PushKey(SDLK_LSUPER, true); // types nothing: the next event comes at once
    PushKey(SDLK_j, true, 'j');
    EXPECT_EQ(Frame(), 0x01);
}

// On the 5200 the digits and a few more keys are its keypad: the key's line in bits 1-4, as
// the BIOS's keypad handler reads it (1 the line of "1", 12 of START...).
TEST_F(DesktopInput, PcKeysPressTheKeypadOfThe5200) {
    machine_type = MACHINE_5200;
    struct Case {
        SDLKey sym;
        Uint16 unicode;
        int line;
    };
    const Case cases[] = {
        {SDLK_0, '0', 2},           {SDLK_1, '1', 15}, {SDLK_5, '5', 10},     {SDLK_9, '9', 5},
        {SDLK_MINUS, '-', 3},       {SDLK_8, '*', 3},  {SDLK_EQUALS, '=', 1}, {SDLK_3, '#', 1},
        {SDLK_KP_MULTIPLY, '*', 3}, {SDLK_F2, 0, 4},   {SDLK_F3, 0, 8},       {SDLK_F4, 0, 12},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Tap(c.sym, c.unicode), 0x21 | c.line << 1) << SDL_GetKeyName(c.sym);
    EXPECT_EQ(Tap(SDLK_a, 'a'), 0x3F) << "other keys type as ever";
}

TEST_F(DesktopInput, KeyIsHeldWhileThePcKeyIsHeldAndTheNewestWins) {
    PushKey(SDLK_a, true, 'a');
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(Frame(), 0x3F);
    EXPECT_EQ(key_shift, 0);
    PushKey(SDLK_RSHIFT, true);
    EXPECT_EQ(Frame(), 0x3F) << "a Shift pressed later does not change a key held";
    EXPECT_EQ(key_shift, 1) << "but POKEY sees Shift held";
    PushKey(SDLK_b, true, 'B');
    EXPECT_EQ(Frame(), 0x55);
    PushKey(SDLK_b, false);
    EXPECT_EQ(Frame(), 0x3F) << "back to the key still held";
    PushKey(SDLK_a, false);
    PushKey(SDLK_RSHIFT, false);
    EXPECT_EQ(Frame(), KC_NONE);
    EXPECT_EQ(Frame(), KC_NONE);
    EXPECT_EQ(key_shift, 0);
}

TEST_F(DesktopInput, FunctionKeys) {
    struct Case {
        SDLKey sym;
        bool shift;
        int first, second; // key code of the frame of the press and of the next one
    };
    const Case once[] = {
        {SDLK_F9, false, KC_EXIT, KC_NONE},
        {SDLK_F1, true, KC_UI, KC_NONE},
        {SDLK_F7, false, KC_BREAK, KC_BREAK},
        {SDLK_F6, true, 0x51, 0x51}, // Shift+HELP
    };
    for (const Case &c : once) {
        if (c.shift) PushKey(SDLK_LSHIFT, true);
        if (c.shift) Frame();
        PushKey(c.sym, true);
        EXPECT_EQ(Frame(), c.first) << SDL_GetKeyName(c.sym) << (c.shift ? " with Shift" : "");
        EXPECT_EQ(Frame(), c.second) << SDL_GetKeyName(c.sym) << (c.shift ? " with Shift" : "");
        PushKey(c.sym, false);
        Frame();
        if (c.shift) PushKey(SDLK_LSHIFT, false);
        if (c.shift) Frame();
    }
    // The reset keys reset the machine at once (so that a started program boots again) and
    // hand the frame no key: F5 as the RESET key, Shift+F5 a cold start (COLDST set).
    for (bool shift : {false, true}) {
        regPC = 0x1234;
        memory[0x0244] = 0;
        if (shift) PushKey(SDLK_LSHIFT, true);
        if (shift) Frame();
        PushKey(SDLK_F5, true);
        EXPECT_EQ(Frame(), KC_NONE) << (shift ? "Shift+F5" : "F5");
        EXPECT_EQ(regPC, memory[0xfffc] | memory[0xfffd] << 8) << (shift ? "Shift+F5" : "F5");
        EXPECT_EQ(memory[0x0244], shift ? 1 : 0) << (shift ? "Shift+F5" : "F5") << ": COLDST";
        PushKey(SDLK_F5, false);
        if (shift) PushKey(SDLK_LSHIFT, false);
        Frame();
        Frame();
    }
    // The screenshot keys take the picture at once and say so (here: that it failed) instead
    // of handing the frame their code.
    strcpy(screenshot_filename_format, "/nonexistent/shot%03d.png");
    for (bool shift : {false, true}) {
        psp_notice_pictures = 0;
        if (shift) PushKey(SDLK_LSHIFT, true);
        if (shift) Frame();
        PushKey(SDLK_F10, true);
        EXPECT_EQ(Frame(), KC_NONE) << (shift ? "Shift+F10" : "F10");
        EXPECT_GT(psp_notice_pictures, 0) << (shift ? "Shift+F10" : "F10");
        PushKey(SDLK_F10, false);
        if (shift) PushKey(SDLK_LSHIFT, false);
        Frame();
        Frame();
    }
    struct Console {
        SDLKey sym;
        int consol;
    };
    for (const Console &c : {Console{SDLK_F2, 3}, Console{SDLK_F3, 5}, Console{SDLK_F4, 6}}) {
        PushKey(c.sym, true);
        Frame();
        EXPECT_EQ(key_consol, c.consol) << SDL_GetKeyName(c.sym);
        HoldButtons(GP2X_CTRL_UP); // the joystick moved meanwhile: the console key stays held
        Frame();
        EXPECT_EQ(key_consol, c.consol) << SDL_GetKeyName(c.sym);
        PushKey(c.sym, false);
        Frame();
        EXPECT_EQ(key_consol, 7) << SDL_GetKeyName(c.sym);
        HoldButtons(0);
        Frame();
        Frame();
    }
    SDL_Event quit;
    memset(&quit, 0, sizeof quit);
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
    EXPECT_EQ(Frame(), KC_EXIT) << "closing the window";
}

TEST_F(DesktopInput, FunctionKeysOfTheHandheldsButtons) {
    PushKey(SDLK_F1, true);
    Frame();
    EXPECT_EQ(main_menu_opened, 1) << "F1 is SELECT: the main menu";
    PushKey(SDLK_F1, false);
    Frame();
    PushKey(SDLK_F12, true);
    Frame();
    EXPECT_EQ(danzeff_mode, 1) << "F12 is START: the on-screen keyboard";
    PushKey(SDLK_F12, false);
    Frame();
    PushKey(SDLK_PAGEUP, true);
    Frame();
    EXPECT_EQ(loc_CurrEventButtons, GP2X_CTRL_LTRIGGER);
    PushKey(SDLK_PAGEUP, false);
    PushKey(SDLK_KP_PLUS, true);
    loc_Volume = 50;
    Frame();
    Frame();
    EXPECT_EQ(gp2xGetSoundVolume(), 52) << "keypad + is volume up";
}

// Arrow keys and right Ctrl as the handheld's d-pad and X: the Atari joystick and its fire,
// through the mapper, the input devices and the PIA's port.
TEST_F(DesktopInput, ArrowKeysAndRightCtrlMoveTheAtariJoystick) {
    PowerOnTypingFixture();
    struct Step {
        SDLKey sym;
        bool down;
        int port; // low nibble of PORT_input[0] two frames later
        int trig; // TRIG[0]
    };
    const Step steps[] = {
        {SDLK_UP, true, 0x0E, 1},   {SDLK_LEFT, true, 0x0A, 1},   {SDLK_RCTRL, true, 0x0A, 0},
        {SDLK_UP, false, 0x0B, 0},  {SDLK_RCTRL, false, 0x0B, 1}, {SDLK_LEFT, false, 0x0F, 1},
        {SDLK_LALT, true, 0x0F, 0}, {SDLK_LALT, false, 0x0F, 1},
    };
    for (const Step &s : steps) {
        PushKey(s.sym, s.down);
        for (int i = 0; i < 3; i++) { // the event, the frame the release waits, and one more
            now_ms += 20;
            key_code = psp_update_keys();
            Zelmorix_Frame();
        }
        EXPECT_EQ(PORT_input[0] & 0x0F, s.port) << SDL_GetKeyName(s.sym) << (s.down ? " down" : " up");
        EXPECT_EQ(TRIG[0], s.trig) << SDL_GetKeyName(s.sym) << (s.down ? " down" : " up");
    }
    PushKey(SDLK_LCTRL, true);
    PushKey(SDLK_UP, true);
    Frame();
    EXPECT_EQ(Frame(), 0x8E) << "left Ctrl with an arrow: the cursor key, not the joystick";
    EXPECT_EQ(joystick_states[0], 0);
}

TEST_F(DesktopInput, GamepadMovesTheAtariJoystick) {
    struct Step {
        SDL_Event event;
        int joystick; // joystick_states as bits: 1 up, 2 down, 4 left, 8 right, 16 fire
    };
    const auto axis = [](int which, int number, int value) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_JOYAXISMOTION;
        e.jaxis.which = (Uint8)which;
        e.jaxis.axis = (Uint8)number;
        e.jaxis.value = (Sint16)value;
        return e;
    };
    const auto hat = [](int value) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = SDL_JOYHATMOTION;
        e.jhat.value = (Uint8)value;
        return e;
    };
    const auto button = [](int which, int number, bool down) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
        e.jbutton.which = (Uint8)which;
        e.jbutton.button = (Uint8)number;
        return e;
    };
    const Step steps[] = {
        {axis(0, 0, -32768), 4},
        {axis(0, 1, 20000), 4 | 2},
        {axis(0, 0, 16000), 2},
        {axis(0, 1, 0), 0},
        {hat(SDL_HAT_UP | SDL_HAT_RIGHT), 1 | 8},
        {hat(SDL_HAT_CENTERED), 0},
        {axis(1, 7, -32767), 1},
        {axis(1, 7, 0), 0},
        {button(0, 0, true), 16},
        {button(1, 9, true), 16},
        {button(0, 0, false), 16},
        {button(1, 9, false), 0},
    };
    for (size_t n = 0; n < sizeof steps / sizeof steps[0]; n++) {
        const Step &s = steps[n];
        SDL_Event e = s.event;
        SDL_PushEvent(&e);
        for (int i = 0; i < 3; i++)
            Frame();
        int bits = 0;
        for (int i = 0; i < 5; i++)
            if (joystick_states[i]) bits |= 1 << i;
        EXPECT_EQ(bits, s.joystick) << "step " << n;
    }
    // A stick moving within its centre is skipped, so it never delays a key.
    for (int v : {100, -200, 300, 1000, -5000}) {
        SDL_Event e = axis(0, 0, v);
        SDL_PushEvent(&e);
    }
    PushKey(SDLK_k, true, 'k');
    EXPECT_EQ(Frame(), 0x05);
}

TEST_F(DesktopInput, LosingTheFocusLetsGoOfEveryKey) {
    PushKey(SDLK_LSHIFT, true);
    PushKey(SDLK_UP, true);
    PushKey(SDLK_F4, true);
    PushKey(SDLK_q, true, 'Q');
    for (int i = 0; i < 4; i++)
        Frame();
    EXPECT_EQ(Frame(), 0x6F);
    EXPECT_EQ(key_consol, 6);
    EXPECT_EQ(joystick_states[0], 1);
    SDL_Event focus;
    memset(&focus, 0, sizeof focus);
    focus.type = SDL_ACTIVEEVENT;
    focus.active.gain = 0;
    focus.active.state = SDL_APPINPUTFOCUS;
    SDL_PushEvent(&focus);
    EXPECT_EQ(Frame(), KC_NONE);
    Frame();
    EXPECT_EQ(key_consol, 7);
    EXPECT_EQ(key_shift, 0);
    EXPECT_EQ(joystick_states[0], 0);
}

TEST_F(DesktopInput, HelpListsTheKeysAndKeepsEveryArgument) {
    char prog[] = "zelmorix", help[] = "-help", other[] = "-foo";
    char *argv[] = {prog, other, help, nullptr};
    int argc = 3;
    testing::internal::CaptureStderr();
    desktop_input_initialise(&argc, argv);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(argc, 3);
    for (const char *text :
         {"arrow keys: joystick; left Ctrl+arrows: the cursor keys", "F2 OPTION, F3 SELECT, F4 START",
          "F5 warm reset, Shift+F5 cold start, F9 exit", "F12 on-screen keyboard",
          "in the front-end menus: arrows move, Return acts, Escape leaves"})
        EXPECT_NE(log.find(text), std::string::npos) << text;
}

// ---- The PC keys while a front-end menu has the buttons ----

// The mask one poll reports after the key's event.
uint32_t MaskAfter(SDLKey sym, bool down) {
    PushKey(sym, down);
    gp2xCtrlData c;
    gp2xCtrlPeekBufferPositive(&c);
    return c.buttons;
}

TEST_F(DesktopInput, InTheMenusPcKeysHoldTheButtonsThatActThere) {
    struct Case {
        int menu;
        SDLKey sym;
        uint32_t buttons;
    };
    const Case cases[] = {
        {PSP_MENU_MAIN, SDLK_RETURN, GP2X_CTRL_Y},
        {PSP_MENU_MAIN, SDLK_RIGHT, GP2X_CTRL_B},
        {PSP_MENU_MAIN, SDLK_KP_MINUS, GP2X_CTRL_X},
        {PSP_MENU_MAIN, SDLK_ESCAPE, GP2X_CTRL_A},
        {PSP_MENU_MAIN, SDLK_UP, GP2X_CTRL_UP},
        {PSP_MENU_MAIN, SDLK_PAGEDOWN, 0}, // not R: no reset
        {PSP_MENU_SETTINGS, SDLK_RETURN, GP2X_CTRL_B},
        {PSP_MENU_SETTINGS, SDLK_LEFT, GP2X_CTRL_X},
        {PSP_MENU_SETTINGS, SDLK_ESCAPE, GP2X_CTRL_SELECT},
        {PSP_MENU_SETTINGS, SDLK_BACKSPACE, GP2X_CTRL_A},
        {PSP_MENU_KEYBOARD, SDLK_PLUS, GP2X_CTRL_B},
        {PSP_MENU_KEYBOARD, SDLK_F12, GP2X_CTRL_START},
        {PSP_MENU_PICK, SDLK_LEFT, GP2X_CTRL_LEFT},
        {PSP_MENU_PICK, SDLK_a, GP2X_CTRL_A},
        {PSP_MENU_PICK, SDLK_PAGEUP, GP2X_CTRL_LTRIGGER},
        {PSP_MENU_PICK, SDLK_RETURN, GP2X_CTRL_START},
        {PSP_MENU_FILES, SDLK_RETURN, GP2X_CTRL_B},
        {PSP_MENU_FILES, SDLK_BACKSPACE, GP2X_CTRL_Y},
        {PSP_MENU_FILES, SDLK_PAGEDOWN, GP2X_CTRL_RIGHT},
        {PSP_MENU_FILES, SDLK_DELETE, GP2X_CTRL_RTRIGGER},
        {PSP_MENU_FILES, SDLK_x, GP2X_CTRL_X},
        {PSP_MENU_FILES, SDLK_HOME, GP2X_CTRL_LTRIGGER},
        {PSP_MENU_CONFIRM, SDLK_RETURN, GP2X_CTRL_X},
        {PSP_MENU_CONFIRM, SDLK_x, GP2X_CTRL_X},
        {PSP_MENU_CONFIRM, SDLK_ESCAPE, GP2X_CTRL_A},
        {PSP_MENU_HELP, SDLK_PAGEUP, GP2X_CTRL_LEFT},
        {PSP_MENU_HELP, SDLK_ESCAPE, GP2X_CTRL_SELECT},
        {PSP_MENU_HELP, SDLK_q, 0},
    };
    for (const Case &c : cases) {
        InputGuard fresh;
        desktop_input = 1;
        psp_menu_open = c.menu;
        EXPECT_EQ(MaskAfter(c.sym, true), c.buttons) << "menu " << c.menu << ", key " << c.sym;
        EXPECT_EQ(MaskAfter(c.sym, false), 0u);
        EXPECT_EQ(desktop_key_count, 0) << "no Atari key is typed in a menu";
    }
    psp_menu_open = PSP_MENU_NONE;
    EXPECT_EQ(Tap(SDLK_RETURN, 13), 0x0C) << "out of the menus Return is RETURN again";
}

// What the user types while a menu runs: one key event at each poll of the reader after the
// first (in which the menu finds no key held), 100 ms apart, so that no press repeats the one
// before. A menu still open after many polls ends the test program.
std::vector<std::pair<SDLKey, bool>> typed;
size_t typed_next = 0;

uint32_t typing_ticks(void) {
    if (++paced_polls > 100000) {
        fprintf(stderr, "the menu did not close\n");
        abort();
    }
    if (paced_polls > 1 && typed_next < typed.size()) {
        PushKey(typed[typed_next].first, typed[typed_next].second);
        typed_next++;
    }
    return now_ms += 100;
}

TEST_F(DesktopInput, TheSettingsChangedFromThePcKeyboardAlone) {
    gp2x_ticks = typing_ticks;
    paced_polls = 0;
    typed.clear();
    typed_next = 0;
    psp_main_menu_test_hook = nullptr; // the real menu
    ATARI.atari_snd_enable = 1;
    auto tap = [](SDLKey sym, int times) {
        for (int i = 0; i < times; i++) {
            typed.push_back({sym, true});
            typed.push_back({sym, false});
        }
    };
    tap(SDLK_DOWN, 3);   // from "Load ROM" to "Settings"
    tap(SDLK_RETURN, 1); // open it
    tap(SDLK_UP, 6);     // from "Load settings" to "Sound enable"
    tap(SDLK_RIGHT, 1);  // no sound
    tap(SDLK_ESCAPE, 1); // back, keeping it
    tap(SDLK_ESCAPE, 1); // back to the emulator
    psp_main_menu();
    EXPECT_EQ(typed_next, typed.size());
    EXPECT_EQ(ATARI.atari_snd_enable, 0);
    EXPECT_EQ(psp_main_menu_id, MAIN_MENU_SETTINGS);
    EXPECT_EQ(psp_menu_open, PSP_MENU_NONE);
}

TEST_F(DesktopInput, ClosingTheWindowInAMenuEndsTheProgramAtOnce) {
    support::UseDeathTestsInAFreshProcess();
    EXPECT_EXIT(
        {
            psp_menu_open = PSP_MENU_MAIN;
            SDL_Event quit;
            memset(&quit, 0, sizeof quit);
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
            gp2xCtrlData c;
            gp2xCtrlPeekBufferPositive(&c);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(DesktopInput, F9EndsTheProgramFromEveryMenu) {
    support::UseDeathTestsInAFreshProcess();
    for (int menu : {PSP_MENU_MAIN, PSP_MENU_SETTINGS, PSP_MENU_KEYBOARD, PSP_MENU_PICK, PSP_MENU_FILES,
                     PSP_MENU_HELP}) {
        SCOPED_TRACE("menu " + std::to_string(menu));
        EXPECT_EXIT(
            {
                psp_menu_open = menu;
                MaskAfter(SDLK_F9, true);
                fprintf(stderr, "still running\n");
                exit(7);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// Frames (20 ms each) until one gives the key code `code`, at most `frames`; how many, or -1.
static int FramesUntil(int code, int frames) {
    for (int i = 1; i <= frames; i++) {
        now_ms += 20;
        if (psp_update_keys() == code) return i;
    }
    return -1;
}
// Frames that let a typed character and the keyboard's reading interval run out.
static void Frames(int frames) {
    FramesUntil(INT_MIN, frames); // no frame gives this code
}

TEST_F(DesktopInput, OnScreenKeyboardTypesThePickedCharacterFromPcKeys) {
    // Each PC key below is tapped (down, then up at the next frame), shorter than the
    // keyboard's 0.15 s between reads.
    struct Case {
        SDLKey held; // an arrow held for the cell, or SDLK_UNKNOWN for the centre
        SDLKey tapped;
        int code; // the Atari key of the picked character
    };
    const Case cases[] = {
        {SDLK_UNKNOWN, SDLK_b, 0x23}, // centre cell, B: "n"
        {SDLK_UNKNOWN, SDLK_a, 0x25}, // centre cell, A: "m"
        {SDLK_LEFT, SDLK_y, 0x0E},    // middle left cell, Y: "-"
        {SDLK_UP, SDLK_x, 0x2A},      // top middle cell, X: "e"
    };
    Tap(SDLK_F12, 0);
    ASSERT_EQ(danzeff_mode, 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(SDL_GetKeyName(c.tapped));
        Frames(20); // the last character let go
        if (c.held != SDLK_UNKNOWN) PushKey(c.held, true);
        if (c.held != SDLK_UNKNOWN) Frame();
        EXPECT_EQ(Tap(c.tapped, c.tapped), KC_NONE) << "the letter does not type itself";
        EXPECT_GT(FramesUntil(c.code, 10), 0) << "the picked character is typed";
        if (c.held != SDLK_UNKNOWN) PushKey(c.held, false);
        EXPECT_EQ(danzeff_mode, 1);
    }
    Frames(20);
    PushKey(SDLK_F2, true);
    Frame();
    EXPECT_EQ(key_consol, 3) << "F2 holds OPTION while the keyboard is up";
    PushKey(SDLK_F2, false);
    Frame();
    Frames(20);
    Tap(SDLK_F12, 0);
    Frames(10);
    EXPECT_EQ(danzeff_mode, 0) << "a short F12 tap closes the keyboard";
    EXPECT_EQ(Tap(SDLK_b, 'b'), 0x15) << "and the letters type themselves again";
}

// Escape, F12, Shift+F1: the emulator menu takes over from the on-screen keyboard, which
// closes, and the keys go on being read (they were not while the keyboard stayed up under
// the menu's mapping).
TEST_F(DesktopInput, EmulatorMenuOpenedOverTheOnScreenKeyboardStillReadsKeys) {
    Tap(SDLK_F12, 0);
    ASSERT_EQ(danzeff_mode, 1);
    PushKey(SDLK_LSHIFT, true);
    PushKey(SDLK_F1, true);
    Frame();
    EXPECT_EQ(Frame(), KC_UI);
    PushKey(SDLK_F1, false);
    PushKey(SDLK_LSHIFT, false);
    psp_kbd_enter_ui_mapping(); // as the emulator menu does on entry
    EXPECT_EQ(danzeff_mode, 0);
    Frame();
    Frame();
    EXPECT_EQ(Tap(SDLK_ESCAPE, 27), 0x1C) << "Escape reaches the menu";
    PushKey(SDLK_F9, true);
    EXPECT_EQ(Frame(), KC_EXIT) << "F9 reaches the menu";
    psp_kbd_leave_ui_mapping();
}

} // namespace
