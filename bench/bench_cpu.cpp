// Processor benchmark: runs the public functional test image to its success trap several
// times through GO, in whole scanlines of 114 cycles as the frame loop does (instruction
// history, break point checks and exact cycles on), and reports emulated MHz of the median
// run (the machine's other load only ever slows a run down; the best run is shown as well).
// "bench_cpu N" makes N runs, untimed, for counting the instructions of whole runs
// (tools/arm_count.sh).
#include "core/cpu.h"
#include "core/memory.h"
#include "video/antic.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static const char IMAGE[] = ZELMORIX_TESTDATA_DIR "/cpu6502-functional/6502_functional_test.bin";
constexpr uint16_t SUCCESS_TRAP = 0x3469;
constexpr int RUNS = 7;

static bool load_image(std::vector<uint8_t> &image) {
    FILE *f = fopen(IMAGE, "rb");
    if (f == nullptr) {
        fprintf(stderr, "bench_cpu: cannot open %s\n", IMAGE);
        return false;
    }
    image.resize(65536);
    size_t n = fread(image.data(), 1, image.size(), f);
    fclose(f);
    if (n != image.size()) {
        fprintf(stderr, "bench_cpu: %s is not a 64 KB image\n", IMAGE);
        return false;
    }
    return true;
}

// One run to the trap; returns the cycles executed.
static long long run_once(const std::vector<uint8_t> &image) {
    memcpy(memory, image.data(), 65536);
    memset(attrib, ATTR_RAM, sizeof(attrib));
    regPC = 0x0400;
    regS = 0xff;
    regP = 0x34;
    CPU_PutStatus();
    cur_screen_pos = NOT_DRAWING;
    xpos = 0;
    long long total = 0;
    while (regPC != SUCCESS_TRAP) {
        GO(LINE_C);
        total += LINE_C;
        xpos -= LINE_C;
    }
    return total + xpos;
}

int main(int argc, char *argv[]) {
    std::vector<uint8_t> image;
    if (!load_image(image)) return 1;
    if (argc == 2) {
        long long cycles = 0;
        for (int i = atoi(argv[1]); i > 0; i--)
            cycles = run_once(image);
        printf("cycles_per_run: %lld\n", cycles);
        return 0;
    }
    run_once(image); // warm up
    std::vector<double> mhz;
    long long cycles_per_run = 0;
    for (int i = 0; i < RUNS; i++) {
        auto start = std::chrono::steady_clock::now();
        cycles_per_run = run_once(image);
        double us =
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        mhz.push_back(cycles_per_run / us);
    }
    std::sort(mhz.begin(), mhz.end());
    double median = mhz[RUNS / 2];
    printf("runs: %d\n", RUNS);
    printf("cycles_per_run: %lld\n", cycles_per_run);
    printf("best_emulated_mhz: %.1f\n", mhz.back());
    printf("emulated_mhz: %.1f\n", median);
    printf("realtime_ratio: %.1f\n", median / 1.7898);
    return 0;
}
