// Input devices stand-in.
// FIXME: not yet built: joysticks, paddles and pointer devices come later.
#include "devices/input.h"
#include "core/atari.h"
#include "sound/pokey.h"

// FIXME: not yet built: only the key is handed to POKEY (no Shift line, no cassette-boot space).
void INPUT_Frame(void) { POKEY_KeyboardScan(key_code, 0, nullptr); }
// FIXME: not yet built: no pointer device moves.
void INPUT_Scanline(void) {}
void INPUT_DrawMousePointer(void) {}
void INPUT_SelectMultiJoy(int) {}
int INPUT_Initialise(int *, char *[]) { return 1; }
