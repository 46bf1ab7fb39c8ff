// The cassette recorder, from a host file holding a CAS tape image (chunks that keep the
// recorded records and the gaps between them) or raw data (cut into standard 128-byte tape
// records). Two paths read the tape: with the disk patch on, the OS's serial I/O call for the
// cassette is served whole by the patched serial entry through CASSETTE_Read and
// CASSETTE_Write, and the OS's leader routines are patched to the functions here; with the
// patch off, the tape runs in real time: the PIA's motor line starts it, POKEY reads the input
// line bit by bit and receives each byte through SERIN when it is complete.
// Not here: writing in real time; writing raw files (a written tape is always a CAS image);
// taking the baud rate from a CAS file.
// Needs: the registers (core/cpu), hold_start (core/atari), the frame checksum SIO_ChkSum
// (devices/sio), the path and file helpers (core/util), the log.
// Gives: CASSETTE_Initialise and CASSETTE_Insert to machine set-up and the menu,
// CASSETTE_InsertFile to the file loader; the record calls and cassette_buffer to the patched
// serial entry; the leader routines to the OS patches; the real-time calls to POKEY and the
// serial path; hold_start_on_reboot to GTIA and the menu.
#pragma once
#include "core/util.h"
#include <cstdint>
#include <cstdio>

constexpr int CASSETTE_MAX_BLOCKS = 2048;  // entries of the CAS chunk index (from 1)
constexpr int CASSETTE_BUFFER_SIZE = 4096; // bytes of the current record

extern char cassette_filename[UTIL_PATH_SIZE];         // the tape's path, "None" without tape
extern char cassette_description[256];                 // the CAS description
extern int cassette_isCAS;                             // the tape is a CAS image
extern int cassette_savefile;                          // the tape has been written to; reading is refused
extern int cassette_baudrate;                          // tape speed in bits per second, for all timing
extern int cassette_max_block;                         // records on the tape
extern int cassette_current_block;                     // next record, from 1
extern int cassette_block_offset[CASSETTE_MAX_BLOCKS]; // file position of each data chunk's length
extern uint8_t cassette_buffer[CASSETTE_BUFFER_SIZE];  // the current record
extern int cassette_current_blockbyte;                 // position within it
extern int cassette_max_blockbytes;                    // its length
extern int cassette_gapdelay;                          // milliseconds of gap the OS's calls have asked for
extern int cassette_motor;                             // real time: the motor runs
extern int cassette_elapsedtime;                       // real time: scanlines since insertion
extern int cassette_nextirqevent; // real time: scanline the current byte is complete, -1 none
extern int eof_of_tape;           // real time: the tape has run out
extern int hold_start_on_reboot;  // every cold start holds START (boot from tape)

// Take "-tape file" and "-boottape file" (insert, and hold START for the next boot); 1, or 0
// after a message when a named tape is not a regular file.
int CASSETTE_Initialise(int *argc, char *argv[]);
// Insert a tape (the name is kept even when the file cannot be opened, so that writing
// creates it); 1 when the file opened and was indexed.
int CASSETTE_Insert(const char *filename);
// The same for a file already open (null: it could not be opened, errno telling why), named
// for the messages and kept as cassette_filename; the tape keeps the stream.
int CASSETTE_InsertFile(FILE *fp, const char *filename);
// Take the tape out: "None", no description, no records.
void CASSETTE_Remove(void);
// Open a tape file and tell what it holds: a CAS image (first four bytes "FUJI": its
// description and data chunks, indexed into cassette_block_offset) or raw data ((size + 127) /
// 128 records and an end-of-file record); 1 when the file opened.
int CASSETTE_CheckFile(const char *filename, FILE **fp, char *description, int *last_block, int *isCAS);

// Patch path: the OS's gap before a record (a negative total becomes 0).
void CASSETTE_AddGap(int gaptime);
// The next record into cassette_buffer, skipping CAS records that passed while the program
// waited; its length, or -1.
int CASSETTE_Read(void);
// Append the record of `length` bytes in cassette_buffer as a CAS data chunk (the first write
// makes the tape a new CAS image); the bytes written, or -1.
int CASSETTE_Write(int length);
// The patched leader routines of the OS (load and save): the leader's gap; A = 3, X = 0, Y = 5.
void CASSETTE_LeaderLoad(void);
void CASSETTE_LeaderSave(void);

// Real-time path, driven by POKEY and the serial path: the motor; one scanline passes; the
// serial input line (1 idle); scanlines until the next byte is complete (0 = none); that byte.
void CASSETTE_TapeMotor(int onoff);
void CASSETTE_AddScanLine(void);
int CASSETTE_IOLineStatus(void);
int CASSETTE_GetInputIRQDelay(void);
int CASSETTE_GetByte(void);

// Pointers and open files (this module has no state-file section).
extern FILE *cassette_file; // the open tape file, or null
