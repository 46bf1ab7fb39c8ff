// GTIA: player and missile placement, widths and clipping, priorities and the colour rules,
// GTIA modes 9/10/11 with players, collisions (per line, mid-line reads, mid-line HITCLR),
// console keys with the cold-start override, and trigger latching.
#include "core/atari.h"
#include "devices/cassette.h"
#include "devices/input.h"
#include "tests/video/video_machine.h"

using namespace video_test;

namespace {

// Adds nothing to VideoMachine; it gives the suite its name and inherits the scene helpers.
class Gtia : public VideoMachine {};

// Positions of pm_scanline holding `bit` among 0..199.
std::vector<int> covered(uint8_t bit) {
    std::vector<int> v;
    // Scanning upwards keeps the positions in ascending order, so the result compares directly
    // with the lists in the cases and with span().
    for (int x = 0; x < 200; x++)
        if (pm_scanline[x] & bit) v.push_back(x);
    return v;
}
// Both ends are included, so span(72, 75) has four entries; from greater than to gives an empty
// list.
std::vector<int> span(int from, int to) {
    std::vector<int> v;
    for (int x = from; x <= to; x++)
        v.push_back(x);
    return v;
}

// A position is the register value minus 32, and the cases expect nothing outside 2 to 189. Player
// 2 at 33 and quadruple width would fill 1 to 32, so position 1 is cut off; player 3 at 200 would
// fill 168 to 199 and stops at 189.
TEST_F(Gtia, PlayersAndMissilesArePlacedSizedAndClipped) {
    struct Case {
        const char *what;
        int reg_pos, pos_value, reg_size, size_value, reg_graf, graf_value;
        uint8_t bit;
        std::vector<int> expect;
    } cases[] = {
        {"player 0 at 48, one pixel", 0x00, 48, 0x08, 0, 0x0d, 0x80, 0x01, {16}},
        {"player 1 double width", 0x01, 100, 0x09, 1, 0x0e, 0x81, 0x02, {68, 69, 82, 83}},
        {"player 2 quadruple at 33, clipped left", 0x02, 33, 0x0a, 3, 0x0f, 0xff, 0x04, span(2, 32)},
        {"player 3 quadruple at 200, clipped right", 0x03, 200, 0x0b, 3, 0x10, 0xff, 0x08, span(168, 189)},
        {"player 0 at 2 is off the screen", 0x00, 2, 0x08, 0, 0x0d, 0xff, 0x01, {}},
        {"missile 3 quadruple, right bit", 0x07, 100, 0x0c, 0xc0, 0x11, 0x40, 0x80, span(72, 75)},
        {"missile 0 both bits", 0x04, 60, 0x0c, 0x00, 0x11, 0x03, 0x10, {28, 29}},
        {"missile 1 double, left bit", 0x05, 60, 0x0c, 0x04, 0x11, 0x08, 0x20, {28, 29}},
        {"missile 2 clipped at 189", 0x06, 221, 0x0c, 0x30, 0x11, 0x30, 0x40, {189}},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh machine, since position, size and graphics values left by
        // the previous case would put other objects on the line.
        support::FreshMachine fresh;
        Scene();
        gtia(c.reg_pos, (uint8_t)c.pos_value);
        gtia(c.reg_size, (uint8_t)c.size_value);
        gtia(c.reg_graf, (uint8_t)c.graf_value);
        // Builds pm_scanline straight from the registers, so placement is checked without drawing
        // a frame.
        new_pm_scanline();
        EXPECT_EQ(covered(c.bit), c.expect) << c.what;
    }
}

// Player 0 at position 16 over a mode-14 line of one colour; PRIOR decides.
uint8_t player0_over(uint8_t data, uint8_t prior) {
    // Mode 14 takes two bits a pixel, so a repeated byte makes one colour: 0x00 is background,
    // 0x55 playfield 0, 0xaa playfield 1 and 0xff playfield 2.
    VideoMachine::fill(SCREEN, 48, data);
    VideoMachine::one_mode_line(14);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    gtia(GTIA_OFFSET_PRIOR, prior);
    // 48 - 32 puts the player at position 16, and graphics 0x80 sets its leftmost pixel alone,
    // which is the position read back after the frame.
    gtia(GTIA_OFFSET_HPOSP0, 48);
    gtia(GTIA_OFFSET_GRAFP0, 0x80);
    VideoMachine::frame();
    return VideoMachine::pos(0, 16);
}

// The same overlap is drawn under different PRIOR values. Where neither side has priority the two
// colour bytes are ORed, and where bits conflict, as in 0x05, the pixel turns black. Background
// does not count as a playfield, so the player shows even under 0x04.
TEST_F(Gtia, PrioritySelectsPlayerPlayfieldOrBlack) {
    struct Case {
        uint8_t data, prior, expect;
        const char *what;
    } cases[] = {
        {0xaa, 0x04, PF1, "playfields over players"},
        {0xaa, 0x01, PM0, "players over playfields"},
        {0xaa, 0x00, PF1 | PM0, "no priority bit: colours ORed"},
        {0xaa, 0x05, 0x00, "conflicting bits: black"},
        {0x00, 0x04, PM0, "over the background the player always shows"},
        {0xff, 0x04, PF2, "PRIOR 4: playfield 2 over player 0"},
        {0xff, 0x02, PM0, "PRIOR 2: player 0 over playfield 2"},
    };
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Scene();
        EXPECT_EQ(player0_over(c.data, c.prior), c.expect) << c.what;
    }
}

TEST_F(Gtia, MulticolourPlayersOrTheirColours) {
    // Bit 5 of PRIOR is the one difference between the two rounds. Player 1 is set up here and
    // player0_over() adds player 0 at the same place over an empty playfield, so the pixel shows
    // either the ORed pair or player 0 alone.
    for (uint8_t prior : {0x20, 0x00}) {
        support::FreshMachine fresh;
        Scene();
        gtia(GTIA_OFFSET_HPOSP0 + 1, 48);
        gtia(GTIA_OFFSET_GRAFP0 + 1, 0x80);
        EXPECT_EQ(player0_over(0x00, prior), prior ? (PM0 | PM1) : PM0) << "PRIOR " << (int)prior;
    }
}

TEST_F(Gtia, FifthPlayerShowsMissilesInPlayfield3Colour) {
    fill(SCREEN, 48, 0x55); // playfield 0
    one_mode_line(14);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    // 0x11 joins the fifth-player bit 0x10 with priority bit 0x01, which puts the missile in front
    // of playfield 0.
    gtia(GTIA_OFFSET_PRIOR, 0x11);
    gtia(GTIA_OFFSET_HPOSM0, 48);
    // 0x02 is the left bit of missile 0, so it covers position 16 and leaves 17 showing the
    // playfield.
    gtia(GTIA_OFFSET_GRAFM, 0x02);
    frame();
    EXPECT_EQ(pos(0, 16), PF3);
    EXPECT_EQ(pos(0, 17), PF0);
}

// The order of the writes matters: the entry for code 11 keeps its old value when player 3's
// colour changes under a nonzero low nibble of PRIOR, and takes the new one when that nibble
// returns to 0. Multiplying by 0x0101 puts the colour byte into both halves of the 16-bit entry.
TEST_F(Gtia, ColourTableFollowsRegisterWritesAndHoldsFifthPlayerCodes) {
    gtia(GTIA_OFFSET_PRIOR, 0x00);
    EXPECT_EQ(cl_lookup[L_BAK + 11], (uint16_t)((PF3 | PM3) * 0x0101)) << "code 11 without playfield, p = 0";
    gtia(GTIA_OFFSET_PRIOR, 0x01);
    gtia(GTIA_OFFSET_COLPM0 + 3, 0x00);
    EXPECT_EQ(cl_lookup[L_BAK + 11], (uint16_t)((PF3 | PM3) * 0x0101)) << "held while p != 0";
    EXPECT_EQ(cl_lookup[L_PF0 + 10], (uint16_t)(PF0 * 0x0101)) << "code 10 over playfield 0, p != 0";
    EXPECT_EQ(cl_lookup[L_PF2 + 10], 0) << "code 10 over playfield 2, p != 0";
    gtia(GTIA_OFFSET_PRIOR, 0x00);
    EXPECT_EQ(cl_lookup[L_BAK + 11], (uint16_t)(PF3 * 0x0101)) << "recomputed at p = 0";
    gtia(GTIA_OFFSET_COLPF0 + 1, 0x3b);
    // 0x3b loses bit 0 and becomes 0x3a, stored twice; its low nibble 0x0a is the luminance
    // checked next.
    EXPECT_EQ(cl_lookup[L_PF1], 0x3a3a) << "colour registers keep bits 7-1";
    EXPECT_EQ(hires_lookup_l[3], 0x0a0a) << "COLPF1's luminance for the high-resolution pixels";
}

TEST_F(Gtia, GtiaModesCombinePositionPairsIntoPixels) {
    struct Case {
        const char *what;
        uint8_t prior, colbk, data;
        uint8_t first, second; // pixel values of positions 16-17 and 18-19
    } cases[] = {
        {"GTIA 9: luminance", 0x40, 0x80, 0x5a, 0x85, 0x8a},
        {"GTIA 11: hue", 0xc0, 0x04, 0x5a, 0x54, 0xa4},
        {"GTIA 11: value 0 is the background hue at luminance 0", 0xc0, 0x84, 0x0f, 0x80, 0xf4},
        {"GTIA 10: value 1 is player 1's colour, 4-7 playfields", 0x80, BK, 0x14, PM1, PF0},
        {"GTIA 10: value 0 shows player 0's colour as background", 0x80, BK, 0x00, PM0, PM0},
    };
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Scene();
        gtia(GTIA_OFFSET_COLBK, c.colbk);
        // One byte spans positions 16 to 19, the high nibble first. With 0x5a, GTIA 9 ORs the
        // values 5 and 10 into COLBK 0x80 for 0x85 and 0x8a, while GTIA 11 moves them to the hue
        // nibble above luminance 4 for 0x54 and 0xa4.
        fill(SCREEN, 48, c.data);
        one_mode_line(15);
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        gtia(GTIA_OFFSET_PRIOR, c.prior);
        frame();
        EXPECT_EQ(pos(0, 16), c.first) << c.what;
        EXPECT_EQ(pos(0, 17), c.first) << c.what;
        EXPECT_EQ(pos(0, 18), c.second) << c.what;
        EXPECT_EQ(pos(0, 19), c.second) << c.what;
    }
}

TEST_F(Gtia, PlayersInGtiaModes) {
    struct Case {
        const char *what;
        uint8_t prior;
        bool missile;
        uint8_t expect; // position 16 (GTIA value 5 there)
    } cases[] = {
        {"GTIA 9, player over", 0x41, false, PM0},
        {"GTIA 9, fifth player: COLPF3 with the luminance ORed in", 0x51, true, PF3 | 0x05},
        {"GTIA 11, fifth player: COLPF3 with the value as hue", 0xd1, true, PF3 | 0x50},
    };
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Scene();
        gtia(GTIA_OFFSET_COLBK, 0x80);
        fill(SCREEN, 48, 0x5a);
        one_mode_line(15);
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        gtia(GTIA_OFFSET_PRIOR, c.prior);
        // Either object is one position wide at 16, so 17 still shows the plain GTIA pixel of the
        // same pair.
        if (c.missile) {
            gtia(GTIA_OFFSET_HPOSM0, 48);
            gtia(GTIA_OFFSET_GRAFM, 0x02);
        } else {
            gtia(GTIA_OFFSET_HPOSP0, 48);
            gtia(GTIA_OFFSET_GRAFP0, 0x80);
        }
        frame();
        EXPECT_EQ(pos(0, 16), c.expect) << c.what;
        // The | binds tighter than ?:, so GTIA 11 expects 0x50 | 0x80 = 0xd0, hue 5 ORed with
        // COLBK; the GTIA 9 cases expect 0x85.
        EXPECT_EQ(pos(0, 17), c.prior < 0xc0 ? 0x85 : 0x50 | 0x80) << c.what << ": no player there";
    }
}

TEST_F(Gtia, PlayfieldCollisionsAreCollectedByTheDrawing) {
    fill(SCREEN, 48, 0xaa); // playfield 1
    one_mode_line(14);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    gtia(GTIA_OFFSET_HPOSP0 + 2, 48);
    gtia(GTIA_OFFSET_GRAFP0 + 2, 0x80);
    gtia(GTIA_OFFSET_HPOSM0 + 1, 60);
    gtia(GTIA_OFFSET_GRAFM, 0x08);
    // Bit n of a playfield collision register stands for playfield n, so playfield 1 reads as
    // 0x02. Drawing sets these bits, hence the frame before the reads.
    frame();
    EXPECT_EQ(GTIA_GetByte(0xd006), 0x02) << "P2PF: player 2 met playfield 1";
    EXPECT_EQ(GTIA_GetByte(0xd001), 0x02) << "M1PF: missile 1 met playfield 1";
    EXPECT_EQ(GTIA_GetByte(0xd004), 0x00) << "P0PF";
    gtia(GTIA_OFFSET_HITCLR, 0);
    EXPECT_EQ(GTIA_GetByte(0xd006), 0x00) << "cleared";
}

TEST_F(Gtia, PlayerCollisionRegistersReportBothPartners) {
    gtia(GTIA_OFFSET_HPOSP0, 80);
    gtia(GTIA_OFFSET_GRAFP0, 0x80);
    gtia(GTIA_OFFSET_HPOSP0 + 2, 80);
    gtia(GTIA_OFFSET_GRAFP0 + 2, 0x80);
    gtia(GTIA_OFFSET_HPOSM0 + 3, 80);
    gtia(GTIA_OFFSET_GRAFM, 0x80);
    // The display list is just a jump back to itself, so no playfield is fetched; objects meeting
    // over the background still have to collide.
    put_dl({0x41, DL & 0xff, DL >> 8});
    frame();
    EXPECT_EQ(GTIA_GetByte(0xd00c), 0x04) << "P0PL: player 2";
    EXPECT_EQ(GTIA_GetByte(0xd00e), 0x01) << "P2PL: player 0";
    EXPECT_EQ(GTIA_GetByte(0xd00d), 0x00) << "P1PL";
    // Bit n stands for player n: players 0 and 2 give 0x01 + 0x04 = 0x05. A player never reports
    // itself, which is why P0PL above holds 0x04 alone.
    EXPECT_EQ(GTIA_GetByte(0xd00b), 0x05) << "M3PL: players 0 and 2";
}

TEST_F(Gtia, MidLineHitclrKeepsOnlyCollisionsAfterIt) {
    // Players 1 and 2 meet at position 40, player 3 and missile 0 at 150; HITCLR at cycle 80
    // (position 123), or a read at cycle 80 before the HITCLR.
    struct Case {
        bool read_first, hitclr;
        uint8_t p2pl_mid, p2pl_after, m0pl_after;
    } cases[] = {{false, false, 0, 0x02, 0x08}, {false, true, 0, 0x00, 0x08}, {true, true, 0x02, 0x00, 0x08}};
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Scene();
        gtia(GTIA_OFFSET_HPOSP0 + 1, 72);
        gtia(GTIA_OFFSET_GRAFP0 + 1, 0x80);
        gtia(GTIA_OFFSET_HPOSP0 + 2, 72);
        gtia(GTIA_OFFSET_GRAFP0 + 2, 0x80);
        gtia(GTIA_OFFSET_HPOSP0 + 3, 182);
        gtia(GTIA_OFFSET_GRAFP0 + 3, 0x80);
        gtia(GTIA_OFFSET_HPOSM0, 182);
        gtia(GTIA_OFFSET_GRAFM, 0x02);
        // The objects are in place before the line starts, so each change made after at_cycle() is
        // the one thing altered in mid-line.
        start_line(0x00);
        at_cycle(80);
        // The meeting at position 40 is already behind the beam, so the read must return it
        // although the line is unfinished. The cases without this read leave p2pl_mid unchecked.
        if (c.read_first) {
            EXPECT_EQ(GTIA_GetByte(0xd00e), c.p2pl_mid) << "read in mid-line";
        }
        // HITCLR must wipe the meeting at 40 for good, so that finishing the line does not bring
        // it back, while the one at 150 is still to come and must be recorded as 0x08.
        if (c.hitclr) gtia(GTIA_OFFSET_HITCLR, 0);
        finish_line();
        EXPECT_EQ(GTIA_GetByte(0xd00e), c.p2pl_after) << "P2PL, hitclr " << c.hitclr;
        EXPECT_EQ(GTIA_GetByte(0xd008), c.m0pl_after) << "M0PL, hitclr " << c.hitclr;
    }
}

TEST_F(Gtia, MidLinePlayerMoveRebuildsTheRestOfTheLine) {
    // With no playfield, the abandoned place at 68 must show plain background, and the player must
    // appear once, at 140 - 32 = 108.
    put_dl({0x41, DL & 0xff, DL >> 8});
    gtia(GTIA_OFFSET_HPOSP0, 100); // position 68
    gtia(GTIA_OFFSET_GRAFP0, 0x80);
    start_line(0x00);
    at_cycle(30);                  // beam at position 2 * 30 - 1 = 59 (in position units of HPOS)
    gtia(GTIA_OFFSET_HPOSP0, 140); // not yet reached either place: the player simply moves
    finish_line();
    EXPECT_EQ(pos(0, 68), BK);
    EXPECT_EQ(pos(0, 108), PM0);
}

TEST_F(Gtia, ConsoleReadsTheHeldKeysTwiceAfterAColdStart) {
    // Console bits are active low: 7 means no key, and 0x0a has bits 0 and 2 clear for START and
    // OPTION. Live reads add bit 3, so 7 reads as 0x0f.
    key_consol = 7;
    hold_start = 1;
    hold_start_on_reboot = 0;
    press_space = 0;
    // Two table entries are queued, so two reads return held keys. The second one also ends the
    // hold, and the third falls through to key_consol.
    consol_index = 2;
    consol_table[1] = consol_table[2] = 0x0a; // START and OPTION held
    GTIA_Frame();
    EXPECT_EQ(GTIA_GetByte(0xd01f), 0x0a);
    EXPECT_EQ(press_space, 0);
    EXPECT_EQ(GTIA_GetByte(0xd01f), 0x0a);
    EXPECT_EQ(press_space, 1) << "the START hold for a cassette boot ends with a space";
    EXPECT_EQ(hold_start, 0);
    EXPECT_EQ(GTIA_GetByte(0xd01f), 0x0f) << "then the live keys";
    key_consol = 6; // START
    GTIA_Frame();
    EXPECT_EQ(GTIA_GetByte(0xd01f), 0x0e);
    // A bit written as 1 pulls its line low: 0x0e loses bit 1 and reads 0x0c.
    gtia(GTIA_OFFSET_CONSOL, 0x02); // force SELECT low
    EXPECT_EQ(GTIA_GetByte(0xd01f), 0x0c);
    key_consol = 7;
    press_space = 0;
    gtia(GTIA_OFFSET_CONSOL, 0x00);
}

// A trigger reads 0 while pressed. One frame passes with it down and another after its release,
// and the latch must still report 0. Clearing bit 2 of GRACTL drops the latch at once, with no
// further frame, and reads then follow TRIG directly.
TEST_F(Gtia, TriggerLatchHoldsAPressUntilLatchingIsSwitchedOff) {
    gtia(GTIA_OFFSET_GRACTL, 0x04);
    TRIG[0] = 0;
    GTIA_Frame();
    TRIG[0] = 1;
    GTIA_Frame();
    EXPECT_EQ(GTIA_GetByte(0xd010), 0) << "latched";
    EXPECT_EQ(GTIA_GetByte(0xd011), 1) << "TRIG1 never pressed";
    gtia(GTIA_OFFSET_GRACTL, 0x00);
    EXPECT_EQ(GTIA_GetByte(0xd010), 1);
    TRIG[0] = 0;
    EXPECT_EQ(GTIA_GetByte(0xd010), 0) << "unlatched: the live trigger";
    TRIG[0] = 1;
}

TEST_F(Gtia, ReadOnlyOffsetsAndTheTelevisionSystem) {
    EXPECT_EQ(GTIA_GetByte(0xd014), 0x01) << "PAL";
    tv_mode = TV_NTSC;
    EXPECT_EQ(GTIA_GetByte(0xd014), 0x0f) << "NTSC";
    // Set back before the loop, since tv_mode is a global that would otherwise stay at NTSC.
    tv_mode = TV_PAL;
    for (int r = 0x15; r <= 0x1e; r++)
        EXPECT_EQ(GTIA_GetByte((uint16_t)(0xd000 + r)), 0x0f) << "offset " << r;
}

// The column is a mask with players 0 to 3 in the low nibble and missiles 0 to 3 in the high one,
// so 0x14 is missile 0 with player 2. Entries hold the code doubled, which makes code 10 read as
// 20, and 0xe0 marks playfield 3: 0xe0 | 20 = 0xf4.
TEST_F(Gtia, PriorityRowsFollowTheTemplates) {
    // Spot checks of the rule-built rows: missiles count as their players in rows 0-1, the
    // fifth player replaces missiles by playfield 3 in rows 2-9, rows 10-19 keep pairs.
    EXPECT_EQ(pm_lookup_table[0][0x10], 2) << "missile 0 as player 0";
    EXPECT_EQ(pm_lookup_table[0][0x03], 2) << "players 0+1 single colour: player 0";
    EXPECT_EQ(pm_lookup_table[10][0x03], 6) << "players 0+1 multicolour";
    EXPECT_EQ(pm_lookup_table[2][0x10], 0xe0) << "missile alone: playfield 3";
    EXPECT_EQ(pm_lookup_table[2][0x14], 20) << "missile with player 2: code 10";
    EXPECT_EQ(pm_lookup_table[5][0x14], 0xf4) << "row 5: playfield 3 with code 10";
    EXPECT_EQ(pm_lookup_table[7][0x05], 14) << "row 7 without missiles uses template 1";
    // PRIOR 0x31 has the multicolour bit 0x20 set, so it must select one of the rows from 10 to
    // 19.
    EXPECT_EQ(prior_to_pm_lookup[0x31], 13);
}

} // namespace

namespace {

TEST_F(Gtia, ColourWritesKeepTheTableAsAFullRebuildWouldHaveIt) {
    // Each colour write updates only the entries holding that colour; leaving PRIOR's low
    // nibble and coming back recomputes everything: both tables must agree.
    unsigned seed = 12345;
    // A fixed seed and unsigned arithmetic, which wraps by definition, make a failure repeatable;
    // the upper bits of the state are returned.
    auto next = [&seed]() { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (uint8_t prior : {0x00, 0x01, 0x04, 0x08, 0x0c, 0x0f, 0x02}) {
        gtia(GTIA_OFFSET_PRIOR, prior);
        // The remainder by 9 picks one of the nine consecutive colour registers beginning at
        // COLPM0.
        for (int i = 0; i < 40; i++)
            gtia(GTIA_OFFSET_COLPM0 + (int)(next() % 9), (uint8_t)next());
        uint16_t incremental[128];
        // The copy must be taken before PRIOR changes, because that rewrites cl_lookup in place.
        memcpy(incremental, cl_lookup, sizeof(incremental));
        // Flipping bits 0 and 1 always gives a different low nibble, for example 0x04 to 0x07 and
        // back, so the second write is a real change.
        gtia(GTIA_OFFSET_PRIOR, (uint8_t)(prior ^ 0x03));
        gtia(GTIA_OFFSET_PRIOR, prior);
        for (int i = 0; i < 128; i++)
            ASSERT_EQ(cl_lookup[i], incremental[i]) << "PRIOR " << (int)prior << " entry " << i;
    }
}

} // namespace
