// The host calls of the windowed program; see host/window_host.h.
#include "host/window_host.h"
#include "core/host.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "host/atari_sdl.h"
#include "monitor/monitor.h"
#include "ui/ui.h"
#include <SDL.h>
#include <cstring>

// The front end's record from its defaults, then its settings file of the save name "default".
static void take_front_end_settings(void) {
    memset(&ATARI, 0, sizeof(ATARI));
    strcpy(ATARI.atari_home_dir, ".");
    atari_default_settings(); // also sets the clock to 200 MHz
    atari_update_save_name("");
    atari_load_settings(); // applies the clock it names
}

// The crash dialog of the built-in menu: it sets regPC to go on, or resets, or leaves.
static void crash_dialog(void) {
    ui();
}

// Leaving: the display and SDL close, the log is flushed.
static void close_window(void) {
    Atari_Exit(0);
}

static const char *sdl_key_name(int key) {
    return SDL_GetKeyName((SDLKey)key);
}

void Host_UseWindow(void) {
    host.load_settings = take_front_end_settings;
    host.open = Atari_Initialise;
    host.options = MONITOR_Initialise;
    host.crash = crash_dialog;
    host.menu = ui;
    host.monitor = monitor;
    host.pause_sound = Sound_Pause;
    host.resume_sound = Sound_Continue;
    host.present = Atari_FrameDone;
    host.quit = close_window;
    host.key_name = sdl_key_name;
}
