// FIXME: not yet built: stand-ins for the calls of ui/ui_standins.h: H: has no files open.
#include "ui/ui_standins.h"

char h_exe_path[UTIL_PATH_SIZE] = "H1:>DOS;>DOS";
char h_current_dir[4][UTIL_PATH_SIZE];
int Device_H_CountOpen(void) {
    return 0;
}
void Device_H_CloseAll(void) {}
