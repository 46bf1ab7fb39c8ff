// FIXME: not yet built: the calls of the emulator menu into the host devices that are not there
// yet, declared with their final names so that the menu is written against them. They go when
// the host devices land.
// Needs: nothing.
// Gives: the H: device's executable path, current directories and open files, to ui/ui.
#pragma once
#include "core/util.h"

extern char h_exe_path[UTIL_PATH_SIZE];       // search path of binary loads through H:
extern char h_current_dir[4][UTIL_PATH_SIZE]; // each H: drive's current directory
int Device_H_CountOpen(void);
void Device_H_CloseAll(void);
