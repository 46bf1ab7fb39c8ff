// The main menu, the save name and the save-state slots, and the helpers every front-end menu
// shares.
#include "frontend/psp_menu.h"
#include "core/atari.h"
#include "core/statesav.h"
#include "core/log.h"
#include "core/util.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu_help.h"
#include "frontend/psp_menu_kbd.h"
#include "frontend/psp_menu_set.h"
#include "frontend/psp_sdl.h"
#include "host/atari_sdl.h"
#include "hw/cpulcd.h"
#include "video/screen.h"
#include <SDL.h>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

// Runs the front end's main menu and keeps the state it shares with the emulator: the save name,
// the slot table, the selected item and the notice text. psp_main_menu loops over draw, flip, read
// and filter; an accepted reading goes to handle, which moves the selection, resets, leaves, or
// passes face buttons to act for the selected item. The save name is part of the slot file names,
// so changing it rescans the slots. The drawing helpers write to the back buffer, and nothing they
// draw is shown until psp_sdl_flip.
ATARI_t ATARI;
int psp_screenshot_mode = 0;
int psp_main_menu_at_startup = 1;
// The selection and the slot below are globals, so the menu opens again where it was left.
int psp_main_menu_id = MAIN_MENU_LOAD_ROM;
int psp_main_menu_slot = 0;
// Menus that set this save the old value first and put it back on leaving, so nesting works: a
// confirmation inside the main menu returns it to PSP_MENU_MAIN.
int psp_menu_open = PSP_MENU_NONE;
char psp_notice_text[PSP_NOTICE_MAX];
// Remaining calls of psp_menu_draw_notice that still draw the text; 0 means no notice.
int psp_notice_pictures = 0;
uint16_t psp_notice_colour = 0;

static void pause_one_second(void) {
    SDL_Delay(1000);
}
// Message pauses go through this pointer, so the wait can be replaced without touching the menus;
// it must not be null when a message is shown.
void (*psp_menu_pause)(void) = pause_one_second;
// When set, psp_main_menu calls this instead of opening the menu, and audio and psp_menu_open are
// left alone.
void (*psp_main_menu_test_hook)(void) = nullptr;

constexpr int SCREENSHOT_COUNTDOWN = 10; // the tenth picture shown after the menu closed is saved
constexpr int GAME_LINE_MAX = 29;        // characters of the "Game: " line
constexpr int MESSAGE_X = 180, MESSAGE_Y = 70;

// ---- The save name and the slots ----

// The save name hidden in a slot file's name "sav_NAME_N" (N a digit 0-5), or null when the
// name is not one.
static const char *slot_file_save_name(const char *name, size_t *length) {
    if (strncasecmp(name, "sav_", 4) != 0) return nullptr;
    // The last underscore separates the slot digit, so names may contain underscores themselves:
    // "sav_pac_man_3.sta" gives "pac_man" with length 7. The text after the digit is not looked
    // at, which lets the extension through.
    const char *last = strrchr(name + 4, '_');
    if (last == nullptr || last[1] < '0' || last[1] > '5') return nullptr;
    *length = (size_t)(last - (name + 4));
    // The result points into the argument and is not terminated at the end of the save name, so
    // the caller must use length. On a null return length is untouched.
    return name + 4;
}

// The slot path depends on the current save name: with the name "zork", slot 2 is
// "save/sav_zork_2.sta" under the home directory.
void atari_slot_filename(char *buffer, size_t size, int slot) {
    snprintf(buffer, size, "%s/save/sav_%s_%d.sta", ATARI.atari_home_dir, ATARI.atari_save_name, slot);
}

// Whether slot n's file exists; its time is recorded.
static void find_slot(int slot) {
    char file[UTIL_PATH_SIZE];
    atari_slot_filename(file, sizeof(file), slot);
    struct stat st;
    ATARI.atari_save_used[slot] = stat(file, &st) == 0;
    ATARI.atari_save_time[slot] = ATARI.atari_save_used[slot] ? (uint32_t)st.st_mtime : 0;
}

// Takes the last path component as the save name, or the inner name if it is a slot file, so
// loading "sav_zork_2" keeps using the slots of "zork" and does not start a set named
// "sav_zork_2". An extension stays in the name here; atari_save_name_of_file strips it first.
void atari_update_save_name(const char *path) {
    const char *name = strrchr(path, '/');
    name = name ? name + 1 : path;
    size_t length = strlen(name);
    if (const char *inner = slot_file_save_name(name, &length)) name = inner;
    // Leaves room for the terminator; a longer name is cut, so two long names with the same
    // beginning share their slots.
    if (length >= sizeof(ATARI.atari_save_name)) length = sizeof(ATARI.atari_save_name) - 1;
    memcpy(ATARI.atari_save_name, name, length);
    ATARI.atari_save_name[length] = '\0';
    // A path ending in a slash, or a slot name with nothing inside such as "sav__0", gives an
    // empty name and falls back to this one.
    if (ATARI.atari_save_name[0] == '\0') strcpy(ATARI.atari_save_name, "default");
    // The flags and times still describe the files of the former name until each slot is looked up
    // again.
    for (int slot = 0; slot < ATARI_SLOTS; slot++)
        find_slot(slot);
}

static int valid_slot(int n) {
    // The cast turns a negative number into a very large one, so a single comparison rejects both
    // -1 and ATARI_SLOTS.
    return (unsigned)n < (unsigned)ATARI_SLOTS;
}

// Returns 0 on success and 1 on failure, the reverse of SaveAtariState, whose zero result means
// failure. An existing file is not asked about here; the menu's save_slot does that.
int atari_snapshot_save_slot(int n) {
    if (!valid_slot(n)) return 1;
    char dir[UTIL_PATH_SIZE], file[UTIL_PATH_SIZE];
    snprintf(dir, sizeof dir, "%s/save", ATARI.atari_home_dir);
    mkdir(dir, 0777); // the directory may exist already
    atari_slot_filename(file, sizeof file, n);
    if (!SaveAtariState(file, "wb", 1)) return 1;
    struct stat st;
    if (stat(file, &st) == 0) find_slot(n);
    return 0;
}

// Restores only the machine state: unlike atari_load_state it does not change the save name or
// reload mappings and settings, as the slot already belongs to the current name.
int atari_snapshot_load_slot(int n) {
    if (!valid_slot(n)) return 1;
    char file[UTIL_PATH_SIZE];
    atari_slot_filename(file, sizeof file, n);
    return ReadAtariState(file, "rb") ? 0 : 1;
}

int atari_snapshot_del_slot(int n) {
    if (!valid_slot(n)) return 1;
    char file[UTIL_PATH_SIZE];
    atari_slot_filename(file, sizeof file, n);
    // The slot stays marked as used when the file cannot be removed, so the table keeps matching
    // the disk.
    if (remove(file) != 0) return 1;
    ATARI.atari_save_used[n] = 0;
    ATARI.atari_save_time[n] = 0;
    return 0;
}

void atari_save_name_of_file(const char *path) {
    char name[UTIL_PATH_SIZE];
    Util_strlcpy(name, path, sizeof name);
    // The extension of the file's own name goes; a dot of a directory ("./save/...") stays.
    char *dot = strrchr(name, '.');
    char *slash = strrchr(name, '/');
    // Without the slash test, "./save/game" would be cut at its first dot and lose the whole name.
    // With it, "/roms/zork.atr" becomes "/roms/zork" and the save name "zork".
    if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = '\0';
    atari_update_save_name(name);
}

// The game is renamed only once its state is in: a file that fails to load leaves the saves
// and mappings under the name they had.
int atari_load_state(const char *path) {
    if (!ReadAtariState(path, "rb")) return 1;
    atari_forget_program();
    atari_save_name_of_file(path);
    // Must follow the renaming, because the mapping file is found by the save name.
    atari_kbd_load();
    atari_load_settings();
    return 0;
}

// A non-zero cold selects Coldstart, 0 Warmstart; the program is armed before either one.
void atari_reset_machine(int cold) {
    atari_arm_program();
    if (cold)
        Coldstart();
    else
        Warmstart();
}

void emulator_reset(void) {
    atari_reset_machine(1);
}

// ---- Notices over the picture ----

constexpr int NOTICE_PICTURES = 100; // about two seconds
constexpr int NOTICE_Y = 229;        // the bottom line of the screen

// Replaces any notice still showing and restarts its count. Text that is too long loses its
// beginning, not its end, so a path keeps its file name: 10 characters over the limit drop the
// first 10.
void psp_menu_notice(const char *text, int ok) {
    const size_t n = strlen(text), room = PSP_NOTICE_COLUMNS;
    Util_strlcpy(psp_notice_text, n > room ? text + n - room : text, sizeof psp_notice_text);
    psp_notice_colour = ok ? psp_sdl_rgb(255, 255, 0) : psp_sdl_rgb(255, 0, 0);
    psp_notice_pictures = NOTICE_PICTURES;
}

// Counts down per call, not by time, so it is meant to be called once for each picture.
void psp_menu_draw_notice(void) {
    if (psp_notice_pictures <= 0) return;
    psp_notice_pictures--;
    psp_sdl_fill_print(0, NOTICE_Y, psp_notice_text, psp_notice_colour, 0);
}

void psp_menu_save_screenshot(int interlaced) {
    // The file numbering state is remembered before a name is looked for, so a failed save can put
    // it back and use up no number.
    const int number = no, wrapped = overwrite;
    char name[SCREENSHOT_FILENAME_MAX], text[SCREENSHOT_FILENAME_MAX + 16];
    Screen_FindScreenshotFilename(name);
    if (Screen_SaveScreenshot(name, interlaced)) {
        char where[PATH_MAX];
        // The full path tells the user where the file went; if it cannot be resolved, the name is
        // shown as it was found.
        snprintf(text, sizeof text, "Saved %s", realpath(name, where) ? where : name);
        psp_menu_notice(text, 1);
        return;
    }
    no = number; // the name is tried again next time
    overwrite = wrapped;
    Aprint("Cannot save the screenshot %s", name);
    snprintf(text, sizeof text, "Can't save %s", name);
    psp_menu_notice(text, 0);
}

// ---- Helpers shared by the menus ----

int psp_menu_accept(psp_menu_repeat *guard, const gp2xCtrlData &reading, uint32_t interval) {
    if (reading.buttons == guard->buttons && reading.timestamp - guard->timestamp <= interval) return 0;
    guard->buttons = reading.buttons;
    guard->timestamp = reading.timestamp;
    return 1;
}

// Forgets the last mask, so the next reading with a button down is accepted without waiting, even
// if it is the same button.
void psp_menu_repeat_reset(psp_menu_repeat *guard) {
    guard->buttons = 0;
}

// Blocks for the length of psp_menu_pause. It draws over whatever is in the back buffer, so the
// caller draws its menu first.
void psp_menu_message(int x, int y, const char *text, uint8_t r, uint8_t g, uint8_t b) {
    psp_sdl_back2_print(x, y, text, psp_sdl_rgb(r, g, b));
    psp_sdl_flip();
    psp_menu_pause();
}

#ifdef ZELMORIX_HANDHELD
static const char CONFIRM_PROMPT[] = "press X to confirm !";
#else
static const char CONFIRM_PROMPT[] = "Return/X to confirm !";
#endif

// Returns 1 only if X is in the reading taken after the prompt. With what null the prompt moves up
// to line y; otherwise it stands 10 pixels below the question.
int psp_menu_confirm(void (*draw)(void), int x, int y, const char *what) {
    const int outer_menu = psp_menu_open;
    const uint16_t red = psp_sdl_rgb(255, 0, 0);
    draw();
    if (what != nullptr) psp_sdl_back2_print(x, y, what, red);
    psp_sdl_back2_print(x, what != nullptr ? y + 10 : y, CONFIRM_PROMPT, red);
    psp_sdl_flip();
    psp_menu_open = PSP_MENU_CONFIRM;
    // The button that opened the prompt must be released first, or it would be read as the answer.
    psp_kbd_wait_no_button();
    gp2xCtrlData c;
    gp2xCtrlReadBufferPositive(&c, 1);
    // The answer must be released too, otherwise the menu behind would act on the same press.
    psp_kbd_wait_no_button();
    psp_menu_open = outer_menu;
    return (c.buttons & GP2X_CTRL_X) != 0;
}

void psp_display_game_name(void) {
    char line[sizeof ATARI.atari_save_name + 8];
    snprintf(line, sizeof line, "Game: %s", ATARI.atari_save_name);
    // Cuts the line at 29 characters, which leaves 23 for the name after "Game: ". The index must
    // lie inside line, so atari_save_name may not shrink below 22 bytes.
    line[GAME_LINE_MAX] = '\0';
    const int width = (int)strlen(line) * psp_font_width;
    // Right-aligned: the width is measured after the cut, so the text ends at x 300 whatever its
    // length.
    psp_sdl_back2_print(300 - width, 5, line, psp_sdl_rgb(255, 255, 255));
}

void psp_menu_clear_screen(void) {
    // Clearing and flipping twice wipes both the shown picture and the back buffer, so no old menu
    // comes back at the next flip.
    for (int i = 0; i < 2; i++) {
        psp_sdl_clear_screen(0);
        psp_sdl_flip();
    }
}

constexpr uint8_t BAR_R = 214, BAR_G = 220, BAR_B = 240; // the selection bar
constexpr int BAR_MARGIN = 2;                            // pixels of bar left and right of its text

void psp_menu_print(int x, int y, const char *text, uint16_t color, int on_bar) {
    if (on_bar)
        psp_sdl_fill_print(x, y, text, color, psp_sdl_rgb(BAR_R, BAR_G, BAR_B));
    else
        psp_sdl_back2_print(x, y, text, color);
}

void psp_menu_print_padded(int x, int y, const char *text, int width, uint16_t color, int on_bar) {
    char line[128];
    if (width >= (int)sizeof line) width = (int)sizeof line - 1;
    // The width serves as both minimum and maximum: shorter text is filled with spaces that cover
    // what stood there before, longer text is cut.
    snprintf(line, sizeof line, "%-*.*s", width, width, text);
    psp_menu_print(x, y, line, color, on_bar);
}

// x0 and x1 are the edges of the text; the margin is added here. For x0 10 and x1 50 the rectangle
// starts at 8 and the width passed is 43.
void psp_menu_bar(int x0, int x1, int y) {
    psp_sdl_fill_rectangle(x0 - BAR_MARGIN, y, x1 - x0 + 2 * BAR_MARGIN - 1, psp_font_height - 1,
                           psp_sdl_rgb(BAR_R, BAR_G, BAR_B), 0);
}

// ---- Drawing ----

struct MenuItem {
    const char *text;
    int y;
};
// Indexed by the MAIN_MENU_ values, so the order must match them. The rows at 45, 55 and 65 stand
// beside the slot list, which starts at 45 as well.
static const MenuItem menu_list[MAX_MAIN_MENU_ITEM] = {
    {"Save Screenshot :", 15},            // MAIN_MENU_SCREENSHOT
    {"Volume          :", 25},            // MAIN_MENU_VOLUME
    {"Load Slot", 45},                    // MAIN_MENU_LOAD_SLOT
    {"Save Slot", 55},                    // MAIN_MENU_SAVE_SLOT
    {"Delete Slot", 65},                  // MAIN_MENU_DEL_SLOT
    {"Help", 95},                         // MAIN_MENU_HELP
    {"Load Program/Disk/Cart/Tape", 115}, // MAIN_MENU_LOAD_ROM
    {"Atari Menu", 125},                  // MAIN_MENU_ATARI_MENU
    {"Keyboard", 145},                    // MAIN_MENU_KEYBOARD
    {"Settings", 155},                    // MAIN_MENU_SETTINGS
    {"Reset ATARI", 175},                 // MAIN_MENU_RESET
    {"Back to ATARI", 185},               // MAIN_MENU_BACK
    {"Exit", 205},                        // MAIN_MENU_EXIT
};

static uint16_t item_colour(int item) {
    // Tested first, so a selected Exit or Help takes the selection colour instead of its own.
    if (item == psp_main_menu_id) return psp_sdl_rgb(63, 22, 240);
    if (item == MAIN_MENU_EXIT) return psp_sdl_rgb(255, 0, 0);
    if (item == MAIN_MENU_HELP) return psp_sdl_rgb(0, 255, 0);
    if (item == MAIN_MENU_ATARI_MENU) return psp_sdl_rgb(255, 255, 255);
    return psp_sdl_rgb(22, 225, 164);
}

static void print_number(int x, int y, int value, uint16_t color, int on_bar) {
    char text[16];
    snprintf(text, sizeof text, "%d", value);
    // Four columns match the bar's width for items with a value; the padding also clears leftover
    // digits when a number gets shorter.
    psp_menu_print_padded(x, y, text, 4, color, on_bar);
}

// Draws the whole menu into the back buffer without flipping, so message, psp_menu_confirm and
// reset_machine can add their text before it is shown.
void psp_display_screen_menu(void) {
    psp_sdl_blit_background();
    for (int item = 0; item < MAX_MAIN_MENU_ITEM; item++) {
        const uint16_t color = item_colour(item);
        const int y = menu_list[item].y, selected = item == psp_main_menu_id;
        const int with_value = item == MAIN_MENU_SCREENSHOT || item == MAIN_MENU_VOLUME;
        // The bar goes down before the text, which would otherwise be painted over.
        if (selected)
            psp_menu_bar(10,
                         with_value ? 120 + 4 * psp_font_width
                                    : 10 + (int)strlen(menu_list[item].text) * psp_font_width,
                         y);
        psp_menu_print(10, y, menu_list[item].text, color, selected);
        if (item == MAIN_MENU_SCREENSHOT) print_number(120, y, ATARI.psp_screenshot_id, color, selected);
        if (item == MAIN_MENU_VOLUME) print_number(120, y, gp2xGetSoundVolume(), color, selected);
    }
    for (int slot = 0; slot < ATARI_SLOTS; slot++) {
        const uint16_t color =
            slot == psp_main_menu_slot ? psp_sdl_rgb(255, 0, 128) : psp_sdl_rgb(22, 225, 164);
        psp_menu_print_padded(100, 45 + 10 * slot, ATARI.atari_save_used[slot] ? "- used" : "- empty", 32,
                              color);
    }
    psp_display_game_name();
}

// ---- Actions ----

static void message(const char *text, int ok) {
    // Redrawing removes a confirmation prompt and picks up changed slot flags before the message
    // is added.
    psp_display_screen_menu();
    if (ok)
        psp_menu_message(MESSAGE_X, MESSAGE_Y, text, 255, 255, 0);
    else
        psp_menu_message(MESSAGE_X, MESSAGE_Y, text, 255, 0, 0);
}

static void load_slot(void) {
    if (!ATARI.atari_save_used[psp_main_menu_slot])
        message("Slot is empty !", 1);
    else if (atari_snapshot_load_slot(psp_main_menu_slot) == 0)
        message("File loaded !", 1);
    else
        message("Can't load file !", 0);
}

static void save_slot(void) {
    // Only a used slot needs the question; an empty one is written straight away.
    if (ATARI.atari_save_used[psp_main_menu_slot] &&
        !psp_menu_confirm(psp_display_screen_menu, MESSAGE_X, MESSAGE_Y, "Replace the slot ?"))
        return;
    if (atari_snapshot_save_slot(psp_main_menu_slot) == 0)
        message("File saved !", 1);
    else
        message("Can't save file !", 0);
}

static void delete_slot(void) {
    if (!ATARI.atari_save_used[psp_main_menu_slot])
        message("Slot is empty !", 1);
    else if (!psp_menu_confirm(psp_display_screen_menu, MESSAGE_X, MESSAGE_Y, "Delete the slot ?"))
        return;
    else if (atari_snapshot_del_slot(psp_main_menu_slot) == 0)
        message("File deleted !", 1);
    else
        message("Can't delete file !", 0);
}

static void load_rom(void) {
    const int result = psp_fmgr_menu(FMGR_FORMAT_ROM);
    // Any result other than 1 or -1 shows no message.
    if (result == 1) message("File loaded !", 1);
    if (result == -1) message("Can't load file !", 0);
}

// 1 when the machine was reset (after X confirmed).
static int reset_machine(void) {
    if (!psp_menu_confirm(psp_display_screen_menu, MESSAGE_X, MESSAGE_Y, "Reset the machine ?")) return 0;
    psp_display_screen_menu();
    psp_sdl_back2_print(MESSAGE_X, MESSAGE_Y, "Reset Atari !", psp_sdl_rgb(255, 0, 0));
    // The message is shown before the reset and held for the pause after it, as the menu closes
    // right afterwards.
    psp_sdl_flip();
    emulator_reset();
    psp_menu_pause();
    return 1;
}

// "press X to confirm !": X ends the program; any other button goes back to the menu.
static void confirm_exit(void) {
    if (!psp_menu_confirm(psp_display_screen_menu, MESSAGE_X, MESSAGE_Y, nullptr)) return;
    psp_menu_clear_screen();
    Zelmorix_Exit(0); // the disks are closed as by the exit key
    psp_sdl_exit(0);
}

static void step_slot(int step) {
    // ATARI_SLOTS is added before the remainder because -1 % n is negative in C++: from slot 0,
    // step -1 gives the last slot, and from the last slot, step 1 gives 0.
    psp_main_menu_slot = (psp_main_menu_slot + step + ATARI_SLOTS) % ATARI_SLOTS;
}

// What the pressed face button does on the selected item; 1 when the menu is to be left.
// X counts before B, B before Y.
static int act(uint32_t buttons, psp_menu_repeat *guard) {
    const int x = (buttons & GP2X_CTRL_X) != 0;
    const int b = !x && (buttons & GP2X_CTRL_B) != 0;
    switch (psp_main_menu_id) {
    // Leaving the menu lets the countdown run on game pictures, so the menu itself is not in the
    // screenshot.
    case MAIN_MENU_SCREENSHOT: psp_screenshot_mode = SCREENSHOT_COUNTDOWN; return 1;
    case MAIN_MENU_VOLUME:
        if (b) gp2xIncreaseVolume();
        if (x) gp2xDecreaseVolume();
        // Clearing the guard lets a held button change the volume at each reading, without the
        // repeat delay.
        if (b || x) psp_menu_repeat_reset(guard);
        return 0;
    case MAIN_MENU_LOAD_SLOT:
    case MAIN_MENU_SAVE_SLOT:
    case MAIN_MENU_DEL_SLOT:
        // On the slot items X and B only choose the slot, backwards and forwards; the action
        // itself needs Y.
        if (x || b) {
            step_slot(x ? -1 : 1);
            return 0;
        }
        if (psp_main_menu_id == MAIN_MENU_LOAD_SLOT) load_slot();
        if (psp_main_menu_id == MAIN_MENU_SAVE_SLOT) save_slot();
        if (psp_main_menu_id == MAIN_MENU_DEL_SLOT) delete_slot();
        return 0;
    case MAIN_MENU_HELP:
        psp_help_menu();
        psp_menu_repeat_reset(guard);
        return 0;
    case MAIN_MENU_LOAD_ROM: load_rom(); return 0;
    // This only queues the key; the menu has to close so that the following frames can deliver it
    // to the emulated machine.
    case MAIN_MENU_ATARI_MENU: psp_kbd_run_command_ui(); return 1;
    case MAIN_MENU_KEYBOARD:
        psp_keyboard_menu();
        psp_menu_repeat_reset(guard);
        return 0;
    case MAIN_MENU_SETTINGS:
        psp_settings_menu();
        psp_menu_repeat_reset(guard);
        return 0;
    case MAIN_MENU_RESET: return reset_machine();
    case MAIN_MENU_BACK: return 1;
    case MAIN_MENU_EXIT: confirm_exit(); return 0;
    default: return 0;
    }
}

// One handled reading; 1 when the menu is to be left.
static int handle(uint32_t buttons, psp_menu_repeat *guard) {
    if (buttons & GP2X_CTRL_RTRIGGER) return reset_machine();
    if (buttons & (GP2X_CTRL_Y | GP2X_CTRL_B | GP2X_CTRL_X)) return act(buttons, guard);
    if (buttons & GP2X_CTRL_UP) {
        // The selection wraps at both ends: up from item 0 goes to the last item, down from the
        // last one to item 0.
        psp_main_menu_id = psp_main_menu_id > 0 ? psp_main_menu_id - 1 : MAX_MAIN_MENU_ITEM - 1;
        return 0;
    }
    if (buttons & GP2X_CTRL_DOWN) {
        psp_main_menu_id = psp_main_menu_id < MAX_MAIN_MENU_ITEM - 1 ? psp_main_menu_id + 1 : 0;
        return 0;
    }
    return (buttons & (GP2X_CTRL_A | GP2X_CTRL_SELECT)) != 0;
}

// Returns 1 on both paths. Audio is paused for as long as the menu is open, so any new way out
// must still pass the lines after the loop that resume it and restore psp_menu_open.
int psp_main_menu(void) {
    if (psp_main_menu_test_hook) {
        psp_main_menu_test_hook();
        return 1;
    }
    const int outer_menu = psp_menu_open;
    psp_menu_open = PSP_MENU_MAIN;
    audio_pause();
    // Keeps the press that opened the menu from acting on the selected item.
    psp_kbd_wait_no_button();
    psp_menu_repeat guard = {0, 0};
    for (int leave = 0; !leave;) {
        psp_display_screen_menu();
        psp_sdl_flip();
        gp2xCtrlData c;
        gp2xCtrlReadBufferPositive(&c, 1);
        if (!psp_menu_accept(&guard, c, PSP_MENU_REPEAT_US)) continue;
        leave = handle(c.buttons, &guard);
    }
    // Waits for the closing button to be released, so the emulated machine does not receive it as
    // input.
    psp_kbd_wait_no_button();
    psp_menu_clear_screen();
    audio_resume();
    psp_menu_open = outer_menu;
    return 1;
}
