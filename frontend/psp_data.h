// Where the front end's data files (the on-screen keyboard's skins, the menus' background
// picture and the help text) are found, wherever the program is started from: the current
// directory first, then the program's own directory, then the installed data directory.
// It does not read the files; callers open what it finds.
// Needs: /proc/self/exe for the program's directory; ZELMORIX_DATA_DIR (set by the build).
// Gives: psp_data_find.
#pragma once
#include <cstddef>

constexpr int PSP_DATA_PATH_MAX = 1024; // bytes of a directory or file path here

extern char psp_program_dir[PSP_DATA_PATH_MAX]; // the program's own directory, "" when unknown
extern int psp_program_dir_read;                // psp_program_dir has been looked up
extern const char *psp_install_data_dir;        // the installed data directory

// The first "<dir>/<relative>" that exists, dir being ".", the program's directory and the
// installed data directory in this order: 1 and path filled. 0 when none exists; path is
// then "./<relative>".
int psp_data_find(const char *relative, char *path, size_t size);
