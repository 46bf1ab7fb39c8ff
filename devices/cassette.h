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
