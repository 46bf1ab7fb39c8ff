// POKEY benchmark: the per-scanline step with all three timers running and their interrupts
// enabled (acknowledged once per frame, as a program's handler would), a RANDOM read every
// line and the frame step every 312 lines. Reports nanoseconds per scanline of the median of
// several runs and the share of a 50 Hz PAL frame's lines per second that one host second holds.
#include "sound/pokey.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

constexpr int RUNS = 7;
constexpr int FRAMES = 20000;
constexpr int LINES = 312;

static unsigned run_once(void) {
    unsigned sum = 0;
    for (int f = 0; f < FRAMES; f++) {
        for (int l = 0; l < LINES; l++) {
            POKEY_Scanline();
            sum += POKEY_GetByte(0xd20a);
        }
        POKEY_PutByte(0xd20e, 0x00);
        POKEY_PutByte(0xd20e, 0x07);
        POKEY_Frame();
    }
    return sum;
}

int main() {
    char prog[] = "bench_pokey";
    char *argv[] = {prog, nullptr};
    int argc = 1;
    POKEY_Initialise(&argc, argv);
    POKEY_PutByte(0xd208, 0x01); // 15 kHz base clock
    POKEY_PutByte(0xd200, 2);    // timer 1: 3 lines
    POKEY_PutByte(0xd202, 4);    // timer 2: 5 lines
    POKEY_PutByte(0xd206, 6);    // timer 4: 7 lines
    POKEY_PutByte(0xd20f, 0x03);
    POKEY_PutByte(0xd20e, 0x07);
    POKEY_PutByte(0xd209, 0);
    unsigned check = run_once(); // warm up
    std::vector<double> ns;
    for (int i = 0; i < RUNS; i++) {
        auto start = std::chrono::steady_clock::now();
        check += run_once();
        double elapsed =
            std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
        ns.push_back(elapsed / ((double)FRAMES * LINES));
    }
    std::sort(ns.begin(), ns.end());
    double median = ns[RUNS / 2];
    printf("runs: %d\n", RUNS);
    printf("scanlines_per_run: %d\n", FRAMES * LINES);
    printf("best_ns_per_scanline: %.2f\n", ns.front());
    printf("ns_per_scanline: %.2f\n", median);
    printf("realtime_ratio: %.0f\n", 1e9 / median / (LINES * 50.0));
    printf("checksum: %u\n", check);
    return 0;
}
