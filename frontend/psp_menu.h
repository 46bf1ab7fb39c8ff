// The front end's state record and main menu.
// FIXME: only the record is built; the menu comes later.
#pragma once
#include <cstdint>

struct ATARI_t {
    uint8_t atari_save_used[5];    // slot n's state file exists
    uint32_t atari_save_time[5];   // modification time of each slot's file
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

// Derive the save name from a file name ("default" for an empty one).
void atari_update_save_name(const char *path);
// Run the main menu until the user leaves it; returns 1.
int psp_main_menu(void);
// Stand-in only: called by psp_main_menu() when set, so tests see the menu open.
extern void (*psp_main_menu_standin_hook)(void);
