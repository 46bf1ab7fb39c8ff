// Host side of the frame loop: leaving the program, the pacing of the loop (speed limiter,
// frame meter, the menu's own pacing) and the hand-over of drawn frames to the host display.
// The host display is not yet built: the picture copy and Atari_Initialise are marked
// stand-ins below. Sound output through SDL's audio device is at the bottom.
#include "host/atari_sdl.h"
#include "core/atari.h"
#include "core/log.h"
#include "frontend/gp2x_psp.h"
#include "frontend/psp_menu.h"
#include "hw/cpulcd.h"
#include "monitor/monitor.h"
#include "sound/pokeysnd.h"
#include <SDL.h>
#include <cstring>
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

// ---- Host sound output ----
// The device pulls: SDL's audio thread calls SDL_Sound_Update, which asks the synthesis for
// exactly the samples the buffer needs and mixes them at the handheld's volume.

int sound_bits = 8;
int sound_flags = 0;
uint8_t dsp_buffer[SOUND_BUFFER_SAMPLES * 2];

constexpr int SOUND_RATE = 44100;         // samples per second
constexpr uint16_t SOUND_FORMAT = 0x8010; // signed 16-bit little-endian (AUDIO_S16LSB)

void SDL_Sound_Initialise(void) {
    sound_flags |= 1;
    sound_bits = 16;
    SDL_AudioSpec desired;
    memset(&desired, 0, sizeof(desired));
    desired.freq = SOUND_RATE;
    desired.format = SOUND_FORMAT;
    desired.channels = 1;
    desired.samples = SOUND_BUFFER_SAMPLES;
    desired.callback = SDL_Sound_Update;
    desired.userdata = nullptr;
    if (SDL_OpenAudio(&desired, nullptr) < 0) {
        Aprint("Problem with audio: %s", SDL_GetError());
        Aprint("Sound is disabled.");
        return;
    }
    SDL_Delay(1000);
    Pokey_sound_init(POKEY_CLOCK, SOUND_RATE, 1, sound_flags);
    SDL_PauseAudio(ATARI.atari_snd_enable ? 0 : 1);
}

void SDL_Sound_Update(void *, uint8_t *stream, int len) {
    int n = len / 2;
    if (n > SOUND_BUFFER_SAMPLES) n = SOUND_BUFFER_SAMPLES;
    if (n <= 0) return;
    // The synthesis runs on while sound is off, so it is in step when sound comes back.
    Pokey_process(dsp_buffer, (unsigned int)n);
    if (!ATARI.atari_snd_enable) {
        memset(stream, 0, (size_t)n * 2);
        return;
    }
    SDL_MixAudio(stream, dsp_buffer, (Uint32)n * 2, gp2xGetSoundVolume() * SDL_MIX_MAXVOLUME / 100);
}

void Sound_Pause(void) { SDL_PauseAudio(1); }
void Sound_Continue(void) {
    if (ATARI.atari_snd_enable) SDL_PauseAudio(0);
}
// The device pulls its samples: nothing to do per frame.
void Sound_Update(void) {}
void audio_pause(void) { SDL_PauseAudio(1); }
void audio_resume(void) {
    if (ATARI.atari_snd_enable) SDL_PauseAudio(0);
}
