// Disk drive stand-in.
// FIXME: not yet built: drives, images and the serial bus come later.
#include "devices/sio.h"

void SIO_Exit(void) {}
void SIO_TapeMotor(int) {}
void SwitchCommandFrame(int) {}
// FIXME: not yet built: no drive listens on the bus; a byte sent goes nowhere, and the
// bus answers 0 as an idle drive does.
void SIO_PutByte(int) {}
int SIO_GetByte(void) { return 0; }
int SIO_Initialise(int *, char *[]) { return 1; }

int sio_last_op = 0;
int sio_last_op_time = 0;
int sio_last_drive = 0;
int sio_last_sector = 0;
