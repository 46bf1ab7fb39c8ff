// ANTIC's DMA cycle maps: for every kind of line, which of the 114 machine cycles ANTIC
// steals, as a pair of tables converting between ANTIC time (the real cycle within the
// line) and processor time (the free cycles the processor has had since the line began).
// Built once at start-up by the fetch-placement rule; the missile, display-list and player
// cycles are not in the maps (the frame loop charges them itself).
//
// Needs: nothing.
// Gives: antic2cpu, cpu2antic and the map numbering to ANTIC's frame loop.
#pragma once

constexpr int CYCLE_MAP_COUNT = 120;   // map 0 (no playfield DMA) and seven groups of 17
constexpr int CYCLE_MAP_ENTRIES = 123; // ANTIC cycles 0..113 plus a 9-cycle overrun margin
constexpr int CYCLE_MAP_GROUP = 17;    // narrow, normal with scroll 0-7, wide with scroll 0-7

// The map of a kind of line is its group's first map plus the entry of its playfield width.
constexpr int CYCLE_MAP_NARROW = 0; // narrow playfield
constexpr int CYCLE_MAP_NORMAL = 1; // normal playfield, plus the scroll delay in cycles (0-7)
constexpr int CYCLE_MAP_WIDE = 9;   // wide playfield, plus the scroll delay in cycles (0-7)
// First map of each group.
constexpr int CYCLE_MAP_CHAR_FIRST = 1;   // modes 2-5, first line (names and fonts)
constexpr int CYCLE_MAP_CHAR_OTHER = 18;  // modes 2-5, other lines (fonts only)
constexpr int CYCLE_MAP_CHAR6_FIRST = 35; // modes 6-7, first line
constexpr int CYCLE_MAP_CHAR6_OTHER = 52; // modes 6-7, other lines
constexpr int CYCLE_MAP_BITMAP_1 = 69;    // modes 13-15
constexpr int CYCLE_MAP_BITMAP_2 = 86;    // modes 10-12
constexpr int CYCLE_MAP_BITMAP_4 = 103;   // modes 8-9

// antic2cpu[m * 123 + c]: free cycles among ANTIC cycles 0..c-1 of map m.
extern int antic2cpu[CYCLE_MAP_COUNT * CYCLE_MAP_ENTRIES];
// cpu2antic[m * 123 + k]: ANTIC cycle of the k-th free cycle of map m, -1 past the last.
extern int cpu2antic[CYCLE_MAP_COUNT * CYCLE_MAP_ENTRIES];

// Build one map. width 1 narrow, 2 normal, other wide; md 0-2 the fetch class; scroll the
// delay in cycles; the three switches say which fetches the line makes. antic_cycles
// (114 characters) receives the picture of the line: I names, F fonts, S screen data,
// R refresh, M/D/P the missile, display-list and player cycles, '.' free.
void antic_steal_map(int width, int md, int scroll, int use_names, int use_font, int use_screen,
                     char *antic_cycles, int *cpu_map, int *antic_map);
// Build 17 consecutive maps of one kind: narrow, normal scroll 0-7, wide scroll 0-7.
void try_all_scroll(int md, int use_names, int use_font, int use_screen, int *cpu_base, int *antic_base);
// Build all 120 maps.
void create_cycle_map(void);
