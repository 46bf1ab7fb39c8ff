// The cassette recorder.
// FIXME: not yet built; the stand-in takes no options and has no tape.
#pragma once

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
