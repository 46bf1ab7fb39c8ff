// FIXME: not yet built: stand-ins for the calls of ui/ui_standins.h. The drives are all off and
// nothing can be mounted, decompressed or saved; H: has no files open.
#include "ui/ui_standins.h"

char sio_filename[SIO_MAX_DRIVES][UTIL_PATH_SIZE] = {"Off", "Off", "Off", "Off", "Off", "Off", "Off", "Off"};
int drive_status[SIO_MAX_DRIVES];
void SIO_Dismount(int) {}
void SIO_DisableDrive(int) {}
int Rotate_Disks(void) {
    return 1;
}

int CompressedFile_ExtractGZ(const char *, FILE *) {
    return 0;
}
int CompressedFile_DCMtoATR(FILE *, FILE *) {
    return 0;
}

int SaveAtariState(const char *, const char *, uint8_t) {
    return 0;
}

char h_exe_path[UTIL_PATH_SIZE] = "H1:>DOS;>DOS";
char h_current_dir[4][UTIL_PATH_SIZE];
int Device_H_CountOpen(void) {
    return 0;
}
void Device_H_CloseAll(void) {}
