// The emulated screen buffer, its overlays and screenshots.
// FIXME: only the buffer is built; the overlays and screenshots are stand-ins that draw and save
// nothing.
#pragma once
#include <cstdint>

constexpr int ATARI_WIDTH = 384;  // bytes (pixels) per row of the screen buffer
constexpr int ATARI_HEIGHT = 240; // rows; row r shows scanline r + 8

// Pointers (state files skip them).
extern uint8_t *atari_screen; // ATARI_WIDTH x ATARI_HEIGHT Atari colour values

// Take the options and allocate the screen buffer (once).
int Screen_Initialise(int *argc, char *argv[]);

// Speed overlay and disk light painted into the screen buffer.
void Screen_DrawAtariSpeed(void);
void Screen_DrawDiskLED(void);
// Save the next automatically named screenshot; 1 on success.
int Screen_SaveNextScreenshot(int interlaced);
