// The front end's state record.
// FIXME: the main menu itself is not yet built.
#include "frontend/psp_menu.h"

ATARI_t ATARI;
int psp_screenshot_mode = 0;
