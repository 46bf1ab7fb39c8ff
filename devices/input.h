// Joysticks, triggers, paddles and pointer devices.
// FIXME: not yet built; the stand-ins do nothing.
#pragma once

// Per-frame input step: sticks, triggers, BREAK, key to POKEY.
void INPUT_Frame(void);
// Paint the pointer of a pointer device into the screen buffer.
void INPUT_DrawMousePointer(void);
// MultiJoy4 selection from the high nibble of port A.
void INPUT_SelectMultiJoy(int no);
// Take the options of the input devices.
int INPUT_Initialise(int *argc, char *argv[]);
// Stand-in only: when set, told every multi-joystick selection.
extern void (*INPUT_SelectMultiJoy_standin_hook)(int no);
