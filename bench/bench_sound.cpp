// Sound synthesis benchmark: a 6502 fixture plays four channels (two pure tones, 17-bit
// noise and a volume-only stream written every scanline) for 60 s of emulated time. The
// emulation runs frame by frame and the synthesis is asked for the samples each frame's time
// holds, in buffers of at most 1024 as the audio device asks; only the synthesis calls are
// timed. Reports seconds of sound made per second of host time for the median of 5 runs.
// "bench_sound SECONDS" makes one run of that many seconds, for counting the instructions of
// whole runs (tools/arm_count.sh); "bench_sound SECONDS silent" runs the same machine without
// asking for samples, so the difference is the synthesis alone.
#include "core/cpu.h"
#include "core/memory.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "video/antic.h"
#include "core/atari.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char FIXTURE[] = ZELMORIX_FIXTURE_DIR "/sound_stream.bin";
constexpr uint16_t FIXTURE_ADDR = 0x2000;
static int seconds_of_sound = 60;
static bool synthesise = true; // ask the synthesis for the samples (off: the machine alone)
constexpr int RATE = 44100;
constexpr int RUNS = 5;
static int16_t buffer[1024]; // one device buffer

static bool load_fixture(std::vector<uint8_t> &image) {
    FILE *f = fopen(FIXTURE, "rb");
    if (f == nullptr) {
        fprintf(stderr, "bench_sound: cannot open %s\n", FIXTURE);
        return false;
    }
    image.resize(65536);
    image.resize(fread(image.data(), 1, image.size(), f));
    fclose(f);
    return !image.empty();
}

// A bare machine with the fixture at 0x2000 and the POKEY and ANTIC pages wired.
static void power_on(const std::vector<uint8_t> &image) {
    memset(memory, 0, sizeof(memory));
    memset(attrib, ATTR_RAM, sizeof(attrib));
    memcpy(memory + FIXTURE_ADDR, image.data(), image.size());
    SetHARDWARE(0xd200, 0xd2ff);
    SetHARDWARE(0xd400, 0xd4ff);
    regPC = FIXTURE_ADDR;
    regS = 0xff;
    regP = 0x34;
    CPU_PutStatus();
    xpos = 0;
    screenline_cpu_clock = 0;
    cur_screen_pos = NOT_DRAWING;
    tv_mode = TV_PAL;
    POKEY_Initialise(nullptr, nullptr);
    Pokey_sound_init(POKEY_CLOCK, RATE, 1, 1);
}

// One run; returns the host seconds spent in the synthesis, and the samples made.
static double run_once(const std::vector<uint8_t> &image, long long &made, long long &checksum) {
    power_on(image);
    const long long total = (long long)seconds_of_sound * RATE;
    made = 0;
    checksum = 0;
    double seconds = 0;
    while (made < total) {
        ANTIC_Frame(0);
        long long due = (long long)((double)(unsigned)screenline_cpu_clock * RATE / POKEY_CLOCK);
        if (due > total) due = total;
        while (made < due) {
            unsigned int n = (unsigned int)std::min<long long>(1024, due - made);
            if (!synthesise) {
                made += n;
                continue;
            }
            auto start = std::chrono::steady_clock::now();
            Pokey_process(buffer, n);
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            for (unsigned int i = 0; i < n; i++)
                checksum += buffer[i];
            made += n;
        }
    }
    return seconds;
}

int main(int argc, char *argv[]) {
    std::vector<uint8_t> image;
    if (!load_fixture(image)) return 1;
    if (argc == 2 || argc == 3) {
        seconds_of_sound = atoi(argv[1]);
        synthesise = argc == 2 || strcmp(argv[2], "silent") != 0;
        long long made = 0, checksum = 0;
        run_once(image, made, checksum);
        printf("samples: %lld\n", made);
        return 0;
    }
    std::vector<double> ratios;
    long long made = 0, checksum = 0;
    for (int i = 0; i < RUNS; i++) {
        double seconds = run_once(image, made, checksum);
        ratios.push_back((double)made / RATE / seconds);
    }
    std::sort(ratios.begin(), ratios.end());
    printf("runs: %d\n", RUNS);
    printf("emulated_seconds: %d\n", seconds_of_sound);
    printf("samples_per_run: %lld\n", made);
    printf("volume_only_events_pending: %d\n",
           (sampbuf_ptr.load() - sampbuf_rptr.load() + SAMPBUF_MAX) % SAMPBUF_MAX);
    printf("sample_sum: %lld\n", checksum);
    printf("best_sound_realtime_ratio: %.1f\n", ratios.back());
    printf("sound_realtime_ratio: %.1f\n", ratios[RUNS / 2]);
    return 0;
}
