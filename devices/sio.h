// Disk drives on the serial bus.
// FIXME: not yet built; the stand-ins have no drives and take no options.
#pragma once

// Close the images of all drives.
void SIO_Exit(void);
// Cassette motor on (1) or off (0), from the PIA.
void SIO_TapeMotor(int onoff);
// Serial bus command line raised (1) or dropped (0), from the PIA.
void SwitchCommandFrame(int onoff);
// Serial path: a byte the program sent through SEROUT, and the next byte the drive sends.
void SIO_PutByte(int byte);
int SIO_GetByte(void);
// Take the options of the disk drives.
int SIO_Initialise(int *argc, char *argv[]);
