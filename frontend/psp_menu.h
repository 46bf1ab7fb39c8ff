// The front end's main menu, its state record and the game's save-state slots. The menu is the
// hub that SELECT opens (and that opens by itself shortly after start-up): a screenshot of the
// host screen, the volume, five save-state slots per game (load, save, delete), the help text,
// the file requester, the built-in emulator menu, the key-mapping and settings menus, a reset
// of the machine, back to the emulator, and the end of the program. The record ATARI holds the
// game's save name, from which every per-game file name is formed, and the front end's settings.
// The helpers every front-end menu shares live here too: the button loop's repeat guard, the
// one-second messages, the "Game:" line and the screen cleared on leaving.
// It does not store the settings (frontend/psp_menu_set) or the state files' contents
// (core/statesav), nor does it read the buttons itself (frontend/gp2x_psp).
// Needs: the button reader (frontend/gp2x_psp), the drawing toolkit (frontend/psp_sdl), the
//        state files (SaveAtariState, ReadAtariState), Coldstart, the volume (hw/cpulcd), the
//        sound pause (host/atari_sdl), the other menus (psp_menu_set, psp_menu_kbd, psp_fmgr,
//        psp_menu_help), the mapper's UI command and mapping file (frontend/psp_kbd).
// Gives: ATARI to every front-end and host module; the save name and slot file names to the
//        loaders and the settings and mapping files; psp_main_menu to the mapper; the menu
//        helpers and psp_menu_open (which menu has the buttons, read by the desktop keys).
#pragma once
#include "frontend/gp2x_psp.h"
#include <cstddef>
#include <cstdint>

constexpr int ATARI_SLOTS = 5; // save-state slots per game

struct ATARI_t {
    uint8_t atari_save_used[ATARI_SLOTS];  // slot n's state file exists
    uint32_t atari_save_time[ATARI_SLOTS]; // modification time of each slot's file
    char atari_save_name[256];             // save name of the current game
    char atari_home_dir[256];              // the front end's base directory
    int psp_screenshot_id;                 // number of the next host screenshot, 0-9
    int psp_cpu_clock;                     // processor clock in MHz
    int psp_joystick_cursor;               // the stick drives the cursor keys
    int atari_snd_enable;                  // sound on
    int atari_view_fps;                    // show the frame rate
    int atari_measured_fps;                // last measured frames per second
    int atari_speed_limiter;               // target frames per second, 0 = unlimited
};
extern ATARI_t ATARI;

// Items of the main menu.
enum {
    MAIN_MENU_SCREENSHOT, // "Save Screenshot :"
    MAIN_MENU_VOLUME,     // "Volume          :"
    MAIN_MENU_LOAD_SLOT,  // "Load Slot"
    MAIN_MENU_SAVE_SLOT,  // "Save Slot"
    MAIN_MENU_DEL_SLOT,   // "Delete Slot"
    MAIN_MENU_HELP,       // "Help"
    MAIN_MENU_LOAD_ROM,   // "Load Program/Disk/Cart/Tape"
    MAIN_MENU_ATARI_MENU, // "Atari Menu"
    MAIN_MENU_KEYBOARD,   // "Keyboard"
    MAIN_MENU_SETTINGS,   // "Settings"
    MAIN_MENU_RESET,      // "Reset ATARI"
    MAIN_MENU_BACK,       // "Back to ATARI"
    MAIN_MENU_EXIT,       // "Exit"
    MAX_MAIN_MENU_ITEM
};

// A notice over the emulated picture: a line at the bottom of the screen for a while.
constexpr int PSP_NOTICE_COLUMNS = 53;       // characters across the screen
constexpr int PSP_NOTICE_MAX = 64;           // bytes of its text
extern char psp_notice_text[PSP_NOTICE_MAX]; // the line (the end of a longer text)
extern int psp_notice_pictures;              // pictures it is still shown on, 0 = none
extern uint16_t psp_notice_colour;           // yellow for news, red for a failure
// Show text (its end when it is longer than a line) on the next pictures; ok picks the colour.
void psp_menu_notice(const char *text, int ok);
// Draw the notice on the picture being shown, and count the picture.
void psp_menu_draw_notice(void);
// The screenshot key: the next automatic screenshot, and a notice saying where it went. A
// screenshot that fails says so and leaves its number for the next one.
void psp_menu_save_screenshot(int interlaced);

// Which front-end menu reads the buttons now (psp_menu_open); the desktop layer gives the PC
// keys their meaning in it.
enum {
    PSP_MENU_NONE,     // the emulator runs
    PSP_MENU_MAIN,     // the main menu
    PSP_MENU_SETTINGS, // the settings menu
    PSP_MENU_KEYBOARD, // the key-mapping menu
    PSP_MENU_PICK,     // the key-mapping menu with the on-screen keyboard picking a key
    PSP_MENU_FILES,    // the file requester
    PSP_MENU_HELP,     // the help pager
    PSP_MENU_CONFIRM,  // a menu asking to confirm a destructive action
};

constexpr uint32_t PSP_MENU_REPEAT_US = 150000; // a mask handled again this soon is a held button

// Shown pictures still to go before the requested host screenshot is taken; 0 = none.
extern int psp_screenshot_mode;
// Open the main menu by itself shortly after start-up; cleared when the command line names a
// file to start or a number of frames to run, so such runs never wait for a button.
extern int psp_main_menu_at_startup;
// Menu state, kept between openings.
extern int psp_main_menu_id;   // the selected item (start MAIN_MENU_LOAD_ROM)
extern int psp_main_menu_slot; // the selected slot, 0-4
extern int psp_menu_open;      // the menu reading the buttons (PSP_MENU_...)
// The one-second wait of the menus' messages (a test's clock instead of the real one).
extern void (*psp_menu_pause)(void);
// Test hook: when set, psp_main_menu calls it and returns instead of running the menu.
extern void (*psp_main_menu_test_hook)(void);

// Derive the save name from a file name ("default" for an empty one) and look for its slots.
void atari_update_save_name(const char *path);
// The same from a file's path without its last extension (the file's own, not a directory's).
void atari_save_name_of_file(const char *path);
// The file name of the current game's slot 0-4: "HOME/save/sav_NAME_N.sta".
void atari_slot_filename(char *buffer, size_t size, int slot);
// Save, load, delete slot n (0-4) of the current game; 0 on success, nonzero on failure.
int atari_snapshot_save_slot(int n);
int atari_snapshot_load_slot(int n);
int atari_snapshot_del_slot(int n);
// Load a state file chosen in the file requester; its name becomes the save name and the
// game's mapping and settings files are loaded. 0 on success, 1 on failure.
int atari_load_state(const char *path);
// A reset as the front end's keys and menus give it (cold: a cold start, else the RESET
// key): a program started from a file boots again, as it did when it was started.
void atari_reset_machine(int cold);
// The machine's cold start.
void emulator_reset(void);
// Draw the main menu (not shown until the next flip).
void psp_display_screen_menu(void);
// Run the main menu until the user leaves it; returns 1.
int psp_main_menu(void);

// ---- Shared by the front-end menus ----

// The repeat guard of a menu's button loop: the last handled mask and when it was handled.
struct psp_menu_repeat {
    uint32_t buttons;
    uint32_t timestamp;
};
// 1 when the reading is to be acted on and then recorded as handled; 0 when it repeats the
// last handled mask within `interval` microseconds.
int psp_menu_accept(psp_menu_repeat *guard, const gp2xCtrlData &reading, uint32_t interval);
// After an action that resets the guard: the next reading is never ignored.
void psp_menu_repeat_reset(psp_menu_repeat *guard);
// Draw text over the menu on the screen (on the background), show it and wait one second.
void psp_menu_message(int x, int y, const char *text, uint8_t r, uint8_t g, uint8_t b);
// Ask before a destructive action: the menu drawn by draw, then at (x, y) `what` (or
// nothing) and the prompt below it in red; 1 when X was pressed (on a desktop also Return),
// 0 for any other button. The buttons are let go before it returns.
int psp_menu_confirm(void (*draw)(void), int x, int y, const char *what);
// The "Game: <save name>" line at the top right, cut to 29 characters.
void psp_display_game_name(void);
// Clear the screen to black and show it twice (both display buffers).
void psp_menu_clear_screen(void);
// Draw text padded with blanks (or cut) to exactly width characters: on the background, or
// on the selection bar.
void psp_menu_print_padded(int x, int y, const char *text, int width, uint16_t color, int on_bar = 0);
// Text of a menu line, on the background or on the selection bar.
void psp_menu_print(int x, int y, const char *text, uint16_t color, int on_bar);
// The selection bar behind the line of text at y, from x0 to x1 (pixels, x1 excluded): a light
// band that keeps the selected line legible on any background.
void psp_menu_bar(int x0, int x1, int y);
