// Program entry and the main loop.
#pragma once

// Prepare the handheld, register the exit handler, run SDL_main; returns 0.
int main(int argc, char *argv[]);
// Exit handler: hand the handheld back to its launcher.
void cleanup_output(void);
// Initialise the emulator and run the frame loop for ever.
int SDL_main(int argc, char *argv[]);
