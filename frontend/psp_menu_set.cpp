// Settings file stand-in.
// FIXME: not yet built: the settings menu and the ".set" files come later. Until then no
// file is read and the settings keep their defaults.
#include "frontend/psp_menu_set.h"

int atari_load_settings(void) {
    return 0;
}
