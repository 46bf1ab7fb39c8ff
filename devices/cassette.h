// The cassette recorder.
// FIXME: not yet built; the stand-in takes no options and has no tape.
#pragma once

// Take the options of the cassette.
int CASSETTE_Initialise(int *argc, char *argv[]);

// FIXME: not yet built beyond the flag: a START hold for cassette boot repeats on every reboot.
extern int hold_start_on_reboot;
