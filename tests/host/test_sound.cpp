// Host sound output through SDL's dummy audio driver: the device set-up and the synthesis it
// starts, the callback's stream sizes, the handheld volume, silence with sound switched off,
// the pause and resume pairs, Dual POKEY's two channels (the second chip on the right) and the
// device opened again when it is switched, the audio thread playing while the machine runs,
// the output stage that centres the sound and keeps a loud tune unclipped, and the failed
// device that only costs the sound.
#include "frontend/psp_menu.h"
#include "host/atari_sdl.h"
#include "core/memory.h"
#include "hw/cpulcd.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "tests/support/machine.h"
#include "core/cpu.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <SDL.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include "tests/support/death_test.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr int16_t LEVEL_60 = (128 + 60) * 256 - 32768; // 16-bit sample of a level of 60
constexpr int16_t LEVEL_30 = (128 + 30) * 256 - 32768; // and of 30: a channel at volume 15 x gain 2

// The device is opened once per process (opening waits a second before the synthesis starts).
class HostSound : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 0);
        ATARI.atari_snd_enable = 0; // keep the device paused: the tests call the callback
        screenline_cpu_clock = 0;
        xpos = 0;
        SDL_Sound_Initialise();
    }
    static void TearDownTestSuite() { SDL_CloseAudio(); }
    void SetUp() override {
        ASSERT_NE(SDL_GetAudioStatus(), SDL_AUDIO_STOPPED) << "the dummy audio device did not open";
        Start();
    }
    void TearDown() override {
        if (sound_channels == 2) { // back to the one channel every other test opens with
            stereo_enabled = 0;
            SDL_Sound_Reopen();
        }
        SDL_PauseAudio(1);
    }
    // The device paused, sound on at full volume, the synthesis silent from machine time 0.
    static void Start() {
        SDL_PauseAudio(1);
        ATARI.atari_snd_enable = 1;
        loc_Volume = 100;
        Pokey_DoInit();
        host_sound_reset(); // the output stage starts afresh, at the first sample's level
    }
    // Run the callback as the audio thread would. SDL hands it a stream of silence that it
    // mixes into; `fill` marks the part beyond `mixed` samples, which must stay as it is.
    static std::vector<int16_t> callback(int bytes, int16_t fill = 0, size_t mixed = 0) {
        std::vector<int16_t> stream((bytes + 1) / 2, fill);
        for (size_t i = 0; i < mixed && i < stream.size(); i++)
            stream[i] = 0;
        SDL_LockAudio();
        SDL_Sound_Update(nullptr, (uint8_t *)stream.data(), bytes);
        SDL_UnlockAudio();
        return stream;
    }
    // What the synthesis gave the last callback, before the output stage.
    static std::vector<int16_t> raw(size_t n) {
        std::vector<int16_t> v(n);
        memcpy(v.data(), dsp_buffer, n * 2);
        return v;
    }
    // A volume-only step to level 30, due `samples` output samples from now.
    static void step_due_in(double samples) {
        screenline_cpu_clock = (int)(samples * POKEY_CLOCK / 44100.0);
        POKEY_PutByte(0xd201, 0x1f);
    }
    support::FreshMachine machine;
};

TEST_F(HostSound, OpeningStartsThe16BitSynthesisAtTheDeviceRate) {
    EXPECT_EQ(sound_bits, 16);
    EXPECT_EQ(sound_flags & 1, 1);
    EXPECT_EQ(snd_freq17, POKEY_CLOCK);
    EXPECT_EQ(snd_playback_freq, 44100u);
    EXPECT_EQ(Num_pokeys, 1);
    EXPECT_EQ(Pokey_process_ptr, Pokey_process_16);
}

TEST_F(HostSound, EachCallbackTakesExactlyTheSamplesItsStreamHolds) {
    struct Case {
        int bytes;
        int samples; // new samples per callback
    };
    for (const Case &c : {Case{2048, 1024}, Case{512, 256}, Case{4096, 1024}}) {
        support::FreshMachine fresh;
        Start();
        // A step due 10 samples after the first callback's end: only then does it show,
        // 10 samples into the second one, if the first took exactly c.samples.
        step_due_in(c.samples + 10);
        std::vector<int16_t> first = callback(c.bytes, 0x1234, c.samples);
        std::vector<int16_t> second = callback(c.bytes, 0);
        for (int i = 0; i < c.samples; i++)
            ASSERT_EQ(first[i], 0) << c.bytes << " bytes, sample " << i;
        for (size_t i = c.samples; i < first.size(); i++)
            ASSERT_EQ(first[i], 0x1234) << "left alone";
        EXPECT_EQ(second[8], 0) << c.bytes;
        EXPECT_GT(second[12], 3 * LEVEL_30) << c.bytes << ": the step, at volume 100 3.2 times its level";
        EXPECT_EQ(raw(13)[12], LEVEL_30) << c.bytes;
    }
}

// The same tone at each volume: at volume 50 the centred level is multiplied by HOST_LEVEL_GAIN,
// so that a channel at volume 15 swings at least that times half its level; the other volumes
// scale it in proportion.
TEST_F(HostSound, HandheldVolumeScalesTheMix) {
    auto tone_at = [](int volume) {
        support::FreshMachine fresh;
        Start();
        loc_Volume = volume;
        POKEY_PutByte(0xd200, 0x3f); // AUDF1: 499 Hz
        POKEY_PutByte(0xd201, 0xaf); // AUDC1: pure tone at volume 15
        callback(2048);
        return callback(2048);
    };
    const std::vector<int16_t> unity = tone_at(50);
    ASSERT_GE(*std::max_element(unity.begin(), unity.end()), HOST_LEVEL_GAIN * LEVEL_30 / 2)
        << "a tone at volume 50";
    for (int volume : {0, 25, 100}) {
        const std::vector<int16_t> s = tone_at(volume);
        for (size_t i = 0; i < s.size(); i++)
            ASSERT_NEAR(s[i], unity[i] * volume / 50.0, 1.0) << "volume " << volume << ", sample " << i;
    }
}

// The output stage alone: a level that steps up and stays falls back to 0 (the steady part is
// taken away, as the machine's AC-coupled output does), a square wave swings evenly around 0,
// and the first sample after a reset is the resting level, so starting makes no thump; at the
// default volume what passes is multiplied by HOST_LEVEL_GAIN.
TEST_F(HostSound, OutputStageCentresWhatTheSynthesisGives) {
    struct Case {
        const char *what;
        int16_t low, high; // the input's two levels
        int period;        // samples per period of the square wave, 0: one step from low to high
    };
    const Case cases[] = {
        {"a step settles at 0", 0, LEVEL_60, 0},
        {"a tone swings around 0", 0, LEVEL_60, 88},
        {"a tone that rests high swings the same", LEVEL_60, 2 * LEVEL_60, 88},
    };
    for (const Case &c : cases) {
        host_sound_reset();
        std::vector<int16_t> in(44100), out(in.size());
        for (size_t i = 0; i < in.size(); i++)
            in[i] = c.period == 0 ? (i < 10 ? c.low : c.high) : ((i / (c.period / 2)) % 2 ? c.high : c.low);
        for (size_t i = 0; i < in.size(); i += 1024)
            host_output_stage(&in[i], &out[i], (int)std::min<size_t>(1024, in.size() - i), 1,
                              HOST_UNITY_VOLUME);
        EXPECT_EQ(out[0], 0) << c.what << ": no thump at the start";
        const auto last = out.end() - 4410; // the last tenth of a second
        const int16_t lo = *std::min_element(last, out.end()), hi = *std::max_element(last, out.end());
        if (c.period == 0) {
            EXPECT_GT(out[10], HOST_LEVEL_GAIN * LEVEL_60 * 9 / 10) << c.what << ": the step itself passes";
            EXPECT_LE(std::max(-lo, (int)hi), 2) << c.what;
            continue;
        }
        long sum = 0;
        for (auto i = last; i != out.end(); ++i)
            sum += *i;
        EXPECT_LT(std::abs(sum / 4410), LEVEL_60 / 100) << c.what << ": its mean is 0";
        EXPECT_NEAR(hi, HOST_LEVEL_GAIN * LEVEL_60 / 2, HOST_LEVEL_GAIN * LEVEL_60 / 20) << c.what;
        EXPECT_NEAR(lo, -HOST_LEVEL_GAIN * LEVEL_60 / 2, HOST_LEVEL_GAIN * LEVEL_60 / 20) << c.what;
    }
}

// A loud four-channel tune (every channel a pure tone at volume 15, chords changing) played by
// the machine through the device's callback at the default volume, with either resampling and
// with the console speaker clicking: the synthesis gives the four channels' whole sum (not cut
// off at the top of its byte) and the click below silence in full; the sound swings evenly
// around 0 (a tone flattened on one side would not), fills most of the range once the start
// has settled, and no sample reaches the ends of it.
TEST_F(HostSound, ALoudFourChannelTuneIsCentredAndNotClipped) {
    struct Case {
        const char *what;
        int hifi;  // enable_new_pokey
        int click; // the speaker clicks every eighth frame
    };
    const Case cases[] = {{"plain", 0, 0},
                          {"high fidelity", 1, 0},
                          {"plain, clicking", 0, 1},
                          {"high fidelity, clicking", 1, 1}};
    constexpr int16_t CHORD_TOP = 4 * 15 * 2 * 256; // four channels at volume 15 x gain 2, x 256
    constexpr int16_t CLICK = CONSOL_STEP * 256;    // the speaker's step (below silence)
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        support::FreshMachine fresh;
        Start();
        support::PowerOnFixture("four_loud", 0x2000, 0x2000);
        SetHARDWARE(0xd200, 0xd2ff);
        SetHARDWARE(0xd400, 0xd4ff);
        tv_mode = TV_PAL;
        loc_Volume = HOST_UNITY_VOLUME;
        enable_new_pokey = c.hifi;
        Pokey_DoInit();
        constexpr int FRAME_BYTES = 876 * 2; // one PAL frame of samples
        std::vector<int16_t> out, made;
        for (int f = 0; f < 100; f++) { // two seconds
            ANTIC_Frame(1);
            POKEY_Frame();
            if (c.click) {
                atari_speaker = (f & 7) == 0; // as a CONSOL write sets it
                Update_consol_sound(1);
            }
            const std::vector<int16_t> s = callback(FRAME_BYTES), r = raw(s.size());
            out.insert(out.end(), s.begin(), s.end());
            made.insert(made.end(), r.begin(), r.end());
        }
        enable_new_pokey = 0;
        EXPECT_EQ(AUDC[3], 0xaf) << "the fixture set channel 4";
        const int16_t top = *std::max_element(made.begin(), made.end());
        const int16_t bottom = *std::min_element(made.begin(), made.end());
        if (c.hifi) {
            EXPECT_GE(top, CHORD_TOP) << "the whole sum, with the filter's overshoot";
            EXPECT_LT(top, 32767) << "not cut off";
        } else {
            EXPECT_EQ(top, CHORD_TOP) << "the whole sum";
            EXPECT_EQ(bottom, c.click ? CLICK : 0);
        }
        const auto second = out.begin() + (long)out.size() / 2; // after the start has settled
        const int16_t lo = *std::min_element(second, out.end()), hi = *std::max_element(second, out.end());
        long long sum = 0;
        for (auto i = second; i != out.end(); ++i)
            sum += *i;
        const long long mean = sum / (long long)(out.end() - second);
        EXPECT_LT(std::llabs(mean), 1500) << "centred";
        EXPECT_LT(lo, -22000) << "swings well below 0";
        EXPECT_GT(hi, 22000) << "and above";
        EXPECT_LT(std::abs(hi + lo), (hi - lo) / 5) << "evenly: " << lo << " to " << hi;
        EXPECT_GT(lo, -32768) << "no sample clipped";
        EXPECT_LT(hi, 32767) << "no sample clipped";
    }
}

TEST_F(HostSound, SoundSwitchedOffGivesSilenceWhileTheSynthesisRunsOn) {
    ATARI.atari_snd_enable = 0;
    POKEY_PutByte(0xd201, 0x1f);
    std::vector<int16_t> s = callback(512, 0x4321);
    for (int16_t v : s)
        ASSERT_EQ(v, 0);
    int16_t made;
    memcpy(&made, dsp_buffer, sizeof(made));
    EXPECT_EQ(made, LEVEL_30); // the samples were made all the same
}

TEST_F(HostSound, PauseAndResumeFollowTheSoundSwitch) {
    struct Case {
        void (*pause)(void);
        void (*resume)(void);
    };
    for (const Case &c : {Case{Sound_Pause, Sound_Continue}, Case{audio_pause, audio_resume}}) {
        ATARI.atari_snd_enable = 1;
        c.pause();
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
        c.resume();
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
        c.pause();
        ATARI.atari_snd_enable = 0;
        c.resume();
        EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED) << "sound off: stays paused";
    }
}

// The device really plays: SDL's dummy driver runs an audio thread that calls the callback
// while this thread does what the emulation does: the clock moves a line at a time with the
// per-line hook, a tone sounds, a volume-only channel steps and the speaker clicks once a
// frame. The events reach the audio thread (only it moves the read index of a queue that
// never fills), and after the pause, which waits for the last callback, its samples can be
// read here. The ThreadSanitizer build runs this to show that the threads share nothing
// unguarded.
TEST_F(HostSound, TheAudioThreadPlaysWhileTheMachineRuns) {
    POKEY_PutByte(0xd202, 0x40); // channel 2: pure tone at volume 4
    POKEY_PutByte(0xd203, 0xa4);
    memset(dsp_buffer, 0x55, sizeof(dsp_buffer));
    Sound_Continue();
    ASSERT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PLAYING);
    int frames = 0;
    for (; frames < 250 && (frames < 10 || sampbuf_rptr.load() == 0); frames++) { // 5 s at most
        for (int line = 0; line < 312; line++) {
            screenline_cpu_clock += LINE_C;
            Update_vol_only_sound();
        }
        POKEY_PutByte(0xd201, (uint8_t)(0x10 | (frames & 0x0f))); // channel 1: volume only
        atari_speaker = frames & 1;                               // as a CONSOL write sets it
        Update_consol_sound(1);
        SDL_Delay(20);
    }
    Sound_Pause();
    EXPECT_NE(sampbuf_rptr.load(), 0) << "no queued event played in " << frames << " frames";
    int16_t samples[SOUND_BUFFER_SAMPLES];
    memcpy(samples, dsp_buffer, sizeof(samples));
    bool synthesised = true, loud = false;
    for (int16_t v : samples) {
        synthesised = synthesised && (v & 0xff) == 0; // a level byte x 256 - 32768
        loud = loud || v > 0;
    }
    EXPECT_TRUE(synthesised) << "the last callback's samples are not the synthesis's";
    EXPECT_TRUE(loud) << "the tone is not in the last callback's samples";
}

// Dual POKEY: the device opens again with two channels, the synthesis makes both chips, and a
// tone written through the memory map at $D200 (the first chip) or $D210 (the second) is heard
// on the left or on the right channel alone. Switched off, the device is mono again and
// $D210 addresses the first chip.
TEST_F(HostSound, DualPokeyPlaysTheSecondChipOnTheRightChannel) {
    struct Case {
        uint16_t chip_base; // where the tone's registers are written
        size_t heard;       // the channel that carries it: 0 left, 1 right
    };
    stereo_enabled = 1;
    ASSERT_EQ(SDL_Sound_Reopen(), 1);
    EXPECT_EQ(sound_channels, 2);
    EXPECT_EQ(Num_pokeys, 2);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED) << "paused before, paused after";
    for (const Case &c : {Case{0xd200, 0}, Case{0xd210, 1}}) {
        SCOPED_TRACE(c.chip_base);
        support::FreshMachine fresh;
        stereo_enabled = 1;
        Start();
        SetHARDWARE(0xd200, 0xd2ff);
        MEMORY_PutByte((uint16_t)(c.chip_base + 0), 0x3f);  // AUDF1: 64 x 28 cycles, 499 Hz
        MEMORY_PutByte((uint16_t)(c.chip_base + 1), 0xaf);  // AUDC1: pure tone at volume 15
        const std::vector<int16_t> device = callback(2048); // 512 left-right pairs
        const std::vector<int16_t> made = raw(1024);
        for (size_t ch : {size_t(0), size_t(1)}) {
            int16_t lo = 32767, hi = -32768;
            int rises = 0;
            // The tone as the synthesis made it; the silent channel as the device plays it.
            const std::vector<int16_t> &s = ch == c.heard ? made : device;
            for (size_t i = ch; i < s.size(); i += 2) {
                lo = std::min(lo, s[i]);
                hi = std::max(hi, s[i]);
                if (i >= 2 && s[i - 2] < LEVEL_30 / 2 && s[i] >= LEVEL_30 / 2) rises++; // mid-level rises
            }
            if (ch == c.heard) {
                EXPECT_EQ(lo, 0);
                EXPECT_EQ(hi, LEVEL_30);
                EXPECT_NEAR(rises, 512 * 499.4 / 44100, 1) << "the tone's periods in 512 samples";
            } else {
                EXPECT_EQ(lo, 0) << "channel " << ch << " is silent";
                EXPECT_EQ(hi, 0) << "channel " << ch << " is silent";
            }
        }
    }
    stereo_enabled = 0;
    ASSERT_EQ(SDL_Sound_Reopen(), 1);
    EXPECT_EQ(sound_channels, 1);
    EXPECT_EQ(Num_pokeys, 1);
    Start();
    MEMORY_PutByte(0xd211, 0x1f); // the first chip's AUDC1 again: volume-only at 30
    callback(512);
    for (int16_t v : raw(256))
        ASSERT_EQ(v, LEVEL_30);
}

TEST_F(HostSound, DualPokeyFromTheConfigurationOpensInStereoAtStart) {
    SDL_CloseAudio();
    stereo_enabled = 1; // as STEREO_POKEY=1 leaves it before the device opens
    ATARI.atari_snd_enable = 0;
    ASSERT_EQ(SDL_Sound_Initialise(), 1);
    EXPECT_EQ(sound_channels, 2);
    EXPECT_EQ(Num_pokeys, 2);
    EXPECT_EQ(SDL_GetAudioStatus(), SDL_AUDIO_PAUSED);
    Start();
    POKEY_PutByte(0xd201, 0x1f); // the first chip at level 30: the left channel
    // 2047 bytes hold 1023 samples: 511 whole pairs are mixed, the rest is left as it was.
    std::vector<int16_t> s = callback(2047, 0x1234, 1022);
    EXPECT_EQ(raw(1022)[1020], LEVEL_30);
    EXPECT_EQ(s[1021], 0);
    EXPECT_EQ(s[1022], 0x1234) << "no left sample without its right one";
}

TEST_F(HostSound, ReopeningKeepsWhatPlaysAndWhetherTheDevicePlayed) {
    for (int playing : {0, 1}) {
        SCOPED_TRACE(playing);
        Start();
        POKEY_PutByte(0xd201, 0x1f); // volume-only at 30 on the first chip
        if (playing) Sound_Continue();
        stereo_enabled = !stereo_enabled;
        ASSERT_EQ(SDL_Sound_Reopen(), 1);
        EXPECT_EQ(SDL_GetAudioStatus(), playing ? SDL_AUDIO_PLAYING : SDL_AUDIO_PAUSED);
        SDL_PauseAudio(1);
        callback(512);
        const std::vector<int16_t> s = raw(256);
        for (size_t i = 0; i < s.size(); i += (size_t)sound_channels)
            ASSERT_EQ(s[i], LEVEL_30) << "the first chip's level plays on, sample " << i;
    }
}

TEST(HostSoundFailure, NoDeviceOnlyCostsTheSound) {
    // A fresh process with an audio driver that does not exist.
    support::UseDeathTestsInAFreshProcess();
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            SDL_Init(SDL_INIT_JOYSTICK);
            SDL_JoystickOpen(0); // fails on a machine without one, leaving SDL's message about it
            SDL_Sound_Initialise();
            // The synthesis was not started, and the program goes on.
            bool quiet = Pokey_process_ptr != Pokey_process_16 && SDL_GetAudioStatus() == SDL_AUDIO_STOPPED;
            stereo_enabled = 1;
            quiet = quiet && SDL_Sound_Reopen() == 0; // switching Dual POKEY opens nothing
            Sound_Continue();
            fprintf(stderr, "still running\n");
            exit(quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "No sound: the audio device cannot be opened \\(No available audio device\\)\nstill running");
}

} // namespace
