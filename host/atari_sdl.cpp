// Host side of the frame loop: the host display (the palette in host form and the copy of the
// screen buffer to the 320x240 surface with the frame rate and the mapping indicator), leaving
// the program, the pacing of the loop (speed limiter, frame meter, the menu's own pacing), and
// sound output through SDL's audio device (at the bottom).
#include "host/atari_sdl.h"
#include "core/atari.h"
#include "core/host.h"
#include "core/log.h"
#include "frontend/psp_danzeff.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_sdl.h"
#include "hw/cpulcd.h"
#ifndef ZELMORIX_HANDHELD
#include "host/desktop_input.h"
#endif
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "video/colours.h"
#include "video/screen.h"
#include <SDL.h>
#include <cstdio>
#include <cstring>
#include <ctime>

uint32_t (*pacing_ticks)(void) = SDL_GetTicks;
void (*pacing_delay)(uint32_t ms) = SDL_Delay;
uint32_t nextclock = 1;
uint32_t next_sec_clock = 0;
int cur_num_frame = 0;
unsigned long sync_nextclock = 1;
unsigned int host_pictures_shown = 0;
uint8_t colors[256][4];
uint16_t Palette16[256];
uint32_t Palette16_wide[256];
uint32_t Palette32[256];
int SDL_ATARI_BPP = 0;

SDL_Surface *MainScreen = nullptr;

static_assert(sizeof(SDL_Color) == 4, "colors rows are SDL_Color entries");

constexpr int SHOWN_X0 = 32;  // first screen-buffer column shown at host column 0
constexpr int WIDTH_MODE = 1; // the display's width mode ("s", "d", "f" for 0, 1, 2)

static SDL_Color *host_colours(void) {
    return reinterpret_cast<SDL_Color *>(colors);
}

void SetNewVideoMode(int, int, int) {
    SDL_ATARI_BPP = MainScreen->format->BitsPerPixel;
    SDL_SetPalette(MainScreen, SDL_LOGPAL | SDL_PHYSPAL, host_colours(), 0, 256);
    Aprint("Video Mode: %dx%dx%d", MainScreen->w, MainScreen->h, SDL_ATARI_BPP);
    Aprint("[%c] FULLSCREEN  [%c] BW  [%c] WIDTH MODE  [%c] JOYSTICKS SWAPPED",
           (MainScreen->flags & SDL_FULLSCREEN) ? '*' : ' ', ' ', "sdf"[WIDTH_MODE], ' ');
}

// Without a screen nothing can be drawn: the program ends here with a message instead. After
// "-help" the program only lists its options (with the desktop's keys), so no window is opened.
int Atari_Initialise(int *argc, char *argv[]) {
#ifndef ZELMORIX_HANDHELD
    desktop_input_initialise(argc, argv);
#endif
    for (int i = 1; i < *argc; i++)
        if (strcmp(argv[i], "-help") == 0) return 1;
    if (!psp_sdl_init() && back_surface == nullptr) {
        Aprint("Cannot open the 320x240 screen: %s", SDL_GetError());
        psp_sdl_exit(1);
    }
    MainScreen = back_surface;
    SetNewVideoMode(PSP_SDL_SCREEN_WIDTH, PSP_SDL_SCREEN_HEIGHT, 16);
    for (int i = 0; i < 256; i++) {
        colors[i][0] = (uint8_t)(colortable[i] >> 16);
        colors[i][1] = (uint8_t)(colortable[i] >> 8);
        colors[i][2] = (uint8_t)colortable[i];
        colors[i][3] = 0;
        uint32_t value = SDL_MapRGB(MainScreen->format, colors[i][0], colors[i][1], colors[i][2]);
        if (SDL_ATARI_BPP == 16) Palette16[i] = (uint16_t)value;
        Palette16_wide[i] = Palette16[i];
        if (SDL_ATARI_BPP == 32) Palette32[i] = value;
    }
    SDL_SetPalette(MainScreen, SDL_LOGPAL | SDL_PHYSPAL, host_colours(), 0, 256);
    Aprint("video initialized");
    SDL_EnableUNICODE(1);
    return 1;
}

// Columns 32..351 of the screen buffer through the palette, two pixels to a 32-bit store (the
// first in the low half: the surface is little-endian 16-bit). The rows of both are word
// aligned. The pair table holds each colour's pixel in a word, which an ARM reads with one
// indexed load where a half-word load would need the index doubled first.
static void copy_screen_buffer(void) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel pairs are stored little-endian");
    for (int y = 0; y < PSP_SDL_SCREEN_HEIGHT; y++) {
        const uint8_t *src = atari_screen + y * ATARI_WIDTH + SHOWN_X0;
        uint32_t *dst =
            reinterpret_cast<uint32_t *>(static_cast<uint8_t *>(MainScreen->pixels) + y * MainScreen->pitch);
        for (int x = 0; x < PSP_SDL_SCREEN_WIDTH / 2; x += 4) {
            dst[x] = Palette16_wide[src[0]] | Palette16_wide[src[1]] << 16;
            dst[x + 1] = Palette16_wide[src[2]] | Palette16_wide[src[3]] << 16;
            dst[x + 2] = Palette16_wide[src[4]] | Palette16_wide[src[5]] << 16;
            dst[x + 3] = Palette16_wide[src[6]] | Palette16_wide[src[7]] << 16;
            src += 8;
        }
    }
}

// Copy, overlays, flip and the delayed host screenshot. Before the display is open (as in
// checks of the pacing alone) only the count of pictures moves.
static void show_picture(void) {
    host_pictures_shown++;
    if (MainScreen == nullptr || atari_screen == nullptr) return;
    copy_screen_buffer();
    if (psp_kbd_is_danzeff_mode()) {
        danzeff_moveTo(-10, -65); // its corner at (160, 25)
        danzeff_render();
    }
    if (ATARI.atari_view_fps) {
        char text[16];
        snprintf(text, sizeof text, "FPS:%3d", ATARI.atari_measured_fps);
        psp_sdl_fill_print(15, 0, text, psp_sdl_rgb(255, 255, 255), 0);
    }
    psp_kbd_display_active_mapping();
    psp_sdl_flip();
    if (psp_screenshot_mode) {
        if (--psp_screenshot_mode == 0) psp_sdl_save_screenshot();
        if (psp_screenshot_mode < 0) psp_screenshot_mode = 0;
    }
}

void Atari_DisplayScreen(void) {
    if (ATARI.psp_skip_countdown > 0) {
        if (ATARI.psp_skip_max_frame) ATARI.psp_skip_countdown--;
    } else {
        ATARI.psp_skip_countdown = ATARI.psp_skip_max_frame;
        show_picture();
    }
    atari_synchronize();
    atari_update_fps();
}

// Every emulated frame comes here, drawn or not, so the limiter paces the machine's frames
// whatever the refresh ratio; only a drawn frame has a picture to show (or to skip).
void Atari_FrameDone(void) {
    if (display_screen) {
        Atari_DisplayScreen();
        return;
    }
    atari_synchronize();
    atari_update_fps();
}

int Atari_Exit(int run_monitor) {
    if (run_monitor) {
        audio_pause();
        int go_on = host.monitor();
        if (ATARI.atari_snd_enable) audio_resume();
        if (go_on) return 1;
    }
    SDL_Quit();
    MainScreen = back_surface = nullptr; // gone with SDL
    Aflushlog();
    return 0;
}

int Atari_Keyboard(void) {
    return psp_update_keys();
}

#ifdef ZELMORIX_HANDHELD
constexpr unsigned long PAL_FRAME_US = 20000;  // one PAL frame in microseconds
constexpr unsigned long NTSC_FRAME_US = 16666; // one NTSC frame in microseconds

// The handheld polls the processor clock (microseconds) to the deadline.
void atari_sync(void) {
    if (sync_nextclock == 0) return;
    unsigned long now;
    do {
        now = (unsigned long)clock();
    } while (now < sync_nextclock);
    sync_nextclock = now + (tv_mode == TV_PAL ? PAL_FRAME_US : NTSC_FRAME_US);
}
#else
constexpr uint32_t PAL_FRAME_MS = 20;  // one PAL frame in milliseconds
constexpr uint32_t NTSC_FRAME_MS = 17; // one NTSC frame, rounded up

// A desktop sleeps to the deadline (the pacing clock's milliseconds): a menu waiting for a
// key costs next to no processor time. A deadline more than a frame ahead (the first call,
// or the clock jumped) counts from now.
void atari_sync(void) {
    if (sync_nextclock == 0) return;
    const uint32_t frame = tv_mode == TV_PAL ? PAL_FRAME_MS : NTSC_FRAME_MS;
    uint32_t now = pacing_ticks();
    if (sync_nextclock > (unsigned long)now + frame) sync_nextclock = now;
    if (now < sync_nextclock) {
        pacing_delay((uint32_t)sync_nextclock - now);
        now = (uint32_t)sync_nextclock;
    }
    sync_nextclock = (unsigned long)now + frame;
}
#endif

#ifndef ZELMORIX_HANDHELD
constexpr uint32_t POLLED_MS = 2; // the last part of a wait, polled so the deadline is met exactly
#endif

constexpr uint32_t LONGEST_PERIOD_MS = 1000; // one frame at the lowest limit, 1 per second

// A limit that is not positive means no pacing, so no setting can make the wait longer than
// one frame at 1 per second; a deadline further ahead than that (the clock jumped) is dropped.
void atari_synchronize(void) {
    if (ATARI.atari_speed_limiter <= 0 || nextclock == 0) return;
    uint32_t now = pacing_ticks();
    if (now < nextclock && nextclock - now > LONGEST_PERIOD_MS) nextclock = now;
#ifndef ZELMORIX_HANDHELD
    // A desktop sleeps through most of the wait instead of keeping a processor core busy; the
    // handheld's sleeps are too coarse for that, so it polls the whole wait.
    if (now < nextclock && nextclock - now > POLLED_MS) pacing_delay(nextclock - now - POLLED_MS);
#endif
    while (now < nextclock)
        now = pacing_ticks();
    nextclock = now + LONGEST_PERIOD_MS / (uint32_t)ATARI.atari_speed_limiter;
}

void atari_update_fps(void) {
    if (!ATARI.atari_view_fps) return;
    cur_num_frame++;
    uint32_t now = pacing_ticks();
    if (now > next_sec_clock) {
        ATARI.atari_measured_fps = cur_num_frame;
        next_sec_clock = now + 1000;
        cur_num_frame = 0;
    }
}

// ---- Host sound output ----
// The device pulls: SDL's audio thread calls SDL_Sound_Update, which asks the synthesis for
// exactly the samples the buffer needs and mixes them at the handheld's volume; with Dual POKEY
// the device has two channels and the synthesis interleaves its two chips. No lock is
// taken while the machine runs (the synthesis shares only atomics with the callback). Only
// the edges of a pause take the audio lock, which the audio thread holds around each
// callback: pausing waits for a callback in flight to end, so that the menus may change the
// machine and the synthesis freely, and starting or resuming hands what they changed over to
// the audio thread before its next callback.

int sound_bits = 8;
int sound_flags = 0;
int sound_channels = 0;
uint8_t dsp_buffer[SOUND_BUFFER_SAMPLES * 2];

constexpr int SOUND_RATE = 44100;         // samples per second
constexpr uint16_t SOUND_FORMAT = 0x8010; // signed 16-bit little-endian (AUDIO_S16LSB)

// Open the device with one channel, or two (left the first POKEY, right the second) when Dual
// POKEY is on. Its buffer holds SOUND_BUFFER_SAMPLES values either way, so the synthesis's
// buffer fits and the delay stays at most 23 ms. Returns 0 with SDL's error when it fails.
static int open_device(void) {
    const int channels = stereo_enabled ? 2 : 1;
    SDL_AudioSpec desired;
    memset(&desired, 0, sizeof(desired));
    desired.freq = SOUND_RATE;
    desired.format = SOUND_FORMAT;
    desired.channels = (uint8_t)channels;
    desired.samples = (uint16_t)(SOUND_BUFFER_SAMPLES / channels);
    desired.callback = SDL_Sound_Update;
    desired.userdata = nullptr;
    if (SDL_OpenAudio(&desired, nullptr) < 0) return 0;
    sound_channels = channels;
    return 1;
}

static void report_no_device(void) {
    Aprint("Problem with audio: %s", SDL_GetError());
    Aprint("Sound is disabled.");
}

int SDL_Sound_Initialise(void) {
    sound_flags |= 1;
    sound_bits = 16;
    if (!open_device()) {
        report_no_device();
        return 0;
    }
    // A real device is given a second to settle before sound starts; the dummy driver and a
    // start with sound off need no such wait.
    char driver[32] = "";
    SDL_AudioDriverName(driver, sizeof(driver));
    if (ATARI.atari_snd_enable && strcmp(driver, "dummy") != 0) SDL_Delay(1000);
    // The audio thread exists (paused) since the device opened.
    SDL_LockAudio();
    Pokey_sound_init(POKEY_CLOCK, SOUND_RATE, (uint8_t)sound_channels, sound_flags);
    SDL_PauseAudio(ATARI.atari_snd_enable ? 0 : 1);
    SDL_UnlockAudio();
    return 1;
}

int SDL_Sound_Reopen(void) {
    if (sound_channels == 0 || SDL_GetAudioStatus() == SDL_AUDIO_STOPPED) return 0; // none open
    const bool playing = SDL_GetAudioStatus() == SDL_AUDIO_PLAYING;
    SDL_CloseAudio(); // returns once the audio thread has ended
    sound_channels = 0;
    if (!open_device()) {
        report_no_device();
        return 0;
    }
    SDL_LockAudio();
    Pokey_sound_init(POKEY_CLOCK, SOUND_RATE, (uint8_t)sound_channels, sound_flags);
    POKEY_RefreshSound(); // what plays now goes on playing, on the new chip count
    SDL_PauseAudio(playing ? 0 : 1);
    SDL_UnlockAudio();
    return 1;
}

void SDL_Sound_Update(void *, uint8_t *stream, int len) {
    int n = len / 2;
    if (n > SOUND_BUFFER_SAMPLES) n = SOUND_BUFFER_SAMPLES;
    if (sound_channels == 2) n &= ~1; // whole left-right pairs
    if (n <= 0) return;
    // The synthesis runs on while sound is off, so it is in step when sound comes back.
    Pokey_process(dsp_buffer, (unsigned int)n);
    if (!ATARI.atari_snd_enable) {
        memset(stream, 0, (size_t)n * 2);
        return;
    }
    SDL_MixAudio(stream, dsp_buffer, (Uint32)n * 2, gp2xGetSoundVolume() * SDL_MIX_MAXVOLUME / 100);
}

// Paused, and no callback running any more: SDL_PauseAudio alone only keeps the next one from
// starting.
static void pause_device(void) {
    SDL_PauseAudio(1);
    SDL_LockAudio();
    SDL_UnlockAudio();
}

static void resume_device(void) {
    if (!ATARI.atari_snd_enable) return;
    SDL_LockAudio();
    SDL_PauseAudio(0);
    SDL_UnlockAudio();
}

void Sound_Pause(void) {
    pause_device();
}
void Sound_Continue(void) {
    resume_device();
}
// The device pulls its samples: nothing to do per frame.
void Sound_Update(void) {}
void audio_pause(void) {
    pause_device();
}
void audio_resume(void) {
    resume_device();
}
