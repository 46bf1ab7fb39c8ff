// The host display: the palette in host form, the copy of the screen buffer to the surface,
// the frame-rate text, the delayed host screenshot and the end without a video mode.
#include "frontend/psp_font.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include "host/atari_sdl.h"
#include "tests/support/args.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include "video/colours.h"
#include "video/screen.h"
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include "tests/support/death_test.h"
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

uint16_t HostPixel(int x, int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(MainScreen->pixels) +
                                        y * MainScreen->pitch)[x];
}
uint8_t &AtariPixel(int x, int y) {
    return atari_screen[y * ATARI_WIDTH + x];
}

// The front end's record as the program starts: no speed limit, no picture skipped.
class Display : public ::testing::Test {
  protected:
    void SetUp() override {
        if (MainScreen == nullptr) {
            support::Args none;
            ASSERT_EQ(Atari_Initialise(&none.argc, none.argv()), 1);
            // These tests need no sound; the audio callback would otherwise go on running the
            // synthesis while later tests in the same process drive it.
            SDL_CloseAudio();
        }
        ASSERT_NE(MainScreen, nullptr);
    }
    support::FreshMachine machine; // with the screen buffer
};

TEST_F(Display, SurfaceIs320x240x16WithThePaletteInHostForm) {
    EXPECT_EQ(MainScreen->w, 320);
    EXPECT_EQ(MainScreen->h, 240);
    EXPECT_EQ(SDL_ATARI_BPP, 16);
    EXPECT_EQ(MainScreen, back_surface);
    struct Case {
        int index;
        uint16_t host; // 0xRRGGBB cut to 5-6-5
    };
    const Case cases[] = {
        {0x00, 0x0000},
        {0x0F, 0xFFFF},
        {0x94, 0x2BB3}, // 2D769D: red 5, green 29, blue 19
        {0x1A, 0xED6D}, // E8AF6C: red 29, green 43, blue 13
    };
    for (const Case &c : cases)
        EXPECT_EQ(Palette16[c.index], c.host) << std::hex << c.index;
    EXPECT_EQ(colors[0x94][0], 0x2D);
    EXPECT_EQ(colors[0x94][1], 0x76);
    EXPECT_EQ(colors[0x94][2], 0x9D);
}

TEST_F(Display, ShowsColumns32To351OfTheScreenBufferThroughThePalette) {
    for (int y = 0; y < ATARI_HEIGHT; y++)
        for (int x = 0; x < ATARI_WIDTH; x++)
            AtariPixel(x, y) = (uint8_t)(x + 5 * y);
    for (int y = 0; y < ATARI_HEIGHT; y++) {
        AtariPixel(31, y) = 0x0F; // never shown
        AtariPixel(352, y) = 0x0F;
        AtariPixel(32, y) = 0x94;
        AtariPixel(351, y) = 0x00;
    }
    Atari_DisplayScreen();
    // Rows 0-3 of columns 0-10 and 309-319 hold the trigger-set indicator.
    const auto indicator = [](int x, int y) { return y <= 3 && (x <= 10 || x >= 309); };
    for (int y = 0; y < 240; y++) {
        if (!indicator(0, y)) {
            EXPECT_EQ(HostPixel(0, y), 0x2BB3) << "column 32 at host column 0, row " << y;
        }
        EXPECT_EQ(HostPixel(319, y), 0x0000) << "column 351 at host column 319, row " << y;
        for (int x = 0; x < 320; x++) {
            if (indicator(x, y)) continue;
            ASSERT_EQ(HostPixel(x, y), Palette16[AtariPixel(x + 32, y)]) << x << "," << y;
        }
    }
}

// The copy converts pixel pairs through a table made from the palette: a palette changed
// after a picture was shown must show in the next one, for either pixel of a pair.
TEST_F(Display, APaletteChangedAfterAPictureShowsInTheNext) {
    memset(atari_screen, 0x94, ATARI_WIDTH * ATARI_HEIGHT);
    for (int y = 0; y < ATARI_HEIGHT; y++) {
        AtariPixel(32 + 100, y) = 0x1A; // first of a pair
        AtariPixel(32 + 201, y) = 0x1A; // second of a pair
    }
    Atari_DisplayScreen();
    ASSERT_EQ(HostPixel(100, 120), 0xED6D);
    const uint32_t kept = Palette16_wide[0x1A];
    Palette16_wide[0x1A] = 0x1234;
    Atari_DisplayScreen();
    const uint16_t first = HostPixel(100, 120), second = HostPixel(201, 120), other = HostPixel(101, 120);
    Palette16_wide[0x1A] = kept;
    EXPECT_EQ(first, 0x1234);
    EXPECT_EQ(second, 0x1234);
    EXPECT_EQ(other, 0x2BB3);
    Atari_DisplayScreen();
    EXPECT_EQ(HostPixel(100, 120), 0xED6D);
}

TEST_F(Display, FrameRateTextShowsTheLastReading) {
    memset(atari_screen, 0x94, ATARI_WIDTH * ATARI_HEIGHT);
    ATARI.atari_view_fps = 1;
    ATARI.atari_measured_fps = 7;
    next_sec_clock = SDL_GetTicks() + 100000; // no new reading during this call
    Atari_DisplayScreen();
    const uint16_t white = 0xFFFF;
    const char text[] = "FPS:    7";
    for (int i = 0; i < 9; i++) {
        const uint8_t *glyph = psp_font_6x10 + (unsigned char)text[i] * 10;
        for (int r = 0; r < 10; r++)
            for (int c = 0; c < 6; c++) {
                const bool set = glyph[r] & (0x20 >> c);
                ASSERT_EQ(HostPixel(15 + 6 * i + c, r), set ? white : 0) << "character " << i;
            }
    }
    EXPECT_EQ(HostPixel(14, 0), 0x2BB3);
    EXPECT_EQ(HostPixel(69, 0), 0x2BB3);
    EXPECT_EQ(HostPixel(15, 10), 0x2BB3);
}

// The number keeps a space from its label and a width of its own, whatever the rate.
TEST(FrameRateText, KeepsItsLabelApartAndItsWidth) {
    struct Case {
        int fps;
        const char *text;
    };
    for (const Case &c : {Case{50, "FPS:   50"}, Case{999, "FPS:  999"}, Case{1234, "FPS: 1234"},
                          Case{123456, "FPS: 9999"}, Case{-1, "FPS:    0"}}) {
        char text[16];
        host_fps_text(text, sizeof text, c.fps);
        EXPECT_STREQ(text, c.text) << c.fps;
    }
}

TEST_F(Display, DelayedHostScreenshotIsTakenOnTheLastShownPicture) {
    support::TempHome home;
    const std::string dir = home.dir();
    snprintf(ATARI.atari_home_dir, sizeof ATARI.atari_home_dir, "%s", dir.c_str());
    ATARI.psp_screenshot_id = 3;
    const std::string shot = dir + "/scr/screenshot_3.png";
    struct stat st;

    psp_screenshot_mode = 2;
    display_screen = 1;
    Atari_FrameDone(); // drawn and shown: 2 -> 1
    EXPECT_EQ(psp_screenshot_mode, 1);
    display_screen = 0;
    Atari_FrameDone(); // not drawn: the countdown waits
    EXPECT_EQ(psp_screenshot_mode, 1);
    EXPECT_NE(stat(shot.c_str(), &st), 0);
    display_screen = 1;
    Atari_FrameDone(); // shown: 1 -> 0, saved
    EXPECT_EQ(psp_screenshot_mode, 0);
    EXPECT_EQ(stat(shot.c_str(), &st), 0);
    EXPECT_EQ(ATARI.psp_screenshot_id, 4);
}

void InitialiseWithoutVideoDriver() {
    SDL_Quit();
    setenv("SDL_VIDEODRIVER", "no_such_driver", 1);
    support::Args none;
    Atari_Initialise(&none.argc, none.argv());
}

TEST(DisplayDeathTest, WithoutAVideoModeTheProgramEndsWithAMessage) {
    support::UseDeathTestsInAFreshProcess();
    EXPECT_EXIT(InitialiseWithoutVideoDriver(), testing::ExitedWithCode(1), "Cannot open the 320x240 screen");
}

} // namespace

namespace {

// ---------------------------------------------------------------- the desktop's window

TEST(WindowPicture, KeepsFourToThreeAndWholeZoomWhenAsked) {
    struct Case {
        int w, h, integer_zoom;
        WindowPicture place;
    };
    const Case cases[] = {
        {960, 720, 1, {0, 0, 960, 720}},      // zoom 3 exactly
        {1000, 700, 1, {180, 110, 640, 480}}, // the largest whole zoom that fits: 2
        {1000, 700, 0, {33, 0, 933, 700}},    // the largest 4:3 picture: the height decides
        {800, 1000, 0, {0, 200, 800, 600}},   // narrower than 4:3: the width decides
        {1920, 1080, 1, {320, 60, 1280, 960}},
        {200, 150, 1, {0, 0, 200, 150}}, // smaller than 320x240: scaled down, still 4:3
    };
    for (const Case &c : cases) {
        const WindowPicture p = psp_sdl_window_picture(c.w, c.h, c.integer_zoom);
        EXPECT_EQ(p.x, c.place.x) << c.w << "x" << c.h;
        EXPECT_EQ(p.y, c.place.y) << c.w << "x" << c.h;
        EXPECT_EQ(p.w, c.place.w) << c.w << "x" << c.h;
        EXPECT_EQ(p.h, c.place.h) << c.w << "x" << c.h;
    }
}

class Window : public Display {
  protected:
    void TearDown() override {
        window_zoom = 2, window_fullscreen = 0, window_integer_zoom = 1;
        psp_sdl_open_window();
    }
    // Every picture pixel a different colour: its column and its row mixed.
    static void Pattern() {
        for (int y = 0; y < 240; y++)
            for (int x = 0; x < 320; x++)
                reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(back_surface->pixels) +
                                             y * back_surface->pitch)[x] = (uint16_t)(x * 199 + y * 73);
    }
    // The colour of a window pixel as 8-bit red, green, blue.
    static uint32_t WindowRgb(int x, int y) {
        const SDL_Surface *w = window_surface;
        const uint8_t *p =
            static_cast<const uint8_t *>(w->pixels) + y * w->pitch + x * w->format->BytesPerPixel;
        uint32_t v = w->format->BytesPerPixel == 2 ? *reinterpret_cast<const uint16_t *>(p)
                                                   : *reinterpret_cast<const uint32_t *>(p);
        uint8_t r, g, b;
        SDL_GetRGB(v, w->format, &r, &g, &b);
        return (uint32_t)r << 16 | g << 8 | b;
    }
    // A picture pixel as a screenshot holds it: 5-6-5 widened by shifting.
    static uint32_t PictureRgb(int x, int y) {
        const uint16_t p = reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(back_surface->pixels) +
                                                        y * back_surface->pitch)[x];
        return (uint32_t)(p >> 11) << 19 | (uint32_t)((p >> 5) & 63) << 10 | (uint32_t)(p & 31) << 3;
    }
};

TEST_F(Window, ZoomThreeShowsThePictureScaledPixelForPixel) {
    window_zoom = 3;
    ASSERT_EQ(psp_sdl_open_window(), 1);
    ASSERT_NE(window_surface, back_surface);
    EXPECT_EQ(back_surface->w, 320) << "the picture itself stays 320x240";
    EXPECT_EQ(window_surface->w, 960);
    EXPECT_EQ(window_surface->h, 720);
    Pattern();
    psp_sdl_flip();
    for (int y = 0; y < 720; y++)
        for (int x = 0; x < 960; x++)
            ASSERT_EQ(WindowRgb(x, y), PictureRgb(x / 3, y / 3)) << x << "," << y;
}

TEST_F(Window, AResizedWindowCentresThePictureWithBlackBordersAndKeepsItsZoom) {
    window_zoom = 1;
    ASSERT_EQ(psp_sdl_open_window(), 1);
    Pattern();
    psp_sdl_request_size(1000, 700);
    psp_sdl_flip();
    ASSERT_EQ(window_surface->w, 1000);
    ASSERT_EQ(window_surface->h, 700);
    EXPECT_EQ(window_zoom, 2) << "the whole zoom the new size holds";
    for (int y = 0; y < 700; y++)
        for (int x = 0; x < 1000; x++) {
            const bool inside = x >= 180 && x < 820 && y >= 110 && y < 590;
            ASSERT_EQ(WindowRgb(x, y), inside ? PictureRgb((x - 180) / 2, (y - 110) / 2) : 0u)
                << x << "," << y;
        }
}

TEST_F(Window, FullscreenSwitchesOnAndBackToTheWindow) {
    window_zoom = 3;
    ASSERT_EQ(psp_sdl_open_window(), 1);
    SDL_Surface *picture = back_surface;
    psp_sdl_request_fullscreen(1);
    psp_sdl_flip();
    EXPECT_EQ(window_fullscreen, 1);
    EXPECT_NE(window_surface->flags & SDL_FULLSCREEN, 0u);
    psp_sdl_request_fullscreen(0);
    psp_sdl_flip();
    EXPECT_EQ(window_fullscreen, 0);
    EXPECT_EQ(window_surface->flags & SDL_FULLSCREEN, 0u);
    EXPECT_EQ(window_surface->w, 960) << "the window's zoom again";
    EXPECT_EQ(back_surface, picture) << "the picture's surface stays, so what the menus drew stays";
}

} // namespace
