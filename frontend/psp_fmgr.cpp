// Starting software chosen by the user (see psp_fmgr.h).
#include "frontend/psp_fmgr.h"
#include "core/atari.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include <cstring>

// The save name is the file name without its directory and its last extension.
static void take_save_name(const char *path) {
    char name[sizeof(ATARI.atari_save_name)];
    Util_strlcpy(name, path, sizeof(name));
    char *dot = strrchr(name, '.');
    char *slash = strrchr(name, '/');
    if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = '\0';
    atari_update_save_name(name);
}

// The game's own mapping and settings files, each only when it exists.
static void load_game_files(void) {
    atari_kbd_load();
    atari_load_settings();
}

int atari_load_rom(const char *path, int archive) {
    if (archive) return 1; // FIXME: not yet built: ZIP archives
    take_save_name(path);
    if (Zelmorix_OpenFile(path, 1, 1, 0) == 0) return 1;
    load_game_files();
    return 0;
}
