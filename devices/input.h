// Joysticks, triggers, paddles and pointer devices.
// FIXME: not yet built; the stand-ins do nothing.
#pragma once

// Per-frame input step: sticks, triggers, BREAK, key to POKEY.
void INPUT_Frame(void);
// Paint the pointer of a pointer device into the screen buffer.
void INPUT_DrawMousePointer(void);
// Per-scanline step of the pointer devices, called by POKEY_Scanline.
void INPUT_Scanline(void);
// MultiJoy4 selection from the high nibble of port A.
void INPUT_SelectMultiJoy(int no);
// Take the options of the input devices.
int INPUT_Initialise(int *argc, char *argv[]);
