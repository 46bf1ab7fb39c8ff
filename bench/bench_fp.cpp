// Floating-point package benchmark: 6502 cycles per call of FADD, FSUB, FMUL, FDIV, AFP,
// FASC, LOG and EXP (and the other conversions and functions), counted instruction by
// instruction on the emulated processor with the package at $D800 in a bare 64 KB of RAM
// (no display DMA, so the figures are the code's own cycles). Each entry is timed on one
// typical argument and as the mean over 1000 seeded random ones of the same kind.
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "video/antic.h"
#include <cstdio>
#include <cstring>
#include <random>

using Number = uint8_t[6];

constexpr uint16_t FR0 = 0xd4, FR1 = 0xe0, CIX = 0xf2, INBUFF = 0xf3, STUB = 0x0600, TEXT = 0x0700;

// JSR entry from STUB; returns the cycles from the JSR to the RTS.
static long call(uint16_t entry) {
    const uint8_t stub[] = {0x20, (uint8_t)entry, (uint8_t)(entry >> 8), 0x4c, 0x03, 0x06};
    memcpy(memory + STUB, stub, sizeof stub);
    regPC = STUB;
    regS = 0xff;
    regP = 0x34;
    CPU_PutStatus();
    long cycles = 0;
    while (regPC != STUB + 3 && cycles < 10000000) {
        xpos = 0;
        GO(1);
        cycles += xpos;
    }
    return cycles - 6;
}

static void random_number(std::mt19937 &rng, uint8_t *n, int emin, int emax, bool positive) {
    n[0] = (uint8_t)(std::uniform_int_distribution<int>(emin, emax)(rng) |
                     (!positive && (rng() & 1) ? 0x80 : 0));
    for (int i = 1; i <= 5; i++) {
        int v = std::uniform_int_distribution<int>(i == 1 ? 1 : 0, 99)(rng);
        n[i] = (uint8_t)((v / 10) << 4 | (v % 10));
    }
}

struct Entry {
    const char *name;
    uint16_t addr;
    Number typical_a, typical_b; // FR0 and FR1
    int emin, emax;              // random arguments: exponent bytes
    bool positive;
};

// Numbers in the package's format: 3.14159265, 2.71828183, 12345.6789, 0.5, 2.5.
#define PI                                                                                                   \
    { 0x40, 0x03, 0x14, 0x15, 0x92, 0x65 }
#define E                                                                                                    \
    { 0x40, 0x02, 0x71, 0x82, 0x81, 0x83 }
#define BIG                                                                                                  \
    { 0x42, 0x01, 0x23, 0x45, 0x67, 0x89 }
#define TWO5                                                                                                 \
    { 0x40, 0x02, 0x50, 0x00, 0x00, 0x00 }
static const Entry entries[] = {
    {"FADD", 0xda66, PI, BIG, 0x3c, 0x44, false},   {"FSUB", 0xda60, PI, E, 0x3c, 0x44, false},
    {"FMUL", 0xdadb, PI, E, 0x20, 0x60, false},     {"FDIV", 0xdb28, PI, E, 0x20, 0x60, false},
    {"AFP", 0xd800, PI, PI, 0x20, 0x60, false},     {"FASC", 0xd8e6, PI, PI, 0x20, 0x60, false},
    {"IFP", 0xd9aa, {0x39, 0x30}, {0}, 0, 0, true}, {"FPI", 0xd9d2, BIG, BIG, 0x3f, 0x42, true},
    {"LOG", 0xdecd, TWO5, TWO5, 0x20, 0x60, true},  {"LOG10", 0xded1, TWO5, TWO5, 0x20, 0x60, true},
    {"EXP", 0xddc0, TWO5, TWO5, 0x3e, 0x40, false}, {"EXP10", 0xddcc, TWO5, TWO5, 0x3e, 0x40, false},
};
#undef PI
#undef E
#undef BIG
#undef TWO5

// The argument set up for one call; AFP reads the FASC text of the number.
static void set_up(const Entry &e, const uint8_t *a, const uint8_t *b) {
    memcpy(memory + FR0, a, 6);
    memcpy(memory + FR1, b, 6);
    if (e.addr == 0xd800) {
        call(0xd8e6); // FASC writes the text AFP then reads
        memory[CIX] = 0;
    }
}

int main() {
    memset(memory, 0, 65536);
    memset(attrib, ATTR_RAM, sizeof(attrib));
    memcpy(memory + 0xd800, emufp_image, EMUFP_SIZE);
    cur_screen_pos = NOT_DRAWING;
    std::mt19937 rng(1);
    printf("%-6s %9s %9s   (6502 cycles per call; %d bytes of the package free)\n", "entry", "typical",
           "mean", emufp_bytes_free);
    for (const Entry &e : entries) {
        set_up(e, e.typical_a, e.typical_b);
        long typical = call(e.addr);
        long total = 0;
        const int runs = 1000;
        for (int i = 0; i < runs; i++) {
            uint8_t a[6], b[6];
            random_number(rng, a, e.emin, e.emax, e.positive);
            random_number(rng, b, e.emin, e.emax, e.positive);
            if (e.addr == 0xd9aa) a[0] = (uint8_t)rng(), a[1] = (uint8_t)rng(); // IFP: any 16 bits
            set_up(e, a, b);
            total += call(e.addr);
        }
        printf("%-6s %9ld %9ld\n", e.name, typical, total / runs);
    }
    return 0;
}
