// Host sound output through SDL's dummy audio driver: the device set-up and the synthesis it
// starts, the callback's stream sizes, the handheld volume, silence with sound switched off,
// the pause and resume pairs, Dual POKEY's two channels (the second chip on the right) and the
// device opened again when it is switched, the audio thread playing while the machine runs,
// and the failed device that only costs the sound.
#include "frontend/psp_menu.h"
#include "host/atari_sdl.h"
#include "core/memory.h"
#include "hw/cpulcd.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "tests/support/machine.h"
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
    // A volume-only step to level 60, due `samples` output samples from now.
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
        EXPECT_EQ(second[12], LEVEL_60) << c.bytes;
    }
}

TEST_F(HostSound, HandheldVolumeScalesTheMix) {
    struct Case {
        int volume;    // handheld volume 0-100
        int16_t value; // SDL mix of LEVEL_60 at volume x 128 / 100
    };
    for (const Case &c : {Case{0, 0}, Case{50, LEVEL_60 * 64 / 128}, Case{100, LEVEL_60}}) {
        support::FreshMachine fresh;
        Start();
        loc_Volume = c.volume;
        POKEY_PutByte(0xd201, 0x1f); // level 60 from the first sample on
        std::vector<int16_t> s = callback(512);
        for (int16_t v : s)
            ASSERT_EQ(v, c.value) << "volume " << c.volume;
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
    EXPECT_EQ(made, LEVEL_60); // the samples were made all the same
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
        MEMORY_PutByte((uint16_t)(c.chip_base + 0), 0x3f); // AUDF1: 64 x 28 cycles, 499 Hz
        MEMORY_PutByte((uint16_t)(c.chip_base + 1), 0xaf); // AUDC1: pure tone at volume 15
        std::vector<int16_t> s = callback(2048);           // 512 left-right pairs
        for (size_t ch : {size_t(0), size_t(1)}) {
            int16_t lo = 32767, hi = -32768;
            int rises = 0;
            for (size_t i = ch; i < s.size(); i += 2) {
                lo = std::min(lo, s[i]);
                hi = std::max(hi, s[i]);
                if (i >= 2 && s[i - 2] < LEVEL_60 / 2 && s[i] >= LEVEL_60 / 2) rises++; // mid-level rises
            }
            if (ch == c.heard) {
                EXPECT_EQ(lo, 0);
                EXPECT_EQ(hi, LEVEL_60);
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
    MEMORY_PutByte(0xd211, 0x1f); // the first chip's AUDC1 again: volume-only at 60
    for (int16_t v : callback(512))
        ASSERT_EQ(v, LEVEL_60);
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
    POKEY_PutByte(0xd201, 0x1f); // the first chip at level 60: the left channel
    // 2047 bytes hold 1023 samples: 511 whole pairs are mixed, the rest is left as it was.
    std::vector<int16_t> s = callback(2047, 0x1234, 1022);
    EXPECT_EQ(s[1020], LEVEL_60);
    EXPECT_EQ(s[1021], 0);
    EXPECT_EQ(s[1022], 0x1234) << "no left sample without its right one";
}

TEST_F(HostSound, ReopeningKeepsWhatPlaysAndWhetherTheDevicePlayed) {
    for (int playing : {0, 1}) {
        SCOPED_TRACE(playing);
        Start();
        POKEY_PutByte(0xd201, 0x1f); // volume-only at 60 on the first chip
        if (playing) Sound_Continue();
        stereo_enabled = !stereo_enabled;
        ASSERT_EQ(SDL_Sound_Reopen(), 1);
        EXPECT_EQ(SDL_GetAudioStatus(), playing ? SDL_AUDIO_PLAYING : SDL_AUDIO_PAUSED);
        SDL_PauseAudio(1);
        std::vector<int16_t> s = callback(512);
        for (size_t i = 0; i < s.size(); i += (size_t)sound_channels)
            ASSERT_EQ(s[i], LEVEL_60) << "the first chip's level plays on, sample " << i;
    }
}

TEST(HostSoundFailure, NoDeviceOnlyCostsTheSound) {
    // A fresh process with an audio driver that does not exist.
    support::UseDeathTestsInAFreshProcess();
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
            SDL_Sound_Initialise();
            // The synthesis was not started, and the program goes on.
            bool quiet = Pokey_process_ptr != Pokey_process_16 && SDL_GetAudioStatus() == SDL_AUDIO_STOPPED;
            stereo_enabled = 1;
            quiet = quiet && SDL_Sound_Reopen() == 0; // switching Dual POKEY opens nothing
            Sound_Continue();
            fprintf(stderr, "still running\n");
            exit(quiet ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "Problem with audio: .*\nSound is disabled.\nstill running");
}

} // namespace
