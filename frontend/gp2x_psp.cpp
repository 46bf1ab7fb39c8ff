// Button reader stand-in.
// FIXME: not yet built: buttons, mapping and the front-end menus come later.
#include "frontend/gp2x_psp.h"
#include "core/atari.h"

int psp_update_keys(void) { return KC_NONE; }
