// Host and printer devices stand-in.
// FIXME: not yet built: H: and P: come later.
#include "devices/devices.h"
#include <cstring>

void Device_Frame(void) {}
int Device_Initialise(int *, char *[]) { return 1; }
void Device_UpdatePatches(void) {}

// FIXME: not yet built: the device patches. The settings and the print-command check are here
// because the configuration file reads and writes them.
int enable_h_patch = 1;
int enable_p_patch = 1;
int enable_r_patch = 0;
int h_read_only = 1;
char atari_h_dir[4][4096];
char print_command[256] = "lpr %s";
int (*Device_PatchOS_standin_hook)(void) = nullptr;

int Device_PatchOS(void) { return Device_PatchOS_standin_hook ? Device_PatchOS_standin_hook() : 0; }

int Device_SetPrintCommand(const char *command) {
    int seen_s = 0;
    for (const char *p = command; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == 's') {
            if (seen_s++) return 0;
        } else if (*p != '%') {
            return 0;
        }
    }
    if (strlen(command) >= sizeof(print_command)) return 0;
    strcpy(print_command, command);
    return 1;
}
