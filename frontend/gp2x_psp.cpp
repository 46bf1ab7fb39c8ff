// The button reader. One poll takes at most one event, so a change queued behind another shows
// one poll later; the volume keys are looked at in every poll.
#include "frontend/gp2x_psp.h"
#include "hw/cpulcd.h"
#include <SDL.h>
#ifndef ZELMORIX_HANDHELD
#include "host/desktop_input.h"
#endif

uint32_t loc_CurrEventMask = 0;
uint32_t loc_CurrEventButtons = 0;
uint32_t loc_CurrTimeStamp = 0;
uint32_t loc_VolumeButtons = 0;
uint32_t loc_VolumePress = 0;
uint32_t loc_LastVolumeTimeStamp = 0;

static_assert(SDL_JOYBUTTONDOWN == GP2X_EVENT_BUTTON_DOWN && SDL_JOYBUTTONUP == GP2X_EVENT_BUTTON_UP,
              "the handheld's button events are SDL's joystick-button events");

static uint32_t sdl_ticks(void) {
    return SDL_GetTicks();
}
uint32_t (*gp2x_ticks)(void) = sdl_ticks;

constexpr uint32_t VOLUME_FIRST_REPEAT_US = 300000; // a held volume key steps again after 0.3 s
constexpr uint32_t VOLUME_REPEAT_US = 100000;       // then every 0.1 s

// Raw-mask bit of each SDL joystick button number of the handheld.
static constexpr uint32_t button_bits[GP2X_BUTTON_COUNT] = {
    GP2X_CTRL_UP,       // 0
    GP2X_RAW_UPLEFT,    // 1
    GP2X_CTRL_LEFT,     // 2
    GP2X_RAW_DOWNLEFT,  // 3
    GP2X_CTRL_DOWN,     // 4
    GP2X_RAW_DOWNRIGHT, // 5
    GP2X_CTRL_RIGHT,    // 6
    GP2X_RAW_UPRIGHT,   // 7
    GP2X_CTRL_START,    // 8
    GP2X_CTRL_SELECT,   // 9
    GP2X_CTRL_LTRIGGER, // 10
    GP2X_CTRL_RTRIGGER, // 11
    GP2X_CTRL_A,        // 12
    GP2X_CTRL_B,        // 13
    GP2X_CTRL_X,        // 14
    GP2X_CTRL_Y,        // 15
    GP2X_CTRL_VOLUP,    // 16
    GP2X_CTRL_VOLDOWN,  // 17
    GP2X_CTRL_FIRE,     // 18
};

// A joystick-button event of the handheld sets or clears its bit; anything else is ignored.
static void handheld_event(const SDL_Event &event) {
    if (event.type != GP2X_EVENT_BUTTON_DOWN && event.type != GP2X_EVENT_BUTTON_UP) return;
    const int number = event.jbutton.button;
    if (number >= GP2X_BUTTON_COUNT) return;
    if (event.type == GP2X_EVENT_BUTTON_DOWN)
        loc_CurrEventMask |= button_bits[number];
    else
        loc_CurrEventMask &= ~button_bits[number];
}

// Take one event that changes the buttons. The desktop layer also skips the events it does
// not act on (pointer moves, a stick moving within its centre), so they never delay a key.
static int take_event(void) {
    SDL_Event event;
#ifndef ZELMORIX_HANDHELD
    if (desktop_input) {
        while (SDL_PollEvent(&event))
            if (desktop_input_event(&event, &loc_CurrEventMask)) return 1;
        desktop_input_idle();
        return 0;
    }
#endif
    if (!SDL_PollEvent(&event)) return 0;
    handheld_event(event);
    return 1;
}

static uint32_t reported_mask(uint32_t raw) {
    uint32_t mask = raw & GP2X_CTRL_REPORTED;
    if (raw & GP2X_RAW_UPRIGHT) mask |= GP2X_CTRL_UP | GP2X_CTRL_RIGHT;
    if (raw & GP2X_RAW_UPLEFT) mask |= GP2X_CTRL_UP | GP2X_CTRL_LEFT;
    if (raw & GP2X_RAW_DOWNRIGHT) mask |= GP2X_CTRL_DOWN | GP2X_CTRL_RIGHT;
    if (raw & GP2X_RAW_DOWNLEFT) mask |= GP2X_CTRL_DOWN | GP2X_CTRL_LEFT;
    return mask;
}

static void volume_step(uint32_t key) {
    if (key == GP2X_CTRL_VOLDOWN)
        gp2xDecreaseVolume();
    else
        gp2xIncreaseVolume();
    loc_LastVolumeTimeStamp = loc_CurrTimeStamp;
    loc_VolumePress++;
}

// A new press steps at once; a held key steps again after 0.3 s, then every 0.1 s.
static void volume_key(uint32_t key) {
    if (loc_VolumeButtons & key) {
        const uint32_t since = loc_CurrTimeStamp - loc_LastVolumeTimeStamp;
        if ((since > VOLUME_FIRST_REPEAT_US && loc_VolumePress >= 1) ||
            (since > VOLUME_REPEAT_US && loc_VolumePress >= 2))
            volume_step(key);
        return;
    }
    loc_VolumeButtons = key;
    loc_VolumePress = 0;
    volume_step(key);
}

// Volume down wins when both keys are held.
static void volume_keys(uint32_t mask) {
    if (mask & GP2X_CTRL_VOLDOWN)
        volume_key(GP2X_CTRL_VOLDOWN);
    else if (mask & GP2X_CTRL_VOLUP)
        volume_key(GP2X_CTRL_VOLUP);
    else
        loc_VolumeButtons = 0;
}

int gp2xCtrlPeekBufferPositive(gp2xCtrlData *c) {
    loc_CurrTimeStamp = gp2x_ticks() * 1000u;
    if (take_event()) loc_CurrEventButtons = reported_mask(loc_CurrEventMask);
    c->buttons = loc_CurrEventButtons;
    c->timestamp = loc_CurrTimeStamp;
    volume_keys(c->buttons);
    return c->buttons != 0;
}

int gp2xCtrlReadBufferPositive(gp2xCtrlData *c, int) {
    while (!gp2xCtrlPeekBufferPositive(c)) {
    }
    return 1;
}

void psp_kbd_wait_no_button(void) {
    gp2xCtrlData c;
    while (gp2xCtrlPeekBufferPositive(&c)) {
    }
}
