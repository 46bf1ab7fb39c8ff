// The R-Time 8 cartridge clock.
// FIXME: not yet built; the stand-in takes no options and has no clock.
#pragma once

// Take the options of the clock.
int RTIME_Initialise(int *argc, char *argv[]);
