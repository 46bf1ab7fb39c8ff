// POKEY sound synthesis: turns the sound registers of one or two POKEY chips into audio
// samples. Event driven: every channel is a divider that fires after its period in machine
// cycles and may flip its output (pure tone, or a bit of the 4-, 5-, 9- or 17-bit
// polynomial), with high-pass filters, joined 16-bit channels and 1.79 MHz clocking. Output
// samples are taken between these events at the playback rate. Channels in volume-only mode
// (digitised sound) and the console speaker reach the output through time-stamped event queues.
// Output samples come from one of two resamplings: by default each sample blends the last two
// levels by time; high fidelity (enable_new_pokey) integrates the levels over sub-samples at
// twice the output rate and filters them down with a half-band FIR, so that what lies above
// half the output rate is taken out instead of aliasing.
// Not here: the audio device (host/atari_sdl), the registers themselves (sound/pokey); the
// second chip is heard only when Pokey_sound_init is given two chips.
//
// Two threads, no lock while they run. The emulation thread calls the register, speaker and
// per-line entry points; the audio thread calls Pokey_process. What both touch is atomic and
// accessed with relaxed loads and stores only (no read-modify-write, which the handheld's
// processor has no instructions for): the channels (AUDV, Outvol, Div_n_cnt, Div_n_max), the
// synthesis's copies of AUDC and AUDCTL (snd_AUDC, snd_AUDCTL), the machine cycle published for
// the audio thread (snd_machine_cycle), and the queues' entries and indices. Relaxed ordering
// keeps each value whole but orders no two of them: the audio thread may meet a queue index
// before the event it points at, or a period before its count, and then plays one stale value
// for one event, which the design accepts. Everything else belongs to one thread: the sample
// clock, polynomial positions and output levels to the audio thread; the queues' running
// levels and the speaker's state to the emulation thread. The settings (the Pokey_sound_init
// values, Num_pokeys, stereo_enabled, enable_new_pokey) and Pokey_DoInit's reset change only while the audio
// device is paused; the host's pause and resume hand them over through the audio lock.
//
// Needs: POKEY's sound registers, base clocks, POKEY_ChannelPeriod and polynomial tables; the
//   machine time (screenline_cpu_clock + xpos) on the emulation thread; GTIA's atari_speaker.
// Gives: the entry points below to POKEY (register writes, per-line hook), GTIA (console
//   speaker), the host's audio callback (Pokey_process) and the built-in menu (Pokey_DoInit).
#pragma once
#include <atomic>
#include <cstdint>

constexpr uint32_t POKEY_CLOCK = 1789790;   // machine clock in Hz
constexpr uint32_t DIV_SILENT = 0x7fffffff; // period of a divider that is not processed
constexpr int SAMPBUF_MAX = 2000;           // events in each volume-only queue
constexpr int SAMPBUF_UNIT = 1280;          // queue delay units per output sample
constexpr int CONSOL_STEP = -16;            // level of a console speaker click (see below)
constexpr int CONSOL_DECAY_CYCLES = 114;    // machine cycles per 1 % decay step
constexpr int HIFI_SUBSAMPLES = 2;          // high fidelity: sub-samples per output sample
constexpr int HIFI_TAPS = 31;               // taps of its half-band filter
constexpr int HIFI_TAP_BITS = 15;           // fraction bits of the taps
constexpr int HIFI_HISTORY = 32;            // sub-samples kept for the filter (a power of 2)

// Settings, fixed by Pokey_sound_init.
extern uint32_t snd_freq17;        // machine clock in Hz
extern uint32_t snd_playback_freq; // output sample rate in Hz
extern uint16_t samp_freq;         // the same rate, as the event arithmetic uses it
extern uint8_t snd_num_pokeys;     // chips to synthesise (1 or 2)
extern int32_t snd_flags;          // bit 0: 16-bit output, else 8-bit
extern uint8_t Num_pokeys;         // working copy of snd_num_pokeys
extern int snd_initialised;        // 1 once Pokey_sound_init has run

// Channels 1-4 of chip 0, then of chip 1 (index chip x 4 + channel - 1).
extern std::atomic<uint8_t> AUDV[8];       // volume: (AUDC AND 15) x gain
extern std::atomic<uint8_t> Outvol[8];     // 1 while the output is "on"
extern std::atomic<uint32_t> Div_n_cnt[8]; // machine cycles until the channel next fires
extern std::atomic<uint32_t> Div_n_max[8]; // period in machine cycles, DIV_SILENT when idle
extern int32_t sampbuf_AUDV[8];            // volume as last entered into the queue
// The registers the sample generator reads, copied at each sound-register write.
extern std::atomic<uint8_t> snd_AUDC[8];   // AUDC1-AUDC4 of each chip
extern std::atomic<uint8_t> snd_AUDCTL[2]; // AUDCTL of each chip
// The machine cycle for the audio thread: published at every event and once per scanline.
// Machine times wrap at 2^32 with ANTIC's clock; they are compared only by differences.
extern std::atomic<uint32_t> snd_machine_cycle;

// Sample clock and polynomial positions (audio thread).
extern uint32_t Samp_n_max;     // one output sample in machine cycles, 24.8 fixed point
extern uint32_t Samp_n_cnt;     // last channel event to next sample, 24.8 fixed point
extern int32_t P4, P5, P9, P17; // positions in the 4-, 5-, 9- and 17-bit sequences
extern uint16_t last_val;       // level of chip 0 at the previous sample
extern uint16_t last_val2;      // level of chip 1 at the previous sample

// High fidelity's resampling (audio thread; reset by Pokey_DoInit).
extern uint32_t hifi_sub_len[HIFI_SUBSAMPLES];   // sub-sample lengths, 24.8 cycles, summing to Samp_n_max
extern uint64_t hifi_sub_recip[HIFI_SUBSAMPLES]; // 2^40 / length: area to mean level x 256
extern int16_t hifi_taps[HIFI_TAPS];             // the half-band low-pass, summing to 1 << HIFI_TAP_BITS
extern int32_t hifi_area[2];                     // level x time so far in the current sub-sample, per chip
extern uint32_t hifi_from;                       // integrated this far: 24.8 cycles after the last event
extern int32_t hifi_history[2][HIFI_HISTORY];    // recent sub-samples' mean levels x 256, per chip
extern uint32_t hifi_pos;                        // where the next sub-sample goes in the history
extern uint32_t hifi_phase;                      // sub-sample within the output sample

// Polynomial outputs of the 4-bit and 5-bit counters, one entry per step.
extern const uint8_t bit4[15];
extern const uint8_t bit5[31];

// Volume-only event queues of chip 0 and chip 1. The emulation thread writes events and the
// write index; the audio thread plays them and moves the read index.
extern std::atomic<int32_t> sampbuf_cnt[SAMPBUF_MAX]; // delay after the previous event, 1/1280 sample
extern std::atomic<int32_t> sampbuf_val[SAMPBUF_MAX]; // level from that event on
extern std::atomic<int32_t> sampbuf_ptr;              // where the next event is written
extern std::atomic<int32_t> sampbuf_rptr;             // next event to play (= ptr when empty)
extern std::atomic<uint32_t> sampbuf_last;            // machine cycle of the last event written
extern int32_t sampbuf_lastval;                       // running level: sum of volumes entered
extern int32_t sampout;                               // level being played from the queue
extern std::atomic<int32_t> sampbuf_cnt2[SAMPBUF_MAX];
extern std::atomic<int32_t> sampbuf_val2[SAMPBUF_MAX];
extern std::atomic<int32_t> sampbuf_ptr2;
extern std::atomic<int32_t> sampbuf_rptr2;
extern std::atomic<uint32_t> sampbuf_last2;
extern int32_t sampbuf_lastval2;
extern int32_t sampout2;

// Console speaker. A click takes the level below silence, where no channel goes, so that it
// fits beside the loudest chord (silence + 4 x 30) in the byte.
extern int32_t samp_consol_val;     // the speaker's share of the chip-0 queue level
extern int32_t consol_speaker_last; // atari_speaker at the last speaker event
extern uint32_t consol_decay_last;  // machine cycle of the last decay step

// Settings kept in the configuration file.
extern int enable_new_pokey;      // high-fidelity resampling (ENABLE_NEW_POKEY)
extern int console_sound_enabled; // the console speaker (SPEAKER_SOUND)

// Entry points, all pointing at do-nothing functions until Pokey_sound_init.
extern void (*Pokey_process_ptr)(void *buffer, unsigned int count);                        // sample generator
extern void (*Update_pokey_sound)(uint16_t addr, uint8_t val, uint8_t chip, uint8_t gain); // register write
extern void (*Update_consol_sound)(int set); // console speaker (1 after a CONSOL write, 0 per scanline)
extern void (*Update_vol_only_sound)(void);  // per-scanline hook

// Store the settings, point the entry points at the synthesis and reset it. Returns 0.
int Pokey_sound_init(uint32_t freq17, uint32_t playback_freq, uint8_t num_pokeys, int flags);
// The same reset with the stored settings (after a sound option changes); it also picks the
// generator for enable_new_pokey.
void Pokey_DoInit(void);
// Fill buffer with count samples: unsigned 8-bit (128 silence) or signed 16-bit (0 silence);
// with two chips the values alternate chip 0, chip 1. Audio thread.
void Pokey_process(void *buffer, unsigned int count);
// The sample generators behind Pokey_process_ptr: the plain resampling, and high fidelity's
// (whose 16-bit samples keep the filter's fractions of a level).
void Pokey_process_8(void *buffer, unsigned int count);
void Pokey_process_16(void *buffer, unsigned int count);
void Pokey_process_hifi_8(void *buffer, unsigned int count);
void Pokey_process_hifi_16(void *buffer, unsigned int count);
// The synthesis behind the entry points.
void Update_pokey_sound_rf(uint16_t addr, uint8_t val, uint8_t chip, uint8_t gain);
void Update_consol_sound_rf(int set);
void Update_vol_only_sound_rf(void);
