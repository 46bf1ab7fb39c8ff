// Host side of the frame loop: leaving the program, the pacing of the loop (speed limiter,
// frame meter, the menu's own pacing) and the hand-over of drawn frames to the host display.
// The host display and sound output themselves are not yet built: the picture copy, the audio
// device and Atari_Initialise are marked stand-ins below.
#include "host/atari_sdl.h"
#include "core/atari.h"
#include "core/log.h"
#include "frontend/gp2x_psp.h"
#include "frontend/psp_menu.h"
#include "monitor/monitor.h"
#include <SDL.h>
#include <ctime>

uint32_t nextclock = 1;
uint32_t next_sec_clock = 0;
int cur_num_frame = 0;
unsigned long sync_nextclock = 1;
unsigned int host_pictures_shown = 0;

constexpr unsigned long PAL_FRAME_US = 20000;  // one PAL frame in microseconds
constexpr unsigned long NTSC_FRAME_US = 16666; // one NTSC frame in microseconds

// FIXME: the host display is not yet built. Until then only SDL's timer is started, which
// the pacing needs; there is no window and no audio device.
int Atari_Initialise(int *, char *[]) {
    if (SDL_Init(SDL_INIT_TIMER) < 0) {
        Aprint("SDL_Init failed: %s", SDL_GetError());
        return 0;
    }
    return 1;
}

// FIXME: the copy of the screen buffer to the host surface is not yet built.
static void copy_to_host_screen(void) { host_pictures_shown++; }

void Atari_DisplayScreen(void) {
    if (ATARI.psp_skip_countdown > 0) {
        if (ATARI.psp_skip_max_frame) ATARI.psp_skip_countdown--;
    } else {
        ATARI.psp_skip_countdown = ATARI.psp_skip_max_frame;
        copy_to_host_screen();
    }
    atari_synchronize();
    atari_update_fps();
}

int Atari_Exit(int run_monitor) {
    if (run_monitor) {
        audio_pause();
        int go_on = monitor();
        if (ATARI.atari_snd_enable) audio_resume();
        if (go_on) return 1;
    }
    SDL_Quit();
    Aflushlog();
    return 0;
}

int Atari_Keyboard(void) { return psp_update_keys(); }

void atari_sync(void) {
    if (sync_nextclock == 0) return;
    unsigned long now;
    do {
        now = (unsigned long)clock();
    } while (now < sync_nextclock);
    sync_nextclock = now + (tv_mode == TV_PAL ? PAL_FRAME_US : NTSC_FRAME_US);
}

void atari_synchronize(void) {
    if (ATARI.atari_speed_limiter == 0 || nextclock == 0) return;
    uint32_t now;
    do {
        now = SDL_GetTicks();
    } while (now < nextclock);
    nextclock = now + 1000 / ATARI.atari_speed_limiter;
}

void atari_update_fps(void) {
    if (!ATARI.atari_view_fps) return;
    cur_num_frame++;
    uint32_t now = SDL_GetTicks();
    if (now > next_sec_clock) {
        ATARI.atari_measured_fps = cur_num_frame;
        next_sec_clock = now + 1000;
        cur_num_frame = 0;
    }
}

// FIXME: host sound output is not yet built; pausing and resuming have nothing to act on.
void Sound_Pause(void) {}
void Sound_Continue(void) {}
void Sound_Update(void) {}
void audio_pause(void) {}
void audio_resume(void) {}
