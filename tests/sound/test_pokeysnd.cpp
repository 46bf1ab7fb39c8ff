// POKEY sound synthesis, checked on generated samples against the hardware's rules: silence,
// tone periods and amplitudes for the clock settings, the polynomial noise sequences, the
// high-pass filters, volume-only steps at their machine-time spacing, the full queue, the
// console speaker and its decay, stereo interleaving, the high-fidelity resampling (exact
// levels, aliases kept out), and the state before initialisation.
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "tests/support/machine.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include "tests/support/death_test.h"
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr uint16_t POKEY_BASE = 0xd200;
constexpr int AUDF1 = 0, AUDC1 = 1, AUDF2 = 2, AUDC2 = 3, AUDF3 = 4, AUDC3 = 5, AUDF4 = 6, AUDC4 = 7;
constexpr int AUDCTL_REG = 8;
constexpr double RATE = 44100.0;

struct Write {
    int reg;
    uint8_t value;
};

class PokeySound : public ::testing::Test {
  protected:
    void SetUp() override { Start(); }
    // The speaker bit off, the machine time at 0, one chip's 8-bit synthesis at 44.1 kHz.
    static void Start() {
        atari_speaker = 0;
        at(0);
        Pokey_sound_init(POKEY_CLOCK, 44100, 1, 0);
    }
    // Set the machine time (cycles since start).
    static void at(int32_t cycle) {
        screenline_cpu_clock = cycle;
        xpos = 0;
    }
    static void write(int reg, uint8_t value) { POKEY_PutByte((uint16_t)(POKEY_BASE + reg), value); }
    static void write_all(const std::vector<Write> &writes) {
        for (const Write &w : writes)
            write(w.reg, w.value);
    }
    static std::vector<uint8_t> samples8(size_t n) {
        std::vector<uint8_t> out(n);
        Pokey_process(out.data(), (unsigned int)n);
        return out;
    }
    static std::vector<int16_t> samples16(size_t n) {
        std::vector<int16_t> out(n);
        Pokey_process(out.data(), (unsigned int)n);
        return out;
    }
    support::FreshMachine machine;
};

// Frequency of a square wave from its rising crossings of the mid level (linear interpolation).
template <typename T> double measured_frequency(const std::vector<T> &s, double lo, double hi) {
    double mid = (lo + hi) / 2, first = -1, last = -1;
    int crossings = 0;
    for (size_t i = 1; i < s.size(); i++) {
        if (s[i - 1] < mid && s[i] >= mid) {
            double pos = (i - 1) + (mid - s[i - 1]) / double(s[i] - s[i - 1]);
            if (first < 0) first = pos;
            last = pos;
            crossings++;
        }
    }
    if (crossings < 3) return 0;
    return (crossings - 1) * RATE / (last - first);
}

// Machine cycles as output samples at 44100 Hz.
double cycles_to_samples(double cycles) {
    return cycles * RATE / POKEY_CLOCK;
}

// Index of the first sample from `from` on that differs from the sample before it.
template <typename T> size_t next_step(const std::vector<T> &s, size_t from) {
    for (size_t i = from; i < s.size(); i++)
        if (s[i] != s[i - 1]) return i;
    return s.size();
}

TEST_F(PokeySound, SilentRegistersGiveTheSilenceValue) {
    struct Case {
        const char *what;
        std::vector<Write> writes;
    };
    const Case cases[] = {
        {"power-on registers", {}},
        {"pure tone at volume 0", {{AUDF1, 0x10}, {AUDC1, 0xa0}}},
        {"17-bit noise at volume 0, fast clock", {{AUDCTL_REG, 0x40}, {AUDF1, 0}, {AUDC1, 0x80}}},
        {"joined channels at volume 0", {{AUDCTL_REG, 0x18}, {AUDF3, 3}, {AUDC4, 0xa0}, {AUDC3, 0}}},
        {"volume-only at volume 0", {{AUDC2, 0x10}}},
    };
    for (const Case &c : cases) {
        for (int bits : {8, 16}) {
            support::FreshMachine fresh;
            Start();
            Pokey_sound_init(POKEY_CLOCK, 44100, 1, bits == 16 ? 1 : 0);
            write_all(c.writes);
            if (bits == 8) {
                for (uint8_t v : samples8(2000))
                    ASSERT_EQ(v, 128) << c.what;
            } else {
                for (int16_t v : samples16(2000))
                    ASSERT_EQ(v, 0) << c.what;
            }
        }
    }
}

TEST_F(PokeySound, PureToneHasTheHardwarePeriodAndAmplitude) {
    // Half a period is the channel's divider period; a full wave is twice that.
    struct Case {
        const char *what;
        std::vector<Write> writes;
        double half_period_cycles; // hand-worked from the divider rules
        int volume;
    };
    const Case cases[] = {
        {"64 kHz, channel 1", {{AUDF1, 0x3f}, {AUDC1, 0xa8}}, 64 * 28, 8},
        {"15 kHz, channel 2", {{AUDCTL_REG, 0x01}, {AUDF2, 0x09}, {AUDC2, 0xa5}}, 10 * 114, 5},
        {"1.79 MHz, channel 3", {{AUDCTL_REG, 0x20}, {AUDF3, 0xf0}, {AUDC3, 0xaf}}, 0xf0 + 4, 15},
        {"1.79 MHz, channel 1", {{AUDCTL_REG, 0x40}, {AUDF1, 0xff}, {AUDC1, 0xa3}}, 0xff + 4, 3},
        {"joined 1+2, 64 kHz",
         {{AUDCTL_REG, 0x10}, {AUDF1, 0x34}, {AUDF2, 0x02}, {AUDC1, 0x00}, {AUDC2, 0xa6}},
         (0x34 + 256 * 2 + 1) * 28,
         6},
        {"joined 3+4, 1.79 MHz",
         {{AUDCTL_REG, 0x28}, {AUDF3, 0x00}, {AUDF4, 0x01}, {AUDC3, 0x00}, {AUDC4, 0xa9}},
         0x00 + 256 * 1 + 7,
         9},
        {"joined 1+2, 1.79 MHz",
         {{AUDCTL_REG, 0x50}, {AUDF1, 0x2c}, {AUDF2, 0x01}, {AUDC2, 0xa7}},
         0x2c + 256 * 1 + 7,
         7},
        {"joined 1+2, 15 kHz",
         {{AUDCTL_REG, 0x11}, {AUDF1, 0x00}, {AUDF2, 0x01}, {AUDC2, 0xa4}},
         (256 + 1) * 114,
         4},
    };
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Start();
        Pokey_sound_init(POKEY_CLOCK, 44100, 1, 1); // the host's 16-bit form
        write_all(c.writes);
        std::vector<int16_t> s = samples16(2 * 44100);
        s.erase(s.begin(), s.begin() + 100);
        int16_t lo = *std::min_element(s.begin(), s.end());
        int16_t hi = *std::max_element(s.begin(), s.end());
        EXPECT_EQ(lo, 0) << c.what;
        EXPECT_EQ(hi, c.volume * 2 * 256) << c.what; // volume x gain 2, as a byte step x 256
        double expected = POKEY_CLOCK / (2 * c.half_period_cycles);
        EXPECT_NEAR(measured_frequency(s, lo, hi), expected, expected * 0.005) << c.what;
    }
}

TEST_F(PokeySound, TheLoudestSumsFitTheByte) {
    // Four channels in step at volume 15 swing from silence to 128 + 4 x 30; a speaker click
    // (held here: no scanline lets it decay) takes all of it 16 below. A sum cut off at either
    // end of the byte would show as a smaller swing.
    for (int click : {0, 1}) {
        support::FreshMachine fresh;
        Start();
        write_all({{AUDF1, 0x40}, {AUDF2, 0x40}, {AUDF3, 0x40}, {AUDF4, 0x40}});
        write_all({{AUDC1, 0xaf}, {AUDC2, 0xaf}, {AUDC3, 0xaf}, {AUDC4, 0xaf}});
        atari_speaker = click;
        Update_consol_sound(1);
        std::vector<uint8_t> s = samples8(4000);
        EXPECT_EQ(*std::max_element(s.begin() + 10, s.end()), 128 + 120 - 16 * click) << click;
        EXPECT_EQ(*std::min_element(s.begin() + 10, s.end()), 128 - 16 * click) << click;
    }
}

// With the machine clock set to m x 44100 Hz every output sample is m cycles long, so a channel
// with period m fires once per sample and the samples read the noise bit by bit.
std::vector<int> noise_bits(int m, uint8_t audctl, uint8_t audc, size_t n) {
    Pokey_sound_init((uint32_t)m * 44100, 44100, 1, 0);
    POKEY_PutByte(POKEY_BASE + AUDCTL_REG, audctl | 0x40); // channel 1 at 1.79 MHz: period AUDF1 + 4
    POKEY_PutByte(POKEY_BASE + AUDF1, (uint8_t)(m - 4));
    POKEY_PutByte(POKEY_BASE + AUDC1, audc);
    std::vector<uint8_t> s(n + 8);
    Pokey_process(s.data(), (unsigned int)s.size());
    std::vector<int> bits;
    for (size_t i = 8; i < s.size(); i++)
        bits.push_back(s[i] > 128);
    return bits;
}

// True when seq follows table at positions step x (k + o) for some offset o.
bool follows(const std::vector<int> &seq, int size, int step, int (*bit)(int)) {
    for (int o = 0; o < size; o++) {
        size_t k = 0;
        while (k < seq.size() && seq[k] == bit((int)((step * (int64_t)(k + o)) % size)))
            k++;
        if (k == seq.size()) return true;
    }
    return false;
}

TEST_F(PokeySound, NoiseFollowsThePolynomialCounters) {
    // The 4- and 5-bit sequences as the hardware documents them.
    static const int poly4[15] = {1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1, 1, 0, 1, 0};
    static const int poly5[31] = {1, 1, 1, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0,
                                  0, 0, 1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0};
    // 4-bit noise (AUDC bits 7 and 6): 22 cycles per event step the counter by 7 (mod 15).
    // (A step by a power of 2 would only give a shifted copy of the sequence.)
    std::vector<int> b4 = noise_bits(22, 0, 0xc8, 60);
    EXPECT_TRUE(follows(b4, 15, 22, [](int p) { return poly4[p]; }));
    // 5-bit gate on a pure tone (AUDC bit 5, bit 7 clear): the output flips exactly on the
    // events where the 5-bit counter gives 1; 34 cycles step it by 3 (mod 31).
    std::vector<int> t5 = noise_bits(34, 0, 0x28, 93);
    std::vector<int> flips;
    for (size_t i = 1; i < t5.size(); i++)
        flips.push_back(t5[i] != t5[i - 1]);
    EXPECT_TRUE(follows(flips, 31, 34, [](int p) { return poly5[p]; }));
    // 9-bit noise (AUDCTL bit 7): a maximal 9-bit sequence has 256 ones in its 511 steps.
    std::vector<int> b9 = noise_bits(19, 0x80, 0x88, 511 * 2);
    EXPECT_EQ(std::count(b9.begin(), b9.begin() + 511, 1), 256);
    EXPECT_TRUE(std::equal(b9.begin(), b9.begin() + 511, b9.begin() + 511)); // period 511
    EXPECT_TRUE(follows(std::vector<int>(b9.begin(), b9.begin() + 200), 511, 19,
                        [](int p) { return poly9_lookup[p] & 1; }));
    // 17-bit noise: 65536 ones in 131071 steps; with 19 cycles per event every position
    // comes once in 131071 events (the length is prime), at every bit of the stream's bytes.
    std::vector<int> b17 = noise_bits(19, 0x00, 0x88, 131071);
    EXPECT_EQ(std::count(b17.begin(), b17.end(), 1), 65536);
    EXPECT_TRUE(follows(std::vector<int>(b17.begin(), b17.begin() + 200), 131071, 19,
                        [](int p) { return (poly17_lookup[p >> 3] >> (p & 7)) & 1; }));
}

TEST_F(PokeySound, HighPassFilterResetsItsChannelOnTheClockingChannel) {
    struct Case {
        const char *what;
        std::vector<Write> writes;
        bool tone; // a square wave is heard (else a constant level)
    };
    const Case cases[] = {
        {"no filter", {{AUDF1, 0x20}, {AUDF3, 0x20}, {AUDC1, 0xa8}, {AUDC3, 0x00}}, true},
        // Clocked by a silent channel 3 at the same rate and phase: every flip up is undone
        // at once by the reset, so only a constant level remains.
        {"channel 1 by channel 3, same rate",
         {{AUDF1, 0x20}, {AUDF3, 0x20}, {AUDCTL_REG, 0x04}, {AUDC1, 0xa8}, {AUDC3, 0x00}},
         false},
        {"channel 2 by channel 4, same rate",
         {{AUDF2, 0x20}, {AUDF4, 0x20}, {AUDCTL_REG, 0x02}, {AUDC2, 0xa8}, {AUDC4, 0x00}},
         false},
        // A filter clock at half the tone's rate falls on the tone's low phases: it passes.
        {"channel 1 by a slower channel 3",
         {{AUDF1, 0x20}, {AUDF3, 0x41}, {AUDCTL_REG, 0x04}, {AUDC1, 0xa8}, {AUDC3, 0x00}},
         true},
    };
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Start();
        write_all(c.writes);
        std::vector<uint8_t> s = samples8(8000);
        s.erase(s.begin(), s.begin() + 100);
        uint8_t lo = *std::min_element(s.begin(), s.end());
        uint8_t hi = *std::max_element(s.begin(), s.end());
        if (c.tone) {
            EXPECT_EQ(lo, 128) << c.what;
            EXPECT_EQ(hi, 128 + 16) << c.what;
            double expected = POKEY_CLOCK / (2.0 * 33 * 28);
            EXPECT_NEAR(measured_frequency(s, lo, hi), expected, expected * 0.005) << c.what;
        } else {
            EXPECT_EQ(lo, 128 + 16) << c.what; // the channel stays on
            EXPECT_EQ(hi, 128 + 16) << c.what;
        }
    }
}

TEST_F(PokeySound, VolumeOnlyStepsKeepTheirMachineTimeSpacing) {
    // Three writes 17898 cycles (441 samples) apart; the divider stops and only the queue
    // is heard, so the level is exactly the last written volume x 2.
    const int32_t spacing = 17898;
    at(0);
    write(AUDC1, 0x15);
    at(spacing);
    write(AUDC1, 0x1a);
    at(2 * spacing);
    write(AUDC1, 0x10);
    std::vector<uint8_t> s = samples8(1500);
    EXPECT_EQ(s[0], 128 + 10);
    size_t first = next_step(s, 1);
    size_t second = next_step(s, first + 1);
    EXPECT_EQ(next_step(s, second + 1), s.size()); // nothing else changes
    double expected = cycles_to_samples(spacing);
    EXPECT_NEAR((double)first, expected, 1.5);
    EXPECT_NEAR((double)(second - first), expected, 1.0);
    EXPECT_EQ(s[first], 128 + 20);
    EXPECT_EQ(s[second], 128);
    EXPECT_EQ(Div_n_max[0].load(), DIV_SILENT);
}

TEST_F(PokeySound, LeavingVolumeOnlyTakesTheChannelOutOfTheQueueLevel) {
    write(AUDC1, 0x1f); // volume-only at 30
    write(AUDF1, 0x40);
    write(AUDC1, 0xa0); // pure tone at volume 0: the channel is silent again
    std::vector<uint8_t> s = samples8(200);
    EXPECT_EQ(s.back(), 128);
}

TEST_F(PokeySound, FullQueueDropsItsOldestEvents) {
    // 2005 unplayed events 1000 cycles apart, each a new level; the queue keeps the last
    // 1999 (one slot stays free to tell full from empty).
    const int writes = SAMPBUF_MAX + 5;
    for (int i = 0; i < writes; i++) {
        at(i * 1000);
        write(AUDC1, (uint8_t)(0x10 | (i % 15 + 1)));
    }
    EXPECT_EQ(sampbuf_ptr.load(), writes % SAMPBUF_MAX);
    EXPECT_EQ(sampbuf_rptr.load(), writes % SAMPBUF_MAX + 1);
    std::vector<uint8_t> s = samples8((size_t)cycles_to_samples(writes * 1000.0) + 500);
    int steps = 0;
    for (size_t i = 1; i < s.size(); i++)
        steps += s[i] != s[i - 1];
    EXPECT_EQ(steps, SAMPBUF_MAX - 1);
    EXPECT_EQ(s[next_step(s, 1)], 128 + 2 * (6 % 15 + 1)); // first survivor: the 7th write
    EXPECT_EQ(s.back(), 128 + 2 * ((writes - 1) % 15 + 1));
}

TEST_F(PokeySound, ConsoleSpeakerClickStepsAndDecaysOnePercentPerLine) {
    atari_speaker = 1; // CONSOL written with bit 3 clear
    Update_consol_sound(1);
    for (int line = 1; line <= 40; line++) {
        at(line * LINE_C);
        Update_vol_only_sound();
    }
    std::vector<uint8_t> s = samples8(200);
    // A click takes the level 16 below silence; -16 x 99 / 100 truncates to -15, and so on: one
    // level nearer silence per scanline.
    EXPECT_EQ(s[0], 128 - 16);
    size_t i = 0;
    for (int level = 15; level >= 0; level--) {
        i = next_step(s, i + 1);
        ASSERT_LT(i, s.size());
        EXPECT_EQ(s[i], 128 - level);
    }
    EXPECT_NEAR((double)i, cycles_to_samples(16 * LINE_C), 2.0);
    EXPECT_EQ(next_step(s, i + 1), s.size());
}

TEST_F(PokeySound, ConsoleSpeakerDecayKeepsTheRemainderOfALine) {
    atari_speaker = 1;
    Update_consol_sound(1);
    struct Step {
        int32_t cycle;
        int32_t value; // the speaker's contribution after the scanline call
    };
    const Step steps[] = {{60, -16}, {200, -15}, {250, -14}, {300, -14}, {342, -13}, {342 + 3 * 114, -10}};
    for (const Step &st : steps) {
        at(st.cycle);
        Update_vol_only_sound();
        EXPECT_EQ(samp_consol_val, st.value) << "at cycle " << st.cycle;
    }
}

TEST_F(PokeySound, ConsoleSpeakerOnAndOffAndSwitchedOff) {
    struct Case {
        int enabled;
        int expected_on; // level while the speaker bit is on
    };
    for (const Case &c : {Case{1, 128 - 16}, Case{0, 128}}) {
        support::FreshMachine fresh;
        Start();
        console_sound_enabled = c.enabled;
        atari_speaker = 1;
        Update_consol_sound(1); // CONSOL bit 3 cleared
        at(2280);
        atari_speaker = 0;
        Update_consol_sound(1); // and set again, 20 lines later
        std::vector<uint8_t> s = samples8(200);
        EXPECT_EQ(s[0], c.expected_on);
        size_t back = next_step(s, 1);
        if (c.enabled) {
            EXPECT_NEAR((double)back, cycles_to_samples(2280), 1.5);
            EXPECT_EQ(s[back], 128);
        }
        EXPECT_EQ(next_step(s, back + 1), s.size());
        EXPECT_EQ(s.back(), 128);
    }
}

TEST_F(PokeySound, TwoChipsInterleaveChipZeroThenChipOne) {
    struct Case {
        int stereo;
        int odd_high; // the level of the second byte of each pair
    };
    for (const Case &c : {Case{1, 128 + 6}, Case{0, 128 + 16}}) {
        support::FreshMachine fresh;
        Start();
        stereo_enabled = 1; // the registers of chip 1 answer at offsets 0x10-0x1F
        Pokey_sound_init(POKEY_CLOCK, 44100, 2, 0);
        write(AUDC1, 0x18);        // chip 0: volume-only at 16
        write(0x10 + AUDC1, 0x13); // chip 1: volume-only at 6
        stereo_enabled = c.stereo;
        std::vector<uint8_t> s = samples8(64);
        for (size_t i = 0; i < s.size(); i += 2) {
            EXPECT_EQ(s[i], 128 + 16) << i;
            EXPECT_EQ(s[i + 1], c.odd_high) << i;
        }
    }
}

TEST_F(PokeySound, OddCountWithTwoChipsStaysInsideTheBuffer) {
    Pokey_sound_init(POKEY_CLOCK, 44100, 2, 1);
    int16_t buf[6];
    for (int16_t &v : buf)
        v = 0x5555;
    Pokey_process(buf, 5);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(buf[i], 0) << i;
    EXPECT_EQ(buf[5], 0x5555);
}

TEST_F(PokeySound, DoInitSilencesChannelsAndQueues) {
    write_all({{AUDF1, 0x20}, {AUDC1, 0xaf}, {AUDC2, 0x1f}});
    samples8(100);
    Pokey_DoInit();
    for (uint8_t v : samples8(1000))
        ASSERT_EQ(v, 128);
}

// ---- High fidelity ----

// Amplitude of the component at `freq` Hz (Hann-windowed DFT): a full-scale sine of amplitude
// A gives A.
double amplitude_at(const std::vector<int16_t> &s, double freq) {
    double re = 0, im = 0, weight = 0;
    const double n = (double)s.size();
    for (size_t i = 0; i < s.size(); i++) {
        const double w = 0.5 - 0.5 * cos(2 * M_PI * i / n);
        re += w * s[i] * cos(2 * M_PI * freq * i / RATE);
        im -= w * s[i] * sin(2 * M_PI * freq * i / RATE);
        weight += w;
    }
    return 2 * sqrt(re * re + im * im) / weight;
}

// The 16-bit samples of a pure tone on channel 1 at 1.79 MHz with divisor audf, at volume 15,
// with high fidelity on or off; the filter's first samples are left out.
std::vector<int16_t> fast_tone(int hifi, uint8_t audf) {
    enable_new_pokey = hifi;
    Pokey_sound_init(POKEY_CLOCK, 44100, 1, 1);
    POKEY_PutByte(POKEY_BASE + AUDCTL_REG, 0x40);
    POKEY_PutByte(POKEY_BASE + AUDF1, audf);
    POKEY_PutByte(POKEY_BASE + AUDC1, 0xaf);
    std::vector<int16_t> s(8192 + 256);
    Pokey_process(s.data(), (unsigned int)s.size());
    s.erase(s.begin(), s.begin() + 256);
    return s;
}

TEST_F(PokeySound, HighFidelityIsChosenByItsSettingAtEveryReset) {
    struct Case {
        int hifi, flags;
        void (*generator)(void *, unsigned int);
    };
    for (const Case &c : {Case{0, 0, Pokey_process_8}, Case{0, 1, Pokey_process_16},
                          Case{1, 0, Pokey_process_hifi_8}, Case{1, 1, Pokey_process_hifi_16}}) {
        support::FreshMachine fresh;
        enable_new_pokey = !c.hifi;
        Pokey_sound_init(POKEY_CLOCK, 44100, 1, c.flags);
        enable_new_pokey = c.hifi; // as the menu switches it: then the reset
        Pokey_DoInit();
        EXPECT_EQ(Pokey_process_ptr, c.generator) << c.hifi << " " << c.flags;
    }
}

TEST_F(PokeySound, HighFidelitySilenceAndSteadyLevelsAreExact) {
    struct Case {
        const char *what;
        std::vector<Write> writes;
        int level; // above silence
    };
    const Case cases[] = {
        {"power-on registers", {}, 0},
        {"pure tone at volume 0", {{AUDF1, 0x10}, {AUDC1, 0xa0}}, 0},
        {"volume-only at volume 9", {{AUDC2, 0x19}}, 18},
    };
    for (const Case &c : cases) {
        for (int bits : {8, 16}) {
            support::FreshMachine fresh;
            Start();
            enable_new_pokey = 1;
            Pokey_sound_init(POKEY_CLOCK, 44100, 1, bits == 16 ? 1 : 0);
            write_all(c.writes);
            if (bits == 8) {
                std::vector<uint8_t> s = samples8(2000);
                for (size_t i = 100; i < s.size(); i++) // past the filter's delay
                    ASSERT_EQ(s[i], 128 + c.level) << c.what << " at " << i;
            } else {
                std::vector<int16_t> s = samples16(2000);
                for (size_t i = 100; i < s.size(); i++)
                    ASSERT_EQ(s[i], c.level * 256) << c.what << " at " << i;
            }
        }
    }
}

TEST_F(PokeySound, HighFidelityKeepsATonesAliasOut) {
    // AUDF1 26 at 1.79 MHz: a divider period of 30 cycles, a square wave of 29830 Hz, above
    // the output's Nyquist rate of 22050 Hz; sampled, it folds back to 44100 - 29830 Hz.
    const double tone = POKEY_CLOCK / 60.0, alias = RATE - tone;
    const double plain = amplitude_at(fast_tone(0, 26), alias);
    const double hifi = amplitude_at(fast_tone(1, 26), alias);
    // The square wave's fundamental has an amplitude of 4 / pi x 15 levels x 256 (half its
    // swing of volume 15 x gain 2).
    const double fundamental = 4 / M_PI * 15 * 256;
    EXPECT_GT(plain, fundamental * 0.2) << "the plain resampling folds the tone back loudly";
    EXPECT_LT(hifi, plain / 100) << "40 dB less alias with high fidelity: " << plain << " " << hifi;
    EXPECT_LT(hifi, fundamental * 0.002);
}

TEST_F(PokeySound, HighFidelityPassesATonesBelowNyquistAsThePlainOne) {
    // AUDF1 175 at 1.79 MHz: 179 cycles, a tone of 4999 Hz; its fundamental comes through
    // both resamplings within a decibel of the square wave's.
    const double tone = POKEY_CLOCK / (2.0 * 179), fundamental = 4 / M_PI * 15 * 256;
    for (int hifi : {0, 1}) {
        SCOPED_TRACE(hifi);
        support::FreshMachine fresh;
        Start();
        const double a = amplitude_at(fast_tone(hifi, 175), tone);
        EXPECT_NEAR(20 * log10(a / fundamental), 0, 1.0) << a;
    }
}

TEST_F(PokeySound, HighFidelityWithTwoChipsInterleavesThem) {
    enable_new_pokey = 1;
    stereo_enabled = 1;
    Pokey_sound_init(POKEY_CLOCK, 44100, 2, 1);
    write(AUDC1, 0x18);        // chip 0: volume-only at 16
    write(0x10 + AUDC1, 0x13); // chip 1: volume-only at 6
    std::vector<int16_t> s = samples16(400);
    for (size_t i = 200; i < s.size(); i += 2) {
        ASSERT_EQ(s[i], 16 * 256) << i;
        ASSERT_EQ(s[i + 1], 6 * 256) << i;
    }
}

TEST(PokeySoundBeforeInit, ProcessLeavesTheBufferUntouchedAndWritesDoNothing) {
    // A fresh process: nothing in this binary has initialised the synthesis there.
    support::UseDeathTestsInAFreshProcess();
    EXPECT_EXIT(
        {
            POKEY_Initialise(nullptr, nullptr);
            POKEY_PutByte(0xd201, 0x1f);
            POKEY_PutByte(0xd200, 0x10);
            Update_vol_only_sound();
            uint8_t buf[64];
            memset(buf, 0x5a, sizeof(buf));
            Pokey_process(buf, sizeof(buf));
            bool untouched = true;
            for (uint8_t v : buf)
                untouched = untouched && v == 0x5a;
            bool quiet = sampbuf_ptr.load() == 0 && AUDV[0].load() == 0;
            exit(untouched && quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
