// The front end's state record, the game's save name and its slot files, and the main menu.
// FIXME: only the record, the save name and the slot names are built; the menu comes later.
// Needs: core/util (paths).
// Gives: ATARI to every front-end and host module; the save name and slot file names to the
// loaders and the settings and mapping files.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int ATARI_SLOTS = 5; // save-state slots per game

struct ATARI_t {
    uint8_t atari_save_used[ATARI_SLOTS];    // slot n's state file exists
    uint32_t atari_save_time[ATARI_SLOTS];   // modification time of each slot's file
    char atari_save_name[256];     // save name of the current game
    char atari_home_dir[256];      // the front end's base directory
    int psp_screenshot_id;         // number of the next host screenshot, 0-9
    int psp_cpu_clock;             // processor clock in MHz
    int psp_joystick_cursor;       // the stick drives the cursor keys
    int atari_snd_enable;          // sound on
    int atari_view_fps;            // show the frame rate
    int atari_measured_fps;        // last measured frames per second
    int atari_render_mode;         // render mode setting
    int psp_skip_max_frame;        // pictures skipped after each shown picture
    int psp_skip_countdown;        // pictures still to skip
    int atari_speed_limiter;       // target frames per second, 0 = unlimited
};
extern ATARI_t ATARI;

// Shown pictures still to go before the requested host screenshot is taken; 0 = none.
extern int psp_screenshot_mode;

// Open the main menu by itself shortly after start-up; cleared when the command line names a
// file to start or a number of frames to run, so such runs never wait for a button.
extern int psp_main_menu_at_startup;

// Derive the save name from a file name ("default" for an empty one) and look for its slots.
void atari_update_save_name(const char *path);
// The file name of the current game's slot 0-4: "HOME/save/sav_NAME_N.sta".
void atari_slot_filename(char *buffer, size_t size, int slot);
// Run the main menu until the user leaves it; returns 1.
int psp_main_menu(void);
// Stand-in only: called by psp_main_menu() when set, so tests see the menu open.
extern void (*psp_main_menu_standin_hook)(void);
