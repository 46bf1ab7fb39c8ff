// The handheld's buttons turned into an Atari key code.
// FIXME: not yet built; the stand-in reports no key.
#pragma once

// Read the buttons, run the mapping, return the key code for the next frame.
int psp_update_keys(void);
