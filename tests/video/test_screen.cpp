// The screen buffer's overlays and screenshots: name patterns, automatic names, the PCX and
// PNG writers and the interlaced blend.
#include "core/atari.h"
#include "core/memory.h"
#include "devices/sio.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include "tests/support/safe_write.h"
#include "tests/support/tempdir.h"
#include "video/colours.h"
#include "video/screen.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns the arguments that Screen_Initialise() left in place, so a caller can see which ones it
// took out. The result 1 is checked here for all callers.
std::vector<std::string> RunInitialise(std::vector<std::string> args) {
    support::Args a(args);
    EXPECT_EQ(Screen_Initialise(&a.argc, a.argv()), 1);
    return a.Kept();
}

class Screen : public ::testing::Test {
  protected:
    support::FreshMachine machine; // the screen buffer comes with it
    support::TempHome home;
    // Initialised from home, so it must stay declared after it: members are built in the order of
    // declaration.
    const std::string dir = home.dir();
    void Touch(const std::string &name) {
        FILE *f = fopen((dir + "/" + name).c_str(), "wb");
        // A fatal assertion ends only this helper. The calling test runs on without the file.
        ASSERT_NE(f, nullptr);
        fclose(f);
    }
    bool Exists(const std::string &name) {
        struct stat st;
        return stat((dir + "/" + name).c_str(), &st) == 0;
    }
    // Returns a reference, so tests can set pixels as well as read them. x counts from the left of
    // the whole buffer: the first column of the picture is 24.
    static uint8_t &Pixel(int x, int y) { return atari_screen[y * ATARI_WIDTH + x]; }
    // A pattern that differs in every column and row of the picture (columns 24..359).
    static void FillPattern() {
        // Values wrap at 256, but neighbours differ by 7 across and by 3 down: (24,0) is 168,
        // (25,0) is 175 and (24,1) is 171. A picture shifted by one column or row therefore cannot
        // match.
        for (int y = 0; y < ATARI_HEIGHT; y++)
            for (int x = 0; x < ATARI_WIDTH; x++)
                Pixel(x, y) = (uint8_t)(x * 7 + y * 3);
    }
};

// ---------------------------------------------------------------- name patterns

TEST_F(Screen, PatternOptionBecomesANumberedFormat) {
    struct Case {
        std::string pattern;
        std::string format;
        int no_max;
    };
    const std::string long_name(4083, 'a'); // 4083 + "%01d" reaches the limit of 4087
    const Case cases[] = {
        {"pic##.pcx", "pic%02d.pcx", 100},
        {"shot#.pcx", "shot%01d.pcx", 10},
        {"a%b#", "a%%b%01d", 10},
        {"#########.png", "%09d.png", 1000000000},
        {"same.png", "same.png", 1},
        {"x#y#", "atari%03d.png", 1000},           // two runs
        {"##########.png", "atari%03d.png", 1000}, // ten in a row
        {long_name + "#", "atari%03d.png", 1000},
        {long_name.substr(1) + "#", long_name.substr(1) + "%01d", 10}, // one shorter: fits
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.pattern.substr(0, 20));
        strcpy(screenshot_filename_format, "unchanged");
        EXPECT_EQ(RunInitialise({"zelmorix", "-screenshots", c.pattern, "disk.atr"}),
                  (std::vector<std::string>{"zelmorix", "disk.atr"}));
        EXPECT_EQ(std::string(screenshot_filename_format), c.format);
        EXPECT_EQ(screenshot_no_max, c.no_max);
    }
}

// After "-help" the program goes on, so the buffer is allocated all the same.
TEST_F(Screen, PatternOptionWithoutValueOrHelpKeepsThePattern) {
    free(atari_screen);
    // The pointer is cleared after the free so that the last check can tell a new buffer from the
    // old address.
    atari_screen = nullptr;
    // Here -screenshots is the last argument and has no value. It is still removed, and
    // initialisation succeeds.
    EXPECT_EQ(RunInitialise({"zelmorix", "-help", "-screenshots"}),
              (std::vector<std::string>{"zelmorix", "-help"}));
    EXPECT_STREQ(screenshot_filename_format, "atari%03d.png");
    EXPECT_NE(atari_screen, nullptr);
}

// ---------------------------------------------------------------- automatic names

TEST_F(Screen, AutomaticNamesSkipExistingFilesThenWrapAndOverwrite) {
    RunInitialise({"zelmorix", "-screenshots", dir + "/shot#.pcx"});
    Touch("shot0.pcx");
    Touch("shot1.pcx");
    Touch("shot5.pcx");
    // Numbers 2 to 9 are handed out with 5 skipped. After that all ten names are taken, so the
    // search starts again from 0 and no longer skips existing files, which is why shot2.pcx comes
    // up twice.
    const char *expected[] = {"shot2.pcx", "shot3.pcx", "shot4.pcx", "shot6.pcx", "shot7.pcx",
                              "shot8.pcx", "shot9.pcx", "shot0.pcx", "shot1.pcx", "shot2.pcx"};
    char name[SCREENSHOT_FILENAME_MAX];
    for (const char *e : expected) {
        Screen_FindScreenshotFilename(name);
        EXPECT_EQ(std::string(name), dir + "/" + e);
        // Creating each file as its name is handed out is what fills all ten numbers and brings on
        // the wrap.
        Touch(e);
    }
    EXPECT_EQ(overwrite, 1);
}

TEST_F(Screen, PercentSignInThePatternStaysInTheName) {
    RunInitialise({"zelmorix", "-screenshots", dir + "/a%b#"});
    char name[SCREENSHOT_FILENAME_MAX];
    Screen_FindScreenshotFilename(name);
    // The doubled percent sign of the stored format becomes a single one again when the number is
    // filled in. Left single, it would be read as the start of a conversion.
    EXPECT_EQ(std::string(name), dir + "/a%b0");
}

TEST_F(Screen, NextScreenshotTakesTheFirstFreeNumber) {
    RunInitialise({"zelmorix", "-screenshots", dir + "/atari###.png"});
    Touch("atari000.png");
    Touch("atari001.png");
    EXPECT_EQ(Screen_SaveNextScreenshot(0), 1);
    EXPECT_TRUE(Exists("atari002.png"));
    // Files 000 and 001 exist, so 002 is used, and one call must not write a second file.
    EXPECT_FALSE(Exists("atari003.png"));
}

// ---------------------------------------------------------------- PNG

struct PngImage {
    png_uint_32 width = 0, height = 0;
    // -1 is no PNG colour type, so an image that could not be read fails the checks instead of
    // passing for a real one.
    int colour_type = -1, bit_depth = 0;
    std::vector<png_color> palette;
    // Raw bytes as libpng delivers them: one per pixel in a palette image, three in an RGB image.
    std::vector<std::vector<uint8_t>> rows;
};

PngImage ReadPng(const std::string &path) {
    PngImage img;
    FILE *fp = fopen(path.c_str(), "rb");
    EXPECT_NE(fp, nullptr) << path;
    // EXPECT_NE does not stop the function, so the null file has to be caught before libpng gets
    // it.
    if (!fp) return img;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handlers were given, so libpng reports an error by jumping back to this point with
    // a non-zero value. It must be set before the first read. The caller then gets an empty image
    // with width 0 next to the recorded failure.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng could not read " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(fp);
        return PngImage();
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    img.width = png_get_image_width(png, info);
    img.height = png_get_image_height(png, info);
    img.colour_type = png_get_color_type(png, info);
    img.bit_depth = png_get_bit_depth(png, info);
    png_colorp pal;
    int npal = 0;
    if (png_get_PLTE(png, info, &pal, &npal)) img.palette.assign(pal, pal + npal);
    // The rows need their full size before reading, because png_read_row() writes straight into
    // them. The size comes from libpng, so palette and RGB images both fit.
    img.rows.assign(img.height, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto &r : img.rows)
        png_read_row(png, r.data(), nullptr);
    // Reads on to the end of the file, so a damaged or missing end of the PNG is an error too.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(fp);
    return img;
}

TEST_F(Screen, PngScreenshotHoldsColumns24To359AndThePalette) {
    FillPattern();
    const std::string path = dir + "/shot.PNG"; // the extension in any case
    ASSERT_EQ(Screen_SaveScreenshot(path.c_str(), 0), 1);
    PngImage img = ReadPng(path);
    ASSERT_EQ(img.width, 336u);
    ASSERT_EQ(img.height, 240u);
    EXPECT_EQ(img.colour_type, PNG_COLOR_TYPE_PALETTE);
    EXPECT_EQ(img.bit_depth, 8);
    ASSERT_EQ(img.palette.size(), 256u);
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 336; x++) {
            uint8_t v = img.rows[y][x];
            ASSERT_EQ(v, Pixel(x + 24, y)) << "pixel " << x << "," << y;
            const png_color &c = img.palette[v];
            ASSERT_EQ(c.red << 16 | c.green << 8 | c.blue, colortable[Pixel(x + 24, y)])
                << "colour " << (int)v;
        }
}

TEST_F(Screen, ScreenshotRefusesOtherNamesAndUnwritablePaths) {
    // One name has another extension, one ends in png without a dot, one is empty, and one has a
    // good extension in a directory that cannot be opened.
    const std::string names[] = {dir + "/shot.gif", dir + "/png", "", "/nonexistent/dir/shot.png"};
    for (const std::string &n : names) {
        EXPECT_EQ(Screen_SaveScreenshot(n.c_str(), 0), 0) << n;
    }
    // The extension has to be refused before the file is opened, or an empty file would be left
    // behind.
    EXPECT_FALSE(Exists("shot.gif"));
}

// On a full disk no picture is half written: a new name stays free, an older picture of that
// name stays whole, and no temporary file is left beside them.
TEST_F(Screen, AFailedScreenshotLeavesNoPartOfItself) {
    FillPattern();
    const std::string old_bytes = "an older picture";
    for (const char *name : {"new.png", "new.pcx", "old.png", "old.pcx"}) {
        const bool has_old = name[0] == 'o';
        const std::string path = dir + "/" + name;
        if (has_old) home.Write(name, old_bytes);
        for (int interlaced : {0, 1}) {
            support::FileSizeLimit disk(512); // less than either format's header and palette
            if (!disk.active()) GTEST_SKIP() << "the file-size limit cannot be set here";
            EXPECT_EQ(Screen_SaveScreenshot(path.c_str(), interlaced), 0)
                << name << ", interlaced " << interlaced;
        }
        EXPECT_EQ(Exists(name), has_old) << name;
        if (has_old) {
            EXPECT_TRUE(support::FileBytes(path) == old_bytes) << name << ": the older picture";
        }
        EXPECT_TRUE(support::Temporaries(dir, name).empty()) << name;
    }
    // Without the limit the same picture is written over the older one.
    EXPECT_EQ(Screen_SaveScreenshot((dir + "/old.png").c_str(), 0), 1);
    EXPECT_FALSE(support::FileBytes(dir + "/old.png") == old_bytes);
}

// ---------------------------------------------------------------- PCX

TEST_F(Screen, PcxHeaderAndRunLengthLines) {
    struct Case {
        const char *what;
        std::vector<uint8_t> start; // first pixels of row 0 (columns 24...); the rest 0x94
        std::vector<uint8_t> code;  // expected start of row 0's encoding
    };
    const Case cases[] = {
        {"a whole line of 0x94: five full runs and one of 21",
         {},
         {0xFF, 0x94, 0xFF, 0x94, 0xFF, 0x94, 0xFF, 0x94, 0xFF, 0x94, 0xD5, 0x94}},
        {"a single 0xC5 between other values", {0x10, 0xC5, 0x11}, {0x10, 0xC1, 0xC5, 0x11, 0xFF, 0x94}},
        {"single values below 0xC0 stand alone, pairs are runs",
         {0xBF, 0x20, 0x20, 0x00},
         {0xBF, 0xC2, 0x20, 0x00, 0xFF, 0x94}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        memset(atari_screen, 0x94, ATARI_WIDTH * ATARI_HEIGHT);
        for (size_t i = 0; i < c.start.size(); i++)
            Pixel(24 + (int)i, 0) = c.start[i];
        const std::string path = dir + "/shot.pcx";
        ASSERT_EQ(Screen_SaveScreenshot(path.c_str(), 0), 1);
        std::vector<uint8_t> f = support::ReadFile(path);
        ASSERT_GT(f.size(), 128u + 769u);
        const uint8_t head[] = {0x0A, 5, 1, 8, 0, 0, 0, 0, 0x4F, 0x01, 0xEF, 0x00};
        EXPECT_EQ(std::vector<uint8_t>(f.begin(), f.begin() + 12), std::vector<uint8_t>(head, head + 12));
        EXPECT_EQ(f[65], 1);                // one plane
        EXPECT_EQ(f[66] | f[67] << 8, 336); // bytes per line
        EXPECT_EQ(f[68] | f[69] << 8, 1);   // palette type
        EXPECT_EQ(f[70] | f[71] << 8, 336);
        EXPECT_EQ(f[72] | f[73] << 8, 240);
        EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 128 + c.code.size()), c.code);
        // Rows 1-239 are whole lines of 0x94, each encoded by itself; then the palette.
        const size_t tail = 239 * 12 + 769;
        ASSERT_GE(f.size(), 128 + tail);
        for (size_t r = 0; r < 239; r++) {
            const size_t at = f.size() - tail + r * 12;
            ASSERT_EQ(f[at + 10], 0xD5) << "row " << r + 1;
        }
        const size_t pal = f.size() - 768;
        EXPECT_EQ(f[pal - 1], 0x0C);
        EXPECT_EQ(f[pal + 3 * 0x94] << 16 | f[pal + 3 * 0x94 + 1] << 8 | f[pal + 3 * 0x94 + 2],
                  colortable[0x94]);
        EXPECT_EQ(f[pal + 3 * 255 + 2], colortable[255] & 0xff);
    }
}

// ---------------------------------------------------------------- interlaced

// The second frame comes from a machine whose ANTIC has its DMA off (the bare machine): it is
// all background colour 0. Colour 0 is given a non-black value so that both frames count.
TEST_F(Screen, InterlacedScreenshotBlendsTwoFrames) {
    support::PowerOnBare();
    // The extra frame is a blank one: no DMA, every colour and player register 0.
    ANTIC_Reset();
    for (uint16_t reg = 0; reg < 0x1d; reg++)
        GTIA_PutByte(0xd000 + reg, 0);
    memory[0] = 0x4C; // JMP $0000: the processor idles through the extra frame
    memory[1] = 0x00;
    memory[2] = 0x00;
    colortable[0x00] = 0x204061;
    colortable[0x94] = 0x2D769D;
    colortable[0x0F] = 0xFFFFFF;
    memset(atari_screen, 0x94, ATARI_WIDTH * ATARI_HEIGHT);
    Pixel(24, 0) = 0x0F;
    uint8_t *before = atari_screen;
    const std::string png_path = dir + "/i.png", pcx_path = dir + "/i.pcx";
    ASSERT_EQ(Screen_SaveScreenshot(png_path.c_str(), 1), 1);
    EXPECT_EQ(atari_screen, before);
    PngImage img = ReadPng(png_path);
    ASSERT_EQ(img.height, 240u);
    EXPECT_EQ(img.colour_type, PNG_COLOR_TYPE_RGB);
    // (0x2D + 0x20) / 2, (0x76 + 0x40) / 2, (0x9D + 0x61) / 2 and (0xFF + 0x20) / 2 ...
    const std::vector<uint8_t> first = {0x8F, 0x9F, 0xB0, 0x26, 0x5B, 0x7F};
    EXPECT_EQ(std::vector<uint8_t>(img.rows[0].begin(), img.rows[0].begin() + 6), first);
    EXPECT_EQ(std::vector<uint8_t>(img.rows[239].end() - 3, img.rows[239].end()),
              (std::vector<uint8_t>{0x26, 0x5B, 0x7F}));

    ASSERT_EQ(Screen_SaveScreenshot(pcx_path.c_str(), 1), 1);
    std::vector<uint8_t> f = support::ReadFile(pcx_path);
    ASSERT_GT(f.size(), 128u);
    EXPECT_EQ(f[65], 3);
    // Row 0: red plane 0x8F then 335 x 0x26, green 0x9F then 0x5B, blue 0xB0 then 0x7F.
    const std::vector<uint8_t> red = {0x8F, 0xFF, 0x26, 0xFF, 0x26, 0xFF, 0x26,
                                      0xFF, 0x26, 0xFF, 0x26, 0xD4, 0x26};
    EXPECT_EQ(std::vector<uint8_t>(f.begin() + 128, f.begin() + 128 + red.size()), red);
    EXPECT_EQ(f[128 + red.size()], 0x9F);
    EXPECT_EQ(f[128 + red.size() + 1], 0xFF);
    EXPECT_EQ(f[128 + red.size() + 2], 0x5B);
    // Without a palette the file ends with the last blue run of row 239.
    EXPECT_EQ(f[f.size() - 2], 0xD5);
    EXPECT_EQ(f[f.size() - 1], 0x7F);
}

// ---------------------------------------------------------------- overlays

// Reads the 5x7 cell at (x, y) as glyph rows: bit 4 the left column set to `ink`.
std::vector<int> Cell(int x, int y, uint8_t ink) {
    std::vector<int> rows;
    for (int r = 0; r < 7; r++) {
        int bits = 0;
        // Columns 1 and 3 in ink give 0x08 | 0x02 = 0x0A. Paper and untouched screen both read as
        // 0, so the tests check single pixels to tell them apart.
        for (int c = 0; c < 5; c++)
            if (atari_screen[(y + r) * ATARI_WIDTH + x + c] == ink) bits |= 0x10 >> c;
        rows.push_back(bits);
    }
    return rows;
}

TEST_F(Screen, SpeedOverlayShowsThePercentOutsideNinetyNineTo101) {
    const std::vector<int> glyph4 = {0x00, 0x02, 0x06, 0x0A, 0x0E, 0x02, 0x00};
    const std::vector<int> glyph2 = {0x00, 0x0C, 0x02, 0x04, 0x08, 0x0E, 0x00};
    const std::vector<int> percent = {0x00, 0x0A, 0x02, 0x04, 0x08, 0x0A, 0x00};
    show_atari_speed = 1;
    struct Case {
        int speed;
        bool drawn;
    };
    // 42 has to come last: the check after the loop expects it to be still on display.
    const Case cases[] = {{100, false}, {99, false}, {101, false}, {42, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        memset(atari_screen, 0x55, ATARI_WIDTH * ATARI_HEIGHT);
        percent_atari_speed = c.speed;
        last_updated = (int)nframes - 25; // due for a new reading
        Screen_DrawAtariSpeed();
        // The reading is taken even when it is too close to 100 to be drawn.
        EXPECT_EQ(percent_display, c.speed);
        if (!c.drawn) {
            // This is the corner of the percent sign's cell. Drawn, it would hold paper, 0x00.
            EXPECT_EQ(Pixel(24 + 25, 233), 0x55);
            continue;
        }
        // The text is built from the right in cells five pixels wide: the percent sign at 49, then
        // 2 at 44 and 4 at 39. Row 233 is 240 - 7.
        EXPECT_EQ(Cell(24 + 25, 233, 0x0C), percent);
        EXPECT_EQ(Cell(24 + 20, 233, 0x0C), glyph2);
        EXPECT_EQ(Cell(24 + 15, 233, 0x0C), glyph4);
        EXPECT_EQ(Pixel(24 + 15, 233), 0x00); // paper
        EXPECT_EQ(Pixel(24 + 14, 233), 0x55); // no third digit
        EXPECT_EQ(Pixel(24 + 25, 232), 0x55); // nothing above the bottom seven rows
    }
    // Within 24 frames of the last reading the shown value stays.
    percent_atari_speed = 50;
    // One frame less than in the loop above, where 25 was enough for a new reading.
    last_updated = (int)nframes - 24;
    Screen_DrawAtariSpeed();
    EXPECT_EQ(percent_display, 42);
}

TEST_F(Screen, DiskLightShowsTheDriveInItsBoxForItsFrames) {
    const std::vector<int> glyph1 = {0x00, 0x04, 0x0C, 0x04, 0x04, 0x04, 0x00};
    const std::vector<int> glyph7 = {0x00, 0x0E, 0x02, 0x04, 0x04, 0x04, 0x00};
    const std::vector<int> glyph3 = {0x00, 0x0C, 0x02, 0x04, 0x02, 0x0C, 0x00};
    show_disk_led = 1;
    show_sector_counter = 1;
    sio_last_drive = 1;
    sio_last_sector = 37;
    struct Case {
        int op;
        uint8_t box;
    };
    const Case cases[] = {{1, 0x2B}, {0, 0xAC}}; // write red, read green
    for (const Case &c : cases) {
        SCOPED_TRACE(c.op);
        sio_last_op = c.op;
        sio_last_op_time = 2;
        // Each call uses up one of the two frames, so the third must draw nothing. The screen is
        // wiped before each call, or the light of the previous one would still be there.
        for (int call = 0; call < 3; call++) {
            memset(atari_screen, 0x55, ATARI_WIDTH * ATARI_HEIGHT);
            Screen_DrawDiskLED();
            if (call == 2) {
                EXPECT_EQ(Pixel(355, 233), 0x55) << "shown for two frames only";
                continue;
            }
            // Inverse video: the digit's set bits are black (0x00), the box the light colour.
            EXPECT_EQ(Cell(355, 233, 0x00), glyph1);
            EXPECT_EQ(Pixel(355, 233), c.box);
            // The sector number 37 goes to the left of the drive, last digit first, in a box of
            // its own colour. Untouched screen at 344 shows that no leading zero is drawn.
            EXPECT_EQ(Cell(350, 233, 0x00), glyph7);
            EXPECT_EQ(Cell(345, 233, 0x00), glyph3);
            EXPECT_EQ(Pixel(345, 233), 0x88);
            EXPECT_EQ(Pixel(344, 233), 0x55);
        }
        // The count stops at 0 and does not go negative on the third call.
        EXPECT_EQ(sio_last_op_time, 0);
    }
}

} // namespace
