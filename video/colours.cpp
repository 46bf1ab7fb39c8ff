// The palette: the built-in table, palette files, the generated palette and the adjustment of
// black level, white level and saturation, all chosen by command-line options at start-up.
#include "video/colours.h"
#include "core/log.h"
#include "core/util.h"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

// The built-in palette, by hue (rows) and luminance 0-15, 0xRRGGBB.
int colortable[256] = {
    0x000000, 0x3B3B3B, 0x494949, 0x575757, 0x656565, 0x737373, 0x818181, 0x8F8F8F, // hue 0, luminance 0-7
    0x9D9D9D, 0xABABAB, 0xB9B9B9, 0xC7C7C7, 0xD5D5D5, 0xE3E3E3, 0xF1F1F1, 0xFFFFFF, // hue 0, luminance 8-15
    0x5C2300, 0x6A3100, 0x783F00, 0x864D0A, 0x945B18, 0xA26926, 0xB07734, 0xBE8542, // hue 1, luminance 0-7
    0xCC9350, 0xDAA15E, 0xE8AF6C, 0xF6BD7A, 0xFFCB88, 0xFFD996, 0xFFE7A4, 0xFFF5B2, // hue 1, luminance 8-15
    0x691409, 0x772217, 0x853025, 0x933E33, 0xA14C41, 0xAF5A4F, 0xBD685D, 0xCB766B, // hue 2, luminance 0-7
    0xD98479, 0xE79287, 0xF5A095, 0xFFAEA3, 0xFFBCB1, 0xFFCABF, 0xFFD8CD, 0xFFE6DB, // hue 2, luminance 8-15
    0x6C0A38, 0x7A1846, 0x882654, 0x963462, 0xA44270, 0xB2507E, 0xC05E8C, 0xCE6C9A, // hue 3, luminance 0-7
    0xDC7AA8, 0xEA88B6, 0xF896C4, 0xFFA4D2, 0xFFB2E0, 0xFFC0EE, 0xFFCEFC, 0xFFDCFF, // hue 3, luminance 8-15
    0x640565, 0x721373, 0x802181, 0x8E2F8F, 0x9C3D9D, 0xAA4BAB, 0xB859B9, 0xC667C7, // hue 4, luminance 0-7
    0xD475D5, 0xE283E3, 0xF091F1, 0xFE9FFF, 0xFFADFF, 0xFFBBFF, 0xFFC9FF, 0xFFD7FF, // hue 4, luminance 8-15
    0x520789, 0x601597, 0x6E23A5, 0x7C31B3, 0x8A3FC1, 0x984DCF, 0xA65BDD, 0xB469EB, // hue 5, luminance 0-7
    0xC277F9, 0xD085FF, 0xDE93FF, 0xECA1FF, 0xFAAFFF, 0xFFBDFF, 0xFFCBFF, 0xFFD9FF, // hue 5, luminance 8-15
    0x3A109C, 0x481EAA, 0x562CB8, 0x643AC6, 0x7248D4, 0x8056E2, 0x8E64F0, 0x9C72FE, // hue 6, luminance 0-7
    0xAA80FF, 0xB88EFF, 0xC69CFF, 0xD4AAFF, 0xE2B8FF, 0xF0C6FF, 0xFED4FF, 0xFFE2FF, // hue 6, luminance 8-15
    0x1F1E9C, 0x2D2CAA, 0x3B3AB8, 0x4948C6, 0x5756D4, 0x6564E2, 0x7372F0, 0x8180FE, // hue 7, luminance 0-7
    0x8F8EFF, 0x9D9CFF, 0xABAAFF, 0xB9B8FF, 0xC7C6FF, 0xD5D4FF, 0xE3E2FF, 0xF1F0FF, // hue 7, luminance 8-15
    0x072E89, 0x153C97, 0x234AA5, 0x3158B3, 0x3F66C1, 0x4D74CF, 0x5B82DD, 0x6990EB, // hue 8, luminance 0-7
    0x779EF9, 0x85ACFF, 0x93BAFF, 0xA1C8FF, 0xAFD6FF, 0xBDE4FF, 0xCBF2FF, 0xD9FFFF, // hue 8, luminance 8-15
    0x003E65, 0x034C73, 0x115A81, 0x1F688F, 0x2D769D, 0x3B84AB, 0x4992B9, 0x57A0C7, // hue 9, luminance 0-7
    0x65AED5, 0x73BCE3, 0x81CAF1, 0x8FD8FF, 0x9DE6FF, 0xABF4FF, 0xB9FFFF, 0xC7FFFF, // hue 9, luminance 8-15
    0x004B38, 0x005946, 0x096754, 0x177562, 0x258370, 0x33917E, 0x419F8C, 0x4FAD9A, // hue 10, luminance 0-7
    0x5DBBA8, 0x6BC9B6, 0x79D7C4, 0x87E5D2, 0x95F3E0, 0xA3FFEE, 0xB1FFFC, 0xBFFFFF, // hue 10, luminance 8-15
    0x005209, 0x006017, 0x0C6E25, 0x1A7C33, 0x288A41, 0x36984F, 0x44A65D, 0x52B46B, // hue 11, luminance 0-7
    0x60C279, 0x6ED087, 0x7CDE95, 0x8AECA3, 0x98FAB1, 0xA6FFBF, 0xB4FFCD, 0xC2FFDB, // hue 11, luminance 8-15
    0x005300, 0x0B6100, 0x196F00, 0x277D0A, 0x358B18, 0x439926, 0x51A734, 0x5FB542, // hue 12, luminance 0-7
    0x6DC350, 0x7BD15E, 0x89DF6C, 0x97ED7A, 0xA5FB88, 0xB3FF96, 0xC1FFA4, 0xCFFFB2, // hue 12, luminance 8-15
    0x134E00, 0x215C00, 0x2F6A00, 0x3D7800, 0x4B8600, 0x59940B, 0x67A219, 0x75B027, // hue 13, luminance 0-7
    0x83BE35, 0x91CC43, 0x9FDA51, 0xADE85F, 0xBBF66D, 0xC9FF7B, 0xD7FF89, 0xE5FF97, // hue 13, luminance 8-15
    0x2D4300, 0x3B5100, 0x495F00, 0x576D00, 0x657B00, 0x738901, 0x81970F, 0x8FA51D, // hue 14, luminance 0-7
    0x9DB32B, 0xABC139, 0xB9CF47, 0xC7DD55, 0xD5EB63, 0xE3F971, 0xF1FF7F, 0xFFFF8D, // hue 14, luminance 8-15
    0x463300, 0x544100, 0x624F00, 0x705D00, 0x7E6B00, 0x8C790B, 0x9A8719, 0xA89527, // hue 15, luminance 0-7
    0xB6A335, 0xC4B143, 0xD2BF51, 0xE0CD5F, 0xEEDB6D, 0xFCE97B, 0xFFF789, 0xFFFF97, // hue 15, luminance 8-15
};

static int clamp_component(int x) {
    return x < 0 ? 0 : x > 255 ? 255 : x;
}

// A double to a component: truncated toward zero, then clamped. The double is clamped first,
// since converting a value beyond the range of int is undefined.
static int clamp_double(double x) {
    if (!(x > -1.0)) return 0; // also NaN
    if (x > 255.0) return 255;
    return clamp_component((int)x);
}

void Palette_SetRGB(int i, int r, int g, int b) {
    colortable[i] = (clamp_component(r) << 16) | (clamp_component(g) << 8) | clamp_component(b);
}

int Palette_Read(const char *filename) {
    FILE *fp = Util_fopenRegular(filename, "rb");
    if (fp == nullptr) return 0;
    for (int i = 0; i < 256; i++) {
        for (int shift = 16; shift >= 0; shift -= 8) {
            int c = fgetc(fp);
            if (c == EOF) {
                fclose(fp);
                return 0;
            }
            // An entry is replaced once its first byte arrives: a file that ends between two
            // entries leaves the next entry as it was.
            if (shift == 16) colortable[i] = 0;
            colortable[i] |= c << shift;
        }
    }
    fclose(fp);
    return 1;
}

// A double truncated toward zero and bounded far beyond any component, so that sums of a few
// of them stay within int whatever the levels given.
static int trunc_bounded(double x) {
    constexpr double BOUND = 1 << 20;
    if (!(x > -BOUND)) return -(1 << 20); // also NaN
    if (x > BOUND) return 1 << 20;
    return (int)x;
}

void Palette_Generate(int black, int white, int colshift) {
    for (int h = 0; h < 16; h++) {
        int dr = 0, dg = 0, db = 0;
        if (h > 0) {
            double angle = M_PI * (h / 7.0 - colshift * 0.01);
            double range = (double)white - black;
            dr = trunc_bounded(range * cos(angle) * 4 / 15);
            dg = trunc_bounded(range * cos(angle + 2 * M_PI / 3) * 8 / 59);
            db = trunc_bounded(range * cos(angle + 4 * M_PI / 3) * 8 / 11);
        }
        for (int l = 0; l < 16; l++) {
            int y = trunc_bounded((double)(black + (int64_t)white * l / 15));
            Palette_SetRGB(h * 16 + l, y + dr, y + dg, y + db);
        }
    }
}

static int red_of(int c) {
    return (c >> 16) & 0xff;
}
static int green_of(int c) {
    return (c >> 8) & 0xff;
}
static int blue_of(int c) {
    return c & 0xff;
}
static double luma_of(int c) {
    return 0.30 * red_of(c) + 0.59 * green_of(c) + 0.11 * blue_of(c);
}

// When entries 0 and 15 have the same luma the luminance range cannot be rescaled; the table
// is then left as it is rather than filled with values of an infinite scale.
void Palette_Adjust(int black, int white, int colintens) {
    double y0 = luma_of(colortable[0]);
    double y15 = luma_of(colortable[15]);
    if (y15 == y0) return;
    double scale = ((double)white - black) / (y15 - y0);
    double colscale = scale * colintens * 0.01;
    for (int i = 0; i < 256; i++) {
        int c = colortable[i];
        double luma = luma_of(c);
        double y = black + scale * (luma - y0);
        colortable[i] = (clamp_double(y + colscale * (red_of(c) - luma)) << 16) |
                        (clamp_double(y + colscale * (green_of(c) - luma)) << 8) |
                        clamp_double(y + colscale * (blue_of(c) - luma));
    }
}

// Ranges of the numeric options. Levels are components; a saturation of 1000 % already
// drives every colour to its limits; the colour shift turns the hues a full circle over 200.
struct NumericOption {
    const char *name;
    int lowest, highest;
};
static const NumericOption numeric_options[] = {
    {"-black", 0, 255},    // black level
    {"-white", 0, 255},    // white level
    {"-colors", 0, 1000},  // saturation, percent
    {"-colshift", 0, 200}, // colour shift, hundredths of half a turn
};

// The value of a numeric option into *value; false after a message naming the option when it is
// not a whole number in its range.
static bool option_value(const NumericOption &o, const char *text, int *value) {
    int n = Util_sscandec(text);
    if (n < 0) {
        Aprint("Invalid argument for '%s': '%s' is not a number", o.name, text);
        return false;
    }
    if (n < o.lowest || n > o.highest) {
        Aprint("Invalid argument for '%s': %d is outside %d-%d", o.name, n, o.lowest, o.highest);
        return false;
    }
    *value = n;
    return true;
}

// A refused value leaves the table as it is and makes the result 0; the scan goes on, so that
// every option of this module still leaves the list.
int Palette_Initialise(int *argc, char *argv[]) {
    int black = 0, white = 255, colintens = 100, colshift = 30;
    int *const numeric_values[] = {&black, &white, &colintens, &colshift}; // by numeric_options
    int generate = 0, adjust = 0;
    bool refused = false;
    if (*argc < 2) return 1;
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        const char *opt = argv[i];
        int numeric = -1;
        for (int k = 0; k < 4; k++)
            if (strcmp(opt, numeric_options[k].name) == 0) numeric = k;
        if (numeric >= 0 || strcmp(opt, "-palette") == 0) {
            // An option without its value at the end of the list is dropped; nothing past the
            // list is read.
            if (i + 1 >= *argc) {
                Aprint("Missing argument for '%s'", opt);
                continue;
            }
            const char *value = argv[++i];
            if (numeric < 0) {
                Palette_Read(value);
            } else if (!option_value(numeric_options[numeric], value, numeric_values[numeric])) {
                refused = true;
            } else if (strcmp(opt, "-colshift") != 0) {
                adjust = 1;
            }
            continue;
        }
        if (strcmp(opt, "-genpal") == 0) {
            generate = 1;
            continue;
        }
        if (strcmp(opt, "-help") == 0) {
            Aprint("\t-palette <file>  Use external palette");
            Aprint("\t-black <0-255>   Set black level");
            Aprint("\t-white <0-255>   Set white level");
            Aprint("\t-colors <num>    Set colors saturation");
            Aprint("\t-genpal          Generate artificial palette");
            Aprint("\t-colshift <num>  Set color shift (-genpal only)");
        }
        argv[j++] = argv[i];
    }
    if (j < *argc) argv[j] = nullptr;
    *argc = j;
    if (refused) return 0;
    if (generate) Palette_Generate(black, white, colshift);
    if (adjust) Palette_Adjust(black, white, colintens);
    return 1;
}
