// Host display and sound output, and the pacing of the frame loop: the palette in host form,
// the copy of the screen buffer to the 320x240 surface with the frame rate and the mapping
// indicator, the on-screen keyboard drawn over the picture, leaving the program, the speed
// limiter and frame meter, and the audio device.
// Needs: the drawing toolkit (frontend/psp_sdl) for SDL, the surface, text and host
// screenshots; the buttons (frontend/gp2x_psp) for Atari_Keyboard; the front end's record
// for its sound, skip, limiter and frame-rate settings; the screen buffer and the palette
// (video/); the sound synthesis (Pokey_sound_init, Pokey_process); the monitor on leaving;
// the software volume (hw/); the log.
// Gives: Atari_Initialise, Atari_Exit, the sound pauses and Atari_FrameDone to the window's
// host calls (host/window_host); Atari_DisplayScreen to the built-in menu's toolkit;
// SDL_Sound_Initialise to the drawing toolkit's SDL set-up; atari_sync to the built-in menu's
// loops.
#pragma once
#include <cstddef>
#include <cstdint>

struct SDL_Surface;

// Host display.
extern SDL_Surface *MainScreen;      // the 320x240x16 surface of the drawing toolkit
extern uint8_t colors[256][4];       // the palette in host form: red, green, blue, 0
extern uint16_t Palette16[256];      // host pixel value by Atari colour, 16-bit surface
extern uint32_t Palette16_wide[256]; // one pixel widened to 32 bits, so two combine into a word
extern uint32_t Palette32[256];      // the same for a 32-bit surface
extern int SDL_ATARI_BPP;            // bits per pixel of MainScreen

// Pacing state.
extern uint32_t (*pacing_ticks)(void);    // the limiter's clock in milliseconds (SDL_GetTicks)
extern void (*pacing_delay)(uint32_t ms); // its sleep (SDL_Delay)
extern uint32_t nextclock;                // limiter deadline in SDL_GetTicks milliseconds (0 disarms)
extern uint32_t next_sec_clock;           // when the frame meter takes its next reading
extern int cur_num_frame;                 // frames counted in the current second
extern unsigned long sync_nextclock;      // menu deadline: handheld clock() units, desktop ms (0 disarms)
// Pictures copied to the host screen since start; only counted, read by nothing but checks
// of the picture skipping.
extern unsigned int host_pictures_shown;

// Pause, frame advance and fast-forward (the desktop's F11, Shift+F11 and End, the emulator
// menu's item): while paused no frame runs and the sound stops.
extern int host_paused;        // 1 while paused
extern int host_frame_advance; // 1: one frame runs while paused
extern int host_fast_forward;  // 1 while End is held: no speed limit, one picture in 8 shown
void host_toggle_pause(void);
#ifndef ZELMORIX_HANDHELD
union SDL_Event;
// SDL's event filter for the window's own keys and events: Alt+Enter (fullscreen), F11 (pause),
// Shift+F11 (one frame while paused), End (fast-forward while held), a resize, an expose.
// 0 when it took the event (no other layer sees it), 1 for every other event.
int host_window_event(const SDL_Event *e);
#endif
// The frame-rate text for fps frames per second: "FPS: " and the number, at most 9999.
constexpr int HOST_FPS_SHOWN_MAX = 9999;
void host_fps_text(char *text, size_t size, int fps);

// Open the host display (and through it SDL, joystick and audio); without a video mode the
// program ends with a message.
int Atari_Initialise(int *argc, char *argv[]);
// Record the surface's depth, load its palette and log the mode.
void SetNewVideoMode(int width, int height, int depth);
// Copy the drawn frame to the host screen (unless skipped), then pace and count the frame.
void Atari_DisplayScreen(void);
// After every emulated frame, drawn or not: its picture shown (Atari_DisplayScreen) when it
// was drawn, and the frame paced and counted either way.
void Atari_FrameDone(void);
// Leave, or with run_monitor first run the monitor; 1 means emulation goes on.
int Atari_Exit(int run_monitor);
// The key code of the buttons now.
int Atari_Keyboard(void);
// Pacing step of the built-in menu's loops: one television frame per call.
void atari_sync(void);
// Speed limiter: wait for the deadline, then set the next one.
void atari_synchronize(void);
// Frame meter: count a frame; once a second store the rate.
void atari_update_fps(void);
// Host sound output.
constexpr int SOUND_BUFFER_SAMPLES = 1024; // samples per device buffer
extern int sound_bits;                     // bits per sample given to the synthesis
extern int sound_flags;                    // flags given to the synthesis (bit 0: 16-bit samples)
extern int sound_channels; // channels of the open device: 1, 2 with Dual POKEY; 0 while none is open
extern uint8_t dsp_buffer[SOUND_BUFFER_SAMPLES * 2]; // the synthesis's output for one callback
// Open the audio device and start the synthesis; 1 when sound can play, 0 when only the
// sound is lost.
int SDL_Sound_Initialise(void);
// After Dual POKEY (stereo_enabled) was switched: open the device again with its channel count
// and reset the synthesis for that many chips, keeping what plays and whether the device
// played. 0 when no device was open or it cannot be opened again (then only sound is lost).
int SDL_Sound_Reopen(void);
// The output stage between the synthesis and the device: a high-pass that centres the sound
// (HOST_DC_POLE: about 16 Hz at 44100 Hz), then the volume (0-100). At HOST_UNITY_VOLUME, the
// default, the level is multiplied by HOST_LEVEL_GAIN: four channels at volume 15, with high
// fidelity's overshoot and a speaker click, stay inside the 16-bit samples with some room to
// spare, and one channel at volume 15 swings about +-6400. channels 2: interleaved left-right
// pairs, each channel filtered alone. host_sound_reset starts it afresh.
constexpr float HOST_DC_POLE = 0.99775f;
constexpr int HOST_UNITY_VOLUME = 50;
constexpr float HOST_LEVEL_GAIN = 1.6f;
extern float host_dc_input[2];
extern float host_dc_output[2];
extern int host_dc_started;
void host_sound_reset(void);
void host_output_stage(const int16_t *in, int16_t *out, int n, int channels, int volume);
// The audio callback: fill len bytes of stream (SDL's audio thread).
void SDL_Sound_Update(void *userdata, uint8_t *stream, int len);
// Sound around the menus and the monitor: a pause returns once no callback runs any more; a
// resume starts the device only when sound is switched on.
void Sound_Pause(void);
void Sound_Continue(void);
void Sound_Update(void);
void audio_pause(void);
void audio_resume(void);
