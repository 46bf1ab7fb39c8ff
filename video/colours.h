// The palette: Atari colour value to host RGB.
// FIXME: not yet built; the stand-in takes no options and has an all-black table.
#pragma once

extern int colortable[256]; // 0x00RRGGBB by Atari colour value

// Take the palette options and build the table.
int Palette_Initialise(int *argc, char *argv[]);
