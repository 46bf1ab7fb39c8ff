// Shared by the tests of the front-end menus: the buttons as a script of one mask per poll of
// the button reader (the reader's clock moves 10 ms a poll), the menus' one-second messages
// recorded instead of waited for, the screen read back as text, and a guard that gives each
// test a fresh machine in a temporary home directory.
#pragma once
#include "frontend/gp2x_psp.h"
#include "frontend/psp_font.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_help.h"
#include "frontend/psp_sdl.h"
#include "host/desktop_input.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "tests/support/tempdir.h"
#include <SDL.h>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace menu_test {

constexpr uint32_t UP = GP2X_CTRL_UP, RIGHT = GP2X_CTRL_RIGHT, DOWN = GP2X_CTRL_DOWN, LEFT = GP2X_CTRL_LEFT;
constexpr uint32_t Y = GP2X_CTRL_Y, B = GP2X_CTRL_B, X = GP2X_CTRL_X, A = GP2X_CTRL_A;
constexpr uint32_t SELECT = GP2X_CTRL_SELECT, START = GP2X_CTRL_START;
constexpr uint32_t L = GP2X_CTRL_LTRIGGER, R = GP2X_CTRL_RTRIGGER;

constexpr uint32_t MS_PER_POLL = 10; // the reader's clock between two polls
constexpr int GAP_POLLS = 20;        // released for 200 ms: longer than every menu's repeat guard
constexpr int UNWIND_LIMIT = 4000;   // polls after the script before the test program gives up

// One coming poll: the buttons held, and a check to run on the screen as it is then (the menu
// has drawn and shown everything it draws before that poll).
struct Poll {
    uint32_t mask;
    std::function<void()> check;
};
inline std::deque<Poll> script;          // the coming polls
inline uint32_t clock_ms = 0;            // the reader's clock
inline int unwinding = 0;                // polls since the script ran out
inline std::vector<std::string> said;    // the menus' messages, as "yellow:File saved !"
inline std::function<void()> on_message; // a check of the screen while a message shows

// The mask of the next poll. A menu still open after the script has ended is a failure: it is
// then left with A and SELECT, pressed again and again.
inline uint32_t script_ticks(void) {
    clock_ms += MS_PER_POLL;
    uint32_t mask = 0;
    if (!script.empty()) {
        const Poll poll = script.front();
        script.pop_front();
        if (poll.check) poll.check();
        mask = poll.mask;
    } else {
        if (unwinding++ == 0) ADD_FAILURE() << "a menu is still open after the last scripted button";
        if (unwinding > UNWIND_LIMIT) {
            fprintf(stderr, "menu_script: the menus cannot be left\n");
            abort();
        }
        mask = (unwinding / GAP_POLLS) % 2 ? 0 : A | SELECT;
    }
    loc_CurrEventMask = loc_CurrEventButtons = mask;
    return clock_ms;
}

// A button (or several) pressed for one poll and then let go for a while.
inline void Press(uint32_t mask, int times = 1) {
    for (int i = 0; i < times; i++) {
        script.push_back({mask, nullptr});
        for (int g = 0; g < GAP_POLLS; g++)
            script.push_back({0, nullptr});
    }
}
// Buttons held for a number of polls (no release after).
inline void Hold(uint32_t mask, int polls) {
    for (int i = 0; i < polls; i++)
        script.push_back({mask, nullptr});
}
// A check of the screen at the next poll (with no button held).
inline void Check(std::function<void()> check) {
    script.push_back({0, std::move(check)});
}
// Every scripted poll was taken, up to the release after the last press.
inline bool ScriptDone() {
    return script.size() < (size_t)GAP_POLLS;
}

inline uint16_t &At(int x, int y) {
    return reinterpret_cast<uint16_t *>(static_cast<uint8_t *>(back_surface->pixels) +
                                        y * back_surface->pitch)[x];
}

// The characters drawn from (x, y) in the colour ink: a cell without ink is a blank, one that
// is no glyph of the font "?".
inline std::string TextAt(int x, int y, int length, uint16_t ink) {
    std::string text;
    for (int i = 0; i < length; i++) {
        const int cx = x + i * psp_font_width;
        if (cx + psp_font_width > back_surface->w) break;
        uint8_t rows[16] = {};
        bool any = false;
        for (int r = 0; r < psp_font_height; r++)
            for (int c = 0; c < psp_font_width; c++)
                if (At(cx + c, y + r) == ink) {
                    rows[r] |= (uint8_t)(1 << (psp_font_width - 1 - c));
                    any = true;
                }
        char found = any ? '?' : ' ';
        for (int ch = 33; any && ch < 127; ch++)
            if (memcmp(psp_font + ch * psp_font_height, rows, (size_t)psp_font_height) == 0) found = (char)ch;
        text += found;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

inline uint16_t Rgb(uint8_t r, uint8_t g, uint8_t b) {
    return psp_sdl_rgb(r, g, b);
}
inline uint16_t Selected() {
    return Rgb(63, 22, 240);
}
inline uint16_t Item() {
    return Rgb(22, 225, 164);
}
inline uint16_t Yellow() {
    return Rgb(255, 255, 0);
}
inline uint16_t Red() {
    return Rgb(255, 0, 0);
}
inline uint16_t White() {
    return Rgb(255, 255, 255);
}

// Where the menus show their messages.
struct MessagePlace {
    int x, y;
};
inline const MessagePlace message_places[] = {{180, 70}, {170, 110}, {180, 80}};

// The one-second wait of a message: what is written at a message place is recorded, and the
// clock moves on by a second.
inline void record_message(void) {
    for (const MessagePlace &p : message_places) {
        const std::string yellow = TextAt(p.x, p.y, 22, Yellow()), red = TextAt(p.x, p.y, 22, Red());
        if (!yellow.empty()) said.push_back("yellow:" + yellow);
        if (!red.empty()) said.push_back("red:" + red);
    }
    if (on_message) on_message();
    clock_ms += 1000;
}

// SDL's screen under the dummy driver, without sound; the background picture tried once and
// then taken away while a test runs, so that text is drawn on black.
inline void OpenSdl() {
    if (back_surface == nullptr) {
        psp_sdl_init();
        SDL_CloseAudio();
    }
    ASSERT_NE(back_surface, nullptr) << SDL_GetError();
    psp_sdl_blit_background();
}

// A fresh machine in a fresh temporary home directory (the current directory while it lives),
// the handheld's buttons only, the script's clock and an empty script, no background picture.
class MenuGuard {
  public:
    MenuGuard() : home_(true) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        desktop_input = 0;
        gp2x_ticks = script_ticks;
        psp_menu_pause = record_message;
        script.clear();
        said.clear();
        on_message = nullptr;
        unwinding = 0;
        clock_ms = 100000;
        loc_CurrEventMask = loc_CurrEventButtons = 0;
        back2_surface = nullptr;
        strcpy(ATARI.atari_home_dir, "."); // the temporary directory, as machine set-up does
        psp_help_free();
    }
    ~MenuGuard() {
        script.clear();
        on_message = nullptr;
        psp_help_free();
    }
    MenuGuard(const MenuGuard &) = delete;
    MenuGuard &operator=(const MenuGuard &) = delete;
    const support::TempHome &home() const { return home_; }

  private:
    bool sdl_ = (OpenSdl(), true); // first, so that the background is kept and put back below
    support::FreshMachine machine_;
    support::TempHome home_;
    support::Restore<SDL_Surface *> keep_background_{back2_surface};
};

// Write the screen for a person to look at (a failing test's screen, the documentation's
// pictures).
inline void SaveScreen(const std::string &path) {
    psp_sdl_save_png(path.c_str());
}

} // namespace menu_test
