// The front end's drawing toolkit. Everything writes 16-bit pixels straight into the screen
// surface. Drawing is clipped to the surface (a rectangle to its part on the screen, text
// glyph by glyph), so that no caller can write past the surface's memory.
#include "frontend/psp_sdl.h"
#include "core/config.h"
#include "core/log.h"
#include "core/util.h"
#include "frontend/psp_danzeff.h"
#include "frontend/psp_data.h"
#include "frontend/psp_font.h"
#include "frontend/psp_menu.h"
#include "host/atari_sdl.h"
#include <SDL.h>
#include <SDL_image.h>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
#ifdef ZELMORIX_HANDHELD
    back_surface =
        SDL_SetVideoMode(PSP_SDL_SCREEN_WIDTH, PSP_SDL_SCREEN_HEIGHT, 16, SDL_HWSURFACE | SDL_DOUBLEBUF);
#else
    if (!psp_sdl_open_window()) return 0;
#endif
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

#ifdef ZELMORIX_HANDHELD
void psp_sdl_flip(void) {
    SDL_Flip(back_surface);
}
#else
// ---- The desktop's window ----

SDL_Surface *window_surface = nullptr;
int window_changed_by_user = 0;
static int desktop_w = 0, desktop_h = 0; // the screen's size before the first window opened
static int pending_fullscreen = -1;      // fullscreen asked for (1 on, 0 off), -1 none
static int pending_w = 0, pending_h = 0; // a new window size asked for, 0 none
static int window_whole = 1;             // the whole window is drawn at the next flip
static WindowPicture window_place;       // where the picture is in the window
static int source_column[PSP_SDL_SCREEN_WIDTH * WINDOW_ZOOM_MAX * 4]; // by window column
static char window_title[300] = "Zelmorix";

WindowPicture psp_sdl_window_picture(int w, int h, int integer_zoom) {
    WindowPicture p;
    const int zoom = std::min(w / PSP_SDL_SCREEN_WIDTH, h / PSP_SDL_SCREEN_HEIGHT);
    if (integer_zoom && zoom >= 1) {
        p.w = PSP_SDL_SCREEN_WIDTH * zoom;
        p.h = PSP_SDL_SCREEN_HEIGHT * zoom;
    } else if (w * 3 > h * 4) { // wider than 4:3: the height decides
        p.h = h;
        p.w = h * 4 / 3;
    } else {
        p.w = w;
        p.h = w * 3 / 4;
    }
    p.x = (w - p.w) / 2;
    p.y = (h - p.h) / 2;
    return p;
}

// A window of w x h (or the whole screen), of the screen's own depth where the picture can be
// written to it directly (16 or 32 bits), so SDL converts nothing on the way.
static SDL_Surface *set_window_mode(int w, int h, int fullscreen) {
    const SDL_VideoInfo *info = SDL_GetVideoInfo();
    int bpp = info != nullptr && info->vfmt != nullptr ? info->vfmt->BitsPerPixel : 16;
    if (bpp != 16 && bpp != 32) bpp = 32;
    Uint32 flags = SDL_SWSURFACE | (fullscreen ? SDL_FULLSCREEN : SDL_RESIZABLE);
    return SDL_SetVideoMode(w, h, bpp, flags);
}

int psp_sdl_open_window(void) {
    if (desktop_w == 0) {
        const SDL_VideoInfo *info = SDL_GetVideoInfo();
        desktop_w = info != nullptr && info->current_w > 0 ? info->current_w : 1024;
        desktop_h = info != nullptr && info->current_h > 0 ? info->current_h : 768;
    }
    if (window_zoom < 1 || window_zoom > WINDOW_ZOOM_MAX) window_zoom = 1;
    int w = PSP_SDL_SCREEN_WIDTH * window_zoom, h = PSP_SDL_SCREEN_HEIGHT * window_zoom;
    if (window_fullscreen) {
        w = desktop_w;
        h = desktop_h;
    }
    SDL_Surface *window = set_window_mode(w, h, window_fullscreen);
    if (window == nullptr && window_fullscreen) { // no such mode: a window instead
        window_fullscreen = 0;
        window = set_window_mode(PSP_SDL_SCREEN_WIDTH * window_zoom, PSP_SDL_SCREEN_HEIGHT * window_zoom, 0);
    }
    if (window == nullptr) return 0;
    window_surface = window;
    if (back_surface == nullptr) // the picture's own surface, kept across every window change
        back_surface = SDL_CreateRGBSurface(SDL_SWSURFACE, PSP_SDL_SCREEN_WIDTH, PSP_SDL_SCREEN_HEIGHT, 16,
                                            0xF800, 0x07E0, 0x001F, 0);
    window_whole = 1;
    return back_surface != nullptr;
}

void psp_sdl_request_fullscreen(int on) {
    pending_fullscreen = on != 0;
}

void psp_sdl_request_size(int w, int h) {
    pending_w = w < PSP_SDL_SCREEN_WIDTH / 2 ? PSP_SDL_SCREEN_WIDTH / 2 : w;
    pending_h = h < PSP_SDL_SCREEN_HEIGHT / 2 ? PSP_SDL_SCREEN_HEIGHT / 2 : h;
}

void psp_sdl_request_redraw(void) {
    window_whole = 1;
}

void psp_sdl_set_title(const char *name) {
    char title[sizeof window_title];
    if (name != nullptr && name[0] != '\0')
        snprintf(title, sizeof title, "Zelmorix - %s", name);
    else
        snprintf(title, sizeof title, "Zelmorix");
    if (strcmp(title, window_title) == 0) return;
    strcpy(window_title, title);
    SDL_WM_SetCaption(window_title, window_title);
}

// What was asked for since the last flip: fullscreen switched, or the window's new size (the
// zoom is then the whole zoom that size holds, which the configuration keeps).
static void apply_window_requests(void) {
    if (pending_fullscreen >= 0) {
        const int on = pending_fullscreen;
        pending_fullscreen = -1;
        if (on != window_fullscreen) {
            window_fullscreen = on;
            psp_sdl_open_window();
            window_changed_by_user = 1;
        }
    }
    if (pending_w > 0 && !window_fullscreen) {
        SDL_Surface *window = set_window_mode(pending_w, pending_h, 0);
        if (window != nullptr) {
            window_surface = window;
            const int zoom = std::min(pending_w / PSP_SDL_SCREEN_WIDTH, pending_h / PSP_SDL_SCREEN_HEIGHT);
            window_zoom = std::max(1, std::min(zoom, WINDOW_ZOOM_MAX));
            window_changed_by_user = 1;
        }
        window_whole = 1;
    }
    pending_w = pending_h = 0;
}

// The window's pixel of a picture pixel: 5-6-5 widened by shifting (the low bits stay 0, as in
// the PNG screenshots), so the window shows exactly the colours a screenshot holds.
static inline uint32_t window_pixel(uint16_t p, const SDL_PixelFormat *f) {
    const uint32_t r = (uint32_t)(p >> 11) << 3, g = (uint32_t)((p >> 5) & 63) << 2,
                   b = (uint32_t)(p & 31) << 3;
    return (r >> f->Rloss) << f->Rshift | (g >> f->Gloss) << f->Gshift | (b >> f->Bloss) << f->Bshift;
}

// One window row of the picture from picture row `src`; `line` holds that row's 320 pixels in
// the window's form.
template <typename Pixel> static void scale_row(Pixel *dst, const Pixel *line, int w) {
    for (int x = 0; x < w; x++)
        dst[x] = line[source_column[x]];
}

// The picture into the window, nearest neighbour: each picture row is turned into the
// window's form once, and a window row that repeats the row above is copied from it.
template <typename Pixel> static void scale_picture(void) {
    SDL_Surface *win = window_surface;
    const WindowPicture p = window_place;
    Pixel line[PSP_SDL_SCREEN_WIDTH];
    int last_row = -1;
    uint8_t *previous = nullptr;
    for (int y = 0; y < p.h; y++) {
        const int row = y * PSP_SDL_SCREEN_HEIGHT / p.h;
        uint8_t *dst = static_cast<uint8_t *>(win->pixels) + (p.y + y) * win->pitch + p.x * sizeof(Pixel);
        if (row == last_row) {
            memcpy(dst, previous, (size_t)p.w * sizeof(Pixel));
            continue;
        }
        const uint16_t *src = pixel_row(row);
        for (int x = 0; x < PSP_SDL_SCREEN_WIDTH; x++)
            line[x] = sizeof(Pixel) == 2 ? (Pixel)src[x] : (Pixel)window_pixel(src[x], win->format);
        scale_row(reinterpret_cast<Pixel *>(dst), line, p.w);
        last_row = row;
        previous = dst;
    }
}

void psp_sdl_flip(void) {
    apply_window_requests();
    SDL_Surface *win = window_surface;
    if (win == nullptr || win == back_surface) {
        SDL_Flip(back_surface);
        return;
    }
    const WindowPicture p = psp_sdl_window_picture(win->w, win->h, window_integer_zoom);
    if (window_whole || memcmp(&p, &window_place, sizeof p) != 0) {
        window_place = p;
        for (int x = 0; x < p.w && x < (int)(sizeof source_column / sizeof source_column[0]); x++)
            source_column[x] = x * PSP_SDL_SCREEN_WIDTH / p.w;
        SDL_FillRect(win, nullptr, 0); // the borders
    }
    if (SDL_MUSTLOCK(win) && SDL_LockSurface(win) < 0) return;
    if (win->format->BytesPerPixel == 2)
        scale_picture<uint16_t>();
    else
        scale_picture<uint32_t>();
    if (SDL_MUSTLOCK(win)) SDL_UnlockSurface(win);
    if (window_whole) {
        SDL_UpdateRect(win, 0, 0, 0, 0);
        window_whole = 0;
    } else {
        SDL_UpdateRect(win, p.x, p.y, (Uint32)p.w, (Uint32)p.h);
    }
}
#endif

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
