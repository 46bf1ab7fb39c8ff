// The front end's state record.
// FIXME: the main menu itself is not yet built.
#include "frontend/psp_menu.h"
#include <cstdio>
#include <cstring>

ATARI_t ATARI;
int psp_screenshot_mode = 0;

// FIXME: not yet built: the "sav_NAME_N" rule and the rescan of the slots. Until then the save
// name is the part of the path after its last "/", or "default".
void atari_update_save_name(const char *path) {
    const char *name = strrchr(path, '/');
    name = name ? name + 1 : path;
    if (*name == '\0') name = "default";
    snprintf(ATARI.atari_save_name, sizeof(ATARI.atari_save_name), "%s", name);
}

// FIXME: not yet built: the main menu. Until it is, opening it returns at once (a test can
// watch through the hook).
void (*psp_main_menu_standin_hook)(void) = nullptr;

int psp_main_menu(void) {
    if (psp_main_menu_standin_hook) psp_main_menu_standin_hook();
    return 1;
}
