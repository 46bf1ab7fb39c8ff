// The palette: Atari colour value (bits 7-4 hue, 3-0 luminance) to RGB. One table, the
// built-in palette at start, changed only at start-up by the palette options: replaced by a
// 768-byte palette file or by a generated palette, and/or adjusted in black level, white level
// and saturation. Not here: the host's form of the palette (host/atari_sdl).
//
// Needs: Util_sscandec and Aprint.
// Gives: colortable to the host display and the screenshot writers.
#pragma once

extern int colortable[256]; // 0x00RRGGBB by Atari colour value

// Take the palette options ("-palette", "-black", "-white", "-colors", "-genpal", "-colshift",
// "-help"), removing them from the arguments, and build the table. 0, with a message naming the
// option and the table unchanged, when a number is not a whole number in its option's range.
int Palette_Initialise(int *argc, char *argv[]);
// Load a palette file of 256 RGB triples; 1 when all 256 were read, 0 otherwise.
int Palette_Read(const char *filename);
// Replace the table with a computed palette.
void Palette_Generate(int black, int white, int colshift);
// Rescale the table in place to the black and white levels and the saturation (percent).
void Palette_Adjust(int black, int white, int colintens);
// Store one entry, each component clamped to 0..255.
void Palette_SetRGB(int i, int r, int g, int b);
