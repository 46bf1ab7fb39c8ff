// Disk drive stand-in.
// FIXME: not yet built: drives, images and the serial bus come later.
#include "devices/sio.h"

void SIO_Exit(void) {}
void SIO_TapeMotor(int) {}
void SwitchCommandFrame(int) {}
int SIO_Initialise(int *, char *[]) { return 1; }

int sio_last_op = 0;
int sio_last_op_time = 0;
int sio_last_drive = 0;
int sio_last_sector = 0;
