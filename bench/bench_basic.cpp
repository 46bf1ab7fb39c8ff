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
    const char *result; // the last row it prints
};

const Program programs[] = {
    {"loop_arith", {"10 S=0:FOR I=1 TO 2000", "20 S=S+I*2/3-1", "30 NEXT I", "40 PRINT S"}, "1332000"},
    {"sieve",
     {"10 DIM F(1000):C=0", "20 FOR I=2 TO 1000", "30 IF F(I) THEN 70", "40 C=C+1:IF I>31 THEN 70",
      "50 FOR K=I*I TO 1000 STEP I:F(K)=1:NEXT K", "70 NEXT I", "80 PRINT C"},
     "168"},
    {"strings",
     {"10 DIM A$(1000),B$(10),C$(10):B$=\"ABCDEFGHIJ\":A$=\"\"", "20 FOR I=1 TO 90", "30 A$(LEN(A$)+1)=B$",
      "40 C$=A$(I*10-9,I*10):IF C$<>B$ THEN STOP", "50 NEXT I", "60 PRINT LEN(A$)"},
     "900"},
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
    } shifted[] = {{':', 0x42}, {'$', 0x58}, {'"', 0x5e}, {'(', 0x70}, {')', 0x72}, {'!', 0x5f}, {'?', 0x66}};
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
    for (int i = 0; i < 10; i++)
        Zelmorix_Frame(); // the line is taken in and the editor waits for keys again
}

// A text row without its margin and trailing blanks.
std::string row_text(int r) {
    uint16_t screen = memory[SAVMSC] | memory[SAVMSC + 1] << 8;
    std::string s;
    for (int c = 2; c < 40; c++) {
        uint8_t v = memory[(uint16_t)(screen + 40 * r + c)] & 0x7f;
        s += (char)(v < 0x40 ? v + 0x20 : v < 0x60 ? v - 0x40 : v);
    }
    return s.erase(s.find_last_not_of(' ') + 1);
}

// The row that shows READY, or -1.
int ready_row() {
    for (int r = 0; r < 24; r++)
        if (row_text(r) == "READY") return r;
    return -1;
}

// The last row printed above READY.
std::string result_row(int ready) {
    for (int r = ready - 1; r >= 0; r--)
        if (!row_text(r).empty()) return row_text(r);
    return "";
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
        type_line("1 ? CHR$(125);"); // the screen cleared: READY is the program's
        for (const char *l : p.lines)
            type_line(l);
        type_line("RUN");
        int frames = 0;
        while (ready_row() < 0 && frames < 200000) {
            Zelmorix_Frame();
            frames++;
        }
        for (int i = 0; i < 10; i++)
            Zelmorix_Frame(); // the editor takes keys again
        int r = ready_row();
        if (r < 0 || result_row(r) != p.result) {
            fprintf(stderr, "bench_basic: %s printed \"%s\", not %s\n", p.name,
                    r < 0 ? "" : result_row(r).c_str(), p.result);
            for (int row = 0; row < 24; row++)
                fprintf(stderr, "%s\n", row_text(row).c_str());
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
