// The front end's settings menu and the per-game settings files (".set"): sound on or off, the
// speed limiter, host-side frame skipping, the frame-rate display, the stick as cursor keys and
// the processor clock, all fields of ATARI. The menu edits private copies and
// writes them back when the user leaves keeping the changes or saves them.
// It does not act on the settings: the main loop, the display, the sound output, the mapper and
// the hardware layer read them where they apply.
// Needs: ATARI and the menu helpers (frontend/psp_menu), the button reader, the drawing
//        toolkit, the file requester for settings files (frontend/psp_fmgr), the clock
//        (gp2xPowerSetClockFrequency).
// Gives: psp_settings_menu to the main menu; the defaults to machine set-up; the settings
//        files to machine set-up, the file requester and the loaders.
#pragma once

// Items of the settings menu.
enum {
    MENU_SET_SOUND,    // "Sound enable       :"
    MENU_SET_SPEED,    // "Speed limiter      :"
    MENU_SET_SKIP_FPS, // "Skip frame         :"
    MENU_SET_VIEW_FPS, // "Display fps        :"
    MENU_SET_JOYSTICK, // "Joystick as cursor :"
    MENU_SET_CLOCK,    // "Clock frequency    :"
    MENU_SET_LOAD,     // "Load settings"
    MENU_SET_SAVE,     // "Save settings"
    MENU_SET_RESET,    // "Reset settings"
    MENU_SET_BACK,     // "Back to Menu"
    MAX_MENU_SET_ITEM
};

constexpr int SETTINGS_LINE_MAX = 511;       // characters of one line of a ".set" file
constexpr int SETTINGS_FILE_MAX = 64 * 1024; // bytes of a ".set" file read at most
constexpr int SPEED_LIMITER_MAX = 60;        // the menu's highest speed limit, frames per second

// The selected item, kept between openings (start MENU_SET_LOAD).
extern int psp_settings_menu_id;
// The menu's copies of the six settings.
extern int menu_set_snd_enable;
extern int menu_set_speed_limiter;
extern int menu_set_skip_max_frame;
extern int menu_set_view_fps;
extern int menu_set_joystick_cursor;
extern int menu_set_cpu_clock;
// The game's settings file keeps the machine's set-up (type, memory, TV, BASIC, disk patch,
// OS): set when the boot doctor's choice is kept or a file read had one.
extern int settings_keep_machine;

// Run the settings menu; returns 1.
int psp_settings_menu(void);
// The default settings (the frame skipping stays as it is); the clock of 200 MHz at once.
void atari_default_settings(void);
// Write the game's settings file "<home>/set/<save name>.set"; 0, or 1 when it cannot be written.
int atari_save_settings(void);
// Read the game's settings file; returns 0.
int atari_load_settings(void);
// Read a given settings file; both return 0. A file that cannot be opened changes nothing;
// only lines of the form KEY=NUMBER with a known key are taken (a speed limit brought into
// 0..SPEED_LIMITER_MAX), and then the clock is applied.
int atari_load_file_settings(const char *path);
int loc_atari_load_settings(const char *path);
