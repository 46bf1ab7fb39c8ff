// Shared by the tests of the button reader, the mapper, the on-screen keyboard and the desktop
// input: SDL opened once, a clock the test moves, synthetic SDL events, and a guard that gives
// each test the reader and mapper as at program start and puts back what it changed.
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
#include <SDL.h>
#include <cstring>
#include <gtest/gtest.h>

namespace input_test {

inline uint32_t now_ms = 0; // the reader's clock in these tests
inline uint32_t test_ticks(void) {
    return now_ms;
}
inline int main_menu_opened = 0; // calls of the main menu's stand-in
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

// Reader, mapper, on-screen keyboard and desktop layer as at program start, with the start-up
// phase over, the test's clock, the handheld's buttons only (desktop_input 0) and the main
// menu counted; everything is put back at the end.
class InputGuard {
  public:
    InputGuard() {
        saved_volume_ = loc_Volume;
        saved_cursor_ = ATARI.psp_joystick_cursor;
        saved_desktop_ = desktop_input;
        gp2x_ticks = test_ticks;
        psp_main_menu_standin_hook = count_main_menu;
        main_menu_opened = 0;
        now_ms = 1000;
        Fresh();
        desktop_input = 0;
    }
    ~InputGuard() {
        Fresh();
        gp2x_ticks = saved_ticks_;
        psp_main_menu_standin_hook = saved_hook_;
        loc_Volume = saved_volume_;
        ATARI.psp_joystick_cursor = saved_cursor_;
        desktop_input = saved_desktop_;
        key_shift = 0;
    }
    InputGuard(const InputGuard &) = delete;
    InputGuard &operator=(const InputGuard &) = delete;

  private:
    static void Fresh() {
        DrainEvents();
        loc_CurrEventMask = loc_CurrEventButtons = 0;
        loc_VolumeButtons = loc_VolumePress = loc_LastVolumeTimeStamp = 0;
        psp_kbd_reset_mapping();
        ret_key_code = KC_NONE;
        memset(loc_button_press, 0, sizeof loc_button_press);
        memset(loc_button_release, 0, sizeof loc_button_release);
        release_pending = 0;
        first_time = 0;
        first_time_stamp = -1;
        for (int &p : psp_kbd_presses)
            p = -1;
        kbd_ltrigger_mapping_active = kbd_rtrigger_mapping_active = 0;
        psp_kbd_mode_ui = 0;
        danzeff_mode = danzeff_atari_pending = danzeff_atari_key = 0;
        command_mode = command_size = command_index = command_atari_pending = command_atari_key = 0;
        loc_last_event_time = 0;
        loc_button_data[0] = loc_button_data[1] = 0;
        danzeff_page = danzeff_shifted = 0;
        danzeff_selected_x = danzeff_selected_y = 1;
        danzeff_holding = 0;
        desktop_input_reset();
        desktop_consol_applied = 0;
        for (int &j : joystick_states)
            j = 0;
        key_consol = 7;
        ATARI.psp_joystick_cursor = 0;
    }
    uint32_t (*saved_ticks_)(void) = gp2x_ticks;
    void (*saved_hook_)(void) = psp_main_menu_standin_hook;
    int saved_volume_ = 50, saved_cursor_ = 0, saved_desktop_ = 1;
};

} // namespace input_test
