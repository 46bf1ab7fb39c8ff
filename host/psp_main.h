// Program entry, the main loop and the exit handler; the command line of the program itself
// (a file to start, a number of frames to run, the emulated screen saved at the end, another
// configuration file, the speed limit).
// Needs: core/atari (start-up, frame driver, leaving), the host interface and the window's
// calls (host/window_host), frontend (the button reader, starting software), video/screen
// (the screenshot writer), hw/cpulcd.
// Gives: main and the exit handler to the process; the loop that runs everything else.
#pragma once
#include "core/util.h"

// Options of the program itself, taken before the emulator is brought up.
extern int frames_to_run;                         // "-frames N"; -1 runs for ever
extern char save_screen_filename[UTIL_PATH_SIZE]; // "-save-screen FILE"; empty: none
extern int speed_limit_option;                    // "-limit N" in frames/s; -1: the setting's
extern int help_requested;                        // "-help" was given

// Prepare the handheld, register the exit handler, run SDL_main; returns 0.
int main(int argc, char *argv[]);
// Exit handler: hand the handheld back to its launcher.
void cleanup_output(void);
// Take the program's own options (the others are left in order); 0 after a message when one
// is wrong.
int Host_Initialise(int *argc, char *argv[]);
// Fill in the window's host calls, initialise the emulator, start the file named on the
// command line, run the frame loop for ever or for the frames asked, then end the program:
// status 0 on the exit key or after the frames; in a headless run (-frames) 3 after a crash
// and 4 when the machine has no OS or BIOS to run.
int SDL_main(int argc, char *argv[]);
