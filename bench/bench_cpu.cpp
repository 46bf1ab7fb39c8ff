// Processor benchmark: runs the public functional test image to its success trap several
// times through GO, in whole scanlines of 114 cycles as the frame loop does (instruction
// history, break point checks and exact cycles on), and reports emulated MHz.
#include "core/cpu.h"
#include "core/memory.h"
#include "video/antic.h"
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

static const char IMAGE[] = ZELMORIX_TESTDATA_DIR "/cpu6502-functional/6502_functional_test.bin";
constexpr uint16_t SUCCESS_TRAP = 0x3469;
constexpr int RUNS = 5;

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

int main() {
    std::vector<uint8_t> image;
    if (!load_image(image)) return 1;
    run_once(image); // warm up
    long long cycles_run = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < RUNS; i++) cycles_run += run_once(image);
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    double mhz = cycles_run / us;
    printf("runs: %d\n", RUNS);
    printf("cycles: %lld\n", cycles_run);
    printf("seconds: %.3f\n", us / 1e6);
    printf("emulated_mhz: %.1f\n", mhz);
    printf("realtime_ratio: %.1f\n", mhz / 1.7898);
    return 0;
}
