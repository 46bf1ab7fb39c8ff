// Shared by the tests of the button reader, the mapper, the on-screen keyboard and the desktop
// input: SDL opened once, a clock the test moves, synthetic SDL events, and a guard that gives
// each test a fresh machine with the reader and mapper as at program start.
#pragma once
#include "core/atari.h"
#include "devices/input.h"
#include "frontend/gp2x_psp.h"
#include "frontend/psp_danzeff.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include "host/desktop_input.h"
#include "hw/cpulcd.h"
#include "tests/support/machine.h"
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

namespace input_test {

inline uint32_t now_ms = 0; // the reader's clock in these tests
inline uint32_t test_ticks(void) {
    return now_ms;
}
inline int main_menu_opened = 0; // calls of the main menu
inline void count_main_menu(void) {
    main_menu_opened++;
}

// SDL with the screen (under the dummy driver), without sound.
inline void OpenSdl() {
    if (back_surface == nullptr) {
        psp_sdl_init();
        SDL_CloseAudio();
    }
    ASSERT_NE(back_surface, nullptr) << SDL_GetError();
}

inline void DrainEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
}

inline void PushJoyButton(int number, bool down) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_JOYBUTTONDOWN : SDL_JOYBUTTONUP;
    e.jbutton.which = 0;
    e.jbutton.button = (Uint8)number;
    e.jbutton.state = down ? SDL_PRESSED : SDL_RELEASED;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

inline void PushKey(SDLKey sym, bool down, Uint16 unicode = 0) {
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = sym;
    e.key.keysym.unicode = down ? unicode : 0;
    ASSERT_EQ(SDL_PushEvent(&e), 0);
}

// The mapper's buttons for the next polls: the reader reports its last mask while no event
// is queued.
inline void HoldButtons(uint32_t mask) {
    loc_CurrEventMask = loc_CurrEventButtons = mask;
}

// A fresh machine (every setting, the reader's, mapper's, keyboard's and desktop layer's among
// them, at its start value, put back at the end), with the start-up phase over (the default
// mapping sets installed), the test's clock, the handheld's buttons only (desktop_input 0),
// the main menu counted and no SDL event left queued.
class InputGuard {
  public:
    InputGuard() {
        DrainEvents();
        gp2x_ticks = test_ticks;
        psp_main_menu_test_hook = count_main_menu;
        main_menu_opened = 0;
        now_ms = 1000;
        first_time = 0; // as after the start-up phase, which installs the default sets
        psp_kbd_reset_mapping();
        desktop_input = 0;
    }
    ~InputGuard() { DrainEvents(); }
    InputGuard(const InputGuard &) = delete;
    InputGuard &operator=(const InputGuard &) = delete;

  private:
    support::FreshMachine machine_;
};

} // namespace input_test
