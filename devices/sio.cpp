// Disk drive stand-in.
// FIXME: not yet built: drives, images and the serial bus come later.
#include "devices/sio.h"

void SIO_Exit(void) {}
void (*SIO_TapeMotor_standin_hook)(int) = nullptr;
void (*SwitchCommandFrame_standin_hook)(int) = nullptr;
void SIO_TapeMotor(int onoff) {
    if (SIO_TapeMotor_standin_hook) SIO_TapeMotor_standin_hook(onoff);
}
void SwitchCommandFrame(int onoff) {
    if (SwitchCommandFrame_standin_hook) SwitchCommandFrame_standin_hook(onoff);
}
// FIXME: not yet built: no drive listens on the bus; a byte sent goes nowhere, and the
// bus answers 0 as an idle drive does.
void SIO_PutByte(int) {}
int SIO_GetByte(void) { return 0; }
int SIO_Initialise(int *, char *[]) { return 1; }

int sio_last_op = 0;
int sio_last_op_time = 0;
int sio_last_drive = 0;
int sio_last_sector = 0;

// FIXME: not yet built: no drive can be mounted and the patched entry transfers nothing.
int (*SIO_Mount_standin_hook)(int, const char *, int) = nullptr;
void (*SIO_standin_hook)(void) = nullptr;

int SIO_Mount(int diskno, const char *filename, int b_open_readonly) {
    return SIO_Mount_standin_hook ? SIO_Mount_standin_hook(diskno, filename, b_open_readonly) : 0;
}

void SIO(void) {
    if (SIO_standin_hook) SIO_standin_hook();
}
