// The DMA cycle maps: free-cycle figures of the line kinds, where the fetches and the refresh
// cycles go, and that both tables of every map convert consistently.
#include "video/cycle_map.h"
#include <gtest/gtest.h>
#include <string>

namespace {

// The flat array stores its maps one after another, CYCLE_MAP_ENTRIES ints apiece, so map m starts
// at m * CYCLE_MAP_ENTRIES; a bad map number is not caught here.
const int *a2c(int map) {
    return antic2cpu + map * CYCLE_MAP_ENTRIES;
}
const int *c2a(int map) {
    return cpu2antic + map * CYCLE_MAP_ENTRIES;
}

class CycleMap : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, because the tests going through a2c() and
    // c2a() read the shared tables it builds.
    static void SetUpTestSuite() { create_cycle_map(); }
};

TEST_F(CycleMap, FreeCyclesPerLineMatchTheFetchPattern) {
    struct Case {
        const char *line;
        int map;
        int free;
    } cases[] = {
        {"no playfield (refresh at 28, 32, ..., 60)", 0, 105},
        {"normal mode 2, first line", CYCLE_MAP_CHAR_FIRST + 1, 33},
        {"normal mode 2, other lines", CYCLE_MAP_CHAR_OTHER + 1, 65},
        {"normal mode 14", CYCLE_MAP_BITMAP_1 + 1, 65},
        {"wide mode 14", CYCLE_MAP_BITMAP_1 + 9, 58},
        {"normal mode 10", CYCLE_MAP_BITMAP_2 + 1, 85},
        {"normal mode 8", CYCLE_MAP_BITMAP_4 + 1, 95},
        {"narrow mode 2, first line (refresh only at 28 and 95)", CYCLE_MAP_CHAR_FIRST, 48},
    };
    // Entry 114 counts the free cycles of a whole line. Map 0 loses the nine refresh cycles 28 to
    // 60: 114 - 9 = 105. Normal mode 14 also loses 40 fetches: 114 - 49 = 65.
    for (const Case &c : cases)
        EXPECT_EQ(a2c(c.map)[114], c.free) << c.line;
}

TEST_F(CycleMap, Mode2FirstLinePlacesNamesFontsAndTheOnlyRefresh) {
    char picture[114];
    int cpu[CYCLE_MAP_ENTRIES], ant[CYCLE_MAP_ENTRIES];
    antic_steal_map(2, 0, 0, 1, 1, 0, picture, cpu, ant);
    std::string expect(114, '.');
    expect[0] = 'M';
    expect[1] = expect[6] = expect[7] = 'D';
    for (int i = 2; i <= 5; i++)
        expect[i] = 'P';
    for (int i = 21; i <= 99; i += 2)
        expect[i] = 'I';
    for (int i = 24; i <= 102; i += 2)
        expect[i] = 'F';
    // Names hold the odd cycles up to 99 and fonts the even ones up to 102, which leaves 101 as
    // the first gap.
    expect[101] = 'R'; // every refresh slot is taken by a fetch; one request survives to 101
    EXPECT_EQ(std::string(picture, 114), expect);
}

TEST_F(CycleMap, ScrollDelayShiftsTheFetchesOfAScrolledLine) {
    char picture[114];
    int cpu[CYCLE_MAP_ENTRIES], ant[CYCLE_MAP_ENTRIES];
    antic_steal_map(2, 0, 3, 0, 0, 1, picture, cpu, ant); // normal mode 14, delay 3
    EXPECT_EQ(picture[25], '.');
    EXPECT_EQ(picture[26], 'S'); // 21 + 3 + 2
    EXPECT_EQ(picture[104], 'S');
    EXPECT_EQ(picture[106], '.'); // 40 fetches end at 104
}

TEST_F(CycleMap, BothTablesOfEveryMapAgree) {
    for (int m = 0; m < CYCLE_MAP_COUNT; m++) {
        const int *a = a2c(m), *c = c2a(m);
        int free = a[CYCLE_MAP_ENTRIES - 1];
        for (int k = 0; k < CYCLE_MAP_ENTRIES; k++) {
            if (k > free) {
                EXPECT_EQ(c[k], -1) << "map " << m << " k " << k;
                continue;
            }
            // A negative entry has no cycle to convert back and must not be used as an index into
            // a.
            if (c[k] < 0) continue;
            EXPECT_EQ(a[c[k]], k) << "map " << m << " k " << k;
        }
        // No cycle from 114 on is stolen, so here the conversion must also be exact in this
        // direction.
        for (int x = 114; x < CYCLE_MAP_ENTRIES; x++)
            EXPECT_EQ(c[a[x]], x) << "map " << m << ": overrun cycle " << x << " is free";
    }
}

} // namespace
