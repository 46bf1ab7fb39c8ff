// The button reader: the handheld's SDL joystick-button events become one button mask with a
// time stamp, taken one event per poll so that a poll never waits; the four diagonals of the
// d-pad are folded into their two directions. The volume keys are acted on in every poll (at
// once, again after 0.3 s, then every 0.1 s while held).
// It does not map buttons to Atari keys (frontend/psp_kbd) and keeps no volume of its own: the
// level lives with the hardware layer (hw/cpulcd). On the desktop the PC keyboard and SDL
// gamepads reach the same mask through host/desktop_input; the handheld build reads only its
// joystick buttons.
// Needs: SDL's event queue and clock; gp2xIncreaseVolume/gp2xDecreaseVolume (hw/cpulcd);
//        desktop_input_event and desktop_input_idle (host/desktop_input, desktop build only).
// Gives: gp2xCtrlPeekBufferPositive, gp2xCtrlReadBufferPositive, psp_kbd_wait_no_button and
//        the button bits every front-end menu reads.
#pragma once
#include <cstdint>

// Button mask bits (1 while held).
constexpr uint32_t GP2X_CTRL_UP = 0x0001;       // d-pad up
constexpr uint32_t GP2X_CTRL_RIGHT = 0x0002;    // d-pad right
constexpr uint32_t GP2X_CTRL_DOWN = 0x0004;     // d-pad down
constexpr uint32_t GP2X_CTRL_LEFT = 0x0008;     // d-pad left
constexpr uint32_t GP2X_CTRL_Y = 0x0010;        // Y
constexpr uint32_t GP2X_CTRL_B = 0x0020;        // B
constexpr uint32_t GP2X_CTRL_X = 0x0040;        // X
constexpr uint32_t GP2X_CTRL_A = 0x0080;        // A
constexpr uint32_t GP2X_CTRL_SELECT = 0x0100;   // SELECT
constexpr uint32_t GP2X_CTRL_START = 0x0200;    // START
constexpr uint32_t GP2X_CTRL_LTRIGGER = 0x0400; // L
constexpr uint32_t GP2X_CTRL_RTRIGGER = 0x0800; // R
constexpr uint32_t GP2X_CTRL_FIRE = 0x1000;     // the stick pressed in
constexpr uint32_t GP2X_CTRL_VOLUP = 0x2000;    // volume up
constexpr uint32_t GP2X_CTRL_VOLDOWN = 0x4000;  // volume down
constexpr uint32_t GP2X_CTRL_REPORTED = 0x7fff; // bits 0-14 of the raw mask are reported as they are
// Raw-mask bits of the diagonals, reported as their two directions.
constexpr uint32_t GP2X_RAW_UPRIGHT = 0x10000;
constexpr uint32_t GP2X_RAW_UPLEFT = 0x20000;
constexpr uint32_t GP2X_RAW_DOWNRIGHT = 0x40000;
constexpr uint32_t GP2X_RAW_DOWNLEFT = 0x80000;

// SDL joystick button numbers of the handheld (0-18) and its event types.
constexpr int GP2X_BUTTON_COUNT = 19;
constexpr int GP2X_EVENT_BUTTON_DOWN = 10; // SDL_JOYBUTTONDOWN
constexpr int GP2X_EVENT_BUTTON_UP = 11;   // SDL_JOYBUTTONUP

// One reading: the reported mask and a time stamp in microseconds.
struct gp2xCtrlData {
    uint32_t buttons;
    uint32_t timestamp;
};

// Reader state.
extern uint32_t loc_CurrEventMask;       // raw mask set and cleared by button events
extern uint32_t loc_CurrEventButtons;    // the last reported mask
extern uint32_t loc_CurrTimeStamp;       // time stamp of the last poll, microseconds
extern uint32_t loc_VolumeButtons;       // which volume button was held at the last poll
extern uint32_t loc_VolumePress;         // volume steps taken in the current hold
extern uint32_t loc_LastVolumeTimeStamp; // time of the last volume step
// The reader's millisecond clock: SDL_GetTicks, or a test's own clock.
extern uint32_t (*gp2x_ticks)(void);

// Take at most one pending event, fill the reading, act on the volume keys; 1 when any
// button is held. Never waits.
int gp2xCtrlPeekBufferPositive(gp2xCtrlData *c);
// Poll until a button is held; returns 1 (count is not used).
int gp2xCtrlReadBufferPositive(gp2xCtrlData *c, int count);
// Poll until no button is held.
void psp_kbd_wait_no_button(void);
