// The host calls of the program in a window: the front end's settings at start-up, the host
// display and sound, the built-in menu and its crash dialog, the monitor, the copy of each
// drawn frame to the window and the pacing of every frame, leaving through SDL.
// Needs: the front end's record and settings file; host/atari_sdl (display, sound pause,
// pacing); the built-in menu (ui/ui); the monitor.
// Gives: Host_UseWindow to the main loop.
#pragma once

// Fill in the host calls with the window's.
void Host_UseWindow(void);
