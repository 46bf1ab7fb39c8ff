// Disk drives on the serial bus.
// FIXME: not yet built; the stand-ins have no drives and take no options. What the executable
// loader and the cassette need of this module is stood in for below (drive 1's status, the
// loader's boot sector through ReadSector, the cassette commands of the patched entry and the
// tape's bytes on the serial path), so that those can be tested before the drives exist.
#pragma once
#include <cstdint>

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

// The last serial-bus operation, for the disk light of the screen overlay.
// FIXME: not yet built: nothing sets them until the drives exist.
extern int sio_last_op;      // 0 read, 1 write
extern int sio_last_op_time; // drawn frames the light is still shown
extern int sio_last_drive;   // drive 1-8
extern int sio_last_sector;  // sector number

// Mount a disk image in drive 1-8; 1 on success.
int SIO_Mount(int diskno, const char *filename, int b_open_readonly);
// The patched serial I/O entry of the OS: the whole transfer at once.
void SIO(void);
// Stand-in only: when set, SIO_Mount returns what it returns and SIO calls it.
extern int (*SIO_Mount_standin_hook)(int diskno, const char *filename, int b_open_readonly);
extern void (*SIO_standin_hook)(void);
// Stand-in only: when set, told the motor and command-line changes.
extern void (*SIO_TapeMotor_standin_hook)(int onoff);
extern void (*SwitchCommandFrame_standin_hook)(int onoff);

// FIXME: not yet built: the drive table holds only the status; no drive can hold an image.
constexpr int DRIVE_OFF = 0;        // switched off
constexpr int DRIVE_EMPTY = 1;      // on, no disk
constexpr int DRIVE_READ_ONLY = 2;  // disk mounted read-only
constexpr int DRIVE_READ_WRITE = 3; // disk mounted read-write
extern int drive_status[8];         // status of drives 1-8
// Switch drive 1-8 off.
void SIO_DisableDrive(int diskno);
// Read a sector of drive index 0-7 into buffer: 'C' done, 'N' no image, 'E' error, 0 drive off.
// FIXME: not yet built beyond the loader's boot sector.
int ReadSector(int unit, int sector, uint8_t *buffer);
// Frame checksum: the 8-bit sum with end-around carry.
int SIO_ChkSum(const uint8_t *buffer, int num);
