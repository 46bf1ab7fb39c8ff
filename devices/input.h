// Joysticks, triggers, paddles and pointer devices.
// FIXME: not yet built; the stand-ins do nothing.
#pragma once
#include <cstdint>

// Per-frame input step: sticks, triggers, BREAK, key to POKEY.
void INPUT_Frame(void);
// Paint the pointer of a pointer device into the screen buffer.
void INPUT_DrawMousePointer(void);
// MultiJoy4 selection from the high nibble of port A.
void INPUT_SelectMultiJoy(int no);
// Take the options of the input devices.
int INPUT_Initialise(int *argc, char *argv[]);

// Inputs read by the video chips (FIXME: not yet built: set by the input step when it exists).
extern int key_consol;      // console keys: bit 0 START, 1 SELECT, 2 OPTION, 0 = held
extern int mouse_mode;      // device driven by the pointer (4 light pen, 5 light gun)
extern int mouse_port;      // controller port of that device, 0..3
extern uint8_t PENH_input;  // light-pen position, horizontal
extern uint8_t PENV_input;  // light-pen position, vertical (0xFF: off the screen)
extern int press_space;     // type a space next frame (end of a cassette-boot START hold)
