// ANTIC's frame: interrupts and NMIST, WSYNC, VCOUNT, the display-list interpreter (JVB,
// wrap, vertical scrolling), the screen-data wrap, player/missile DMA with VDELAY, the late
// DMACTL changes, the light pen, the "-artif" option, screen memory in the chip page, and the
// state read's consistency.
#include "core/statesav.h"
#include "devices/input.h"
#include "tests/devices/disk_images.h"
#include "tests/support/args.h"
#include "tests/support/tempdir.h"
#include "tests/video/video_machine.h"
#include <algorithm>
#include <cstring>

using namespace video_test;

namespace {

constexpr uint16_t NMI_HANDLER = 0x2003; // video_dli: first instruction of the NMI handler
constexpr uint16_t WSYNC_NOP = 0x2003;   // video_wsync: the instruction after the WSYNC store

class Antic : public VideoMachine {};

// 30 mode lines of `ir` (the first with LMS at SCREEN), then JVB.
void full_screen(uint8_t ir, int lines = 30) {
    std::vector<uint8_t> dl = {(uint8_t)(ir | 0x40), SCREEN & 0xff, SCREEN >> 8};
    for (int i = 1; i < lines; i++)
        dl.push_back(ir);
    dl.insert(dl.end(), {0x41, DL & 0xff, DL >> 8});
    VideoMachine::put_dl(dl);
}

TEST_F(Antic, DisplayListInterruptsComeAtCycle12OfEachModeLinesLastLine) {
    for (int draw : {1, 0}) {
        support::FreshMachine fresh;
        Scene();
        load_fixture("video_dli");
        set_vectors(NMI_HANDLER);
        full_screen(0x82); // mode 2 with the interrupt bit
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        antic(ANTIC_OFFSET_NMIEN, 0xc0);
        probe(NMI_HANDLER);
        frame(draw);
        SCOPED_TRACE(draw ? "drawn frame" : "skipped frame");
        ASSERT_EQ(memory[0x80], 30);
        for (int i = 0; i < 30; i++) {
            EXPECT_EQ(memory[0x0600 + i], (15 + 8 * i) / 2) << "VCOUNT of interrupt " << i;
            EXPECT_EQ(memory[0x0700 + i], 0x9f) << "NMIST of interrupt " << i;
        }
        EXPECT_EQ(memory[0x81], 0x5f) << "NMIST at the vertical blank";
        EXPECT_EQ(memory[0x82], 1);
        ASSERT_EQ(probes().size(), 31u);
        for (int i = 0; i < 31; i++) {
            int line = i < 30 ? 15 + 8 * i : 248;
            EXPECT_EQ(probes()[i].ypos, line);
            // The NMI is raised at cycle 12; the handler starts after the 7-cycle entry and the
            // rest of the interrupted JMP (0-2 cycles). Drawn lines have cycles 0-23 free; the
            // vertical-blank line and skipped frames charge their DMA after the interrupt
            // (9 refresh cycles; 9 + 40 font cycles), as whole-line counts.
            int charged = line == 248 ? 9 : draw ? 0 : 49;
            EXPECT_GE(probes()[i].cycle, 19 + charged) << "line " << line;
            EXPECT_LE(probes()[i].cycle, 21 + charged) << "line " << line;
        }
    }
}

TEST_F(Antic, JvbWithTheInterruptBitInterruptsOnEveryRemainingLine) {
    load_fixture("video_dli");
    set_vectors(NMI_HANDLER);
    put_dl({0x42, SCREEN & 0xff, SCREEN >> 8, 0xc1, DL & 0xff, DL >> 8});
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    antic(ANTIC_OFFSET_NMIEN, 0xc0);
    frame();
    EXPECT_EQ(memory[0x80], 232) << "lines 16 to 247";
    EXPECT_EQ(memory[0x0600], 8);
    EXPECT_EQ(memory[0x0600 + 231], 123);
    EXPECT_EQ(dlist, DL) << "the JVB reloaded the counter";
}

TEST_F(Antic, NoInterruptWithoutItsEnableBitButTheStatusIsSet) {
    load_fixture("video_dli");
    set_vectors(NMI_HANDLER);
    full_screen(0x82);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    antic(ANTIC_OFFSET_NMIEN, 0x40);
    frame();
    EXPECT_EQ(memory[0x80], 0);
    EXPECT_EQ(memory[0x81], 0x5f);
    antic(ANTIC_OFFSET_NMIEN, 0x00);
    antic(ANTIC_OFFSET_NMIRES, 0);
    frame();
    EXPECT_EQ(memory[0x82], 1) << "no vertical-blank interrupt either";
    EXPECT_EQ(ANTIC_GetByte(0xd40f), 0x5f);
}

TEST_F(Antic, WsyncResumesTheProcessorAtCycle106InDrawnAndSkippedFrames) {
    for (int draw : {1, 0}) {
        support::FreshMachine fresh;
        Scene();
        load_fixture("video_wsync");
        full_screen(0x02);
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        probe(WSYNC_NOP);
        frame(draw);
        frame(draw);
        ASSERT_GT(probes().size(), 600u) << "one NOP per line";
        for (const Probe &p : probes())
            ASSERT_EQ(p.cycle, 106) << (draw ? "drawn" : "skipped") << " frame, line " << p.ypos;
    }
}

TEST_F(Antic, WsyncWriteEitherJumpsToCycle106OrSleepsIntoTheNextLine) {
    struct Case {
        const char *what;
        bool drawing;
        int map, cycle;
        bool halts;
        int resume; // ANTIC cycle the processor goes on at (same line)
    } cases[] = {
        {"drawn line, cycle 100", true, 0, 100, false, 106},
        {"drawn line, cycle 110", true, 0, 110, true, 0},
        {"undrawn line, cycle 100", false, 0, 100, false, 106},
        {"undrawn line, cycle 110", false, 0, 110, true, 0},
        // Written in the only free cycle among the fetches of a mode-2 first line: the cycle
        // after the write is stolen, so the processor goes on one cycle later.
        {"mode-2 first line, cycle 22", true, CYCLE_MAP_CHAR_FIRST + 1, 22, false, 107},
    };
    for (const Case &c : cases) {
        wsync_halt = 0;
        antic2cpu_ptr = antic2cpu + c.map * CYCLE_MAP_ENTRIES;
        cpu2antic_ptr = cpu2antic + c.map * CYCLE_MAP_ENTRIES;
        cur_screen_pos = c.drawing ? 12 : NOT_DRAWING;
        xpos = c.drawing ? antic2cpu_ptr[c.cycle] : c.cycle;
        xpos_limit = c.drawing ? antic2cpu_ptr[114] : 114;
        antic(ANTIC_OFFSET_WSYNC, 0);
        EXPECT_EQ(wsync_halt, c.halts ? 1 : 0) << c.what;
        if (c.halts) {
            EXPECT_EQ(xpos, xpos_limit) << c.what;
            EXPECT_EQ(delayed_wsync, 0) << c.what << ": the cycle after the line end is free";
        } else {
            EXPECT_EQ(ANTIC_CurrentCycle(), c.resume) << c.what;
        }
    }
    wsync_halt = 0;
}

TEST_F(Antic, VcountCountsLinePairsAndAdvancesPastCycle113) {
    struct Case {
        int line, cycle;
        uint8_t vcount;
    } cases[] = {
        {9, 113, 4}, {9, 114, 5}, {8, 0, 4}, {311, 113, 155}, {311, 114, 0},
    };
    for (const Case &c : cases) {
        ypos = c.line;
        xpos = c.cycle;
        EXPECT_EQ(ANTIC_GetByte(0xd40b), c.vcount) << "line " << c.line << " cycle " << c.cycle;
    }
    ypos = 0;
}

TEST_F(Antic, WriteOnlyRegistersReadFFAndNmiresResetsTheStatus) {
    for (int r : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14})
        EXPECT_EQ(ANTIC_GetByte((uint16_t)(0xd400 + r)), 0xff) << "offset " << r;
    NMIST = 0xdf;
    antic(ANTIC_OFFSET_NMIRES, 0x00);
    EXPECT_EQ(ANTIC_GetByte(0xd41f), 0x1f) << "mirrored every 16 bytes";
}

TEST_F(Antic, LightPenLatchesTheInputLine) {
    mouse_mode = 4;
    PENV_input = 60;
    PENH_input = 77;
    gtia(GTIA_OFFSET_GRACTL, 4);
    frame();
    EXPECT_EQ(ANTIC_GetByte(0xd40c), 77);
    EXPECT_EQ(ANTIC_GetByte(0xd40d), 60);
    EXPECT_EQ(TRIG_latch[0], 0) << "the pen button latches port 0's trigger";
    mouse_mode = 0;
    PENV_input = 0xff;
}

TEST_F(Antic, DisplayListCounterWrapsWithinItsKilobyte) {
    memory[0x13ff] = 0x11;
    memory[0x1000] = 0x22;
    memory[0x1400] = 0x33;
    uint16_t a = 0x13ff;
    EXPECT_EQ(ANTIC_GetDLByte(&a), 0x11);
    EXPECT_EQ(a, 0x1000);
    a = 0x13ff;
    EXPECT_EQ(ANTIC_GetDLWord(&a), 0x2211);
    EXPECT_EQ(a, 0x1001);

    // In a frame: a mode-15 line whose LMS ends the block; the next instruction (JVB) comes
    // from the block start, not from 0x1400 (where another mode-15 line waits).
    memory[0x13fd] = 0x4f;
    memory[0x13fe] = SCREEN & 0xff;
    memory[0x13ff] = SCREEN >> 8;
    memory[0x1000] = 0x41;
    memory[0x1001] = 0xfd;
    memory[0x1002] = 0x13;
    memory[0x1400] = 0x0f;
    fill(SCREEN, 48, 0xff);
    antic(ANTIC_OFFSET_DLISTL, 0xfd);
    antic(ANTIC_OFFSET_DLISTH, 0x13);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    frame();
    EXPECT_EQ(pos(0, 16), HIRES_SET) << "the mode-15 line";
    EXPECT_EQ(pos(1, 16), BK) << "the JVB line is blank";
}

TEST_F(Antic, ScreenDataWrapsWithinIts4KBlock) {
    one_mode_line(0x0f, 0x3ff0);
    fill(0x3ff0, 16, 0xff);
    fill(0x3000, 24, 0x0f);
    fill(0x4000, 24, 0x00);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    frame();
    EXPECT_EQ(screenaddr, 0x3018);
    EXPECT_EQ(pos(0, 16 + 4 * 15 + 3), HIRES_SET) << "byte 15 from 0x3FFF";
    EXPECT_EQ(pos(0, 16 + 4 * 16), PF2) << "byte 16 from 0x3000: pixels 00";
    EXPECT_EQ(pos(0, 16 + 4 * 16 + 2), HIRES_SET) << "byte 16 from 0x3000: pixels 11";
}

// Glyph byte shown by the character at playfield position p (normal width, mode 2).
uint8_t glyph_at(int row, int p) {
    uint8_t g = 0;
    for (int i = 0; i < 8; i++)
        if (VideoMachine::px(row, 2 * p + i) == HIRES_SET) g |= (uint8_t)(0x80 >> i);
    return g;
}

TEST_F(Antic, VerticalScrollRegionStartsAndEndsAtVscrol) {
    // Font: row r of character 1 is r + 1 (so each screen row tells which font row it shows).
    for (int r = 0; r < 8; r++)
        memory[FONT + 8 + r] = (uint8_t)(r + 1);
    fill(SCREEN, 80, 0x01);
    put_dl({0x62, SCREEN & 0xff, SCREEN >> 8, 0x02, 0x41, DL & 0xff, DL >> 8});
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    antic(ANTIC_OFFSET_VSCROL, 3);
    frame();
    // The scrolled line shows font rows 3-7, the line ending the region rows 0-3.
    const uint8_t expect[10] = {4, 5, 6, 7, 8, 1, 2, 3, 4, 0};
    for (int r = 0; r < 10; r++)
        EXPECT_EQ(glyph_at(r, 16), expect[r]) << "row " << r;
    EXPECT_EQ(pos(9, 16), BK) << "then the JVB line";
}

TEST_F(Antic, PlayerDmaWithVdelayLoadsDelayedPlayersOnOddLinesOnly) {
    constexpr uint16_t PM = 0x6000;
    for (int y = 0; y < 256; y++) {
        memory[PM + 0x400 + y] = (y & 1) ? 0xff : 0x00; // player 0: odd lines only
        memory[PM + 0x500 + y] = (y & 1) ? 0xff : 0x00; // player 1: odd lines only
    }
    antic(ANTIC_OFFSET_PMBASE, PM >> 8);
    antic(ANTIC_OFFSET_DMACTL, 0x18); // single-line player DMA, no playfield
    gtia(GTIA_OFFSET_GRACTL, 2);
    gtia(GTIA_OFFSET_VDELAY, 0x10); // player 0 delayed
    gtia(GTIA_OFFSET_HPOSP0, 48);
    gtia(GTIA_OFFSET_HPOSP0 + 1, 64);
    put_dl({0x41, DL & 0xff, DL >> 8});
    frame();
    for (int r = 10; r < 14; r++) {
        bool odd = ((r + 8) & 1) != 0;
        EXPECT_EQ(pos(r, 16), PM0) << "row " << r << ": the delayed player keeps the odd line's data";
        EXPECT_EQ(pos(r, 32), odd ? PM1 : BK) << "row " << r << ": the other player follows each line";
    }
}

TEST_F(Antic, LateDmaSwitchOnDrawsTheRestOfTheLineWithTheGlitchRoutine) {
    fill(SCREEN, 48, 0x00);
    antic(ANTIC_OFFSET_DMACTL, 0x22); // load the normal width tables, then switch off
    antic(ANTIC_OFFSET_DMACTL, 0x20);
    antic(ANTIC_OFFSET_CHACTL, 0x02); // invert characters with bit 7
    struct Case {
        int cycle;
        bool glitch;
    } cases[] = {{18, false}, {20, true}};
    for (const Case &c : cases) {
        antic(ANTIC_OFFSET_DMACTL, 0x20);
        ANTIC_memory[4 + 39] = 0x80; // the last byte of the previous fetch
        start_line(0x02);
        at_cycle(c.cycle);
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        EXPECT_EQ(draw_antic_ptr == draw_antic_2_dmactl_bug, c.glitch) << "cycle " << c.cycle;
        finish_line();
        EXPECT_EQ(pos(0, 16), c.glitch ? HIRES_SET : PF2) << "cycle " << c.cycle;
        EXPECT_EQ(pos(0, 175), c.glitch ? HIRES_SET : PF2) << "cycle " << c.cycle;
        EXPECT_EQ(pos(0, 176), BK) << "cycle " << c.cycle << ": right border";
    }
}

// Two late switch-ons on one line: the line's own routine is back at its end all the same.
TEST_F(Antic, TwoLateDmaSwitchOnsInOneLineStillRestoreTheModesRoutine) {
    fill(SCREEN, 48, 0x00);
    antic(ANTIC_OFFSET_DMACTL, 0x20);
    start_line(0x02);
    draw_antic_fn own = draw_antic_ptr;
    for (int cycle : {30, 42, 50}) { // on late, off, on late again
        at_cycle(cycle);
        antic(ANTIC_OFFSET_DMACTL, cycle == 42 ? 0x20 : 0x22);
    }
    EXPECT_EQ(draw_antic_ptr, draw_antic_2_dmactl_bug);
    finish_line();
    EXPECT_EQ(draw_antic_ptr, own);
}

TEST_F(Antic, WideningTakesEffectAtOnceInTheGlitchWindowOrAtTheLineEnd) {
    struct Case {
        int cycle;
        uint8_t dmactl_now;
        bool glitch, delayed;
    } cases[] = {{5, 0x23, false, false}, {15, 0x23, true, false}, {25, 0x22, false, true}};
    for (const Case &c : cases) {
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        start_line(0x02);
        at_cycle(c.cycle);
        antic(ANTIC_OFFSET_DMACTL, 0x23);
        EXPECT_EQ(DMACTL, c.dmactl_now) << "cycle " << c.cycle;
        EXPECT_EQ(draw_antic_ptr == draw_antic_2_dmactl_bug, c.glitch) << "cycle " << c.cycle;
        EXPECT_EQ(dmactl_changed, c.delayed ? 1 : 0) << "cycle " << c.cycle;
        finish_line();
    }
    // In a frame the delayed write lands at the end of the line.
    load_fixture("video_wsync");
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    DELAYED_DMACTL = 0x23;
    dmactl_changed = 1;
    put_dl({0x41, DL & 0xff, DL >> 8});
    frame();
    EXPECT_EQ(DMACTL, 0x23);
    EXPECT_EQ(dmactl_changed, 0);
}

TEST_F(Antic, ArtifOptionIsTakenOutOfTheArguments) {
    struct Case {
        std::vector<std::string> args;
        int mode;
        std::vector<std::string> left;
    } cases[] = {
        {{"prog", "-artif", "2", "-x"}, 2, {"prog", "-x"}},
        {{"prog", "-artif", "9"}, 0, {"prog"}},
        {{"prog", "-artif", "two"}, 0, {"prog"}},
        {{"prog", "-help", "-artif"}, 0, {"prog", "-help"}},
    };
    for (auto &c : cases) {
        support::Args a(c.args);
        global_artif_mode = 3;
        ANTIC_Initialise(&a.argc, a.argv());
        EXPECT_EQ(global_artif_mode, c.mode) << c.args[1];
        EXPECT_EQ(a.Kept(), c.left) << c.args[1];
    }
}

} // namespace

namespace {

TEST_F(Antic, JmpContinuesAtItsAddressAfterABlankLine) {
    put_dl({0x4f, SCREEN & 0xff, SCREEN >> 8, 0x01, 0x00, 0x11});
    for (int i = 0; i < 6; i++)
        memory[0x1100 + i] = std::vector<uint8_t>{0x4f, 0x00, (SCREEN >> 8) + 1, 0x41, DL & 0xff, DL >> 8}[i];
    fill(SCREEN, 48, 0xff);
    fill(SCREEN + 0x100, 48, 0x00);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    frame();
    EXPECT_EQ(pos(0, 16), HIRES_SET) << "first mode-15 line";
    EXPECT_EQ(pos(1, 16), BK) << "the JMP line is blank";
    EXPECT_EQ(pos(2, 16), PF2) << "the mode-15 line at the jump address";
    EXPECT_EQ(pos(3, 16), BK) << "then the JVB";
}

TEST_F(Antic, DebugMarkerWhitensTheBreakLineEveryOtherFrame) {
    put_dl({0x41, DL & 0xff, DL >> 8});
    break_ypos = 1000 + 20; // the line drawn before ypos reaches 20: line 19, row 11
    antic_marker_flip = 0;
    frame();
    EXPECT_EQ(pos(11, 12), 0x0f);
    EXPECT_EQ(pos(11, 179), 0x0f);
    EXPECT_EQ(pos(10, 100), BK);
    frame();
    EXPECT_EQ(pos(11, 100), BK) << "every second time";
    break_ypos = 999;
}

TEST_F(Antic, Mode11AfterglowOrsTheLineAboveWhereGtia11Ended) {
    load_fixture("video_prior");
    set_vectors(NMI_HANDLER);
    gtia(GTIA_OFFSET_COLBK, 0x24);
    fill(SCREEN, 48, 0xff);
    one_mode_line(0x8d); // mode 13 (lines 8-9) with the interrupt on line 9
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    antic(ANTIC_OFFSET_NMIEN, 0x80);
    gtia(GTIA_OFFSET_PRIOR, 0xc0);
    frame();
    EXPECT_EQ(pos(0, 100), 0xa4) << "GTIA 11: value 10 as hue over COLBK";
    EXPECT_EQ(pos(1, 100), PF2 | 0xa4) << "normal PF2, ORed with the GTIA-11 pixel above";
    EXPECT_EQ(PRIOR, 0x00);
}

TEST_F(Antic, PriorLeavingGtiaLateInAMode15LineGivesFourColourPixels) {
    struct Case {
        int cycle;
        bool bug;
    } cases[] = {{17, false}, {61, true}};
    for (const Case &c : cases) {
        support::FreshMachine fresh;
        Scene();
        fill(SCREEN, 48, 0x1b);
        antic(ANTIC_OFFSET_DMACTL, 0x22);
        gtia(GTIA_OFFSET_PRIOR, 0x40);
        start_line(0x0f);
        at_cycle(c.cycle);
        gtia(GTIA_OFFSET_PRIOR, 0x00);
        EXPECT_EQ(draw_antic_ptr == draw_antic_f_gtia_bug, c.bug) << "cycle " << c.cycle;
        finish_line();
        if (c.bug) {
            const uint8_t expect[4] = {PF0, PF1, PF2, PF3};
            for (int i = 0; i < 4; i++)
                EXPECT_EQ(pos(0, 88 + i), expect[i]) << "position " << 88 + i;
        } else {
            EXPECT_EQ(pos(0, 90), HIRES_SET) << "plain mode 15: pixel pair 10";
        }
    }
}

} // namespace

namespace {

TEST_F(Antic, AnticReadsItsOwnBankAt4000To7FFF) {
    static uint8_t bank[16384];
    memset(bank, 0, sizeof(bank));
    // The bank holds the display list at 0x4000 and screen data at 0x4100 (all pixels set);
    // main memory there holds a different list that would show nothing.
    const uint8_t dl[] = {0x4f, 0x00, 0x41, 0x41, 0x00, 0x40};
    memcpy(bank, dl, sizeof(dl));
    memset(bank + 0x100, 0xff, 48);
    memory[0x4000] = 0x41;
    memory[0x4001] = 0x00;
    memory[0x4002] = 0x40;
    antic_xe_ptr = bank;
    antic(ANTIC_OFFSET_DLISTL, 0x00);
    antic(ANTIC_OFFSET_DLISTH, 0x40);
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    frame();
    antic_xe_ptr = nullptr;
    EXPECT_EQ(pos(0, 16), HIRES_SET);
    EXPECT_EQ(pos(1, 16), BK);
}

TEST_F(Antic, VscrolWrittenInTheLastScrolledModeLineMovesItsEnd) {
    struct Case {
        int cycle;
        uint8_t dctr_now, vscrol;
        uint8_t need_dl;
    } cases[] = {{50, 2, 2, 1}, {50, 2, 5, 0}, {112, 2, 2, 0}};
    for (const Case &c : cases) {
        vscrol_off = 1;
        dctr = c.dctr_now;
        need_dl = 0;
        cur_screen_pos = NOT_DRAWING;
        xpos = c.cycle;
        antic(ANTIC_OFFSET_VSCROL, c.vscrol);
        EXPECT_EQ(lastline, c.vscrol) << "cycle " << c.cycle;
        EXPECT_EQ(need_dl, c.need_dl) << "cycle " << c.cycle << " VSCROL " << (int)c.vscrol;
    }
    vscrol_off = 0;
}

} // namespace

namespace {

TEST_F(Antic, DoubleLinePlayerAndMissileDmaReadsHalfTheLine) {
    constexpr uint16_t PM = 0x6000;
    memory[PM + 0x200 + 0x80 + 10] = 0xff; // player 1, lines 20 and 21
    memory[PM + 0x180 + 11] = 0x20;        // missile 2 (left bit), lines 22 and 23
    antic(ANTIC_OFFSET_PMBASE, PM >> 8);
    antic(ANTIC_OFFSET_DMACTL, 0x0c); // double-line player and missile DMA, no playfield
    gtia(GTIA_OFFSET_GRACTL, 3);
    gtia(GTIA_OFFSET_HPOSP0 + 1, 64);
    gtia(GTIA_OFFSET_HPOSM0 + 2, 100);
    put_dl({0x41, DL & 0xff, DL >> 8});
    frame();
    for (int r = 10; r < 18; r++) {
        int line = r + 8;
        EXPECT_EQ(pos(r, 32), line == 20 || line == 21 ? PM1 : BK) << "player 1, line " << line;
        EXPECT_EQ(pos(r, 68), line == 22 || line == 23 ? PM2 : BK) << "missile 2, line " << line;
    }
}

// Screen memory in GTIA's page: the fetch reads the registers (collisions 0, triggers 1, the
// television system, 0x0F for the unused offsets) as the bus answers them, while the line is
// drawn in two pieces around a mid-line COLPF2 write. Each line is drawn once: the fetch's
// reads do not catch the line up again.
TEST_F(Antic, ScreenMemoryInTheChipPageShowsTheRegistersWhileALineIsDrawnInPieces) {
    constexpr uint8_t OLD = 0x94, NEW = 0x36; // the fixture's two COLPF2 values
    load_fixture("video_chip_screen");
    put_dl({0x70, 0x42, 0x00, 0xd0, 0x4f, 0x00, 0xd0, 0x41, DL & 0xff, DL >> 8});
    fill(FONT, 1024, 0x00);
    fill(FONT + 1 * 8, 8, 0xff);    // character 1: all set
    fill(FONT + 0x0f * 8, 8, 0xf0); // character 0x0F: left half set
    antic(ANTIC_OFFSET_DMACTL, 0x22);
    frame();
    frame();
    const uint8_t pal = tv_mode == TV_PAL ? 0x01 : 0x0f;
    // GTIA's read values at offsets 0-39 (the page repeats every 32 bytes); CONSOL (31) is
    // left out, as the keys held decide it.
    auto chip_value = [pal](int k) -> int {
        int r = k & 0x1f;
        if (r < 0x10) return 0x00;    // collisions, none without players
        if (r < 0x14) return 0x01;    // triggers, released
        if (r == 0x14) return pal;    // television system
        return r == 0x1f ? -1 : 0x0f; // unused offsets
    };
    const uint8_t set_lum = PF1 & 0x0e;
    // Mode 2 (buffer row 8, font row 0): a set pixel has COLPF1's luminance.
    int switches = 0, switch_at = -1;
    for (int k = 0; k < 40; k++) {
        int v = chip_value(k);
        if (v < 0) continue;
        uint8_t glyph = v == 0x01 ? 0xff : v == 0x0f ? 0xf0 : 0x00;
        for (int x = 0; x < 8; x++) {
            uint8_t p = px(8, 2 * (16 + 4 * k) + x);
            bool set = (glyph >> (7 - x)) & 1;
            EXPECT_EQ((p & 0x0f) == set_lum, set) << "cell " << k << " pixel " << x << ": " << (int)p;
        }
    }
    uint8_t hue = OLD & 0xf0;
    for (int q = 16; q < 176; q++) {
        uint8_t h = pos(8, q) & 0xf0;
        if (h == hue) continue;
        EXPECT_EQ(h, NEW & 0xf0) << "position " << q;
        hue = h;
        switches++;
        switch_at = q;
    }
    EXPECT_EQ(switches, 1) << "the old colour, then the new one from the write on";
    EXPECT_GT(switch_at, 16);
    // Mode F (row 16): the byte itself, so a trigger's 0x01 sets only the last pixel of its cell.
    for (int x = 0; x < 8; x++)
        EXPECT_EQ((px(16, 2 * (16 + 4 * 16) + x) & 0x0f) == set_lum, x == 7) << "pixel " << x;
    EXPECT_EQ(cur_screen_pos, NOT_DRAWING);
}

// The ANTIC section of a state file, field by field.
struct AnticSection {
    uint8_t bytes[14]; // DMACTL, CHACTL, HSCROL, VSCROL, PMBASE, CHBASE, NMIEN, NMIST, IR,
                       // anticmode, dctr, lastline, need_dl, vscrol_off
    uint16_t dlist, screenaddr;
    int xpos, xpos_limit, ypos;
};

void put_int(std::vector<uint8_t> &b, int v) {
    uint32_t m = v < 0 ? (uint32_t)(-(int64_t)v) : (uint32_t)v;
    b.insert(b.end(), {(uint8_t)m, (uint8_t)(m >> 8), (uint8_t)(m >> 16),
                       (uint8_t)(((m >> 24) & 0x7f) | (v < 0 ? 0x80 : 0))});
}

constexpr size_t ANTIC_SECTION_AT = 80; // after the header, machine, cartridge and drive sections

// Save the machine, put the section in place of its ANTIC section and read the file back.
void read_antic_section(const support::TempHome &home, const AnticSection &s) {
    std::vector<uint8_t> section(s.bytes, s.bytes + 14);
    for (uint16_t w : {s.dlist, s.screenaddr})
        section.insert(section.end(), {(uint8_t)w, (uint8_t)(w >> 8)});
    put_int(section, s.xpos);
    put_int(section, s.xpos_limit);
    put_int(section, s.ypos);
    ASSERT_EQ(section.size(), 30u);
    const std::string path = home.path("antic.sta");
    ASSERT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
    disk_test::Bytes b = disk_test::gunzip_file(path);
    ASSERT_GT(b.size(), ANTIC_SECTION_AT + section.size());
    std::copy(section.begin(), section.end(), b.begin() + ANTIC_SECTION_AT);
    disk_test::write_gzip(path, b);
    ASSERT_EQ(ReadAtariState(path.c_str(), "rb"), 1);
}

// The mode, its fetch class and its drawing routine come from IR whatever the file says of
// them, so the frame draws IR's mode (a mode-8 routine over the 40 units of a mode-2 fetch would
// draw far past the row). Zero screen data and font: the high-resolution modes show COLPF2, all
// others the background.
TEST_F(Antic, StateReadTakesTheModeFromTheInstructionWhateverTheFileSays) {
    support::TempHome home;
    struct Case {
        uint8_t ir, anticmode, lastline, vscrol_off;
        uint8_t colour; // of the playfield's positions
    };
    const Case cases[] = {
        {0x02, 0x08, 0x00, 0x00, PF2}, // mode 2 saved as mode 8
        {0x0f, 0x09, 0x0f, 0x01, PF2}, // mode 15 as mode 9
        {0x12, 0x0f, 0x03, 0x00, PF2}, // scrolled mode 2 as mode 15
        {0x08, 0x02, 0x0f, 0x00, BK},  // mode 8 as mode 2
        {0x0e, 0xff, 0x0e, 0x01, BK},  // mode 14 with a mode byte out of range
        {0x3a, 0x01, 0x09, 0x01, BK},  // vertically scrolled mode 10 claiming a region end
    };
    fill(SCREEN, 0x1000, 0x00);
    for (const Case &c : cases) {
        SCOPED_TRACE("IR " + std::to_string(c.ir));
        AnticSection s = {
            {0x02, 0, 0, 0, 0, FONT >> 8, 0, 0x1f, c.ir, c.anticmode, 0, c.lastline, 1, c.vscrol_off},
            DL,
            SCREEN,
            0,
            0,
            0};
        read_antic_section(home, s);
        EXPECT_EQ(anticmode, c.ir & 0x0f);
        static constexpr int fetch_class[16] = {0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 1, 0, 0, 0};
        EXPECT_EQ(md, fetch_class[c.ir & 0x0f] + ((c.ir & IR_HSCROL) ? 3 : 0));
        EXPECT_EQ(vscrol_off, (c.ir & IR_VSCROL) ? 0 : (c.vscrol_off ? 1 : 0));
        frame();
        for (int q : {16, 60, 100, 175})
            EXPECT_EQ(pos(0, q), c.colour) << "position " << q;
    }
}

// Whatever bytes the section holds, the frames after it stay within the screen buffer and
// the tables (the sanitizer build checks), and the mode and routine belong to IR.
TEST_F(Antic, StateReadOfAnyBytesLeavesAFrameThatStaysInItsBuffers) {
    support::TempHome home;
    uint32_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (uint8_t)(seed >> 16);
    };
    for (int i = 0; i < 300; i++) {
        AnticSection s;
        for (uint8_t &b : s.bytes)
            b = next();
        s.dlist = (uint16_t)(next() | next() << 8);
        s.screenaddr = (uint16_t)(next() | next() << 8);
        s.xpos = (int8_t)next() * 0x1000000 + next();
        s.xpos_limit = (int8_t)next() * 0x10000;
        s.ypos = next() * 3;
        read_antic_section(home, s);
        ASSERT_EQ(anticmode, IR & 0x0f) << "section " << i;
        if (anticmode > 1) {
            ASSERT_EQ(draw_antic_ptr, draw_antic_table[PRIOR >> 6][anticmode]) << "section " << i;
        }
        frame(i & 1);
    }
}

// Programs that write any value to any ANTIC and GTIA register at any cycle, over display
// lists and screen data of random bytes anywhere in memory: every frame, drawn or not, stays
// within the screen buffer, the player/missile line and the tables (the sanitizer build checks
// every access), and no line is left half drawn. The runs take the artifacting modes in turn.
TEST_F(Antic, RandomRegisterWritesAtRandomCyclesKeepEveryFrameInItsBuffers) {
    support::Restore<int> keep_artif{global_artif_mode};
    uint32_t seed = 2027;
    auto next = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        return (uint8_t)(seed >> 16);
    };
    for (int run = 0; run < 25; run++) {
        SCOPED_TRACE("run " + std::to_string(run));
        global_artif_mode = run % 5;
        ANTIC_UpdateArtifacting();
        for (int a = 0; a < 0x10000; a++)
            if (attrib[a] != ATTR_HARDWARE) memory[a] = next();
        // The program (after the RTI of the interrupt vectors): register writes, collision
        // reads and delays, then round again.
        const uint16_t start = RTI_AT + 1;
        uint16_t at = start;
        auto emit = [&at](std::initializer_list<uint8_t> bytes) {
            for (uint8_t b : bytes)
                memory[at++] = b;
        };
        while (at < start + 0x300) {
            uint8_t kind = next() % 10;
            if (kind < 4) {
                emit({0xa9, next(), 0x8d, (uint8_t)(next() & 0x1f), 0xd0}); // LDA #v, STA GTIA register
            } else if (kind < 7) {
                emit({0xa9, next(), 0x8d, (uint8_t)(next() & 0x0f), 0xd4}); // LDA #v, STA ANTIC register
            } else if (kind < 8) {
                emit({0xad, (uint8_t)(next() & 0x1f), 0xd0}); // LDA GTIA register (collisions)
            } else {
                for (int n = next() % 8; n > 0; n--)
                    emit({0xea}); // NOP
            }
        }
        emit({0x4c, start & 0xff, start >> 8});
        memory[RTI_AT] = 0x40;
        set_vectors(RTI_AT);
        regPC = start;
        regP = 0x34;
        CPU_PutStatus();
        antic(ANTIC_OFFSET_DLISTL, next());
        antic(ANTIC_OFFSET_DLISTH, next());
        antic(ANTIC_OFFSET_DMACTL, (uint8_t)(next() | 0x20));
        for (int f = 0; f < 12; f++) {
            frame(f % 3 != 2);
            ASSERT_EQ(cur_screen_pos, NOT_DRAWING);
            ASSERT_EQ(left_border_start, DRAW_WINDOW_LEFT);
            ASSERT_EQ(right_border_end, DRAW_WINDOW_END);
        }
    }
    global_artif_mode = 0;
    ANTIC_UpdateArtifacting();
}

} // namespace
