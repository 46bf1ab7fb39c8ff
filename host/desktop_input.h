// Desktop input: on a PC the keyboard and any SDL gamepad feed the handheld's button reader,
// so everything the buttons do works there, and the PC keyboard also types every Atari key
// directly, held for as long as the PC key is held, with Shift and (left) Ctrl as the Atari's
// Shift and Control. Console keys, resets, exit, screenshots and the menus sit on function keys.
// The arrow keys are the joystick (the d-pad); with left Ctrl held they are the Atari's cursor
// keys. Only the desktop build has this layer; the handheld reads its own buttons alone.
// It does not decide what a button does (frontend/psp_kbd's mapping sets do).
// While a front-end menu is open the PC keys mean what a PC user expects there (Return acts,
// Escape leaves, Left/Right or +/- change a value, Page Up/Down page) and type no Atari key.
// Needs: SDL keyboard, joystick and quit events (taken by gp2xCtrlPeekBufferPositive), the
//        mapper's character table for typed characters, key_consol and key_shift, the menu
//        open (psp_menu_open, frontend/psp_menu), Zelmorix_Exit for a window closed in a menu.
// Gives: desktop_input_event (one event into the button mask and the held keys),
//        desktop_input_idle (the menus' polls sleep), desktop_input_key_code (the frame's
//        key code with the typed keys) and desktop_input_keys_of (the keys of the buttons).
#pragma once
#include <SDL.h>
#include <cstdint>

constexpr int DESKTOP_PADS = 4;          // gamepads told apart
constexpr int DESKTOP_PAD_AXES = 4;      // axes read per gamepad: 0 and 1, 6 and 7
constexpr int DESKTOP_HELD_KEYS = 8;     // typed PC keys held at once
constexpr int DESKTOP_AXIS_DEAD = 16384; // an axis beyond this from the centre pushes its direction

// A typed PC key and the Atari key code it holds.
struct desktop_held_key {
    int sym;  // SDL key symbol
    int code; // Atari key code, or KC_BREAK
};

extern int desktop_input; // 1: the PC keyboard and gamepads are read (0 leaves only the handheld's buttons)
extern uint32_t desktop_key_bits[SDLK_LAST];                      // button bits each held PC key holds
extern uint32_t desktop_pad_buttons[DESKTOP_PADS];                // button bits of each gamepad's buttons
extern uint32_t desktop_pad_axes[DESKTOP_PADS][DESKTOP_PAD_AXES]; // direction bits of each axis
extern uint32_t desktop_pad_hat[DESKTOP_PADS];                    // direction bits of each first hat
extern desktop_held_key desktop_keys[DESKTOP_HELD_KEYS];          // typed keys held, the newest last
extern int desktop_key_count;
extern int desktop_shift;          // PC Shift keys held: bit 0 left, bit 1 right
extern int desktop_control;        // the left Ctrl key is held
extern int desktop_consol;         // console bits held on F2-F4 (4 OPTION, 2 SELECT, 1 START)
extern int desktop_consol_applied; // console bits this layer holds down in key_consol
extern int desktop_once;           // a special code for the next frame only, KC_NONE without

// Before SDL starts: the Caps Lock key reports its presses and releases like any other key.
void desktop_input_prepare(void);
// After SDL starts: open every gamepad, drop pointer events.
void desktop_input_open(void);
// Answer "-help" with the keys; every argument stays.
void desktop_input_initialise(int *argc, char *argv[]);
// Act on one SDL event: the raw button mask (bits 0-14) and the held keys. 1 when the event
// changed anything, 0 when it was not for this layer.
int desktop_input_event(const SDL_Event *event, uint32_t *raw_mask);
// The frame's key code: a special key's code for one frame, else the newest typed key held,
// else the buttons' key code `mapped`. Also holds the console keys of F2-F4 in key_consol
// and the PC's Shift in key_shift.
int desktop_input_key_code(int mapped);
// Forget every held PC key and gamepad input.
void desktop_input_reset(void);
// The PC keys (SDL key symbols, which are host key numbers) that hold any of the buttons,
// outside the menus; at most max of them into keys, their number returned.
int desktop_input_keys_of(uint32_t buttons, int *keys, int max);
// A poll found no event: while a front-end menu waits for a key, a sleep of 10 ms, so that
// its polling does not keep a processor core busy.
void desktop_input_idle(void);
