// BASIC benchmark: classic BASIC benchmark programs typed into our BASIC (an XL/XE with no
// ROM images, in a temporary HOME) and run; the time of each is the number of emulated
// frames (PAL, 50 a second) from RUN to READY. Programs: a FOR/NEXT loop with arithmetic,
// a prime sieve in a numeric array, string building with slices. Ends with one
// "name: frames" line each and "total: frames".
#include "core/atari.h"
#include "core/frame.h"
#include "core/memory.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint16_t SAVMSC = 0x58, CH = 0x2fc;

struct Program {
    const char *name;
    std::vector<const char *> lines;
};

const Program programs[] = {
    {"loop_arith", {"10 S=0:FOR I=1 TO 2000", "20 S=S+I*2/3-1", "30 NEXT I", "40 PRINT S"}},
    {"sieve",
     {"10 DIM F(1000):C=0", "20 FOR I=2 TO 1000", "30 IF F(I) THEN 70", "40 C=C+1",
      "50 FOR K=I+I TO 1000 STEP I:F(K)=1:NEXT K", "70 NEXT I", "80 PRINT C"}},
    {"strings",
     {"10 DIM A$(1000),B$(10),C$(10):B$=\"ABCDEFGHIJ\":A$=\"\"", "20 FOR I=1 TO 90", "30 A$(LEN(A$)+1)=B$",
      "40 C$=A$(I*10-9,I*10):IF C$<>B$ THEN STOP", "50 NEXT I", "60 PRINT LEN(A$)"}},
};

int key_of(char c) {
    static const char plain[64] = {'l', 'j', ';', 0,   0,   'k', '+', '*', 'o', 0,   'p', 'u', 0,
                                   'i', '-', '=', 'v', 0,   'c', 0,   0,   'b', 'x', 'z', '4', 0,
                                   '3', '6', 0,   '5', '2', '1', ',', ' ', '.', 'n', 0,   'm', '/',
                                   0,   'r', 0,   'e', 'y', 0,   't', 'w', 'q', '9', 0,   '0', '7',
                                   0,   '8', '<', '>', 'f', 'h', 'd', 0,   0,   'g', 's', 'a'};
    static const struct {
        char c;
        int code;
    } shifted[] = {{':', 0x42}, {'$', 0x58}, {'"', 0x5e}, {'(', 0x70}, {')', 0x72}, {'!', 0x5f}};
    if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    for (int i = 0; i < 64; i++)
        if (plain[i] == c) return i;
    for (auto s : shifted)
        if (s.c == c) return s.code;
    return 0x21;
}

void key(int code) {
    memory[CH] = (uint8_t)code;
    for (int f = 0; f < 20 && memory[CH] != 0xff; f++)
        Zelmorix_Frame();
}

void type_line(const std::string &s) {
    for (char c : s)
        key(key_of(c));
    key(0x0c);
    Zelmorix_Frame();
}

// A screen row shows READY (internal codes: 'R' is $32 ...).
bool ready_shown() {
    uint16_t screen = memory[SAVMSC] | memory[SAVMSC + 1] << 8;
    static const uint8_t ready[] = {0x32, 0x25, 0x21, 0x24, 0x39};
    for (int r = 0; r < 24; r++)
        if (memcmp(memory + (uint16_t)(screen + 40 * r + 2), ready, 5) == 0 &&
            memory[(uint16_t)(screen + 40 * r + 7)] == 0)
            return true;
    return false;
}

void clear_screen_memory() {
    uint16_t screen = memory[SAVMSC] | memory[SAVMSC + 1] << 8;
    memset(memory + screen, 0, 960);
}

} // namespace

int main() {
    char dir[] = "/tmp/bench_basic_XXXXXX";
    if (mkdtemp(dir) == nullptr) return 1;
    std::string cfg = std::string(dir) + "/.zelmorix.cfg";
    FILE *f = fopen(cfg.c_str(), "w");
    if (f == nullptr) return 1;
    fputs("bench\nMACHINE_TYPE=Atari "
          "XL/XE\nRAM_SIZE=64\nXL/XE_ROM=missing.rom\nBASIC_ROM=missing.rom\nDISABLE_BASIC=0\n",
          f);
    fclose(f);
    setenv("HOME", dir, 1);
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    if (chdir(dir) != 0) return 1;
    int argc = 1;
    char name[] = "bench_basic";
    char *argv[] = {name, nullptr};
    Zelmorix_Initialise(&argc, argv);
    for (int i = 0; i < 120; i++)
        Zelmorix_Frame();
    long total = 0;
    int status = 0;
    for (const Program &p : programs) {
        type_line("NEW");
        for (const char *l : p.lines)
            type_line(l);
        clear_screen_memory();
        type_line("RUN");
        int frames = 0;
        while (!ready_shown() && frames < 200000) {
            Zelmorix_Frame();
            frames++;
        }
        if (frames >= 200000) {
            fprintf(stderr, "bench_basic: %s did not end\n", p.name);
            status = 1;
        }
        printf("%s: %d\n", p.name, frames);
        total += frames;
    }
    printf("total: %ld\n", total);
    unlink(cfg.c_str());
    rmdir(dir);
    return status;
}
