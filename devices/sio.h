// Disk drives on the serial bus: eight drives D1: to D8:, each backed by an ATR or raw disk
// image on the host (gzip and DCM images are unpacked into an anonymous temporary file and
// mounted read-only). The drives' command set is answered two ways: through the patched
// serial I/O entry of the OS (SIO, the whole transfer at once, also for the cassette), and
// byte by byte through POKEY's serial port with the delays of a real drive (SIO_PutByte,
// SIO_GetByte). Not emulated: the drives' own processors and timing beyond whole scanlines,
// copy-protection features (bad sectors, phantom sectors), and drive types other than one that
// accepts 128- and 256-byte sectors.
//
// Needs: memory and CopyToMem/CopyFromMem (core/memory), the registers (core/cpu), ypos
//        (video/antic), the serial delays and AUDF3 (sound/pokey), the compressed images
//        (devices/compfile), the executable loader's boot sector (devices/binload), the
//        cassette's records and real-time bytes (devices/cassette), the state-file encoders
//        (core/statesav), Aprint (core/log).
// Gives: the drive table and mounting to the file loaders, the menus and the executable
//        loader; SIO to the escape codes; SIO_PutByte/SIO_GetByte to POKEY;
//        SwitchCommandFrame/SIO_TapeMotor to the PIA; SIO_ChkSum to the cassette; the
//        last-operation record to the disk light of the screen overlay; the drives' state-file
//        section.
#pragma once
#include "core/util.h"
#include <cstdint>
#include <cstdio>

constexpr int SIO_MAX_DRIVES = 8; // D1: to D8:
// The largest disk the bus can address: sector numbers of a command frame are 16 bits.
constexpr int SIO_MAX_SECTORS = 65535;
// Bytes of the largest image (ATR header and 65535 sectors of 256 bytes): no unpacked image is
// larger.
constexpr int64_t SIO_MAX_IMAGE_SIZE = 16 + (int64_t)SIO_MAX_SECTORS * 256;
// Sectors of the largest real floppy (80 tracks, two sides, 18 sectors): an ATR header that
// claims more sectors than its file holds is believed only up to this many (or what it holds).
constexpr int SIO_FLOPPY_MAX_SECTORS = 2880;
// Paths the user mounted read-write that the program remembers.
constexpr int SIO_USER_PATHS = 16;

// Drive states.
constexpr int DRIVE_OFF = 0;        // switched off: no answer at all
constexpr int DRIVE_EMPTY = 1;      // on, without a disk
constexpr int DRIVE_READ_ONLY = 2;  // a disk that refuses writes
constexpr int DRIVE_READ_WRITE = 3; // a disk that takes writes

// Layouts of sectors 1-3 in an image with 256-byte sectors.
constexpr int BOOT_LOGICAL = 0;  // each stored as 128 bytes
constexpr int BOOT_PHYSICAL = 1; // each in a full 256-byte slot, data in its first half
constexpr int BOOT_PADDED = 2;   // three 128-byte sectors followed by 384 zero bytes

// Transfer states of the serial path.
constexpr int XFER_IDLE = 0;    // nothing under way
constexpr int XFER_COMMAND = 1; // receiving the 5-byte command frame
constexpr int XFER_ACK = 2;     // command frame complete, acknowledgement due
constexpr int XFER_READ = 3;    // sending a data frame to the computer
constexpr int XFER_WRITE = 4;   // receiving a data frame from the computer
constexpr int XFER_FINAL = 5;   // sending acknowledgement and completion after a write
constexpr int XFER_FORMAT = 6;  // sending the result frame of a format (then as XFER_READ)
constexpr int XFER_TAPE = 7;    // the cassette motor runs and tape bytes flow through SERIN

// Result codes of the drive operations.
constexpr int SIO_NO_RESPONSE = 0x00; // the drive is off
constexpr int SIO_ACK = 'A';          // acknowledge
constexpr int SIO_COMPLETE = 'C';     // complete
constexpr int SIO_ERROR = 'E';        // error
constexpr int SIO_NAK = 'N';          // not acknowledged (no disk)

// Per drive (index = drive number - 1).
extern char sio_filename[SIO_MAX_DRIVES][UTIL_PATH_SIZE]; // image path, "Off" or "Empty"
extern int drive_status[SIO_MAX_DRIVES];                  // DRIVE_*
extern int header_size[SIO_MAX_DRIVES];                   // 16 for ATR images, 0 for raw images
extern int sectorsize[SIO_MAX_DRIVES];                    // 128 or 256
extern int sectorcount[SIO_MAX_DRIVES];                   // sectors in the image
extern int boot_sectors_type[SIO_MAX_DRIVES];             // BOOT_* (256-byte sectors only)
extern int format_sectorsize[SIO_MAX_DRIVES];             // sector size of the next format
extern int format_sectorcount[SIO_MAX_DRIVES];            // sector count of the next format
extern int io_success[SIO_MAX_DRIVES]; // 0 after a completed read, write or format, else -1
// Bus state, shared by all drives.
extern int TransferStatus;          // XFER_*
extern uint8_t CommandFrame[5];     // device, command, aux1, aux2, checksum
extern int CommandIndex;            // command-frame bytes received
extern uint8_t DataBuffer[256 + 3]; // a data frame: status, up to 256 data bytes, checksum
extern int DataIndex;               // next byte of the data frame
extern int ExpectedBytes;           // length of the data frame
extern int delay_counter;           // repeated-boot-sector delay, in scanlines
extern int last_ypos;               // scanline of the previous delayed attempt
// Last operation, for the disk light of the screen overlay.
extern int sio_last_op;      // 0 read, 1 write
extern int sio_last_op_time; // drawn frames the light is still shown
extern int sio_last_drive;   // drive 1-8
extern int sio_last_sector;  // sector number
extern char sio_status[256]; // "drive: sector"
// Where each image came from, for state files and the trust given to their names.
extern char sio_abspath[SIO_MAX_DRIVES][UTIL_PATH_SIZE]; // the image's absolute path (as named)
extern int sio_unpacked[SIO_MAX_DRIVES];                 // 1: disk is an unpacked copy of a compressed image
extern int sio_untrusted[SIO_MAX_DRIVES];                // 1: read-only, a state named it from elsewhere
// Real paths (links resolved) of the images the user mounted read-write since start-up; a state
// file may remount these read-write wherever it lies. The oldest is forgotten first.
extern char sio_user_paths[SIO_USER_PATHS][UTIL_PATH_SIZE];
extern int sio_user_path_count;
// Pointers (state files skip them).
extern FILE *disk[SIO_MAX_DRIVES]; // the image, or an unpacked copy of a compressed one

// All drives off, format geometry 128 x 720, bus idle, no user paths remembered. Takes no
// options. Returns 1.
int SIO_Initialise(int *argc, char *argv[]);
// Mount an image in drive 1-8 (read-only when asked, or when it cannot be written); 1 on success.
// Only a regular file is opened (no FIFO, device or directory), and only through the descriptor
// opened here. The user's mount: a read-write image's real path is remembered.
int SIO_Mount(int diskno, const char *filename, int b_open_readonly);
// The name ends in a disk image's extension (.atr, .xfd, .dcm, .atz, .xfz, .gz, in any case).
int SIO_HasImageExtension(const char *path);
// The length is that of a raw image of a real disk (single, enhanced, double density, ...).
int SIO_IsRawDiskSize(int64_t length);
// The same for an image already open as filename (null: it could not be opened), read-only
// when read_only is set (it must then have been opened for reading only); the drive keeps the
// stream, or it is closed.
int SIO_MountFile(int diskno, FILE *fp, const char *filename, int read_only);
// Close the drive's image; the drive becomes DRIVE_EMPTY.
void SIO_Dismount(int diskno);
// Close any image and switch the drive off.
void SIO_DisableDrive(int diskno);
// Move every image one drive down, the first to the highest drive that had one; 1 if all mounted.
int Rotate_Disks(void);
// Close the images of all drives (at program end).
void SIO_Exit(void);
// Read sector `sector` of drive index `unit` (0-7) into buffer: a result code.
int ReadSector(int unit, int sector, uint8_t *buffer);
// Write sector `sector` of drive index `unit` from buffer: a result code.
int WriteSector(int unit, int sector, const uint8_t *buffer);
// Re-create drive index `unit`'s image empty with the given geometry (at most SIO_MAX_SECTORS
// sectors), truncating and writing the open image itself: a result code; the first sectsize
// bytes of buffer are then $FF (no bad sectors).
int FormatDisk(int unit, uint8_t *buffer, int sectsize, int sectcount);
// Checksum of a frame: the byte sum with end-around carry.
uint8_t SIO_ChkSum(const uint8_t *buffer, int length);
// Write a 16-byte ATR header: size in 16-byte units and sector size; 1 on success.
int SIO_WriteAtrHeader(FILE *fp, uint32_t size_units, int sector_size);
// The patched serial I/O entry: the whole transfer of the device control block at once.
void SIO(void);
// Serial path, from POKEY: a byte the program sent through SEROUT; the next byte for SERIN.
void SIO_PutByte(int byte);
int SIO_GetByte(void);
// The serial bus command line raised (1) or dropped (0), from the PIA.
void SwitchCommandFrame(int onoff);
// The cassette motor line on (1) or off (0), from the PIA.
void SIO_TapeMotor(int onoff);
class StateStream; // core/statesav.h
// The drives' section of the state file: status and absolute image path of each drive (a drive
// whose file has gone from its path is saved empty). Loading remounts the images it names;
// state_file is the state file's path (null: none). Only disk images are mounted (an ATR with
// a sane header, a raw image with an image's extension and a standard size, or a compressed
// image), read-write only when the image really lies in the state file's own directory or is
// one the user mounted read-write, else read-only.
void SIOState(StateStream &s, const char *state_file);
