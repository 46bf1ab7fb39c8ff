// The emulated screen buffer, its overlays (emulation speed, disk light with drive and sector
// number) and screenshots of it: PCX (run-length encoded, one palette plane or three RGB
// planes) and PNG (palette or RGB) through libpng, with automatic numbered names.
#include "video/screen.h"
#include "core/atari.h"
#include "core/log.h"
#include "core/util.h"
#include "devices/sio.h"
#include "video/antic.h"
#include "video/colours.h"
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <png.h>
#include <strings.h>
#include <sys/stat.h>

static const char DEFAULT_PATTERN[] = "atari%03d.png";

char screenshot_filename_format[SCREENSHOT_FILENAME_MAX] = "atari%03d.png";
int screenshot_no_max = 1000;
int no = -1;
int overwrite = 0;
int show_atari_speed = 0;
int percent_atari_speed = 100;
int percent_display = 100;
int last_updated = 0;
int show_disk_led = 0;
int show_sector_counter = 0;
int screen_visible_x1 = 24;
int screen_visible_x2 = 360;
int screen_visible_y1 = 0;
int screen_visible_y2 = 240;

uint8_t *atari_screen = nullptr;

constexpr int SCREEN_BYTES = ATARI_WIDTH * ATARI_HEIGHT;
constexpr int SHOT_X0 = 24;         // first buffer column of a screenshot
constexpr int SHOT_WIDTH = 336;     // columns 24..359
constexpr int PATTERN_LIMIT = 4087; // a converted pattern this long is refused

// The overlay font: 7 rows per glyph, bits 4-0 the columns from left to right.
constexpr int GLYPH_PERCENT = 10;
constexpr uint8_t small_font[11][7] = {
    {0x00, 0x04, 0x0A, 0x0A, 0x0A, 0x04, 0x00}, // 0
    {0x00, 0x04, 0x0C, 0x04, 0x04, 0x04, 0x00}, // 1
    {0x00, 0x0C, 0x02, 0x04, 0x08, 0x0E, 0x00}, // 2
    {0x00, 0x0C, 0x02, 0x04, 0x02, 0x0C, 0x00}, // 3
    {0x00, 0x02, 0x06, 0x0A, 0x0E, 0x02, 0x00}, // 4
    {0x00, 0x0E, 0x08, 0x0E, 0x02, 0x0C, 0x00}, // 5
    {0x00, 0x04, 0x08, 0x0C, 0x0A, 0x04, 0x00}, // 6
    {0x00, 0x0E, 0x02, 0x04, 0x04, 0x04, 0x00}, // 7
    {0x00, 0x04, 0x0A, 0x04, 0x0A, 0x04, 0x00}, // 8
    {0x00, 0x04, 0x0A, 0x06, 0x02, 0x04, 0x00}, // 9
    {0x00, 0x0A, 0x02, 0x04, 0x08, 0x0A, 0x00}, // %
};

// ---------------------------------------------------------------- options

// Turn a "-screenshots" pattern into a sprintf format: one run of 1-9 '#' becomes %0Nd,
// every '%' is doubled. Returns 0 for an invalid pattern.
static int convert_pattern(const char *p, char *format, int *no_max) {
    int len = 0, runs = 0;
    *no_max = 1;
    while (*p) {
        if (*p == '#') {
            int n = 0;
            while (*p == '#') {
                n++;
                p++;
            }
            if (++runs > 1 || n > 9 || len + 4 >= PATTERN_LIMIT) return 0;
            len += sprintf(format + len, "%%0%dd", n);
            for (int i = 0; i < n; i++)
                *no_max *= 10;
            continue;
        }
        if (*p == '%') format[len++] = '%';
        format[len++] = *p++;
        if (len >= PATTERN_LIMIT) return 0;
    }
    format[len] = '\0';
    return 1;
}

static void set_screenshot_pattern(const char *p) {
    char format[PATTERN_LIMIT + 16];
    int no_max;
    if (convert_pattern(p, format, &no_max)) {
        strcpy(screenshot_filename_format, format);
        screenshot_no_max = no_max;
    } else {
        Aprint("Invalid filename pattern for screenshots, using default.");
        strcpy(screenshot_filename_format, DEFAULT_PATTERN);
        screenshot_no_max = 1000;
    }
}

// The buffer is allocated even after "-help": the program goes on running and draws into it.
int Screen_Initialise(int *argc, char *argv[]) {
    if (*argc >= 2) {
        int j = 1;
        for (int i = 1; i < *argc; i++) {
            if (strcmp(argv[i], "-screenshots") == 0) {
                if (i + 1 < *argc)
                    set_screenshot_pattern(argv[++i]);
                else
                    Aprint("Missing argument for '-screenshots'");
                continue;
            }
            if (strcmp(argv[i], "-help") == 0)
                Aprint("\t-screenshots <p> Set filename pattern for screenshots");
            argv[j++] = argv[i];
        }
        if (j < *argc) argv[j] = nullptr;
        *argc = j;
    }
    if (atari_screen == nullptr) atari_screen = static_cast<uint8_t *>(Util_malloc(SCREEN_BYTES));
    return 1;
}

// ---------------------------------------------------------------- overlays

// One overlay glyph with its top-left corner at buffer column x, row y.
static void draw_glyph(int x, int y, int glyph, uint8_t ink, uint8_t paper) {
    for (int row = 0; row < 7; row++) {
        uint8_t *p = atari_screen + (y + row) * ATARI_WIDTH + x;
        uint8_t bits = small_font[glyph][row];
        for (int col = 0; col < 5; col++)
            p[col] = (bits & (0x10 >> col)) ? ink : paper;
    }
}

// The decimal digits of n, the last one with its left column at x, the others leftwards.
static void draw_number(int x, int y, unsigned int n, uint8_t ink, uint8_t paper) {
    do {
        draw_glyph(x, y, n % 10, ink, paper);
        n /= 10;
        x -= 5;
    } while (n > 0);
}

void Screen_DrawAtariSpeed(void) {
    if (!show_atari_speed) return;
    if (nframes - (unsigned int)last_updated > 24) {
        last_updated = (int)nframes;
        percent_display = percent_atari_speed;
    }
    if (percent_display >= 99 && percent_display <= 101) return;
    int y = screen_visible_y2 - 7;
    draw_glyph(screen_visible_x1 + 25, y, GLYPH_PERCENT, 0x0C, 0x00);
    draw_number(screen_visible_x1 + 20, y, (unsigned int)percent_display, 0x0C, 0x00);
}

void Screen_DrawDiskLED(void) {
    if (sio_last_op_time <= 0) return;
    sio_last_op_time--;
    int y = screen_visible_y2 - 7;
    if (show_disk_led)
        draw_glyph(screen_visible_x2 - 5, y, (unsigned int)sio_last_drive % 10, 0x00,
                   sio_last_op == 0 ? 0xAC : 0x2B);
    if (show_sector_counter)
        draw_number(screen_visible_x2 - 10, y, (unsigned int)sio_last_sector, 0x00, 0x88);
}

// ---------------------------------------------------------------- names

static int file_exists(const char *name) {
    struct stat st;
    return stat(name, &st) == 0;
}

// The pattern holds exactly one integer conversion and no other (every '%' is doubled), and is
// shorter than PATTERN_LIMIT, so the name always fits the buffer.
void Screen_FindScreenshotFilename(char *buffer) {
    for (;;) {
        if (++no >= screenshot_no_max) {
            no = 0;
            overwrite = 1;
        }
        snprintf(buffer, SCREENSHOT_FILENAME_MAX, screenshot_filename_format, no);
        if (overwrite || !file_exists(buffer)) return;
    }
}

// ---------------------------------------------------------------- writers

static int component(int colour, int shift) {
    return (colortable[colour] >> shift) & 0xff;
}

// Component `shift` (16 red, 8 green, 0 blue) of the blend of two colour values.
static uint8_t blend(uint8_t a, uint8_t b, int shift) {
    return (uint8_t)((component(a, shift) + component(b, shift)) / 2);
}

static void put_le16(uint8_t *p, int v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

// Run-length encode one plane line: runs of 1-63 equal bytes, within the line.
static size_t pcx_encode(const uint8_t *line, int n, uint8_t *out) {
    size_t len = 0;
    for (int i = 0; i < n;) {
        uint8_t v = line[i];
        int run = 1;
        while (i + run < n && run < 63 && line[i + run] == v)
            run++;
        if (run > 1 || v >= 0xC0) out[len++] = (uint8_t)(0xC0 + run);
        out[len++] = v;
        i += run;
    }
    return len;
}

static int save_pcx(FILE *fp, const uint8_t *a, const uint8_t *b) {
    const int planes = b ? 3 : 1;
    uint8_t header[128] = {0};
    header[0] = 0x0A; // manufacturer
    header[1] = 5;    // version
    header[2] = 1;    // run-length encoded
    header[3] = 8;    // bits per pixel and plane
    put_le16(header + 8, SHOT_WIDTH - 1);
    put_le16(header + 10, ATARI_HEIGHT - 1);
    header[65] = (uint8_t)planes;
    put_le16(header + 66, SHOT_WIDTH);
    put_le16(header + 68, 1); // palette type
    put_le16(header + 70, SHOT_WIDTH);
    put_le16(header + 72, ATARI_HEIGHT);
    int ok = fwrite(header, sizeof header, 1, fp) == 1;
    uint8_t line[SHOT_WIDTH], out[2 * SHOT_WIDTH];
    for (int y = 0; y < ATARI_HEIGHT && ok; y++) {
        const uint8_t *pa = a + y * ATARI_WIDTH + SHOT_X0;
        const uint8_t *pb = b ? b + y * ATARI_WIDTH + SHOT_X0 : nullptr;
        for (int plane = 0; plane < planes && ok; plane++) {
            for (int x = 0; x < SHOT_WIDTH; x++)
                line[x] = pb ? blend(pa[x], pb[x], 16 - 8 * plane) : pa[x];
            size_t len = pcx_encode(line, SHOT_WIDTH, out);
            ok = fwrite(out, 1, len, fp) == len;
        }
    }
    if (!b && ok) {
        uint8_t palette[1 + 768];
        palette[0] = 0x0C;
        for (int i = 0; i < 256; i++)
            for (int c = 0; c < 3; c++)
                palette[1 + 3 * i + c] = (uint8_t)component(i, 16 - 8 * c);
        ok = fwrite(palette, sizeof palette, 1, fp) == 1;
    }
    return ok;
}

// libpng reports errors by a long jump back here; nothing with a destructor lives in this
// function, and rgb is allocated before the jump point and not changed after it.
static int save_png(FILE *fp, const uint8_t *a, const uint8_t *b) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return 0;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return 0;
    }
    uint8_t *rgb = b ? static_cast<uint8_t *>(Util_malloc(SHOT_WIDTH * 3)) : nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        free(rgb);
        return 0;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, SHOT_WIDTH, ATARI_HEIGHT, 8, b ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    if (!b) {
        for (int i = 0; i < 256; i++) {
            palette[i].red = (png_byte)component(i, 16);
            palette[i].green = (png_byte)component(i, 8);
            palette[i].blue = (png_byte)component(i, 0);
        }
        png_set_PLTE(png, info, palette, 256);
    }
    png_write_info(png, info);
    for (int y = 0; y < ATARI_HEIGHT; y++) {
        const uint8_t *pa = a + y * ATARI_WIDTH + SHOT_X0;
        if (b) {
            const uint8_t *pb = b + y * ATARI_WIDTH + SHOT_X0;
            for (int x = 0; x < SHOT_WIDTH; x++)
                for (int c = 0; c < 3; c++)
                    rgb[3 * x + c] = blend(pa[x], pb[x], 16 - 8 * c);
            png_write_row(png, rgb);
        } else {
            png_write_row(png, const_cast<png_bytep>(pa));
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    free(rgb);
    return 1;
}

// A file that could not be written completely (libpng failure, full disk) gives 0.
int Screen_SaveScreenshot(const char *filename, int interlaced) {
    size_t len = strlen(filename);
    if (len < 4) return 0;
    const char *ext = filename + len - 4;
    int is_pcx = strcasecmp(ext, ".pcx") == 0;
    if (!is_pcx && strcasecmp(ext, ".png") != 0) return 0;
    // Written whole or not at all: a failed picture leaves no part of itself, and an older
    // picture of that name stays as it was.
    Util_SafeFile out;
    if (!Util_SafeBegin(&out, filename)) return 0;
    uint8_t *frame_a = atari_screen;
    uint8_t *frame_b = nullptr;
    if (interlaced) {
        // One more frame into a second buffer; the picture blends the two.
        frame_b = static_cast<uint8_t *>(Util_malloc(SCREEN_BYTES));
        atari_screen = frame_b;
        ANTIC_Frame(1);
        atari_screen = frame_a;
    }
    int ok = is_pcx ? save_pcx(out.fp, frame_a, frame_b) : save_png(out.fp, frame_a, frame_b);
    free(frame_b);
    return Util_SafeCommit(&out, ok != 0) ? 1 : 0;
}

int Screen_SaveNextScreenshot(int interlaced) {
    char filename[SCREENSHOT_FILENAME_MAX];
    Screen_FindScreenshotFilename(filename);
    return Screen_SaveScreenshot(filename, interlaced);
}
