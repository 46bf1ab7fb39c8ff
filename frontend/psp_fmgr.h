// Starting software chosen by the user: the file is handed to the emulator, the game's save
// name is taken from it and its mapping and settings files are loaded.
// FIXME: not yet built: the file requester and ZIP archives (an archive is refused).
// Needs: core/atari (Zelmorix_OpenFile), frontend/psp_menu (save name), frontend/psp_kbd
// (mapping file), frontend/psp_menu_set (settings file).
// Gives: atari_load_rom to the main menu and to the program entry (a file named on the
// command line).
#pragma once

// Start software from a plain file (archive 0) or from an archive's first software member
// (archive 1); 0 on success, 1 on failure.
int atari_load_rom(const char *path, int archive);
