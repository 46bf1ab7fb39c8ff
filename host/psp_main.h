// Program entry and the main loop.
// Needs: the handheld hardware (hw/) to map the clock registers and load the kernel module at
//   entry and undo both in the exit handler; machine set-up and the frame driver (core/atari);
//   the buttons (frontend/gp2x_psp) for each frame's key code; Atari_DisplayScreen for the
//   drawn frames.
// Gives: main and SDL_main to the system; cleanup_output, the exit handler every exit runs.
#pragma once

// Prepare the handheld, register the exit handler, run SDL_main; returns 0.
int main(int argc, char *argv[]);
// Exit handler: hand the handheld back to its launcher.
void cleanup_output(void);
// Initialise the emulator and run the frame loop for ever.
int SDL_main(int argc, char *argv[]);
