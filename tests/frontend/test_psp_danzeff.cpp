// The on-screen keyboard: cells, pages, shift and the characters of the buttons; one character
// per press; the mapper's keyboard mode (opening and closing with START, the 0.15 s reading and
// the 0.3 s hold, SELECT and the UI key); the skin and the data-file lookup; and its picture
// drawn over the emulated screen (a PNG of the host screen is written when that check fails).
#include "frontend/psp_data.h"
#include "frontend/psp_font.h"
#include "host/atari_sdl.h"
#include "tests/frontend/input_guard.h"
#include "tests/support/death_test.h"
#include "tests/support/tempdir.h"
#include "video/screen.h"
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace input_test;

constexpr uint32_t UP = GP2X_CTRL_UP, RIGHT = GP2X_CTRL_RIGHT, DOWN = GP2X_CTRL_DOWN, LEFT = GP2X_CTRL_LEFT;
constexpr uint32_t Y = GP2X_CTRL_Y, B = GP2X_CTRL_B, X = GP2X_CTRL_X, A = GP2X_CTRL_A;
constexpr uint32_t SELECT = GP2X_CTRL_SELECT, START = GP2X_CTRL_START;
constexpr uint32_t L = GP2X_CTRL_LTRIGGER, R = GP2X_CTRL_RTRIGGER;

class OnScreenKeyboard : public ::testing::Test {
  protected:
    void SetUp() override { OpenSdl(); }
    InputGuard guard;
};

// Each reading starts with no button held from before.
TEST_F(OnScreenKeyboard, ButtonsPickTheCharactersOfTheSelectedCell) {
    struct Case {
        int page;
        uint32_t mask;
        int character;
    };
    const Case cases[] = {
        {0, UP | LEFT | A, 'a'},
        {0, UP | LEFT | A | R, 'A'},
        {0, Y, 9},
        {0, X, ' '},
        {0, B, 'n'},
        {0, R | A, 'M'},
        {0, LEFT | RIGHT | A, 'm'},
        {0, DOWN | RIGHT | Y, ')'},
        {0, DOWN | RIGHT | B | R, 'Z'},
        {0, UP | Y | A, '.'},
        {0, UP | A | X | B, 'd'},
        {0, RIGHT | X, 'p'},
        {1, B, '5'},
        {1, DOWN | RIGHT | B, '9'},
        {1, UP | LEFT | Y, 3},
        {1, DOWN | X, 12},
        {1, UP | RIGHT | Y, 4},
        {1, R | UP | LEFT | A, '('},
        {1, R | B, 0},
        {1, R | DOWN | B, '%'},
        {0, SELECT, DANZEFF_SELECT},
        {0, START, DANZEFF_START},
        {0, L, 0},
    };
    for (const Case &c : cases) {
        danzeff_page = c.page;
        danzeff_holding = 0;
        EXPECT_EQ(danzeff_readInput(c.mask), c.character)
            << "page " << c.page << ", mask " << std::hex << c.mask;
    }
    danzeff_page = 0;
    danzeff_readInput(0);
    danzeff_readInput(L);
    EXPECT_EQ(danzeff_page, 1) << "L switches the page";
    danzeff_readInput(0);
    danzeff_readInput(L);
    EXPECT_EQ(danzeff_page, 0);
}

TEST_F(OnScreenKeyboard, OneCharacterPerPressAndTheStickOnlyMovesMeanwhile) {
    EXPECT_EQ(danzeff_readInput(UP | LEFT | A), 'a');
    EXPECT_EQ(danzeff_readInput(UP | LEFT | A), 0);
    EXPECT_EQ(danzeff_readInput(DOWN | RIGHT | A), 0);
    EXPECT_EQ(danzeff_selected_x, 2);
    EXPECT_EQ(danzeff_selected_y, 2);
    EXPECT_EQ(danzeff_readInput(R | DOWN | RIGHT | A), 0) << "R is never taken as held, the others are";
    EXPECT_EQ(danzeff_shifted, 1);
    EXPECT_EQ(danzeff_readInput(DOWN | RIGHT), 0);
    EXPECT_EQ(danzeff_shifted, 0);
    EXPECT_EQ(danzeff_readInput(DOWN | RIGHT | A), 'x');
    danzeff_hold_current(START | UP);
    EXPECT_EQ(danzeff_readInput(START), 0) << "the button that opened the keyboard";
    EXPECT_EQ(danzeff_readInput(0), 0);
    EXPECT_EQ(danzeff_readInput(START), DANZEFF_START);
}

// A frame in which the keyboard is read (more than 0.15 s after its last reading).
int ReadingFrame(uint32_t mask) {
    HoldButtons(mask);
    now_ms = loc_last_event_time / 1000 + 160;
    return psp_update_keys();
}

// A reading frame of mask after which the buttons, handheld numbers `numbers`, are let go: the
// keyboard waits for that after SELECT, START and the UI key. Two events the handheld ignores
// come first, for the two polls before the reading.
void ReadingFrameThenRelease(uint32_t mask, std::initializer_list<int> numbers) {
    HoldButtons(mask);
    SDL_Event other;
    memset(&other, 0, sizeof other);
    other.type = SDL_USEREVENT;
    SDL_PushEvent(&other);
    SDL_PushEvent(&other);
    for (int n : numbers)
        PushJoyButton(n, false);
    now_ms = loc_last_event_time / 1000 + 160;
    psp_update_keys();
    EXPECT_EQ(SDL_PollEvent(nullptr), 0) << "the wait took every release";
}

void Open() {
    HoldButtons(START);
    now_ms += 20;
    psp_update_keys();
    ASSERT_EQ(danzeff_mode, 1);
    ReadingFrame(0); // START let go
}

// 20 ms frames: a key typed on the keyboard is held 0.3 s (and to the next frame); holding the
// button types nothing more; a second START press closes the keyboard.
TEST_F(OnScreenKeyboard, MapperTypesThroughTheKeyboardAndHoldsEachKey) {
    HoldButtons(START);
    now_ms += 20;
    EXPECT_EQ(psp_update_keys(), KC_NONE);
    EXPECT_EQ(psp_kbd_is_danzeff_mode(), 1);
    for (int i = 0; i < 10; i++)
        ReadingFrame(START); // the START that opened it is held
    EXPECT_EQ(danzeff_mode, 1);
    ReadingFrame(0);
    std::vector<int> keys;
    for (int i = 0; i < 40; i++) {
        HoldButtons(UP | LEFT | A);
        now_ms += 20;
        keys.push_back(psp_update_keys());
    }
    // Read on frame 7 (0.16 s after the last reading), held until the first frame more than
    // 0.3 s later (frame 23).
    std::vector<int> want(40, KC_NONE);
    for (int i = 7; i < 23; i++)
        want[i] = 0x3F;
    EXPECT_EQ(keys, want);
    ReadingFrame(0);
    ReadingFrameThenRelease(START, {8});
    EXPECT_EQ(danzeff_mode, 0) << "closed by a second START press";
    HoldButtons(0);
    now_ms += 20;
    EXPECT_EQ(psp_update_keys(), KC_NONE);
}

TEST_F(OnScreenKeyboard, SelectLeavesForTheMainMenuAndTheUiKeyForTheBuiltInMenu) {
    Open();
    ReadingFrameThenRelease(SELECT, {9});
    EXPECT_EQ(danzeff_mode, 0);
    EXPECT_EQ(main_menu_opened, 1);

    danzeff_page = 1; // numbers page: (1,2) X is the UI key
    Open();
    ReadingFrameThenRelease(DOWN | X, {4, 14});
    EXPECT_EQ(danzeff_mode, 0);
    EXPECT_EQ(command_mode, 1);
    HoldButtons(0);
    now_ms += 200;
    EXPECT_EQ(psp_update_keys(), KC_UI);
}

// ---- Skins and data files ----

TEST_F(OnScreenKeyboard, DefaultSkinHasTwelvePicturesOfTheirSizes) {
    ASSERT_EQ(danzeff_load(), 1);
    EXPECT_STREQ(psp_kbd_skin_dir[psp_kbd_skin], "default/");
    for (int i = 0; i < DANZEFF_PICTURES; i++) {
        ASSERT_NE(danzeff_pictures[i], nullptr) << danzeff_picture_names[i];
        const int size = i % 3 == 2 ? 3 * DANZEFF_CELL : DANZEFF_SIZE;
        EXPECT_EQ(danzeff_pictures[i]->w, size) << danzeff_picture_names[i];
        EXPECT_EQ(danzeff_pictures[i]->h, size) << danzeff_picture_names[i];
    }
}

// Skin state and the data-file lookup as the program starts; afterwards the default skin is
// loaded again from there (made before the test's temporary directory, so gone after it).
struct SkinGuard {
    SkinGuard() { Reset(); }
    ~SkinGuard() {
        Reset();
        danzeff_change_skin();
    }
    static void Reset() {
        psp_kbd_skin = -1;
        psp_kbd_skin_first = 1;
        psp_program_dir_read = 0;
        psp_install_data_dir = saved_install;
    }
    static inline const char *saved_install = psp_install_data_dir;
};

void WriteSkin(const support::TempHome &home, const std::string &dir, int pictures) {
    mkdir(home.path("graphics").c_str(), 0777);
    mkdir(home.path("graphics/" + dir).c_str(), 0777);
    SDL_Surface *s = SDL_CreateRGBSurface(SDL_SWSURFACE, 8, 8, 32, 0xff, 0xff00, 0xff0000, 0xff000000);
    for (int i = 0; i < pictures; i++)
        SDL_SaveBMP(
            s, home.path("graphics/" + dir + danzeff_picture_names[i]).c_str()); // SDL_image reads BMP too
    SDL_FreeSurface(s);
}

TEST_F(OnScreenKeyboard, SkinsAreListedSortedAndDefaultIsChosenWhateverItsCase) {
    SkinGuard skins;
    support::TempHome home(true); // the current directory comes first
    WriteSkin(home, "zebra", DANZEFF_PICTURES);
    WriteSkin(home, "Default", DANZEFF_PICTURES);
    WriteSkin(home, "alpha", DANZEFF_PICTURES);
    mkdir(home.path("graphics/.hidden").c_str(), 0777);
    home.Write("graphics/afile", "not a skin");
    ASSERT_EQ(danzeff_change_skin(), 1);
    EXPECT_EQ(psp_kbd_last_skin, 2);
    // In the file requester's order: letters compared ignoring their case.
    EXPECT_STREQ(psp_kbd_skin_dir[0], "alpha/");
    EXPECT_STREQ(psp_kbd_skin_dir[1], "Default/");
    EXPECT_STREQ(psp_kbd_skin_dir[2], "zebra/");
    EXPECT_EQ(psp_kbd_skin, 1);
    EXPECT_EQ(danzeff_pictures[0]->w, 8) << "the pictures of the current directory's skin";
}

TEST_F(OnScreenKeyboard, SkinWithAMissingPictureDrawsNothing) {
    SkinGuard skins;
    support::TempHome home(true);
    WriteSkin(home, "default", DANZEFF_PICTURES - 1);
    EXPECT_EQ(danzeff_change_skin(), 0);
    EXPECT_EQ(danzeff_initialized, 0);
    for (SDL_Surface *p : danzeff_pictures)
        EXPECT_EQ(p, nullptr);
    psp_sdl_clear_screen(0x1234);
    danzeff_set_screen(back_surface);
    danzeff_render();
    const uint16_t *p = static_cast<const uint16_t *>(back_surface->pixels);
    EXPECT_EQ(p[100 * back_surface->pitch / 2 + 250], 0x1234);
}

TEST_F(OnScreenKeyboard, NoSkinDirectoryAnywhereEndsTheProgram) {
    SkinGuard skins;
    support::TempHome home(true);
    psp_program_dir_read = 1;
    strcpy(psp_program_dir, home.path("nothing").c_str());
    psp_install_data_dir = "/nonexistent";
    support::UseDeathTestsInAFreshProcess();
    EXPECT_EXIT(danzeff_change_skin(), ::testing::ExitedWithCode(1), "");
}

TEST_F(OnScreenKeyboard, DataFilesAreFoundHereThenBesideTheProgramThenInstalled) {
    SkinGuard skins; // puts the lookup's directories back
    support::TempHome here(true), program, installed;
    psp_program_dir_read = 1;
    strcpy(psp_program_dir, program.dir().c_str());
    psp_install_data_dir = installed.dir().c_str();
    struct Case {
        bool in_here, in_program, in_installed;
        std::string found; // "" for none
    };
    const Case cases[] = {
        {true, true, true, "./help.txt"},
        {false, true, true, program.path("help.txt")},
        {false, false, true, installed.path("help.txt")},
        {false, false, false, ""},
    };
    for (const Case &c : cases) {
        for (const support::TempHome *d : {&here, &program, &installed})
            unlink(d->path("help.txt").c_str());
        if (c.in_here) here.Write("help.txt", "x");
        if (c.in_program) program.Write("help.txt", "x");
        if (c.in_installed) installed.Write("help.txt", "x");
        char path[PSP_DATA_PATH_MAX];
        EXPECT_EQ(psp_data_find("help.txt", path, sizeof path), c.found.empty() ? 0 : 1) << c.found;
        EXPECT_EQ(std::string(path), c.found.empty() ? "./help.txt" : c.found);
    }
    psp_program_dir_read = 0;
    char path[PSP_DATA_PATH_MAX];
    psp_data_find("help.txt", path, sizeof path);
    char exe[PSP_DATA_PATH_MAX] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    EXPECT_EQ(std::string(psp_program_dir) + "/", std::string(exe).substr(0, strlen(psp_program_dir) + 1))
        << "the program's directory comes from /proc/self/exe";
}

// ---- The picture ----

uint16_t HostPixel(int x, int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(MainScreen->pixels) +
                                        y * MainScreen->pitch)[x];
}

class KeyboardPicture : public OnScreenKeyboard {
  protected:
    void SetUp() override {
        if (MainScreen == nullptr) {
            int argc = 1;
            char name[] = "zelmorix";
            char *argv[] = {name, nullptr};
            ASSERT_EQ(Screen_Initialise(&argc, argv), 1);
            ASSERT_EQ(Atari_Initialise(&argc, argv), 1);
            SDL_CloseAudio();
        }
        ASSERT_EQ(danzeff_load(), 1);
        saved_limiter_ = ATARI.atari_speed_limiter;
        ATARI.atari_speed_limiter = 0;
        refresh_rate = 1;
    }
    void TearDown() override {
        ATARI.atari_speed_limiter = saved_limiter_;
        if (HasFailure()) {
            const std::string png = ::testing::TempDir() + "onscreen_keyboard_failure.png";
            psp_sdl_save_png(png.c_str());
            ADD_FAILURE() << "the host screen is in " << png;
        }
    }
    int saved_limiter_ = 50;
};

// The keyboard's corner is at (160, 25); the chosen cell (2,0) is copied enlarged from the
// highlight picture to (160 + 2 x 43, 25); colours of the generated skin (tools/make_skin.py):
// cells (44, 62, 110) with white glyphs, the enlarged cell (255, 204, 51) with black glyphs.
TEST_F(KeyboardPicture, DrawnOverTheScreenWithTheChosenCellEnlarged) {
    memset(atari_screen, 0x94, ATARI_WIDTH * ATARI_HEIGHT);
    danzeff_mode = 1;
    danzeff_page = danzeff_shifted = 0;
    danzeff_selected_x = 2;
    danzeff_selected_y = 0;
    Atari_DisplayScreen();
    const uint16_t picture = Palette16[0x94];
    const uint16_t cell = psp_sdl_rgb(44, 62, 110), chosen = psp_sdl_rgb(255, 204, 51);
    EXPECT_EQ(HostPixel(159, 100), picture) << "left of the keyboard";
    EXPECT_EQ(HostPixel(200, 24), picture) << "above it";
    EXPECT_EQ(HostPixel(200, 175), picture) << "below it";
    EXPECT_EQ(HostPixel(160, 25), picture) << "its rounded corner is transparent";
    EXPECT_NE(HostPixel(165, 100), picture) << "its panel covers the picture";
    EXPECT_EQ(HostPixel(160 + 32, 25 + 32), cell) << "centre of cell (0,0)";
    EXPECT_EQ(HostPixel(160 + 86 + 32, 25 + 32), chosen) << "centre of the chosen cell";
    // 'a' (A) left of the centre of cell (0,0): its glyph at (160 + 17, 25 + 27).
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 6; c++) {
            const bool ink = psp_font_6x10['a' * 10 + r] & (0x20 >> c);
            EXPECT_EQ(HostPixel(177 + c, 52 + r), ink ? 0xFFFF : cell) << "'a' row " << r << " column " << c;
        }
    // '!' (Y) above the centre of the chosen cell, enlarged: at (246 + 29, 25 + 8), in black.
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 6; c++) {
            const bool ink = psp_font_6x10['!' * 10 + r] & (0x20 >> c);
            EXPECT_EQ(HostPixel(275 + c, 33 + r), ink ? 0 : chosen) << "'!' row " << r << " column " << c;
        }
    danzeff_mode = 0;
    Atari_DisplayScreen();
    EXPECT_EQ(HostPixel(160 + 32, 25 + 32), picture) << "not drawn once closed";
}

} // namespace
