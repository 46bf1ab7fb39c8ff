// Playfield drawing: every ANTIC mode with hand-worked pixels, mode 3's descenders, CHACTL,
// widths, horizontal scrolling and clipping, mid-line register writes at their positions, and
// artifacting.
#include "tests/video/video_machine.h"

using namespace video_test;

namespace {

class Playfield : public VideoMachine {};

// Each position is two pixels wide, so position 16 starts at pixel 32. The pixel at the start
// becomes bit 7. Whatever is not HIRES_SET counts as 0, so a border or another colour reads as a
// clear bit.
uint8_t glyph_at(int row, int p) {
    uint8_t g = 0;
    for (int i = 0; i < 8; i++)
        if (VideoMachine::px(row, 2 * p + i) == HIRES_SET) g |= (uint8_t)(0x80 >> i);
    return g;
}

// All eight rows get the same value, so the expected pixels do not depend on the row. Pass ch
// without bit 7: 0x81 would land at font + 0x408, not on character 1.
void set_glyph(uint16_t font, uint8_t ch, uint8_t value) {
    for (int r = 0; r < 8; r++)
        memory[font + ch * 8 + r] = value;
}

TEST_F(Playfield, EveryModeDrawsItsPixelsForItsNumberOfLines) {
    struct Pixel {
        int x;
        uint8_t v;
    };
    struct Case {
        uint8_t mode;
        uint8_t glyph;             // every row of character 1
        // In modes 4 and 5 glyph 0x1b is the pairs 00 01 10 11, two pixels each. Bit 7 of the
        // second byte, 0x81, turns its pair 11 from PF2 into PF3: that character starts at pixel
        // 40 and the pair at 46. In modes 6 and 7 the top two bits pick the colour, so 0x41 gives
        // PF1 and 0xc1 gives PF3.
        uint8_t data[2];           // first screen bytes
        int lines;                 // scanlines per mode line
        // Pixels are spaced by the width of the mode. Mode 8 spreads one pair over eight pixels,
        // so 0x1b changes at 32, 40, 48 and 56, while mode 9 gives each bit four, which puts the
        // last bit of 0x81 at 60.
        std::vector<Pixel> pixels; // byte x of each row of the mode line
    } cases[] = {
        {2, 0xa5, {0x01, 0}, 8, {{32, HIRES_SET}, {33, PF2}, {36, PF2}, {37, HIRES_SET}}},
        {4, 0x1b, {0x01, 0x81}, 8, {{32, BK}, {34, PF0}, {36, PF1}, {38, PF2}, {46, PF3}}},
        {5, 0x1b, {0x01, 0x81}, 16, {{32, BK}, {34, PF0}, {36, PF1}, {38, PF2}, {46, PF3}}},
        {6, 0x81, {0x41, 0xc1}, 8, {{32, PF1}, {34, BK}, {46, PF1}, {48, PF3}}},
        {7, 0x81, {0x01, 0x81}, 16, {{32, PF0}, {34, BK}, {48, PF2}}},
        {8, 0, {0x1b, 0}, 8, {{32, BK}, {38, BK}, {40, PF0}, {48, PF1}, {56, PF2}, {62, PF2}}},
        {9, 0, {0x81, 0}, 4, {{32, PF0}, {34, PF0}, {36, BK}, {58, BK}, {60, PF0}, {62, PF0}}},
        {10, 0, {0x1b, 0}, 4, {{32, BK}, {34, BK}, {36, PF0}, {40, PF1}, {44, PF2}}},
        {11, 0, {0x81, 0}, 2, {{32, PF0}, {34, BK}, {44, BK}, {46, PF0}}},
        {12, 0, {0x81, 0}, 1, {{32, PF0}, {34, BK}, {44, BK}, {46, PF0}}},
        {13, 0, {0x1b, 0}, 2, {{32, BK}, {34, PF0}, {36, PF1}, {38, PF2}}},
        {14, 0, {0x1b, 0}, 1, {{32, BK}, {34, PF0}, {36, PF1}, {38, PF2}}},
        {15, 0, {0xa5, 0}, 1, {{32, HIRES_SET}, {33, PF2}, {36, PF2}, {37, HIRES_SET}}},
    };
    for (const Case &c : cases) {
        // Each mode gets its own machine, so registers and counters left by one mode cannot help
        // the next one pass. Scene() has to run after it.
        support::FreshMachine fresh;
        Scene();
        set_glyph(FONT, 1, c.glyph);
        fill(SCREEN, 48, 0);
        memory[SCREEN] = c.data[0];
        memory[SCREEN + 1] = c.data[1];
        one_mode_line(c.mode);
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        frame();
        // The pixels repeat on all rows because glyph rows are equal and a bitmap mode shows the
        // same bytes for its whole height.
        for (int r = 0; r < c.lines; r++)
            for (const Pixel &p : c.pixels)
                ASSERT_EQ(px(r, p.x), p.v) << "mode " << (int)c.mode << " row " << r << " pixel " << p.x;
        // Background on the row just after the mode line shows that it is not taller than
        // expected. The rows above show that it is not shorter.
        for (int p = 16; p < 40; p++)
            ASSERT_EQ(pos(c.lines, p), BK) << "mode " << (int)c.mode << ": the JVB line after it";
        // The normal width covers positions 16 to 175, so 15 and 176 are the nearest border
        // positions.
        EXPECT_EQ(pos(0, 15), BK) << "mode " << (int)c.mode << ": left border";
        EXPECT_EQ(pos(0, 176), BK) << "mode " << (int)c.mode << ": right border";
    }
}

TEST_F(Playfield, Mode3DescendersUseRows8And9) {
    for (int r = 0; r < 8; r++) {
        // Font row r holds r + 1, so each value read back names the font row it came from, and 0
        // is left to mean a blank row.
        memory[FONT + 0x61 * 8 + r] = (uint8_t)(r + 1);
        memory[FONT + 0x41 * 8 + r] = (uint8_t)(r + 1);
    }
    fill(SCREEN, 48, 0);
    memory[SCREEN] = 0x61;
    memory[SCREEN + 1] = 0x41;
    one_mode_line(3);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    frame();
    const uint8_t lower[10] = {0, 0, 3, 4, 5, 6, 7, 8, 1, 2}; // 0x61: rows 0-1 blank, 8-9 font rows 0-1
    const uint8_t upper[10] = {1, 2, 3, 4, 5, 6, 7, 8, 0, 0}; // 0x41: rows 8-9 blank
    // Mode 3 has ten rows for eight font rows. A character covers four positions, so the second
    // one starts at 20.
    for (int r = 0; r < 10; r++) {
        EXPECT_EQ(glyph_at(r, 16), lower[r]) << "character 0x61, row " << r;
        EXPECT_EQ(glyph_at(r, 20), upper[r]) << "character 0x41, row " << r;
    }
}

TEST_F(Playfield, ChactlInvertsBlanksAndReflects) {
    // Character 1 has a different value in each row so that reflection shows up. Character 0 is
    // not written: the cases with 0x80 count on its glyph being blank.
    for (int r = 0; r < 8; r++)
        memory[FONT + 8 + r] = (uint8_t)(r + 1);
    set_glyph(FONT, 2, 0x0f);
    struct Case {
        // Bit 0 blanks and bit 1 inverts characters with bit 7 set, and blanking comes first. With
        // 0x03 the glyph 0x0f of character 0x82 becomes 0x00 and then 0xff, not 0xf0.
        uint8_t chactl;
        uint8_t ch;
        uint8_t row0; // glyph shown on row 0
    } cases[] =
        {
            {0x00, 0x80, 0x00}, {0x02, 0x80, 0xff}, {0x01, 0x80, 0x00}, {0x03, 0x80, 0xff},
            {0x00, 0x82, 0x0f}, {0x02, 0x82, 0xf0}, {0x01, 0x82, 0x00}, {0x03, 0x82, 0xff},
            {0x02, 0x02, 0x0f}, // characters without bit 7 are never inverted
            {0x04, 0x01, 0x08}, // reflected: row 0 shows font row 7
            {0x00, 0x01, 0x01},
        };
    // The machine is shared by all cases, so each one rewrites the screen, the mode line and
    // CHACTL. The last case also shows that reflection goes off again after 0x04.
    for (const Case &c : cases) {
        fill(SCREEN, 48, c.ch);
        one_mode_line(2);
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        antic(ANTIC_OFFSET_CHACTL, c.chactl);
        frame();
        EXPECT_EQ(glyph_at(0, 16), c.row0) << "CHACTL " << (int)c.chactl << " character " << (int)c.ch;
        // The 40th character starts at 16 + 39 * 4 = 172.
        EXPECT_EQ(glyph_at(0, 172), c.row0) << "CHACTL " << (int)c.chactl << ", last character";
    }
}

TEST_F(Playfield, Modes6And7NeedOnly512ByteFontAlignment) {
    // 0x5200 is a multiple of 512 but not of 1024. If the base were rounded down to 0x5000, the
    // blank glyph there would show BK in place of PF3.
    set_glyph(0x5200, 1, 0xff);
    set_glyph(0x5000, 1, 0x00);
    fill(SCREEN, 48, 0xc1);
    one_mode_line(6);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    antic(ANTIC_OFFSET_CHBASE, 0x52);
    frame();
    EXPECT_EQ(pos(0, 16), PF3) << "glyph from 0x5200";
}

TEST_F(Playfield, PlayfieldWidthsPlaceTheFirstAndLastColourClocks) {
    struct Case {
        uint8_t dmactl;
        int first, last; // first and last playfield positions
        // In mode 15 a byte covers four positions. The wide line starts at position 0, so bytes 0
        // to 2 lie left of the drawn window and byte 3 is the first one seen, at 12.
        int first_byte;  // screen byte shown at the first position
    } cases[] = {{0x21, 32, 159, 0}, {0x22, 16, 175, 0}, {0x23, 12, 179, 3}};
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Scene();
        fill(SCREEN, 48, 0xff);
        // 0x3f clears just the first two pixels, which is one position. The first position must be
        // PF2 and the next one set, which pins the start of the line exactly.
        memory[SCREEN + c.first_byte] = 0x3f; // pixels 00 at the first position
        one_mode_line(15);
        antic(ANTIC_OFFSET_DMACTL, c.dmactl);
        frame();
        EXPECT_EQ(pos(0, c.first), PF2) << "DMACTL " << (int)c.dmactl;
        EXPECT_EQ(pos(0, c.first + 1), HIRES_SET) << "DMACTL " << (int)c.dmactl;
        EXPECT_EQ(pos(0, c.last), HIRES_SET) << "DMACTL " << (int)c.dmactl;
        // The wide playfield fills the drawn window from 12 to 179, so it has no border to look
        // at.
        if (c.first > 12) {
            EXPECT_EQ(pos(0, c.first - 1), BK) << "DMACTL " << (int)c.dmactl;
            EXPECT_EQ(pos(0, c.last + 1), BK) << "DMACTL " << (int)c.dmactl;
        }
        // 0xee is the filler of the row before drawing, so finding it means that nothing was
        // written there.
        EXPECT_EQ(pos(0, 11), 0xee) << "left of the drawn window";
        EXPECT_EQ(pos(0, 180), 0xee) << "right of the drawn window";
    }
}

TEST_F(Playfield, HorizontalScrollShiftsTheLineRight) {
    // Screen byte 4 is 0xC0: its first pixel has code 11 (set in mode 15, PF2 in modes 8 and 10).
    struct Case {
        uint8_t ir, dmactl, hscrol;
        // A scrolled line of normal width is laid out like a wide one, with byte 0 at position 0.
        // Byte 4 then starts at 4 * 4 + HSCROL in mode 15, 4 * 8 + HSCROL in mode 10 and 4 * 16 +
        // HSCROL in mode 8: with HSCROL 5 the last gives 69. Without the scroll bit the line
        // starts at 16, so mode 10 gives 16 + 32 = 48.
        int first, width; // positions of byte 4's first pixel
        uint8_t colour, before;
    } cases[] = {
        {0x1f, 0x22, 0, 16, 1, HIRES_SET, BK},  {0x1f, 0x22, 1, 17, 1, HIRES_SET, PF2},
        {0x1f, 0x22, 3, 19, 1, HIRES_SET, PF2}, {0x1f, 0x22, 4, 20, 1, HIRES_SET, PF2},
        {0x1f, 0x22, 9, 25, 1, HIRES_SET, PF2}, {0x1a, 0x22, 3, 35, 2, PF2, BK},
        {0x18, 0x22, 5, 69, 4, PF2, BK},        {0x18, 0x23, 0, 64, 4, PF2, BK},
        {0x0a, 0x22, 9, 48, 2, PF2, BK}, // without the scroll bit HSCROL has no effect
    };
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Scene();
        fill(SCREEN, 48, 0x00);
        memory[SCREEN + 4] = 0xc0;
        one_mode_line(c.ir);
        antic(ANTIC_OFFSET_DMACTL, c.dmactl);
        antic(ANTIC_OFFSET_HSCROL, c.hscrol);
        frame();
        std::string what = "IR " + std::to_string(c.ir) + " HSCROL " + std::to_string(c.hscrol);
        for (int p = c.first; p < c.first + c.width; p++)
            EXPECT_EQ(pos(0, p), c.colour) << what << " position " << p;
        // With HSCROL 0 the position before byte 4 is already in the left border, so it is
        // background even in mode 15, where a clear pixel would be PF2.
        EXPECT_EQ(pos(0, c.first - 1), c.first - 1 < 16 ? BK : c.before) << what;
        EXPECT_NE(pos(0, c.first + c.width), c.colour) << what;
        if (c.dmactl == 0x22) {
            EXPECT_EQ(pos(0, 176), BK) << what << ": the right border hides the overhang";
        }
    }
}

// A line whose units start on a word is drawn four pixels at a time where no player is, and
// the same line two positions further (HSCROL 2) one position at a time: with a player over
// some units both draw the same pixels and collisions, for the modes drawn that way.
TEST_F(Playfield, PlayersOverUnitsDrawTheSameWhereverTheLineStarts) {
    struct Drawn {
        std::vector<uint8_t> pixels; // positions 28..67 after the line's start
        uint8_t p0pf;
    };
    const auto draw = [](uint8_t mode, int hscrol) {
        support::FreshMachine fresh;
        Scene();
        for (int i = 0; i < 48; i++)
            memory[SCREEN + i] = (uint8_t)(i * 37 + 0x1b);
        for (int c = 0; c < 128; c++)
            set_glyph(FONT, (uint8_t)c, (uint8_t)(c * 29 + 0x5a));
        one_mode_line((uint8_t)(mode | 0x10));
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        antic(ANTIC_OFFSET_HSCROL, (uint8_t)hscrol);
        gtia(GTIA_OFFSET_PRIOR, 0x00); // colours ORed: each pixel under the player shows its own code
        gtia(GTIA_OFFSET_HPOSP0, (uint8_t)(32 + 40 + hscrol));
        gtia(GTIA_OFFSET_GRAFP0, 0xb5);
        gtia(GTIA_OFFSET_HPOSP0 + 1, (uint8_t)(32 + 53 + hscrol));
        gtia(GTIA_OFFSET_GRAFP0 + 1, 0xff);
        frame();
        Drawn d;
        for (int x = 2 * (28 + hscrol); x < 2 * (68 + hscrol); x++)
            d.pixels.push_back(px(0, x));
        d.p0pf = GTIA_GetByte(0xd004);
        return d;
    };
    for (uint8_t mode : {2, 3, 4, 5, 14, 15}) {
        const Drawn aligned = draw(mode, 0), shifted = draw(mode, 2);
        EXPECT_NE(aligned.p0pf, 0) << "mode " << (int)mode << ": player 0 meets the playfield";
        EXPECT_EQ(aligned.p0pf, shifted.p0pf) << "mode " << (int)mode;
        ASSERT_EQ(aligned.pixels.size(), shifted.pixels.size());
        for (size_t i = 0; i < aligned.pixels.size(); i++)
            ASSERT_EQ(aligned.pixels[i], shifted.pixels[i]) << "mode " << (int)mode << " pixel " << i;
    }
}

TEST_F(Playfield, WideMode8PixelsStartingAt180AreNotDrawn) {
    fill(SCREEN, 48, 0x55); // every pixel PF0
    one_mode_line(0x18);    // mode 8 with horizontal scrolling
    antic(ANTIC_OFFSET_DMACTL, 0x23);
    antic(ANTIC_OFFSET_HSCROL, 1);
    frame();
    // With HSCROL 1 the four-position pixels start at 1, 5, 9 and so on. 1 + 44 * 4 = 177 is the
    // last start inside the window, and that pixel is drawn whole even though it runs one position
    // past 179.
    EXPECT_EQ(pos(0, 177), PF0) << "the last pixel starts at 177";
    EXPECT_EQ(pos(0, 180), PF0) << "and covers 177-180";
    EXPECT_EQ(pos(0, 181), 0xee) << "the pixel at 181 is not drawn";
    // This position belongs to the pixel covering 9 to 12, which starts left of the window and
    // must still show its last quarter.
    EXPECT_EQ(pos(0, 12), PF0);
}

// A register write at ANTIC cycle 61 of a drawn line: the part of the line before its position
// keeps the old state.
TEST_F(Playfield, MidLineWritesLandAtTheirPositions) {
    struct Case {
        const char *what;
        uint8_t ir;
        uint8_t data;
        void (*write)();
        // In the names c is the cycle of the write. For c = 61, 2c-37 is 85, 2c-35 is 87 and 2c-33
        // is 89. The font change comes 11 positions later, at 96.
        int boundary;          // first position with the new state
        uint8_t before, after; // pixel value left of / at the boundary
    } cases[] = {
        {"COLPF2 at 2c-37", 0x02, 0x00, [] { gtia(GTIA_OFFSET_COLPF2, 0x2a); }, 85, PF2, 0x2a},
        {"COLBK on a blank line", 0x00, 0x00, [] { gtia(GTIA_OFFSET_COLBK, 0x2a); }, 85, BK, 0x2a},
        {"PRIOR to GTIA 9 at 2c-35", 0x0f, 0xff, [] { gtia(GTIA_OFFSET_PRIOR, 0x40); }, 87, HIRES_SET,
         BK | 0x0f},
        {"CHBASE at 2c-37+11 (odd cycle)", 0x02, 0x00, [] { antic(ANTIC_OFFSET_CHBASE, 0x58); }, 96, PF2,
         HIRES_SET},
        {"CHACTL invert at 2c-33", 0x02, 0x80, [] { antic(ANTIC_OFFSET_CHACTL, 0x02); }, 89, PF2, HIRES_SET},
        {"DMACTL playfield off at 2c-37", 0x0f, 0xff, [] { antic(ANTIC_OFFSET_DMACTL, 0x20); }, 85, HIRES_SET,
         BK},
        {"HSCROL at 2c-37", 0x1f, 0x00, [] { antic(ANTIC_OFFSET_HSCROL, 4); }, 85, PF2, HIRES_SET},
    };
    set_glyph(0x5800, 0, 0xff);
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Scene();
        // Character 0 is solid in this font, while the font in use at the start of the line shows
        // it blank. That makes the switch of CHBASE visible.
        set_glyph(0x5800, 0, 0xff);
        fill(SCREEN, 48, c.data);
        // Alternate bytes make the scroll visible. Position 85 lies in byte 21, which is clear.
        // With HSCROL 4 it shows byte 20, which is set.
        if (c.ir == 0x1f)
            for (int i = 0; i < 48; i += 2)
                memory[SCREEN + i] = 0xff; // even bytes set
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        // The write has to fall between at_cycle() and finish_line(), while the line is only
        // partly drawn. Made before start_line(), it would change the whole line.
        start_line(c.ir);
        at_cycle(61);
        c.write();
        finish_line();
        // Checking both sides of the boundary catches a write that lands even one position early
        // or late.
        EXPECT_EQ(pos(0, c.boundary - 1), c.before) << c.what;
        EXPECT_EQ(pos(0, c.boundary), c.after) << c.what;
        EXPECT_EQ(pos(0, 44), c.before) << c.what << ": well before";
    }
}

TEST_F(Playfield, ArtifactingColoursAlternatePixelsOfMode15) {
    global_artif_mode = 1;
    // The mode variable alone is not enough: this call has to follow each change of it, here and
    // when it is put back.
    ANTIC_UpdateArtifacting();
    fill(SCREEN, 48, 0xaa);
    one_mode_line(15);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    frame();
    // 0xaa is the pair 10 throughout. Plain mode 15 would alternate HIRES_SET and PF2, but
    // artifacted, both pixels of a pair take one colour.
    for (int x = 32; x < 348; x++)
        ASSERT_EQ(px(0, x), 0x88) << "pixel " << x;
    // A colour change patches the tables: 0x55 with a new COLPF2 shows the plain colours.
    gtia(GTIA_OFFSET_COLPF2, 0x26);
    // With no pixel set there is nothing to artifact, so the new register value must appear as it
    // is. ANTIC_UpdateArtifacting() is not called again, so the register write itself has to bring
    // the tables up to date.
    fill(SCREEN, 48, 0x00);
    frame();
    EXPECT_EQ(px(0, 100), 0x26) << "background pixels take the new COLPF2";
    // The mode is global and is put back so that later tests draw without artifacts.
    global_artif_mode = 0;
    ANTIC_UpdateArtifacting();
}

TEST_F(Playfield, ArtifactingLeavesCellsWithPlayersToTheNormalRoutine) {
    global_artif_mode = 1;
    ANTIC_UpdateArtifacting();
    fill(SCREEN, 48, 0xaa);
    one_mode_line(15);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    // A horizontal position register is 32 ahead of the positions used here: 88 puts the player at
    // 56 to 63, and bit 0 of GRAFP0 is its last position, 63. That is inside the cell 60 to 63,
    // the byte before the one checked at 64.
    gtia(GTIA_OFFSET_HPOSP0, 48 + 40);
    gtia(GTIA_OFFSET_GRAFP0, 0x01); // one pixel at position 63 (PRIOR 0: player over PF2)
    frame();
    EXPECT_EQ(px(0, 2 * 60), HIRES_SET) << "bit pair 10 of the cell with a player";
    EXPECT_EQ(px(0, 2 * 64), 0x88) << "next cell artifacted";
    global_artif_mode = 0;
    ANTIC_UpdateArtifacting();
}

} // namespace

namespace {

// Drawing a line in pieces (as mid-line writes cut it) without any change of state must give
// the same row as drawing it whole, for every mode, width, scroll and GTIA row.
TEST_F(Playfield, ALineDrawnInPiecesEqualsTheWholeLine) {
    // The fixed seed gives the same screen and font on each run, so a failure can be repeated. The
    // bytes come from bits 16 to 23 because the low bits of such a generator repeat after short
    // cycles.
    unsigned seed = 99;
    auto next = [&seed]() { return (uint8_t)((seed = seed * 1103515245u + 12345u) >> 16); };
    for (int i = 0; i < 48; i++)
        memory[SCREEN + i] = next();
    for (int i = 0; i < 1024; i++)
        memory[FONT + i] = next();
    gtia(GTIA_OFFSET_HPOSP0, 90);
    gtia(GTIA_OFFSET_GRAFP0, 0xa5);
    // Neighbouring entries bound one piece, so the list must rise from 12 to 180 without gaps.
    // 12-13, 61-62 and 90-91 are pieces of one position, and 61-62 lies inside the player.
    const int cuts[] = {12, 13, 30, 47, 61, 62, 90, 91, 133, 158, 161, 177, 180}; // player 0 covers 58-65
    for (uint8_t prior : {0x00, 0x40, 0x80, 0xc0}) {
        gtia(GTIA_OFFSET_PRIOR, prior);
        for (uint8_t width = 1; width <= 3; width++) {
            antic(ANTIC_OFFSET_DMACTL, (uint8_t)(0x20 | width));
            for (uint8_t hscrol : {0, 5}) {
                antic(ANTIC_OFFSET_HSCROL, hscrol);
                for (uint8_t ir = 0x02; ir <= 0x1f; ir++) {
                    // Low nibbles 0 and 1 are blank lines and jumps, which have no playfield data
                    // to cut.
                    if ((ir & 0x0f) < 2) continue;
                    start_line(ir, 1);
                    draw_partial_scanline(12, 180);
                    // The window 12 to 180 is bytes 24 to 360 of the row, at two bytes a position.
                    std::vector<uint8_t> whole(atari_screen + 24, atari_screen + 360);
                    // Wiping the row keeps the pixels of the whole drawing from hiding a piece
                    // that draws nothing. The line is then started again so that both drawings
                    // begin from the same state.
                    memset(atari_screen, 0xee, ATARI_WIDTH);
                    start_line(ir, 1);
                    for (size_t k = 0; k + 1 < sizeof(cuts) / sizeof(cuts[0]); k++)
                        draw_partial_scanline(cuts[k], cuts[k + 1]);
                    std::vector<uint8_t> pieces(atari_screen + 24, atari_screen + 360);
                    // The first difference is reported as a position before the comparison below,
                    // whose output is two long vectors.
                    for (size_t q = 0; q < whole.size(); q++)
                        if (pieces[q] != whole[q]) {
                            ADD_FAILURE() << "first difference at position " << 12 + q / 2;
                            break;
                        }
                    ASSERT_EQ(pieces, whole) << "PRIOR " << (int)prior << " width " << (int)width
                                             << " HSCROL " << (int)hscrol << " IR " << (int)ir;
                    // finish_line() is not used here, so the line is closed by hand before the
                    // next register write or start_line().
                    cur_screen_pos = NOT_DRAWING;
                }
            }
        }
    }
}

} // namespace
