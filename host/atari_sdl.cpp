// Host side of the frame loop: the host display (the palette in host form and the copy of the
// screen buffer to the 320x240 surface with the frame rate and the mapping indicator), leaving
// the program, the pacing of the loop (speed limiter, frame meter, the menu's own pacing), and
// sound output through SDL's audio device (at the bottom).
#include "host/atari_sdl.h"
#include "core/atari.h"
#include "core/config.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/log.h"
#include "core/util.h"
#include "frontend/gp2x_psp.h"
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
int host_paused = 0;
int host_fast_forward = 0;
int host_frame_advance = 0;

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

#ifndef ZELMORIX_HANDHELD
// The window's options: -zoom N, -fullscreen, -windowed. Every other argument stays. 0 after a
// message when a zoom is missing or out of range.
static int window_options(int *argc, char *argv[]) {
    int j = 1, ok = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-help") == 0) {
            Aprint("\t-zoom <n>        Window of n x 320x240 pixels, 1-%d (a resized window keeps it)",
                   WINDOW_ZOOM_MAX);
            Aprint("\t-fullscreen      Start in fullscreen (Alt+Enter switches)");
            Aprint("\t-windowed        Start in a window");
            Aprint("\t  window keys: Alt+Enter fullscreen, F11 pause (Shift+F11: one frame), End held: "
                   "fast-forward");
        }
        if (strcmp(argv[i], "-fullscreen") == 0 || strcmp(argv[i], "-windowed") == 0) {
            window_fullscreen = argv[i][1] == 'f';
        } else if (strcmp(argv[i], "-zoom") == 0) {
            const int zoom = i + 1 < *argc ? Util_sscandec(argv[++i]) : -1;
            if (zoom < 1 || zoom > WINDOW_ZOOM_MAX) {
                Aprint("Invalid argument for '-zoom': a whole number from 1 to %d", WINDOW_ZOOM_MAX);
                ok = 0;
            } else {
                window_zoom = zoom;
            }
        } else {
            argv[j++] = argv[i];
        }
    }
    *argc = j;
    return ok;
}

// Keys of the window itself, taken before the keyboard layer sees them: Alt+Enter switches
// fullscreen, F11 pauses and resumes, Shift+F11 runs one frame while paused, End held runs
// without the speed limit; a resized or uncovered window is drawn again. Called by SDL as it
// reads events, where no video mode may be set: the window changes at the next flip.
int host_window_event(const SDL_Event *e) {
    switch (e->type) {
    case SDL_VIDEORESIZE: psp_sdl_request_size(e->resize.w, e->resize.h); return 0;
    case SDL_VIDEOEXPOSE: psp_sdl_request_redraw(); return 0;
    case SDL_KEYDOWN:
    case SDL_KEYUP: break;
    default: return 1;
    }
    const int down = e->type == SDL_KEYDOWN;
    const SDLKey sym = e->key.keysym.sym;
    if ((sym == SDLK_RETURN || sym == SDLK_KP_ENTER) && (e->key.keysym.mod & KMOD_ALT)) {
        if (down) psp_sdl_request_fullscreen(!window_fullscreen);
        return 0;
    }
    if (sym == SDLK_END) {
        host_fast_forward = down;
        return 0;
    }
    if (sym == SDLK_F11) {
        if (down && (e->key.keysym.mod & KMOD_SHIFT))
            host_frame_advance = host_paused;
        else if (down)
            host_toggle_pause();
        return 0;
    }
    return 1;
}
#endif

// Without a screen nothing can be drawn: the program ends here with a message instead. After
// "-help" the program only lists its options (with the desktop's keys), so no window is opened.
int Atari_Initialise(int *argc, char *argv[]) {
#ifndef ZELMORIX_HANDHELD
    desktop_input_initialise(argc, argv);
    if (!window_options(argc, argv)) return 0;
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
#ifndef ZELMORIX_HANDHELD
    SDL_SetEventFilter(host_window_event);
#endif
    return 1;
}

void host_toggle_pause(void) {
    host_paused = !host_paused;
    host_frame_advance = 0;
}

// Two screen-buffer pixels, read as one little-endian half-word, index this table of the two
// host pixels they become, in one 32-bit word (the first in the low half: the surface is
// little-endian 16-bit): a pair costs one load, one table load and one store. The table is
// made again whenever the palette differs from the one it was made from.
static uint32_t pair_pixels[256 * 256];
static uint32_t pair_palette[256];
static bool pair_pixels_made = false;

typedef uint16_t __attribute__((may_alias)) pixel_pair_t; // two 8-bit pixels read at once
typedef uint32_t __attribute__((may_alias)) host_pair_t;  // two 16-bit host pixels stored at once

static void make_pair_pixels(void) {
    if (pair_pixels_made && memcmp(pair_palette, Palette16_wide, sizeof pair_palette) == 0) return;
    memcpy(pair_palette, Palette16_wide, sizeof pair_palette);
    for (uint32_t second = 0; second < 256; second++) {
        uint32_t *row = pair_pixels + second * 256;
        const uint32_t high = pair_palette[second] << 16;
        for (uint32_t first = 0; first < 256; first++)
            row[first] = pair_palette[first] | high;
    }
    pair_pixels_made = true;
}

// `rows` rows of `width` (a multiple of 16) 8-bit pixels from `src` through the palette to the
// 16-bit pixels at `dst`; both row starts and pitches are even, the destination's word aligned.
static void copy_rows_through_palette(const uint8_t *src, int src_pitch, uint8_t *dst, int dst_pitch,
                                      int width, int rows) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixel pairs are read and stored little-endian");
    make_pair_pixels();
    const uint32_t *pairs = pair_pixels;
#if defined(__arm__) && !defined(__thumb__)
    // An ARM loads eight pixels (two words) and stores their four host words with one
    // instruction each; the first pair's table offset, (w & 0xffff) * 4, is (w << 16) >> 14.
    if ((((uintptr_t)src | (uintptr_t)src_pitch) & 3) == 0 && width > 0) {
        for (int y = 0; y < rows; y++) {
            const uint8_t *s = src + y * src_pitch, *end = s + width;
            uint8_t *d = dst + y * dst_pitch;
            uint32_t t;
            asm volatile("1:\n\t"
                         "ldmia %[s]!, {r4, r5}\n\t"
                         "mov %[t], r4, lsl #16\n\t"
                         "ldr r6, [%[p], %[t], lsr #14]\n\t"
                         "mov %[t], r4, lsr #16\n\t"
                         "ldr r7, [%[p], %[t], lsl #2]\n\t"
                         "mov %[t], r5, lsl #16\n\t"
                         "ldr r8, [%[p], %[t], lsr #14]\n\t"
                         "mov %[t], r5, lsr #16\n\t"
                         "ldr r9, [%[p], %[t], lsl #2]\n\t"
                         "stmia %[d]!, {r6, r7, r8, r9}\n\t"
                         "cmp %[s], %[e]\n\t"
                         "bne 1b"
                         : [s] "+r"(s), [d] "+r"(d), [t] "=&r"(t)
                         : [p] "r"(pairs), [e] "r"(end)
                         : "r4", "r5", "r6", "r7", "r8", "r9", "cc", "memory");
        }
        return;
    }
#endif
    for (int y = 0; y < rows; y++) {
        const pixel_pair_t *s = reinterpret_cast<const pixel_pair_t *>(src + y * src_pitch);
        host_pair_t *d = reinterpret_cast<host_pair_t *>(dst + y * dst_pitch);
        for (const pixel_pair_t *end = s + width / 2; s < end; s += 8, d += 8) {
            d[0] = pairs[s[0]];
            d[1] = pairs[s[1]];
            d[2] = pairs[s[2]];
            d[3] = pairs[s[3]];
            d[4] = pairs[s[4]];
            d[5] = pairs[s[5]];
            d[6] = pairs[s[6]];
            d[7] = pairs[s[7]];
        }
    }
}

void host_fps_text(char *text, size_t size, int fps) {
    snprintf(text, size, "FPS: %4d", fps < 0 ? 0 : fps > HOST_FPS_SHOWN_MAX ? HOST_FPS_SHOWN_MAX : fps);
}

constexpr uint32_t VOLUME_SHOWN_MS = 1500; // a volume change is shown for this long

// A change of the volume shows its new level at the bottom of the picture for a moment.
static void show_volume(void) {
    static int last_volume = -1;
    static uint32_t shown_until = 0;
    const int volume = gp2xGetSoundVolume();
    const uint32_t now = SDL_GetTicks();
    if (last_volume >= 0 && volume != last_volume) shown_until = now + VOLUME_SHOWN_MS;
    last_volume = volume;
    if (shown_until == 0 || now >= shown_until) return;
    char text[16];
    snprintf(text, sizeof text, "Volume %3d", volume);
    psp_sdl_fill_print(15, PSP_SDL_SCREEN_HEIGHT - 12, text, psp_sdl_rgb(255, 255, 255), 0);
}

// Columns 32..351 of the screen buffer through the palette to the 320x240 surface.
static void copy_screen_buffer(void) {
    copy_rows_through_palette(atari_screen + SHOWN_X0, ATARI_WIDTH,
                              static_cast<uint8_t *>(MainScreen->pixels), MainScreen->pitch,
                              PSP_SDL_SCREEN_WIDTH, PSP_SDL_SCREEN_HEIGHT);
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
        host_fps_text(text, sizeof text, ATARI.atari_measured_fps);
        psp_sdl_fill_print(15, 0, text, psp_sdl_rgb(255, 255, 255), 0);
    }
    show_volume();
    if (host_paused)
        psp_sdl_fill_print(PSP_SDL_SCREEN_WIDTH - 6 * 7 - 15, 0, "PAUSED", psp_sdl_rgb(255, 255, 0), 0);
#ifndef ZELMORIX_HANDHELD
    psp_sdl_set_title(ATARI.atari_save_name[0] != '\0' && strcmp(ATARI.atari_save_name, "default") != 0
                          ? ATARI.atari_save_name
                          : nullptr);
#endif
    psp_kbd_display_active_mapping();
    psp_sdl_flip();
    if (psp_screenshot_mode) {
        if (--psp_screenshot_mode == 0) psp_sdl_save_screenshot();
        if (psp_screenshot_mode < 0) psp_screenshot_mode = 0;
    }
}

constexpr int FAST_FORWARD_SHOWN = 8; // while fast-forwarding one picture in this many is shown

void Atari_DisplayScreen(void) {
    static int fast_forward_count = 0;
    // Fast-forward shows one picture in FAST_FORWARD_SHOWN: the copy and the window would
    // limit the speed.
    if (!host_fast_forward || host_paused || ++fast_forward_count % FAST_FORWARD_SHOWN == 0) show_picture();
    atari_synchronize();
    atari_update_fps();
}

constexpr uint32_t PAUSED_POLL_MS = 20; // while paused, the keys are read this often

// Paused: the last picture stays (with "PAUSED"), the sound stops and the keys are read until
// the pause ends, one frame is to run (Shift+F11), or a key the frame acts on (exit, resets,
// the menus, a screenshot) or the front end's buttons (its menu, the on-screen keyboard) were
// pressed: then the frame runs and acts on it.
static void wait_while_paused(void) {
    if (!host_paused || MainScreen == nullptr) return;
    Sound_Pause();
    while (host_paused && !host_frame_advance) {
        gp2xCtrlData pad;
        gp2xCtrlPeekBufferPositive(&pad);
#ifndef ZELMORIX_HANDHELD
        if (desktop_once != KC_NONE) break;
#endif
        if (pad.buttons & (GP2X_CTRL_SELECT | GP2X_CTRL_START)) break;
        show_picture();
        pacing_delay(PAUSED_POLL_MS);
    }
    host_frame_advance = 0;
    nextclock = pacing_ticks(); // no frames to catch up after the pause
    Sound_Continue();
}

// Every emulated frame comes here, drawn or not, so the limiter paces the machine's frames
// whatever the refresh ratio; only a drawn frame has a picture to show.
void Atari_FrameDone(void) {
    if (display_screen)
        Atari_DisplayScreen();
    else {
        atari_synchronize();
        atari_update_fps();
    }
    wait_while_paused();
}

int Atari_Exit(int run_monitor) {
    if (run_monitor) {
        audio_pause();
        int go_on = host.monitor();
        if (ATARI.atari_snd_enable) audio_resume();
        if (go_on) return 1;
    }
#ifndef ZELMORIX_HANDHELD
    // The window as the user left it is kept, and nothing else the file holds is changed.
    if (window_changed_by_user) Zelmorix_WriteWindowConfig();
    window_changed_by_user = 0;
    if (back_surface != nullptr && back_surface != window_surface) SDL_FreeSurface(back_surface);
    window_surface = nullptr;
#endif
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
    if (ATARI.atari_speed_limiter <= 0 || nextclock == 0 || host_fast_forward) return;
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

// A reading counts the frames of one second: the frame that finds the second over is the
// first of the next one.
void atari_update_fps(void) {
    if (!ATARI.atari_view_fps) return;
    uint32_t now = pacing_ticks();
    if (now >= next_sec_clock) {
        ATARI.atari_measured_fps = cur_num_frame;
        next_sec_clock = now + 1000;
        cur_num_frame = 0;
    }
    cur_num_frame++;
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
    Aprint("No sound: the audio device cannot be opened (%s)", SDL_GetError());
}

int SDL_Sound_Initialise(void) {
    sound_flags |= 1;
    sound_bits = 16;
    // SDL's message is the audio's own: what an earlier subsystem left (a joystick that is not
    // there) is cleared first.
    SDL_ClearError();
    if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) < 0) {
        report_no_device();
        return 0;
    }
    host_sound_reset();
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
    host_sound_reset();
    POKEY_RefreshSound(); // what plays now goes on playing, on the new chip count
    SDL_PauseAudio(playing ? 0 : 1);
    SDL_UnlockAudio();
    return 1;
}

// ---- The output stage ----
// The synthesis gives the chips' level above silence (a speaker click alone goes below it).
// The machine's audio output is AC-coupled, so here, as there, a first-order high-pass (about
// 16 Hz) takes the steady part away: sound swings around 0 and silence settles at 0, whatever
// level the chips rest at. Four channels at volume 15 take 120 of the synthesis's 127 levels
// above silence; at the default volume (50) the stage multiplies the centred level by 1.6, so
// that such a tune swings to about 80 % of the 16-bit range and, with high fidelity's filter
// overshoot and a speaker click on top, still to no more than about 93 %. The volume scales it
// (100: twice as loud, where a loud tune clips).
float host_dc_input[2] = {0, 0};  // the last input sample of each channel
float host_dc_output[2] = {0, 0}; // the last output sample of each channel
int host_dc_started = 0;          // the first sample sets the resting level

void host_sound_reset(void) {
    host_dc_started = 0;
    host_dc_input[0] = host_dc_input[1] = 0;
    host_dc_output[0] = host_dc_output[1] = 0;
}

void host_output_stage(const int16_t *in, int16_t *out, int n, int channels, int volume) {
    const float pole = HOST_DC_POLE;
    const float gain = HOST_LEVEL_GAIN * (float)volume / (float)HOST_UNITY_VOLUME;
    if (!host_dc_started && n > 0) { // no thump at the start: the resting level is the first
        host_dc_input[0] = in[0];
        host_dc_input[1] = channels == 2 && n > 1 ? in[1] : in[0];
        host_dc_started = 1;
    }
    for (int i = 0; i < n; i++) {
        const int c = channels == 2 ? i & 1 : 0;
        const float x = in[i];
        const float y = x - host_dc_input[c] + pole * host_dc_output[c];
        host_dc_input[c] = x;
        host_dc_output[c] = y;
        const float v = y * gain;
        out[i] = (int16_t)(v > 32767.0f ? 32767 : v < -32768.0f ? -32768 : lrintf(v));
    }
}

void SDL_Sound_Update(void *, uint8_t *stream, int len) {
    int n = len / 2;
    if (n > SOUND_BUFFER_SAMPLES) n = SOUND_BUFFER_SAMPLES;
    if (sound_channels == 2) n &= ~1; // whole left-right pairs
    if (n <= 0) return;
    // The synthesis runs on while sound is off, so it is in step when sound comes back.
    Pokey_process(dsp_buffer, (unsigned int)n);
    int16_t out[SOUND_BUFFER_SAMPLES];
    // The high-pass runs on too, so that sound switched on again starts at its resting level.
    host_output_stage(reinterpret_cast<const int16_t *>(dsp_buffer), out, n, sound_channels == 2 ? 2 : 1,
                      ATARI.atari_snd_enable ? gp2xGetSoundVolume() : 0);
    memcpy(stream, out, (size_t)n * 2);
}

// Paused, and no callback running any more: SDL_PauseAudio alone only keeps the next one from
// starting.
static void pause_device(void) {
    SDL_PauseAudio(1);
    SDL_LockAudio();
    SDL_UnlockAudio();
}

// A state file may have put the second POKEY in or taken it out while sound was paused: the
// device is opened again with the channels the machine now has.
static void resume_device(void) {
    if (sound_channels != 0 && sound_channels != (stereo_enabled ? 2 : 1)) SDL_Sound_Reopen();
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
