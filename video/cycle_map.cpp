// ANTIC's DMA cycle maps, built once at start-up by the fetch-placement rule of the chip:
// character names, font data and screen data are fetched at a fixed interval from a start
// cycle set by the playfield width and scroll delay, and the nine memory refresh cycles
// (requested at cycles 28, 32, ..., 60) go to the first cycle that no fetch uses.
#include "video/cycle_map.h"
#include "video/antic.h"

int antic2cpu[CYCLE_MAP_COUNT * CYCLE_MAP_ENTRIES];
int cpu2antic[CYCLE_MAP_COUNT * CYCLE_MAP_ENTRIES];

constexpr int LAST_FETCH_CYCLE = 108; // no fetch is placed after this cycle
constexpr int LINE_CYCLES = LINE_C;

// Whether cycle i is one of a run of `count` fetches every `interval` cycles from `start`.
static bool is_fetch(int i, int start, int interval, int span) {
    return i >= start && (i - start) % interval == 0 && i - start < span;
}

void antic_steal_map(int width, int md, int scroll, int use_names, int use_font, int use_screen,
                     char *antic_cycles, int *cpu_map, int *antic_map) {
    int first, units;
    if (width == WIDTH_NARROW) {
        first = 29 + scroll;
        units = 32;
    } else if (width == WIDTH_NORMAL) {
        first = 21 + scroll;
        units = 40;
    } else {
        first = 13 + scroll;
        units = 48;
    }
    int interval = 2 << md;
    int span = interval * (units >> md);
    int font_start = first + 3, screen_start = first + 2;

    for (int i = 0; i < LINE_CYCLES; i++)
        antic_cycles[i] = '.';
    antic_cycles[0] = 'M'; // missile DMA
    antic_cycles[1] = 'D'; // display-list instruction
    for (int i = 2; i <= 5; i++)
        antic_cycles[i] = 'P';               // player DMA
    antic_cycles[6] = antic_cycles[7] = 'D'; // display-list address

    bool refresh_pending = false;
    for (int i = 0; i < LINE_CYCLES; i++) {
        char mark = antic_cycles[i];
        if (i <= LAST_FETCH_CYCLE) {
            if (use_names && is_fetch(i, first, interval, span)) mark = 'I';
            if (use_font && is_fetch(i, font_start, interval, span)) mark = 'F';
            if (use_screen && is_fetch(i, screen_start, interval, span)) mark = 'S';
            if (i >= 28 && i <= 60 && (i & 3) == 0) refresh_pending = true; // a second request is lost
        }
        if (mark != '.') {
            antic_cycles[i] = mark;
        } else if (refresh_pending) {
            antic_cycles[i] = 'R';
            refresh_pending = false;
        }
    }

    int free_count = 0;
    for (int k = 0; k < CYCLE_MAP_ENTRIES; k++)
        cpu_map[k] = -1;
    for (int c = 0; c < CYCLE_MAP_ENTRIES; c++) {
        antic_map[c] = free_count;
        char mark = c < LINE_CYCLES ? antic_cycles[c] : '.';
        bool stolen = mark == 'I' || mark == 'F' || mark == 'S' || mark == 'R';
        if (!stolen) cpu_map[free_count++] = c;
    }
}

void try_all_scroll(int md, int use_names, int use_font, int use_screen, int *cpu_base, int *antic_base) {
    char picture[LINE_CYCLES];
    int m = 0;
    auto build = [&](int width, int scroll) {
        antic_steal_map(width, md, scroll, use_names, use_font, use_screen, picture,
                        cpu_base + m * CYCLE_MAP_ENTRIES, antic_base + m * CYCLE_MAP_ENTRIES);
        m++;
    };
    build(WIDTH_NARROW, 0);
    for (int s = 0; s < 8; s++)
        build(WIDTH_NORMAL, s);
    for (int s = 0; s < 8; s++)
        build(WIDTH_WIDE, s);
}

void create_cycle_map(void) {
    char picture[LINE_CYCLES];
    antic_steal_map(WIDTH_NARROW, 0, 0, 0, 0, 0, picture, cpu2antic, antic2cpu);
    struct Group {
        int md, names, font, screen;
    };
    // In map order: modes 2-5 first/other line, 6-7 first/other line, 13-15, 10-12, 8-9.
    constexpr Group groups[7] = {{0, 1, 1, 0}, {0, 0, 1, 0}, {1, 1, 1, 0}, {1, 0, 1, 0},
                                 {0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}};
    for (int g = 0; g < 7; g++) {
        int base = (CYCLE_MAP_CHAR_FIRST + g * CYCLE_MAP_GROUP) * CYCLE_MAP_ENTRIES;
        try_all_scroll(groups[g].md, groups[g].names, groups[g].font, groups[g].screen, cpu2antic + base,
                       antic2cpu + base);
    }
}
