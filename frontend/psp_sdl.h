// The front end's drawing toolkit: SDL set-up for the whole program, the 320x240x16 screen
// surface, rectangles, bitmap-font text (transparent, on a colour, on the background picture),
// the background picture and PNG screenshots of the host screen.
// Needs: SDL and SDL_image; the fonts (frontend/psp_font); the host sound's SDL_Sound_Initialise
// when it opens SDL; the front end's record for the home directory and the screenshot
// number; the log.
// Gives: the screen surface and its drawing, text and screenshots to the host display and the
// front-end menus.
#pragma once
#include <cstdint>

struct SDL_Surface;

constexpr int PSP_SDL_SCREEN_WIDTH = 320;
constexpr int PSP_SDL_SCREEN_HEIGHT = 240;
constexpr int PSP_SDL_XOR = 1; // fill mode of psp_sdl_fill_rectangle: XOR, corners left out

// The current font (the 6x10 font after psp_sdl_init).
extern const uint8_t *psp_font; // glyph data, psp_font_height bytes per glyph
extern int psp_font_width;
extern int psp_font_height;
// Pointers.
extern SDL_Surface *back_surface;  // the screen surface
extern SDL_Surface *back2_surface; // the background picture, null when absent

// Open SDL (video, joystick, audio) and the screen surface; 0 when no video mode could be set.
int psp_sdl_init(void);
// Host pixel value of a colour.
uint16_t psp_sdl_rgb(uint8_t r, uint8_t g, uint8_t b);
// Every pixel = color.
void psp_sdl_clear_screen(uint16_t color);
// Inclusive rectangle x..x+w, y..y+h: filled, or with mode PSP_SDL_XOR XORed except its corners.
void psp_sdl_fill_rectangle(int x, int y, int w, int h, uint16_t color, int mode);
// Restore the background picture (or black) in the inclusive rectangle.
void psp_sdl_back2_rectangle(int x, int y, int w, int h);
// The background picture over the whole screen, black without one (loaded at the first call).
void psp_sdl_blit_background(void);
// Text: set pixels in color; clear pixels kept / set to bg / taken from the background.
void psp_sdl_print(int x, int y, const char *text, uint16_t color);
void psp_sdl_fill_print(int x, int y, const char *text, uint16_t fg, uint16_t bg);
void psp_sdl_back2_put_char(int x, int y, uint16_t color, unsigned char c);
void psp_sdl_back2_print(int x, int y, const char *text, uint16_t color);
// Show what was drawn.
void psp_sdl_flip(void);
// Write the screen as a 320x240 RGB PNG; 1 when written, 0 otherwise.
int psp_sdl_save_png(const char *path);
// Write the screen to "<home>/scr/screenshot_<n>.png", n = 0-9 in turn.
void psp_sdl_save_screenshot(void);
// Quit SDL and end the process with status.
void psp_sdl_exit(int status);

#ifndef ZELMORIX_HANDHELD
// The desktop's window. The front end and the host draw into the 320x240 screen surface
// alone; each flip scales that picture into the window, nearest neighbour (sharp pixels),
// centred with black borders and always 4:3. With whole zoom (window_integer_zoom, the
// default) the picture is the largest whole multiple of 320x240 that fits the window, else
// the largest 4:3 rectangle. The settings live in the configuration file (core/config).
constexpr int WINDOW_ZOOM_MAX = 8;  // largest zoom of a window
extern SDL_Surface *window_surface; // the window
// 1 once the window was resized or switched to or from fullscreen: on leaving, the
// configuration file keeps the new settings.
extern int window_changed_by_user;
// The picture's place in a window of w x h pixels.
struct WindowPicture {
    int x, y, w, h;
};
WindowPicture psp_sdl_window_picture(int w, int h, int integer_zoom);
// Open (or open again) the window: window_zoom x 320x240, or the whole desktop in fullscreen.
// 0 when no video mode could be set.
int psp_sdl_open_window(void);
// Alt+Enter: fullscreen on or off; a resized window: its new size. Both take effect at the
// next flip (SDL's events are read where SDL may not set a video mode).
void psp_sdl_request_fullscreen(int on);
void psp_sdl_request_size(int w, int h);
// The window is shown again whole at the next flip (after an expose).
void psp_sdl_request_redraw(void);
// Set the window's title: "Zelmorix", or "Zelmorix - NAME" with a program running.
void psp_sdl_set_title(const char *name);
#endif
