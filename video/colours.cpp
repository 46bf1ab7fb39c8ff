// Palette stand-in.
// FIXME: not yet built: the built-in palette, palette files and generation come later.
#include "video/colours.h"

int colortable[256];

int Palette_Initialise(int *, char *[]) { return 1; }
