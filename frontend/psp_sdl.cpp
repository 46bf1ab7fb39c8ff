// The front end's drawing toolkit. Everything writes 16-bit pixels straight into the screen
// surface. Drawing is clipped to the surface (a rectangle to its part on the screen, text
// glyph by glyph), so that no caller can write past the surface's memory.
#include "frontend/psp_sdl.h"
#include "core/log.h"
#include "core/util.h"
#include "frontend/psp_danzeff.h"
#include "frontend/psp_data.h"
#include "frontend/psp_font.h"
#include "frontend/psp_menu.h"
#include "host/atari_sdl.h"
#include <SDL.h>
#include <SDL_image.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <png.h>
#include <sys/stat.h>
#ifndef ZELMORIX_HANDHELD
#include "host/desktop_input.h"
#endif

const uint8_t *psp_font = psp_font_6x10;
int psp_font_width = 6;
int psp_font_height = 10;
static int background_tried = 0; // the background picture is loaded once at most

SDL_Surface *back_surface = nullptr;
SDL_Surface *back2_surface = nullptr;

static const char BACKGROUND_FILE[] = "background.jpg"; // found as the front end's data files are
constexpr int SCREENSHOT_COUNT = 10;                    // host screenshots are numbered 0-9 in turn

static uint16_t *pixel_row(int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(back_surface->pixels) +
                                        y * back_surface->pitch);
}

static void load_onscreen_keyboard(void) {
    danzeff_load();
    danzeff_set_screen(back_surface);
}

int psp_sdl_init(void) {
    // A missing audio or joystick device must not keep the screen from opening: video is
    // initialised again by itself below.
#ifndef ZELMORIX_HANDHELD
    desktop_input_prepare();
#endif
    SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_AUDIO);
    SDL_JoystickEventState(SDL_ENABLE);
    SDL_JoystickOpen(0);
#ifndef ZELMORIX_HANDHELD
    desktop_input_open(); // every gamepad of a PC, not only the first
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) < 0) return 0;
    // SDL turns SIGINT and SIGTERM into quit events, which nothing reads: the signals keep
    // their default action, so Ctrl+C or kill still end the program on a desktop.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    psp_font = psp_font_6x10;
    psp_font_width = 6;
    psp_font_height = 10;
    SDL_WM_SetCaption("Zelmorix", "Zelmorix");
    back_surface =
        SDL_SetVideoMode(PSP_SDL_SCREEN_WIDTH, PSP_SDL_SCREEN_HEIGHT, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
    if (back_surface == nullptr) return 0;
    for (int i = 0; i < 2; i++) { // both buffers of the double buffer
        psp_sdl_clear_screen(0);
        psp_sdl_flip();
    }
    SDL_ShowCursor(SDL_DISABLE);
    load_onscreen_keyboard();
    return SDL_Sound_Initialise();
}

uint16_t psp_sdl_rgb(uint8_t r, uint8_t g, uint8_t b) {
    return (uint16_t)SDL_MapRGB(back_surface->format, r, g, b);
}

void psp_sdl_clear_screen(uint16_t color) {
    for (int y = 0; y < back_surface->h; y++) {
        uint16_t *p = pixel_row(y);
        for (int x = 0; x < back_surface->w; x++)
            p[x] = color;
    }
}

// The part of the inclusive rectangle x0..x1, y0..y1 on the screen; 0 when none is.
static int clip(int &x0, int &y0, int &x1, int &y1) {
    if (x0 < 0) x0 = 0;
    if (y0 < 0) y0 = 0;
    if (x1 >= back_surface->w) x1 = back_surface->w - 1;
    if (y1 >= back_surface->h) y1 = back_surface->h - 1;
    return x0 <= x1 && y0 <= y1;
}

void psp_sdl_fill_rectangle(int x, int y, int w, int h, uint16_t color, int mode) {
    if (w < 0 || h < 0) return;
    const int right = x + w, bottom = y + h;
    int x0 = x, y0 = y, x1 = right, y1 = bottom;
    if (!clip(x0, y0, x1, y1)) return;
    for (int py = y0; py <= y1; py++) {
        uint16_t *p = pixel_row(py);
        if (mode != PSP_SDL_XOR) {
            for (int px = x0; px <= x1; px++)
                p[px] = color;
            continue;
        }
        const int edge_row = py == y || py == bottom;
        for (int px = x0; px <= x1; px++)
            if (!(edge_row && (px == x || px == right))) p[px] ^= color;
    }
}

// Host value of the background picture at (x, y); 0 outside it or without one. The picture
// is read through its own pixel format, so pictures of any depth and size are safe.
static uint16_t background_pixel(int x, int y) {
    const SDL_Surface *bg = back2_surface;
    if (bg == nullptr || x < 0 || y < 0 || x >= bg->w || y >= bg->h) return 0;
    const int bpp = bg->format->BytesPerPixel;
    const uint8_t *p = static_cast<const uint8_t *>(bg->pixels) + y * bg->pitch + x * bpp;
    uint32_t value = 0;
    for (int i = 0; i < bpp; i++)
        value |= (uint32_t)p[i] << (8 * i); // little-endian host
    uint8_t r, g, b;
    SDL_GetRGB(value, bg->format, &r, &g, &b);
    return psp_sdl_rgb(r, g, b);
}

void psp_sdl_back2_rectangle(int x, int y, int w, int h) {
    int x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    if (w < 0 || h < 0 || !clip(x0, y0, x1, y1)) return;
    for (int py = y0; py <= y1; py++) {
        uint16_t *p = pixel_row(py);
        for (int px = x0; px <= x1; px++)
            p[px] = background_pixel(px, py);
    }
}

void psp_sdl_blit_background(void) {
    if (!background_tried) {
        background_tried = 1;
        char path[PSP_DATA_PATH_MAX];
        if (back2_surface == nullptr && psp_data_find(BACKGROUND_FILE, path, sizeof path))
            back2_surface = IMG_Load(path);
    }
    if (back2_surface == nullptr) {
        psp_sdl_clear_screen(0);
        return;
    }
    SDL_Rect dst = {0, 0, 0, 0};
    SDL_UpperBlit(back2_surface, nullptr, back_surface, &dst);
}

// How the clear pixels of a glyph are drawn.
enum GlyphPaper { PAPER_NONE, PAPER_COLOUR, PAPER_BACKGROUND };

// One glyph of the current font at (x, y); a glyph that does not fit the screen is not drawn.
static void put_glyph(int x, int y, unsigned char c, uint16_t fg, uint16_t bg, GlyphPaper paper) {
    if (x < 0 || y < 0 || x + psp_font_width > back_surface->w || y + psp_font_height > back_surface->h)
        return;
    const uint8_t *glyph = psp_font + c * psp_font_height;
    const unsigned left_bit = 1u << (psp_font_width - 1);
    for (int row = 0; row < psp_font_height; row++) {
        uint16_t *p = pixel_row(y + row) + x;
        const unsigned bits = glyph[row];
        for (int col = 0; col < psp_font_width; col++) {
            if (bits & (left_bit >> col))
                p[col] = fg;
            else if (paper == PAPER_COLOUR)
                p[col] = bg;
            else if (paper == PAPER_BACKGROUND)
                p[col] = background_pixel(x + col, y + row);
        }
    }
}

// Left to right from (x, y); a line ends where the next glyph would start at or beyond the
// screen width less one glyph width, and the text ends where the next line would not fit
// above the bottom of the screen.
static void print_text(int x, int y, const char *text, uint16_t fg, uint16_t bg, GlyphPaper paper) {
    int pen_x = x, pen_y = y;
    for (const unsigned char *s = reinterpret_cast<const unsigned char *>(text); *s; s++) {
        put_glyph(pen_x, pen_y, *s, fg, bg, paper);
        pen_x += psp_font_width;
        if (pen_x >= PSP_SDL_SCREEN_WIDTH - psp_font_width) {
            pen_x = x;
            pen_y += psp_font_height;
            if (pen_y + psp_font_height > PSP_SDL_SCREEN_HEIGHT) return;
        }
    }
}

void psp_sdl_print(int x, int y, const char *text, uint16_t color) {
    print_text(x, y, text, color, 0, PAPER_NONE);
}

void psp_sdl_fill_print(int x, int y, const char *text, uint16_t fg, uint16_t bg) {
    print_text(x, y, text, fg, bg, PAPER_COLOUR);
}

void psp_sdl_back2_put_char(int x, int y, uint16_t color, unsigned char c) {
    put_glyph(x, y, c, color, 0, PAPER_BACKGROUND);
}

void psp_sdl_back2_print(int x, int y, const char *text, uint16_t color) {
    print_text(x, y, text, color, 0, PAPER_BACKGROUND);
}

void psp_sdl_flip(void) {
    SDL_Flip(back_surface);
}

// Writes the rows through libpng; on a libpng error it jumps back here. Nothing with a
// destructor lives in this function; row is allocated before the jump point.
static int write_png_rows(FILE *fp) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return 0;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    const SDL_PixelFormat *f = back_surface->format;
    uint8_t *row = static_cast<uint8_t *>(malloc(PSP_SDL_SCREEN_WIDTH * 3));
    if (row == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(row);
        return 0;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, PSP_SDL_SCREEN_WIDTH, PSP_SDL_SCREEN_HEIGHT, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < PSP_SDL_SCREEN_HEIGHT; y++) {
        const uint16_t *p = pixel_row(y);
        for (int x = 0; x < PSP_SDL_SCREEN_WIDTH; x++) {
            // 5-6-5 widened by shifting: the low bits stay 0.
            row[3 * x] = (uint8_t)(((p[x] & f->Rmask) >> f->Rshift) << f->Rloss);
            row[3 * x + 1] = (uint8_t)(((p[x] & f->Gmask) >> f->Gshift) << f->Gloss);
            row[3 * x + 2] = (uint8_t)(((p[x] & f->Bmask) >> f->Bshift) << f->Bloss);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    free(row);
    return 1;
}

// Written whole or not at all: a failed picture leaves no part of itself behind.
int psp_sdl_save_png(const char *path) {
    Util_SafeFile out;
    if (!Util_SafeBegin(&out, path)) return 0;
    int ok = write_png_rows(out.fp);
    return Util_SafeCommit(&out, ok != 0) ? 1 : 0;
}

void psp_sdl_save_screenshot(void) {
    char dir[512], path[600];
    snprintf(dir, sizeof dir, "%s/scr", ATARI.atari_home_dir);
    mkdir(dir, 0777); // the directory may exist already
    snprintf(path, sizeof path, "%s/screenshot_%d.png", dir, ATARI.psp_screenshot_id);
    psp_sdl_save_png(path);
    ATARI.psp_screenshot_id = (ATARI.psp_screenshot_id + 1) % SCREENSHOT_COUNT;
}

void psp_sdl_exit(int status) {
    SDL_Quit();
    exit(status);
}
