// The configuration file: reading its KEY=VALUE lines into the machine description, the ROM
// slots, the directories and the device and sound settings, and writing them all back whole.
// Needs: the machine description (core/machine), the ROM slots (core/roms), the serial-bus
// patch switch (core/esc), the frame ratio (core/frame), the H: and P: settings
// (devices/devices), the sound switches (sound/pokey, sound/pokeysnd), the safe-write helper
// and the string utilities (core/util), the log.
// Gives: the file's name and the directories of the file selector to the menus; reading and
// writing the file to start-up and the menus.
#pragma once
#include "core/util.h"

constexpr int MAX_DIRECTORIES = 8; // slots of ATARI_FILES_DIR and SAVED_FILES_DIR

extern char rtconfig_filename[UTIL_PATH_SIZE]; // the user's configuration file
// Configuration file to read at start-up instead of the user's (empty: the user's); set by the
// program entry from "-config" before the emulator is brought up.
extern char alt_config_filename[UTIL_PATH_SIZE];
// Directories for software and saved files, for the built-in menu's file selector.
extern char atari_files_dir[MAX_DIRECTORIES][UTIL_PATH_SIZE];
extern char saved_files_dir[MAX_DIRECTORIES][UTIL_PATH_SIZE];
extern int n_atari_files_dir;
extern int n_saved_files_dir;
// The desktop window: its zoom (1-8 times 320x240), fullscreen, and whole zoom only (1) or the
// largest 4:3 picture the window holds (0). The handheld's screen ignores them.
extern int window_zoom;
extern int window_fullscreen;
extern int window_integer_zoom;

// Read the configuration file (alt_file, or the user's, or the system's); 0 when none.
int Zelmorix_ReadConfig(const char *alt_file);
// Write the configuration file whole (or leave the old one as it was); 0 on any failure.
int Zelmorix_WriteConfig(void);
// Bring only the window's settings in the existing configuration file up to date, keeping its
// other lines as they are; 0 when there is no file or it cannot be written.
int Zelmorix_WriteWindowConfig(void);
