// POKEY sound synthesis. Every channel is a divider counting machine cycles; the sample loop
// jumps from one event (a channel firing, or the next output sample) to the next, so a silent
// channel costs nothing per sample and the polynomial positions move only on channel events.
// Each chip's level is kept incrementally (one volume added or taken away per flip).
// Volume-only channels and the console speaker are played from time-stamped queues, so that
// digitised sound keeps the machine-time spacing of its register writes.
// High fidelity (enable_new_pokey) changes only how the levels become output samples: the
// level is integrated exactly over sub-samples at twice the output rate and a half-band FIR
// filters them down to the output rate, so tones and harmonics above half the output rate
// are taken out instead of folding back as audible aliases; it writes 16-bit samples with the
// filter's fractions. Off, each sample blends the last two levels by time (cheaper, aliases).
#include "sound/pokeysnd.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <climits>
#include <cmath>
#include <cstring>

constexpr uint32_t POLY4_SIZE = 15;
constexpr uint32_t POLY5_SIZE = 31;
constexpr uint32_t CLOCK_TENTH = 178979; // a tenth of the machine clock: counts are x 1280
constexpr int32_t SILENCE_LEVEL = 128;   // level of a chip with no channel on

uint32_t snd_freq17 = POKEY_CLOCK;
uint32_t snd_playback_freq = 44100;
uint16_t samp_freq = 44100;
uint8_t snd_num_pokeys = 1;
int32_t snd_flags = 0;
uint8_t Num_pokeys = 1;
int snd_initialised = 0;

std::atomic<uint8_t> AUDV[8];
std::atomic<uint8_t> Outvol[8];
std::atomic<uint32_t> Div_n_cnt[8];
std::atomic<uint32_t> Div_n_max[8];
int32_t sampbuf_AUDV[8];
std::atomic<uint8_t> snd_AUDC[8];
std::atomic<uint8_t> snd_AUDCTL[2];
std::atomic<uint32_t> snd_machine_cycle(0);

uint32_t Samp_n_max = 0;
uint32_t Samp_n_cnt = 0;
int32_t P4 = 0, P5 = 0, P9 = 0, P17 = 0;
uint16_t last_val = SILENCE_LEVEL;
uint16_t last_val2 = SILENCE_LEVEL;

const uint8_t bit4[15] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0};   // 4-bit counter output
const uint8_t bit5[31] = {1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, // 5-bit counter output,
                          0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0};   // steps 0-15 and 16-30

std::atomic<int32_t> sampbuf_cnt[SAMPBUF_MAX];
std::atomic<int32_t> sampbuf_val[SAMPBUF_MAX];
std::atomic<int32_t> sampbuf_ptr(0);
std::atomic<int32_t> sampbuf_rptr(0);
std::atomic<uint32_t> sampbuf_last(0);
int32_t sampbuf_lastval = 0;
int32_t sampout = 0;
std::atomic<int32_t> sampbuf_cnt2[SAMPBUF_MAX];
std::atomic<int32_t> sampbuf_val2[SAMPBUF_MAX];
std::atomic<int32_t> sampbuf_ptr2(0);
std::atomic<int32_t> sampbuf_rptr2(0);
std::atomic<uint32_t> sampbuf_last2(0);
int32_t sampbuf_lastval2 = 0;
int32_t sampout2 = 0;

int console_sound_enabled = 1;
int32_t samp_consol_val = 0;
int32_t consol_speaker_last = 0;
uint32_t consol_decay_last = 0;

int enable_new_pokey = 0;

uint32_t hifi_sub_len[HIFI_SUBSAMPLES];
uint64_t hifi_sub_recip[HIFI_SUBSAMPLES];
int16_t hifi_taps[HIFI_TAPS];
int32_t hifi_area[2];
uint32_t hifi_from = 0;
int32_t hifi_history[2][HIFI_HISTORY];
uint32_t hifi_pos = 0;
uint32_t hifi_phase = 0;

// Relaxed access to the state the two threads share.
template <typename T> static inline T ld(const std::atomic<T> &a) {
    return a.load(std::memory_order_relaxed);
}
template <typename T, typename V> static inline void st(std::atomic<T> &a, V v) {
    a.store((T)v, std::memory_order_relaxed);
}

// The two volume-only queues, so one set of helpers serves both chips.
struct VolQueue {
    std::atomic<int32_t> *cnt, *val, *ptr, *rptr;
    std::atomic<uint32_t> *last;
    int32_t *lastval, *out;
};
static const VolQueue queues[2] = {
    {sampbuf_cnt, sampbuf_val, &sampbuf_ptr, &sampbuf_rptr, &sampbuf_last, &sampbuf_lastval, &sampout},
    {sampbuf_cnt2, sampbuf_val2, &sampbuf_ptr2, &sampbuf_rptr2, &sampbuf_last2, &sampbuf_lastval2, &sampout2},
};

static void process_none(void *, unsigned int) {}
static void update_pokey_sound_none(uint16_t, uint8_t, uint8_t, uint8_t) {}
static void update_consol_sound_none(int) {}
static void update_vol_only_sound_none(void) {}

void (*Pokey_process_ptr)(void *, unsigned int) = process_none;
void (*Update_pokey_sound)(uint16_t, uint8_t, uint8_t, uint8_t) = update_pokey_sound_none;
void (*Update_consol_sound)(int) = update_consol_sound_none;
void (*Update_vol_only_sound)(void) = update_vol_only_sound_none;

// The machine cycle now (emulation thread): cycles at the start of this line plus the cycle
// within it. Each event publishes it for the audio thread, which must not read these plain
// variables of the emulation thread.
static inline uint32_t now_cycle(void) {
    uint32_t now = ANTIC_MachineCycle();
    st(snd_machine_cycle, now);
    return now;
}

static inline int32_t next_index(int32_t i) {
    return i + 1 == SAMPBUF_MAX ? 0 : i + 1;
}

// ---- Event queues (emulation thread writes) ----

// Delay of an event at `now` after the queue's last one, in 1/1280 output samples. Time
// running backwards (the audio thread timed the empty queue from a cycle published before the
// last event, or the clock was set back) counts as no delay.
static int32_t queue_delay(const VolQueue &q, uint32_t now) {
    int32_t dt = ANTIC_CycleDelta(now, ld(*q.last)); // right across the clock's wrap
    if (dt <= 0) return 0;
    const uint32_t per_cycle = (uint32_t)samp_freq * 128;
    // A short delay (the usual one) fits 32 bits, where dividing by the constant is a multiply.
    if ((uint32_t)dt < UINT32_MAX / per_cycle) return (int32_t)((uint32_t)dt * per_cycle / CLOCK_TENTH);
    uint64_t count = (uint64_t)(uint32_t)dt * per_cycle / CLOCK_TENTH;
    return count > INT32_MAX ? INT32_MAX : (int32_t)count;
}

// Store an event with the queue's running level; a full queue drops its oldest event.
static void queue_put(const VolQueue &q, uint32_t now) {
    int32_t count = queue_delay(q, now);
    int32_t p = ld(*q.ptr);
    st(q.cnt[p], count);
    st(q.val[p], *q.lastval);
    p = next_index(p);
    if (p == ld(*q.rptr)) st(*q.rptr, next_index(p));
    st(*q.ptr, p);
    st(*q.last, now);
}

// A volume-only event: the channel's share of the running level becomes `volume`.
static void volume_event(uint8_t chip, int idx, int32_t volume) {
    const VolQueue &q = queues[chip & 1];
    *q.lastval += volume - sampbuf_AUDV[idx];
    sampbuf_AUDV[idx] = volume;
    queue_put(q, now_cycle());
}

// ---- Register writes ----

// Stop a channel's divider, unless it clocks a high-pass filter (channel 3 for channel 1,
// channel 4 for channel 2): then it keeps running though it is not heard.
static void silence_divider(int idx, int ch, uint8_t ctl) {
    if (ch == 2 && (ctl & AUDCTL_CH1_FILTER)) return;
    if (ch == 3 && (ctl & AUDCTL_CH2_FILTER)) return;
    st(Div_n_cnt[idx], DIV_SILENT);
    st(Div_n_max[idx], DIV_SILENT);
}

void Update_pokey_sound_rf(uint16_t addr, uint8_t val, uint8_t chip, uint8_t gain) {
    chip &= 1;
    const int base = chip * 4;
    const uint8_t ctl = AUDCTL[chip];
    const int reg = addr & 0x0f;
    // An AUDC write sets the channel's volume; AUDC and AUDCTL are copied for the audio thread.
    if (reg < 8 && (reg & 1)) {
        st(snd_AUDC[base + (reg >> 1)], val);
        st(AUDV[base + (reg >> 1)], (val & AUDC_VOLUME) * gain);
    } else if (reg == POKEY_OFFSET_AUDCTL) {
        st(snd_AUDCTL[chip], val);
    }
    // Channels whose period or output the register touches: bit n is channel n + 1.
    int affected;
    switch (reg) {
    case 0x00: affected = (ctl & AUDCTL_CH1_CH2) ? 0x3 : 0x1; break; // AUDF1 (and 2 when joined)
    case 0x01: affected = 0x1; break;                                // AUDC1
    case 0x02: affected = 0x2; break;                                // AUDF2
    case 0x03: affected = 0x2; break;                                // AUDC2
    case 0x04: affected = (ctl & AUDCTL_CH3_CH4) ? 0xc : 0x4; break; // AUDF3 (and 4 when joined)
    case 0x05: affected = 0x4; break;                                // AUDC3
    case 0x06: affected = 0x8; break;                                // AUDF4
    case 0x07: affected = 0x8; break;                                // AUDC4
    case 0x08: affected = 0xf; break;                                // AUDCTL
    default: return;                                                 // STIMER and others
    }
    const uint8_t *audf = AUDF + base;
    const int base_mult = Base_mult[chip];
    for (int ch = 0; ch < 4; ch++) {
        if (!(affected & (1 << ch))) continue;
        const int idx = base + ch;
        uint32_t period = (uint32_t)POKEY_ChannelPeriod(audf, ctl, base_mult, ch);
        if (period != ld(Div_n_max[idx])) {
            st(Div_n_max[idx], period);
            if (period < ld(Div_n_cnt[idx])) st(Div_n_cnt[idx], period);
        }
    }
    for (int ch = 0; ch < 4; ch++) {
        if (!(affected & (1 << ch))) continue;
        const int idx = base + ch;
        const uint8_t audc = AUDC[idx];
        if (audc & AUDC_VOL_ONLY) {
            volume_event(chip, idx, ld(AUDV[idx]));
            st(Outvol[idx], 1);
            silence_divider(idx, ch, ctl);
            continue;
        }
        // A channel leaving volume-only mode takes its share out of the queue's level,
        // which would otherwise stay as a lasting offset.
        if (sampbuf_AUDV[idx] != 0) volume_event(chip, idx, 0);
        if ((audc & AUDC_VOLUME) == 0) {
            st(Outvol[idx], 1);
            silence_divider(idx, ch, ctl);
        }
    }
}

// ---- Console speaker ----

// Enter the speaker's current contribution into the chip-0 queue.
static void consol_event(uint32_t now) {
    sampbuf_lastval += samp_consol_val;
    queue_put(queues[0], now);
    consol_speaker_last = atari_speaker;
}

void Update_consol_sound_rf(int set) {
    if (!console_sound_enabled) return;
    if (!set && samp_consol_val == 0) return;
    const uint32_t now = now_cycle();
    sampbuf_lastval -= samp_consol_val;
    if (atari_speaker != consol_speaker_last) {
        samp_consol_val = CONSOL_STEP * atari_speaker;
        consol_decay_last = now;
    } else if (!set) {
        // One 1 % step per whole scanline since the last step; the remainder waits.
        // Unsigned, so right across the clock's wrap; a clock set back counts as long ago.
        uint32_t d = now - consol_decay_last;
        if (d < (uint32_t)CONSOL_DECAY_CYCLES) {
            sampbuf_lastval += samp_consol_val;
            return;
        }
        uint32_t steps = d / CONSOL_DECAY_CYCLES;
        consol_decay_last += steps * CONSOL_DECAY_CYCLES;
        for (; steps > 0 && samp_consol_val != 0; steps--)
            samp_consol_val = samp_consol_val * 99 / 100;
    }
    consol_event(now);
}

// Once per scanline: the machine cycle for the audio thread, and the speaker's decay.
void Update_vol_only_sound_rf(void) {
    st(snd_machine_cycle, ANTIC_MachineCycle());
    Update_consol_sound(0);
}

// ---- Sample generation (audio thread) ----

// What a channel adds to its chip's level while it is on; volume-only channels are heard
// through their queue alone.
static inline int32_t audible(int idx) {
    return (ld(snd_AUDC[idx]) & AUDC_VOL_ONLY) ? 0 : ld(AUDV[idx]);
}

// Play one sample's worth of a queue: every event now due is applied in order. The usual
// cases (an empty queue, or an event more than a sample away) are inline; the rest is not.
static void queue_apply_due(const VolQueue &q, int32_t r, int32_t c);
static inline void queue_advance(const VolQueue &q) {
    int32_t r = ld(*q.rptr);
    if (r == ld(*q.ptr)) return;
    int32_t c = ld(q.cnt[r]);
    if (c > 0) {
        c -= SAMPBUF_UNIT;
        st(q.cnt[r], c);
        if (c > 0) return;
    }
    queue_apply_due(q, r, c);
}

// The events due now from slot r on, with c (not above 0) left over from slot r's delay.
static void queue_apply_due(const VolQueue &q, int32_t r, int32_t c) {
    for (int guard = 0; guard < SAMPBUF_MAX; guard++) {
        *q.out = ld(q.val[r]);
        r = next_index(r);
        st(*q.rptr, r);
        if (r == ld(*q.ptr)) return;
        int32_t next = ld(q.cnt[r]) + c;
        st(q.cnt[r], next);
        if (next > 0) return;
        c = next;
    }
}

// Dividing a blend's sum (at most BLEND_LEVEL_MAX times the sample period) by the sample
// period is a multiply by blend_recip and a shift right by blend_shift, where that gives the
// quotient exactly for every such sum (checked as the period is set): blend_period is the
// period they divide by, 0 when none does.
constexpr uint32_t BLEND_LEVEL_MAX = 0xffff;
static uint32_t blend_recip = 0, blend_shift = 32, blend_period = 0;

static void set_blend_divisor(uint32_t period) {
    blend_period = 0;
    // From a period of 2 the shift is 32 or more; every sum must fit 32 bits.
    if (period < 2 || period > UINT32_MAX / BLEND_LEVEL_MAX) return;
    uint32_t log2 = 0;
    while ((period >> log2) > 1)
        log2++;
    const uint32_t shift = 31 + log2; // 2^shift / period lies in (2^30, 2^31]
    const uint64_t recip = ((1ull << shift) + period - 1) / period;
    const uint64_t excess = recip * period - (1ull << shift);
    // floor(x * recip / 2^shift) = floor(x / period) while x * excess < 2^shift.
    const uint64_t largest = (uint64_t)BLEND_LEVEL_MAX * period;
    if (excess != 0 && largest > ((1ull << shift) - 1) / excess) return;
    blend_recip = (uint32_t)recip;
    blend_shift = shift;
    blend_period = period;
}

// A chip's output for this sample: a blend of the previous and the current level by how long
// the current one has lasted within the sample period.
static inline int32_t blend(uint32_t last, int32_t level, uint32_t cnt) {
    uint32_t cur = level < 0 ? 0 : (uint32_t)level;
    if (cur == last || Samp_n_max <= cnt) return (int32_t)cur;
    if (blend_period == Samp_n_max && cur <= BLEND_LEVEL_MAX) {
        const uint32_t sum = last * (Samp_n_max - cnt) + cur * cnt;
        return (int32_t)((uint32_t)(((uint64_t)sum * blend_recip) >> 32) >> (blend_shift - 32));
    }
    return (int32_t)(((uint64_t)last * (Samp_n_max - cnt) + (uint64_t)cur * cnt) / Samp_n_max);
}

static inline uint8_t to_byte(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : (uint8_t)v;
}

// ---- High fidelity: sub-samples and the half-band filter (audio thread) ----

// The level held by each chip from where integration stands up to `to` (24.8 cycles after the
// last channel event) goes into the current sub-sample. A count cut by the emulation thread
// can make an event earlier than that: it adds nothing.
static inline void hifi_integrate(const int32_t *level, int chips, uint32_t to) {
    if (to <= hifi_from) return;
    const int32_t dt = (int32_t)(to - hifi_from);
    for (int c = 0; c < chips; c++)
        hifi_area[c] += level[c] * dt;
    hifi_from = to;
}

// A channel fires `at` (24.8 cycles after the last one): the levels before it are integrated,
// and from now on times count from this event. What a cut count made of the interval already
// integrated stays integrated.
static inline void hifi_channel_event(const int32_t *level, int chips, uint32_t at) {
    hifi_integrate(level, chips, at);
    hifi_from -= at < hifi_from ? at : hifi_from;
}

// A sub-sample ends: each chip's mean level over it (with its queue level) in 1/256 level
// units goes into the filter's history.
static inline void hifi_end_subsample(int chips) {
    const uint32_t len = hifi_sub_len[hifi_phase];
    const uint64_t recip = hifi_sub_recip[hifi_phase];
    const int32_t queued[2] = {sampout, sampout2};
    for (int c = 0; c < chips; c++) {
        int64_t area = (int64_t)hifi_area[c] + (int64_t)queued[c] * len;
        if (area < 0) area = 0;
        hifi_history[c][hifi_pos] = (int32_t)(((uint64_t)area * recip) >> 32);
        hifi_area[c] = 0;
    }
    hifi_pos = (hifi_pos + 1) & (HIFI_HISTORY - 1);
}

// The filter's output for a chip from its last HIFI_TAPS sub-samples, in 1/256 level units. A
// half-band filter: apart from the centre, only taps an odd distance from it are non-zero.
static inline int32_t hifi_filter(int chip) {
    const int32_t *h = hifi_history[chip];
    const uint32_t newest = hifi_pos - 1, centre = (HIFI_TAPS - 1) / 2;
    int64_t sum = (int64_t)hifi_taps[centre] * h[(newest - centre) & (HIFI_HISTORY - 1)];
    for (uint32_t k = 0; k < centre; k += 2)
        sum += (int64_t)hifi_taps[k] * (h[(newest - k) & (HIFI_HISTORY - 1)] +
                                        h[(newest - (HIFI_TAPS - 1 - k)) & (HIFI_HISTORY - 1)]);
    return (int32_t)(sum >> HIFI_TAP_BITS);
}

static inline int16_t q8_to_16(int32_t v) {
    v -= 32768; // level 128 is silence
    return (int16_t)(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
}

// An 8-bit sample as the signed 16-bit one it stands for.
static inline int16_t byte_to_16(uint8_t v) {
    return (int16_t)(v * 256 - 32768);
}

static inline uint8_t q8_to_byte(int32_t v) {
    return to_byte((v + 128) >> 8);
}

// Kaiser window's Bessel function I0 by its power series.
static double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 30; k++) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

// The half-band low-pass: a sinc cut off at half the sub-sample rate's Nyquist (the output's
// Nyquist rate) under a Kaiser window of beta 6 (about 63 dB down in the stop band), in
// HIFI_TAP_BITS fixed point with the taps summing exactly to 1.
static void hifi_build_taps(void) {
    const int centre = (HIFI_TAPS - 1) / 2;
    const double beta = 6.0;
    int sum = 0;
    for (int k = 0; k < HIFI_TAPS; k++) {
        const int m = k - centre;
        double tap = 0;
        if (m == 0) {
            tap = 0.5;
        } else if (m & 1) {
            const double r = (double)m / centre;
            tap = sin(M_PI * m / 2) / (M_PI * m) * bessel_i0(beta * sqrt(1 - r * r)) / bessel_i0(beta);
        }
        hifi_taps[k] = (int16_t)lround(tap * (1 << HIFI_TAP_BITS));
        sum += hifi_taps[k];
    }
    hifi_taps[centre] = (int16_t)(hifi_taps[centre] + (1 << HIFI_TAP_BITS) - sum); // rounding
}

// Sub-sample lengths that add up to one output sample, each with the reciprocal that turns an
// area into a mean level in 1/256 units (rounded up, so that a steady level comes out exact);
// the history starts as silence.
static void hifi_reset(void) {
    hifi_sub_len[0] = Samp_n_max / HIFI_SUBSAMPLES;
    hifi_sub_len[1] = Samp_n_max - hifi_sub_len[0];
    for (int i = 0; i < HIFI_SUBSAMPLES; i++) {
        const uint64_t len = hifi_sub_len[i] ? hifi_sub_len[i] : 1;
        hifi_sub_recip[i] = ((1ull << 40) + len - 1) / len;
    }
    hifi_from = 0;
    hifi_pos = 0;
    hifi_phase = 0;
    if (enable_new_pokey) Samp_n_cnt = hifi_sub_len[0]; // the first sub-sample ends a length from now
    for (int c = 0; c < 2; c++) {
        hifi_area[c] = 0;
        for (int32_t &v : hifi_history[c])
            v = SILENCE_LEVEL * 256;
    }
}

// ---- The sample loop (audio thread) ----

// A position in a sequence of `size` steps (below size) moved on by `steps`: a division only
// when the steps are a whole sequence or more, which between two events is rare.
static inline uint32_t poly_step(uint32_t pos, uint32_t steps, uint32_t size) {
    pos += steps; // steps below size
    return pos >= size ? pos - size : pos;
}
static inline uint32_t poly_advance(uint32_t pos, uint32_t steps, uint32_t size) {
    return poly_step(pos, steps >= size ? steps % size : steps, size);
}

// One loop for both resamplings: HIFI is fixed at compile time, so the plain loop carries no
// trace of the other. `wide` writes signed 16-bit samples instead of bytes.
template <bool HIFI> static void generate(void *buffer, unsigned int n, bool wide) {
    uint8_t *out = (uint8_t *)buffer;
    int16_t *out16 = (int16_t *)buffer;
    const int chips = Num_pokeys == 2 ? 2 : 1;
    const int nch = chips * 4;
    int32_t level[2] = {SILENCE_LEVEL, SILENCE_LEVEL};
    for (int i = 0; i < nch; i++)
        if (ld(Outvol[i])) level[i >> 2] += audible(i);
    uint32_t p4 = (uint32_t)P4, p5 = (uint32_t)P5, p9 = (uint32_t)P9, p17 = (uint32_t)P17;
    uint32_t samp_cnt = Samp_n_cnt;
    uint32_t last0 = last_val, last1 = last_val2;
    bool made = false; // a plain sample was made

    while (n > 0) {
        // The nearest channel event; of channels due together the highest fires first.
        uint32_t event_min = UINT32_MAX;
        int next = 0;
        for (int i = 0; i < nch; i++) {
            uint32_t d = ld(Div_n_cnt[i]);
            if (d <= event_min) {
                event_min = d;
                next = i;
            }
        }
        // A channel due no later than the next sample (or sub-sample) fires first.
        if (event_min <= samp_cnt >> 8) {
            // A channel fires: time moves on by event_min cycles.
            for (int i = 0; i < nch; i++) {
                uint32_t d = ld(Div_n_cnt[i]);
                st(Div_n_cnt[i], d > event_min ? d - event_min : 0); // a period cut meanwhile fires now
            }
            if (HIFI) hifi_channel_event(level, chips, event_min << 8);
            samp_cnt -= event_min << 8;
            if (event_min < POLY4_SIZE) { // shorter than every sequence: no division anywhere
                p5 = poly_step(p5, event_min, POLY5_SIZE);
                p9 = poly_step(p9, event_min, POLY9_SIZE);
                p17 = poly_step(p17, event_min, POLY17_SIZE);
                p4 = poly_step(p4, event_min, POLY4_SIZE);
            } else {
                p5 = poly_advance(p5, event_min, POLY5_SIZE);
                p9 = poly_advance(p9, event_min, POLY9_SIZE);
                p17 = poly_advance(p17, event_min, POLY17_SIZE);
                p4 = poly_advance(p4, event_min, POLY4_SIZE);
            }
            st(Div_n_cnt[next], ld(Div_n_cnt[next]) + ld(Div_n_max[next]));

            const int chip = next >> 2, ch = next & 3, base = chip * 4;
            const uint8_t audc = ld(snd_AUDC[next]);
            const uint8_t ctl = ld(snd_AUDCTL[chip]);
            bool flip = false;
            if (!(audc & AUDC_VOL_ONLY) && ((audc & AUDC_NOTPOLY5) || bit5[p5])) {
                if (audc & AUDC_PURE) {
                    flip = true;
                } else {
                    uint8_t bit;
                    if (audc & AUDC_POLY4)
                        bit = bit4[p4];
                    else if (ctl & AUDCTL_POLY9)
                        bit = poly9_lookup[p9] & 1;
                    else
                        bit = (poly17_lookup[p17 >> 3] >> (p17 & 7)) & 1;
                    flip = bit != ld(Outvol[next]);
                }
            }
            // High-pass filters: channel 3 resets channel 1, channel 4 resets channel 2.
            if (ch == 2 && (ctl & AUDCTL_CH1_FILTER) && ld(Outvol[base])) {
                st(Outvol[base], 0);
                level[chip] -= audible(base);
            } else if (ch == 3 && (ctl & AUDCTL_CH2_FILTER) && ld(Outvol[base + 1])) {
                st(Outvol[base + 1], 0);
                level[chip] -= audible(base + 1);
            }
            if (flip) {
                if (ld(Outvol[next])) {
                    level[chip] -= audible(next);
                    st(Outvol[next], 0);
                } else {
                    st(Outvol[next], 1);
                    level[chip] += audible(next);
                }
            }
            continue;
        }
        // The samples (or sub-samples) before that event. The dividers do not move in between,
        // so they are read again only after them; a period the emulation thread cuts meanwhile
        // is seen at the channel's next event or in the next request.
        do {
            if (HIFI) {
                // A sub-sample ends; after the last of an output sample's, the sample is written.
                hifi_integrate(level, chips, samp_cnt);
                hifi_end_subsample(chips);
                const bool last_sub = ++hifi_phase == HIFI_SUBSAMPLES;
                if (last_sub) hifi_phase = 0;
                samp_cnt += hifi_sub_len[hifi_phase]; // the next sub-sample ends after its length
                if (!last_sub) continue;              // to the loop's test
                queue_advance(queues[0]);
                if (chips == 2) queue_advance(queues[1]);
                const int32_t v0 = hifi_filter(0);
                const int32_t v1 = chips == 2 && stereo_enabled ? hifi_filter(1) : v0;
                const unsigned int values = chips == 2 && n >= 2 ? 2 : 1;
                if (wide) {
                    *out16++ = q8_to_16(v0);
                    if (values == 2) *out16++ = q8_to_16(v1);
                } else {
                    *out++ = q8_to_byte(v0);
                    if (values == 2) *out++ = q8_to_byte(v1);
                }
                n -= values;
            } else {
                // An output sample.
                int32_t v0 = blend(last0, level[0], samp_cnt);
                queue_advance(queues[0]);
                const uint8_t first = to_byte(v0 + sampout);
                uint8_t second = first;
                unsigned int values = 1;
                if (chips == 2) {
                    int32_t v1 = blend(last1, level[1], samp_cnt);
                    queue_advance(queues[1]);
                    last1 = level[1] < 0 ? 0 : level[1] > 0xffff ? 0xffff : (uint32_t)level[1];
                    // An odd count with two chips leaves room for the chip-0 value only.
                    if (n >= 2) {
                        if (stereo_enabled) second = to_byte(v1 + sampout2);
                        values = 2;
                    }
                }
                if (wide) {
                    *out16++ = byte_to_16(first);
                    if (values == 2) *out16++ = byte_to_16(second);
                } else {
                    *out++ = first;
                    if (values == 2) *out++ = second;
                }
                n -= values;
                samp_cnt += Samp_n_max;
                last0 = level[0] < 0 ? 0 : level[0] > 0xffff ? 0xffff : (uint32_t)level[0];
                made = true;
            }
        } while (n > 0 && (samp_cnt >> 8) < event_min);
    }

    // With one chip the second's level stays silence; it is its last level once a sample is made.
    if (!HIFI && chips != 2 && made) last1 = SILENCE_LEVEL;
    P4 = (int32_t)p4;
    P5 = (int32_t)p5;
    P9 = (int32_t)p9;
    P17 = (int32_t)p17;
    Samp_n_cnt = samp_cnt;
    last_val = (uint16_t)last0;
    last_val2 = (uint16_t)last1;
    // An empty queue times its next event from now, when the audio thread last drained it.
    const uint32_t now = ld(snd_machine_cycle);
    for (int c = 0; c < chips; c++)
        if (ld(*queues[c].rptr) == ld(*queues[c].ptr)) st(*queues[c].last, now);
}

void Pokey_process_8(void *buffer, unsigned int n) {
    generate<false>(buffer, n, false);
}

void Pokey_process_hifi_8(void *buffer, unsigned int n) {
    generate<true>(buffer, n, false);
}

void Pokey_process_hifi_16(void *buffer, unsigned int n) {
    generate<true>(buffer, n, true);
}

void Pokey_process_16(void *buffer, unsigned int n) {
    generate<false>(buffer, n, true);
}

void Pokey_process(void *buffer, unsigned int count) {
    Pokey_process_ptr(buffer, count);
}

// ---- Set-up ----

int Pokey_sound_init(uint32_t freq17, uint32_t playback_freq, uint8_t num_pokeys, int flags) {
    snd_freq17 = freq17;
    snd_playback_freq = playback_freq ? playback_freq : 44100;
    samp_freq = (uint16_t)snd_playback_freq;
    snd_num_pokeys = num_pokeys == 2 ? 2 : 1;
    snd_flags = flags;
    Update_pokey_sound = Update_pokey_sound_rf;
    Update_consol_sound = Update_consol_sound_rf;
    Update_vol_only_sound = Update_vol_only_sound_rf;
    hifi_build_taps();
    snd_initialised = 1;
    Pokey_DoInit();
    return 0;
}

// The generator for the output width and the resampling chosen; none before set-up.
static void choose_generator(void) {
    if (!snd_initialised) return;
    if (snd_flags & 1)
        Pokey_process_ptr = enable_new_pokey ? Pokey_process_hifi_16 : Pokey_process_16;
    else
        Pokey_process_ptr = enable_new_pokey ? Pokey_process_hifi_8 : Pokey_process_8;
}

void Pokey_DoInit(void) {
    P4 = P5 = P9 = P17 = 0;
    Samp_n_cnt = 0;
    Samp_n_max = (uint32_t)((uint64_t)snd_freq17 * 256 / snd_playback_freq);
    set_blend_divisor(Samp_n_max);
    choose_generator();
    hifi_reset();
    for (int i = 0; i < 8; i++) {
        st(AUDV[i], 0);
        st(Outvol[i], 0);
        st(Div_n_cnt[i], 0);
        st(Div_n_max[i], DIV_SILENT);
        sampbuf_AUDV[i] = 0;
        st(snd_AUDC[i], AUDC[i]); // the copies start from the registers as they stand
    }
    st(snd_AUDCTL[0], AUDCTL[0]);
    st(snd_AUDCTL[1], AUDCTL[1]);
    Num_pokeys = snd_num_pokeys;
    // The output starts from silence, and the queues start empty at level 0: their running
    // levels must stay the sum of the channel volumes that were reset above.
    last_val = last_val2 = SILENCE_LEVEL;
    const uint32_t now = now_cycle();
    for (const VolQueue &q : queues) {
        st(*q.ptr, 0);
        st(*q.rptr, 0);
        st(*q.last, now);
        *q.lastval = 0;
        *q.out = 0;
    }
    samp_consol_val = 0;
    consol_speaker_last = atari_speaker;
    consol_decay_last = now;
}
