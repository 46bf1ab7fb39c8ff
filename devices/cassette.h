// The cassette recorder.
// FIXME: not yet built; the stand-in takes no options and has no tape.
#pragma once
#include <cstdint>

// Real-time tape path, driven by POKEY: one scanline passes; the serial input line (1 idle);
// scanlines until the next byte (0 = none).
void CASSETTE_AddScanLine(void);
int CASSETTE_IOLineStatus(void);
int CASSETTE_GetInputIRQDelay(void);
// Take the options of the cassette.
int CASSETTE_Initialise(int *argc, char *argv[]);
// Insert a cassette image; 1 on success.
int CASSETTE_Insert(const char *filename);
// The patched leader routines of the OS (load and save): A = 3, X = 0, Y = 5.
void CASSETTE_LeaderLoad(void);
void CASSETTE_LeaderSave(void);
// Stand-in only: when set, CASSETTE_Insert returns what it returns.
extern int (*CASSETTE_Insert_standin_hook)(const char *filename);

// FIXME: not yet built beyond the flag: a START hold for cassette boot repeats on every reboot.
extern int hold_start_on_reboot;

// FIXME: not yet built: the patched serial I/O of the cassette and the motor of the real-time
// path. The record buffer; add an inter-record gap (milliseconds); read the next record into
// the buffer (its length, or -1); write length bytes of the buffer as a record (the number
// written, or -1); the motor on (1) or off (0); the current byte of the real-time path.
extern uint8_t cassette_buffer[4096];
void CASSETTE_AddGap(int milliseconds);
int CASSETTE_Read(void);
int CASSETTE_Write(int length);
void CASSETTE_TapeMotor(int onoff);
int CASSETTE_GetByte(void);
