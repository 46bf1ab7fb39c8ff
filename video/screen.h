// The emulated screen buffer, the status overlays painted into it after a drawn frame (the
// emulation speed and the disk light) and screenshots of it as PCX or PNG files, optionally
// interlaced (two consecutive frames blended). Not here: drawing the picture (video/playfield)
// and showing it on the host (host/atari_sdl).
//
// Needs: the palette (colortable); ANTIC_Frame for the second frame of an interlaced shot; the
//   drives' light and sector number; nframes; Util_malloc; libpng.
// Gives: atari_screen and its size to the drawing, the host display, the text menu and the
//   light pen's cross-hair; the overlays and screenshots to the frame driver and the menu.
#pragma once
#include <cstdint>

constexpr int ATARI_WIDTH = 384;              // bytes (pixels) per row of the screen buffer
constexpr int ATARI_HEIGHT = 240;             // rows; row r shows scanline r + 8
constexpr int SCREENSHOT_FILENAME_MAX = 4096; // size of screenshot name buffers

// Screenshot names.
extern char screenshot_filename_format[SCREENSHOT_FILENAME_MAX]; // sprintf pattern, one int
extern int screenshot_no_max;                                    // number of distinct automatic names
extern int no;        // last number used for an automatic name (-1 at start)
extern int overwrite; // once set, automatic names are taken without checking for a file
// Overlays.
extern int show_atari_speed;    // draw the speed overlay
extern int percent_atari_speed; // emulation speed in percent of real time
extern int percent_display;     // the value the overlay shows
extern int last_updated;        // nframes when percent_display was last taken
extern int show_disk_led;       // draw the disk light
extern int show_sector_counter; // draw the sector number
// Visible part of the buffer: byte columns x1..x2-1, rows y1..y2-1.
extern int screen_visible_x1, screen_visible_x2;
extern int screen_visible_y1, screen_visible_y2;
// Pointers and open files (this module has no state-file section).
extern uint8_t *atari_screen; // ATARI_WIDTH x ATARI_HEIGHT Atari colour values

// Take the "-screenshots" option and allocate the screen buffer (once).
int Screen_Initialise(int *argc, char *argv[]);
// Speed overlay and disk light painted into the screen buffer.
void Screen_DrawAtariSpeed(void);
void Screen_DrawDiskLED(void);
// Write the next automatic screenshot name into buffer (SCREENSHOT_FILENAME_MAX bytes).
void Screen_FindScreenshotFilename(char *buffer);
// Save the screen as a ".pcx" or ".png" file; 1 when the file was written, 0 otherwise.
int Screen_SaveScreenshot(const char *filename, int interlaced);
// Save the next automatically named screenshot; 1 on success.
int Screen_SaveNextScreenshot(int interlaced);
