// The front end's state record, the game's save name and its slot files.
// FIXME: the main menu itself is not yet built.
#include "frontend/psp_menu.h"
#include "core/util.h"
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

ATARI_t ATARI;
int psp_screenshot_mode = 0;
int psp_main_menu_at_startup = 1;

// The save name hidden in a slot file's name "sav_NAME_N" (N a digit 0-5), or null when the
// name is not one.
static const char *slot_file_save_name(const char *name, size_t *length) {
    if (strncasecmp(name, "sav_", 4) != 0) return nullptr;
    const char *last = strrchr(name + 4, '_');
    if (last == nullptr || last[1] < '0' || last[1] > '5') return nullptr;
    *length = (size_t)(last - (name + 4));
    return name + 4;
}

void atari_slot_filename(char *buffer, size_t size, int slot) {
    snprintf(buffer, size, "%s/save/sav_%s_%d.sta", ATARI.atari_home_dir, ATARI.atari_save_name, slot);
}

void atari_update_save_name(const char *path) {
    const char *name = strrchr(path, '/');
    name = name ? name + 1 : path;
    size_t length = strlen(name);
    if (const char *inner = slot_file_save_name(name, &length)) name = inner;
    if (length >= sizeof(ATARI.atari_save_name)) length = sizeof(ATARI.atari_save_name) - 1;
    memcpy(ATARI.atari_save_name, name, length);
    ATARI.atari_save_name[length] = '\0';
    if (ATARI.atari_save_name[0] == '\0') strcpy(ATARI.atari_save_name, "default");
    for (int slot = 0; slot < ATARI_SLOTS; slot++) {
        char file[UTIL_PATH_SIZE];
        atari_slot_filename(file, sizeof(file), slot);
        struct stat st;
        ATARI.atari_save_used[slot] = stat(file, &st) == 0;
        ATARI.atari_save_time[slot] = ATARI.atari_save_used[slot] ? (uint32_t)st.st_mtime : 0;
    }
}

// FIXME: not yet built: the main menu. Until it is, opening it returns at once (a test can
// watch through the hook).
void (*psp_main_menu_standin_hook)(void) = nullptr;

int psp_main_menu(void) {
    if (psp_main_menu_standin_hook) psp_main_menu_standin_hook();
    return 1;
}
