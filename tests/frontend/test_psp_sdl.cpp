// The drawing toolkit: rectangles, text layout, the background picture and the host PNG.
#include "frontend/psp_font.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "tests/support/safe_write.h"
#include "tests/support/tempdir.h"
#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <gtest/gtest.h>
#include <png.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

uint16_t &At(int x, int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(back_surface->pixels) +
                                        y * back_surface->pitch)[x];
}

// Copies the screen row by row, so pixel (x, y) is element y * 320 + x of the result.
std::vector<uint16_t> Snapshot() {
    std::vector<uint16_t> v;
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            v.push_back(At(x, y));
    return v;
}

class PspSdl : public ::testing::Test {
  protected:
    void SetUp() override {
        if (back_surface == nullptr) {
            psp_sdl_init();
            SDL_CloseAudio(); // no sound needed; keep the callback off the synthesis of later tests
        }
        ASSERT_NE(back_surface, nullptr) << SDL_GetError();
        // At and Snapshot hard-code this size and two bytes per pixel, so a surface of another
        // shape must stop the test here, before it indexes wrongly.
        ASSERT_EQ(back_surface->w, 320);
        ASSERT_EQ(back_surface->h, 240);
        ASSERT_EQ(back_surface->format->BitsPerPixel, 16);
        ASSERT_EQ(back_surface->format->Rmask, 0xF800u) << "a 5-6-5 surface";
        // The background picture is tried once in a run: before it is kept, so that the one
        // loaded is what is put back.
        psp_sdl_blit_background();
        // Each test gets a new fixture and so a new guard, while the surfaces themselves live on
        // from test to test.
        keep_background = std::make_unique<support::Restore<SDL_Surface *>>(back2_surface);
    }
    std::unique_ptr<support::Restore<SDL_Surface *>> keep_background; // tests put their own pictures there
    // Every pixel different from its neighbours.
    static void FillPattern() {
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                At(x, y) = (uint16_t)(x * 131 + y * 977);
    }
    // The glyph rows found at (x, y): bit (width - 1) the left pixel, set where it is `ink`.
    static std::vector<int> GlyphAt(int x, int y, uint16_t ink) {
        // Reads the glyph in the font's own row format, so the result compares directly with font
        // bytes. In a six-pixel cell the left column is bit 5 (0x20); row 1 of 'A', 0x08, is thus
        // a single pixel in column 2. Pixels of any colour but `ink` read as clear.
        std::vector<int> rows;
        for (int r = 0; r < psp_font_height; r++) {
            int bits = 0;
            for (int c = 0; c < psp_font_width; c++)
                if (At(x + c, y + r) == ink) bits |= 1 << (psp_font_width - 1 - c);
            rows.push_back(bits);
        }
        return rows;
    }
};

// 'A' of the 6x10 font and '1' of the 8x8 font, as the fonts draw them.
const std::vector<int> A_6X10 = {0x00, 0x08, 0x14, 0x22, 0x22, 0x3E, 0x22, 0x22, 0x00, 0x00};

TEST_F(PspSdl, FontsHoldTheirCharacterSets) {
    // A glyph is ten bytes, one for each row, found at character code times ten.
    EXPECT_EQ(std::vector<int>(psp_font_6x10 + 'A' * 10, psp_font_6x10 + 'A' * 10 + 10), A_6X10);
    // DEC line drawing at 1-31: 18 is the horizontal line, 25 the vertical one, 2 the checkerboard.
    const uint8_t *horizontal = psp_font_6x10 + 18 * 10, *vertical = psp_font_6x10 + 25 * 10;
    // 0x3F sets all six columns: the line fills exactly one row from edge to edge, so neighbouring
    // cells join.
    EXPECT_EQ(std::count(horizontal, horizontal + 10, 0x3F), 1);
    // The same column is set in all ten rows, so stacked cells join as well.
    EXPECT_EQ(std::count(vertical, vertical + 10, 0x08), 10);
    // An XOR of 0x3F means that the first two rows differ in all six columns, as a checkerboard's
    // must.
    EXPECT_EQ(psp_font_6x10[2 * 10] ^ psp_font_6x10[2 * 10 + 1], 0x3F);
    // Code page 437: 'A', the smiley at 1, the full block at 0xDB.
    const uint8_t a8[] = {0x30, 0x78, 0xCC, 0xCC, 0xFC, 0xCC, 0xCC, 0x00};
    const uint8_t smiley[] = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
    EXPECT_EQ(memcmp(psp_font_8x8 + 'A' * 8, a8, 8), 0);
    EXPECT_EQ(memcmp(psp_font_8x8 + 1 * 8, smiley, 8), 0);
    EXPECT_EQ(std::count(psp_font_8x8 + 0xDB * 8, psp_font_8x8 + 0xDC * 8, 0xFF), 8);
    // GlyphAt and the expected 'A' in the text tests depend on the 6x10 font being the one
    // selected.
    EXPECT_EQ(psp_font, psp_font_6x10);
}

TEST_F(PspSdl, XorRectangleTwiceRestoresThePixelsAndNeverTouchesItsCorners) {
    struct Case {
        int x, y, w, h;
        int changed; // pixels changed by one XOR
    };
    // Width and height are added to the start, so a rectangle covers (w + 1) * (h + 1) pixels,
    // less its corners under XOR. The last case ends at 315 + 4 = 319 and 235 + 4 = 239.
    const Case cases[] = {
        {10, 20, 5, 3, 6 * 4 - 4}, // inclusive 6x4, four corners left
        {0, 0, 0, 0, 0},           // its only pixel is a corner
        {30, 40, 0, 3, 2},         // a column: its two ends are corners
        {315, 235, 4, 4, 25 - 4},  // up to the last pixel of the screen
    };
    // Any nonzero colour changes each pixel it is XORed into, so counting the differences counts
    // the pixels touched.
    const uint16_t colour = 0x5A5A;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h);
        FillPattern();
        const std::vector<uint16_t> before = Snapshot();
        psp_sdl_fill_rectangle(c.x, c.y, c.w, c.h, colour, PSP_SDL_XOR);
        int changed = 0;
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++) {
                uint16_t was = before[y * 320 + x];
                if (At(x, y) == was) continue;
                changed++;
                EXPECT_EQ(At(x, y), was ^ colour);
                EXPECT_TRUE(x >= c.x && x <= c.x + c.w && y >= c.y && y <= c.y + c.h) << x << "," << y;
            }
        EXPECT_EQ(changed, c.changed);
        // The count alone does not tell which pixels were spared, so two opposite corners are also
        // checked by position.
        EXPECT_EQ(At(c.x, c.y), before[c.y * 320 + c.x]);
        EXPECT_EQ(At(c.x + c.w, c.y + c.h), before[(c.y + c.h) * 320 + c.x + c.w]);
        psp_sdl_fill_rectangle(c.x, c.y, c.w, c.h, colour, PSP_SDL_XOR);
        EXPECT_TRUE(Snapshot() == before) << "a second XOR restores every pixel";
    }
}

TEST_F(PspSdl, FilledRectangleIsInclusiveAndNegativeSizesDrawNothing) {
    struct Case {
        int x, y, w, h;
        int filled;
    };
    const Case cases[] = {
        {5, 5, 0, 0, 1}, {5, 5, 2, 1, 6}, {5, 5, -1, 3, 0}, {5, 5, 3, -1, 0}, {318, 238, 5, 5, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
        psp_sdl_clear_screen(0);
        psp_sdl_fill_rectangle(c.x, c.y, c.w, c.h, 0x1234, 0);
        int filled = 0;
        for (uint16_t v : Snapshot())
            filled += v == 0x1234;
        EXPECT_EQ(filled, c.filled);
        if (c.filled) {
            EXPECT_EQ(At(c.x, c.y), 0x1234);
        }
    }
}

TEST_F(PspSdl, TextWrapsBeforeTheRightEdgeAndStopsAboveTheBottom) {
    // Sixty characters overflow one line from x = 10: 51 fit and nine are left for a second line.
    const std::string text(60, 'A');
    const uint16_t ink = 0xFFFF;
    struct Case {
        int x, y;
        int second_line_y; // -1: the text stops after its first line
    };
    // x = 10: glyphs at 10, 16, ... 310 (51 of them); the pen then reaches 316 >= 314.
    const Case cases[] = {{10, 20, 30}, {10, 230, -1}, {10, 224, -1}, {10, 220, 230}};
    // A second line is drawn only if all ten of its rows fit. From y = 220 it takes rows 230-239;
    // from 224 it would need rows 234-243, so the text stops, just as it does from 230.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "y " << c.y);
        psp_sdl_clear_screen(0);
        psp_sdl_print(c.x, c.y, text.c_str(), ink);
        EXPECT_EQ(GlyphAt(10, c.y, ink), A_6X10);
        EXPECT_EQ(GlyphAt(310, c.y, ink), A_6X10);
        // The glyph at 310 ends in column 315, which leaves the last four columns blank.
        for (int y = 0; y < 240; y++)
            for (int x = 316; x < 320; x++)
                ASSERT_EQ(At(x, y), 0) << "nothing right of the last glyph: " << x << "," << y;
        if (c.second_line_y < 0) {
            for (int y = c.y + 10; y < 240; y++)
                for (int x = 0; x < 320; x++)
                    ASSERT_EQ(At(x, y), 0) << x << "," << y;
        } else {
            EXPECT_EQ(GlyphAt(10, c.second_line_y, ink), A_6X10); // the 52nd character
            EXPECT_EQ(GlyphAt(58, c.second_line_y, ink), A_6X10); // the 60th
            // The nine characters left over start at 10, 16, ... 58, so the cell at 64 must be
            // empty.
            EXPECT_EQ(GlyphAt(64, c.second_line_y, ink), std::vector<int>(10, 0));
        }
    }
}

TEST_F(PspSdl, TextFlavoursTreatClearPixelsDifferently) {
    // A 24-bit background picture smaller than the screen: pixel (x, y) = (x, y, 200).
    SDL_Surface *bg = SDL_CreateRGBSurface(SDL_SWSURFACE, 16, 8, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    ASSERT_NE(bg, nullptr);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 16; x++) {
            uint8_t *p = static_cast<uint8_t *>(bg->pixels) + y * bg->pitch + 3 * x;
            p[0] = (uint8_t)(x * 16);
            p[1] = (uint8_t)(y * 32);
            p[2] = 200;
        }
    const uint16_t ink = 0xFFFF, paper = 0x00F0, old = 0x1111;
    struct Case {
        const char *what;
        int flavour; // 0 print, 1 fill_print, 2 back2_print
    };
    const Case cases[] = {{"transparent", 0}, {"on a colour", 1}, {"on the background", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        psp_sdl_clear_screen(old);
        back2_surface = bg;
        if (c.flavour == 0) psp_sdl_print(4, 0, "A", ink);
        if (c.flavour == 1) psp_sdl_fill_print(4, 0, "A", ink, paper);
        if (c.flavour == 2) psp_sdl_back2_print(4, 0, "A", ink);
        EXPECT_EQ(GlyphAt(4, 0, ink), A_6X10);
        // (5, 1) is clear in 'A'; (4, 9) lies below the 8 rows of the picture.
        const uint16_t clear_in_picture = c.flavour == 0   ? old
                                          : c.flavour == 1 ? paper
                                                           : psp_sdl_rgb(5 * 16, 32, 200);
        const uint16_t clear_below = c.flavour == 0 ? old : c.flavour == 1 ? paper : 0;
        EXPECT_EQ(At(5, 1), clear_in_picture);
        EXPECT_EQ(At(4, 9), clear_below);
    }
    psp_sdl_clear_screen(old);
    psp_sdl_back2_rectangle(14, 6, 3, 3);
    EXPECT_EQ(At(15, 7), psp_sdl_rgb(15 * 16, 7 * 32, 200));
    EXPECT_EQ(At(16, 7), 0) << "right of the picture";
    EXPECT_EQ(At(14, 9), 0) << "below the picture";
    EXPECT_EQ(At(18, 7), old) << "outside the rectangle";
    back2_surface = nullptr;
    psp_sdl_back2_rectangle(0, 0, 2, 2);
    EXPECT_EQ(At(1, 1), 0) << "no picture: black";
    SDL_FreeSurface(bg);
}

TEST_F(PspSdl, BackgroundIsThePictureOrBlack) {
    // The first call (in SetUp) loaded the menus' picture: the build's copy beside the tests.
    ASSERT_NE(back2_surface, nullptr) << "background.jpg beside the test program";
    EXPECT_EQ(back2_surface->w, 320);
    EXPECT_EQ(back2_surface->h, 240);
    back2_surface = nullptr; // the fixture puts it back
    // The pattern makes sure that a black screen afterwards comes from the blit and not from an
    // earlier test.
    FillPattern();
    psp_sdl_blit_background();
    for (uint16_t v : Snapshot())
        ASSERT_EQ(v, 0);
    SDL_Surface *bg = SDL_CreateRGBSurface(SDL_SWSURFACE, 4, 4, 24, 0x0000FF, 0x00FF00, 0xFF0000, 0);
    ASSERT_NE(bg, nullptr);
    SDL_FillRect(bg, nullptr, SDL_MapRGB(bg->format, 255, 0, 0));
    FillPattern();
    // The pattern gives 10 * 131 + 10 * 977 = 11080 here, neither black nor the picture's red. A
    // small picture leaves the screen around it alone, whereas having no picture blackens all of
    // it.
    const uint16_t outside = At(10, 10);
    back2_surface = bg;
    psp_sdl_blit_background();
    EXPECT_EQ(At(3, 3), 0xF800);
    EXPECT_EQ(At(10, 10), outside);
    back2_surface = nullptr;
    SDL_FreeSurface(bg);
}

// Returns one byte vector for each row, three bytes a pixel. On failure the result is empty and w
// and h may be unset, so callers start them at 0 and check before indexing.
std::vector<std::vector<uint8_t>> ReadRgbPng(const std::string &path, png_uint_32 &w, png_uint_32 &h) {
    std::vector<std::vector<uint8_t>> rows;
    FILE *fp = fopen(path.c_str(), "rb");
    EXPECT_NE(fp, nullptr) << path;
    if (!fp) return rows;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // With no error handler given, libpng reports a fatal error by jumping back here, so this must
    // come before the reading calls. The branch releases the reader and the file.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "unreadable " << path;
        png_destroy_read_struct(&png, &info, nullptr);
        fclose(fp);
        return {};
    }
    png_init_io(png, fp);
    png_read_info(png, info);
    w = png_get_image_width(png, info);
    h = png_get_image_height(png, info);
    EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
    EXPECT_EQ(png_get_bit_depth(png, info), 8);
    rows.assign(h, std::vector<uint8_t>(png_get_rowbytes(png, info)));
    for (auto &r : rows)
        png_read_row(png, r.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    fclose(fp);
    return rows;
}

// The front end's home directory in a fresh temporary directory.
class PspSdlFiles : public PspSdl {
  protected:
    support::FreshMachine machine;
    support::TempHome home;
    // Members are initialised in order of declaration, so this must stay below `home`, which it
    // reads.
    const std::string dir = home.dir();
    void SetUp() override {
        PspSdl::SetUp();
        snprintf(ATARI.atari_home_dir, sizeof ATARI.atari_home_dir, "%s", dir.c_str());
    }
};

TEST_F(PspSdlFiles, HostPngWidensFiveSixFiveByShifting) {
    struct Case {
        uint16_t pixel;
        uint8_t r, g, b;
    };
    const Case cases[] = {
        {0xFFFF, 248, 252, 248}, {0xF800, 248, 0, 0}, {0x07E0, 0, 252, 0}, {0x001F, 0, 0, 248},
        {0x8410, 128, 128, 128}, {0x0821, 8, 4, 8},   {0, 0, 0, 0}};
    FillPattern();
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++)
        At((int)i * 40, 239) = cases[i].pixel;
    const std::string path = dir + "/host.png";
    ASSERT_EQ(psp_sdl_save_png(path.c_str()), 1);
    png_uint_32 w = 0, h = 0;
    auto rows = ReadRgbPng(path, w, h);
    ASSERT_EQ(w, 320u);
    ASSERT_EQ(h, 240u);
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; i++) {
        const uint8_t *p = &rows[239][i * 40 * 3];
        EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}),
                  (std::vector<int>{cases[i].r, cases[i].g, cases[i].b}))
            << std::hex << cases[i].pixel;
    }
    // The rest of the picture is the screen, pixel by pixel.
    for (int y = 0; y < 239; y++)
        for (int x = 0; x < 320; x++) {
            uint16_t v = At(x, y);
            const uint8_t *p = &rows[y][x * 3];
            ASSERT_EQ(p[0] << 16 | p[1] << 8 | p[2], (v >> 11) << 19 | ((v >> 5) & 63) << 10 | (v & 31) << 3)
                << x << "," << y;
        }
    EXPECT_EQ(psp_sdl_save_png("/nonexistent/dir/host.png"), 0);
}

// On a full disk no host picture is half written, and an older one of that name stays whole.
TEST_F(PspSdlFiles, AFailedHostPngLeavesNoPartOfItself) {
    FillPattern();
    const std::string fresh = dir + "/fresh.png", old = home.Write("old.png", std::string("older"));
    {
        support::FileSizeLimit disk(512); // the picture needs far more
        if (!disk.active()) GTEST_SKIP() << "the file-size limit cannot be set here";
        EXPECT_EQ(psp_sdl_save_png(fresh.c_str()), 0);
        EXPECT_EQ(psp_sdl_save_png(old.c_str()), 0);
    }
    struct stat st;
    EXPECT_NE(stat(fresh.c_str(), &st), 0) << "no part of the new picture";
    EXPECT_EQ(support::FileBytes(old), "older");
    EXPECT_TRUE(support::Temporaries(dir, "fresh.png").empty());
    EXPECT_TRUE(support::Temporaries(dir, "old.png").empty());
    EXPECT_EQ(psp_sdl_save_png(old.c_str()), 1) << "without the limit";
    EXPECT_FALSE(support::FileBytes(old) == "older");
}

TEST_F(PspSdlFiles, ScreenshotsCountFromZeroToNineThenStartAgain) {
    // The id names the next file and moves on after the save, going from 9 back to 0.
    ATARI.psp_screenshot_id = 0;
    for (int i = 0; i < 10; i++) {
        psp_sdl_clear_screen(0x0000);
        psp_sdl_save_screenshot();
    }
    struct stat st;
    for (int i = 0; i < 10; i++)
        EXPECT_EQ(stat((dir + "/scr/screenshot_" + std::to_string(i) + ".png").c_str(), &st), 0) << i;
    EXPECT_EQ(ATARI.psp_screenshot_id, 0);
    // The first ten pictures are black, so a white one proves that file 0 was rewritten: its first
    // red byte becomes 248.
    psp_sdl_clear_screen(0xFFFF);
    psp_sdl_save_screenshot(); // the eleventh overwrites number 0
    EXPECT_EQ(ATARI.psp_screenshot_id, 1);
    EXPECT_NE(stat((dir + "/scr/screenshot_10.png").c_str(), &st), 0);
    png_uint_32 w = 0, h = 0;
    auto rows = ReadRgbPng(dir + "/scr/screenshot_0.png", w, h);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0][0], 248);
}

} // namespace
