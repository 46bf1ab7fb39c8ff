// Shared set-up of the video tests: a fresh bare machine with the chip pages mapped, a display
// list at DL, screen data at SCREEN, a font at FONT, and helpers to run frames, draw single
// lines with writes at chosen ANTIC cycles, read pixels, and probe the ANTIC cycle of an
// instruction. A failing test writes its screen as "<test name>.png" in the working directory.
#pragma once
#include "core/atari.h"
#include "core/cpu.h"
#include "core/host.h"
#include "core/memory.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "tests/support/screen_png.h"
#include "video/antic.h"
#include "video/cycle_map.h"
#include "video/gtia.h"
#include "video/playfield.h"
#include "video/screen.h"
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace video_test {

constexpr uint16_t DL = 0x1000;      // display list
constexpr uint16_t SCREEN = 0x3000;  // screen data
constexpr uint16_t FONT = 0x5000;    // character set (CHBASE 0x50)
constexpr uint16_t PROGRAM = 0x2000; // JMP * unless a fixture is loaded
constexpr uint16_t RTI_AT = 0x2100;  // RTI for the interrupt vectors

// Colours used throughout (even luminances, as GTIA keeps them).
constexpr uint8_t BK = 0x02, PF0 = 0x44, PF1 = 0x0c, PF2 = 0x94, PF3 = 0xc8;
constexpr uint8_t PM0 = 0x36, PM1 = 0x56, PM2 = 0x76, PM3 = 0xb6;
constexpr uint8_t HIRES_SET = (PF2 & 0xf0) | (PF1 & 0x0e); // a set mode-2 pixel: 0x9C

inline void gtia(int reg, uint8_t v) {
    GTIA_PutByte((uint16_t)(0xd000 + reg), v);
}
inline void antic(int reg, uint8_t v) {
    ANTIC_PutByte((uint16_t)(0xd400 + reg), v);
}

// The cycle probe: ANTIC cycle and line of every execution of the instruction at an address.
struct Probe {
    int ypos, cycle;
};
inline std::vector<Probe> &probes() {
    static std::vector<Probe> p;
    return p;
}
inline int record_probe(void) {
    probes().push_back({ypos, ANTIC_CurrentCycle()});
    return 1;
}

class VideoMachine : public ::testing::Test {
  public:
    void SetUp() override { Scene(); }
    // The scene on the fresh machine; a loop that needs it per case makes a fresh machine first.
    static void Scene() {
        SetHARDWARE(0xd000, 0xd0ff);
        SetHARDWARE(0xd400, 0xd4ff);
        antic(ANTIC_OFFSET_CHACTL, 0);
        antic(ANTIC_OFFSET_HSCROL, 0);
        antic(ANTIC_OFFSET_VSCROL, 0);
        antic(ANTIC_OFFSET_PMBASE, 0);
        IR = anticmode = dctr = lastline = vscrol_off = 0;
        dmactl_changed = 0;
        memset(atari_screen, 0xee, ATARI_WIDTH * ATARI_HEIGHT);
        memory[PROGRAM] = 0x4c; // JMP PROGRAM
        memory[PROGRAM + 1] = PROGRAM & 0xff;
        memory[PROGRAM + 2] = PROGRAM >> 8;
        memory[RTI_AT] = 0x40;
        set_vectors(RTI_AT);
        regPC = PROGRAM;
        antic(ANTIC_OFFSET_CHBASE, FONT >> 8);
        antic(ANTIC_OFFSET_DLISTL, DL & 0xff);
        antic(ANTIC_OFFSET_DLISTH, DL >> 8);
        gtia(GTIA_OFFSET_COLBK, BK);
        gtia(GTIA_OFFSET_COLPF0, PF0);
        gtia(GTIA_OFFSET_COLPF1, PF1);
        gtia(GTIA_OFFSET_COLPF2, PF2);
        gtia(GTIA_OFFSET_COLPF3, PF3);
        gtia(GTIA_OFFSET_COLPM0, PM0);
        gtia(GTIA_OFFSET_COLPM0 + 1, PM1);
        gtia(GTIA_OFFSET_COLPM0 + 2, PM2);
        gtia(GTIA_OFFSET_COLPM0 + 3, PM3);
        probes().clear();
    }
    void TearDown() override {
        if (::testing::Test::HasFailure()) {
            const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
            std::string png = std::string(info->test_suite_name()) + "." + info->name() + ".png";
            if (support::WriteScreenPng(png)) printf("screen written to %s\n", png.c_str());
        }
    }
    support::FreshMachine machine;
    // The probe's break point, a line drawn by hand and its cycle maps are put back.
    support::Restore<uint16_t> keep_break{break_addr};
    support::Restore<int> keep_screen_pos{cur_screen_pos};
    support::Restore<int *> keep_antic2cpu{antic2cpu_ptr};
    support::Restore<int *> keep_cpu2antic{cpu2antic_ptr};

    static void set_vectors(uint16_t nmi) {
        memory[0xfffa] = nmi & 0xff;
        memory[0xfffb] = nmi >> 8;
        memory[0xfffe] = RTI_AT & 0xff;
        memory[0xffff] = RTI_AT >> 8;
    }
    // Load an assembled fixture at PROGRAM and start it there.
    static void load_fixture(const std::string &fixture) {
        std::vector<uint8_t> image = support::ReadFile(support::FixturePath(fixture));
        for (size_t i = 0; i < image.size(); i++)
            memory[PROGRAM + i] = image[i];
        regPC = PROGRAM;
    }
    // Put a display list at DL.
    static void put_dl(const std::vector<uint8_t> &bytes) {
        for (size_t i = 0; i < bytes.size(); i++)
            memory[DL + i] = bytes[i];
    }
    // One mode line of `mode` (with extra IR bits) from SCREEN, then a JVB back to DL.
    static void one_mode_line(uint8_t ir, uint16_t data = SCREEN) {
        put_dl(
            {(uint8_t)(ir | 0x40), (uint8_t)(data & 0xff), (uint8_t)(data >> 8), 0x41, DL & 0xff, DL >> 8});
    }
    static void fill(uint16_t addr, int n, uint8_t v) {
        for (int i = 0; i < n; i++)
            memory[(uint16_t)(addr + i)] = v;
    }
    // Run one frame (drawn unless told otherwise).
    static void frame(int draw = 1) { ANTIC_Frame(draw); }
    // Pixel (byte) x of buffer row r; position p is pixels 2p and 2p + 1.
    static uint8_t px(int r, int x) { return atari_screen[r * ATARI_WIDTH + x]; }
    static uint8_t pos(int r, int p) { return px(r, 2 * p); }
    // Record (line, ANTIC cycle) of every execution of the instruction at addr.
    static void probe(uint16_t addr) {
        break_addr = addr;
        host.monitor = record_probe;
    }

    // Drawing one line by hand: the state the frame sets at the display-list fetch of the
    // first line of mode line `ir`, with screen data at SCREEN, the map of a line without
    // playfield DMA (only timing depends on it), drawing started at position 12.
    static void start_line(uint8_t ir, uint8_t row_dctr = 0) {
        IR = ir;
        anticmode = ir & 0x0f;
        static constexpr int classes[16] = {0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 1, 0, 0, 0};
        md = classes[anticmode] + ((ir & 0x10) ? 3 : 0);
        dctr = row_dctr;
        need_load = 1;
        screenaddr = SCREEN;
        draw_antic_ptr = draw_antic_table[PRIOR >> 6][anticmode];
        scrn_ptr = atari_screen;
        antic2cpu_ptr = antic2cpu;
        cpu2antic_ptr = cpu2antic;
        new_pm_scanline();
        cur_screen_pos = 12;
    }
    // Make the processor stand at ANTIC cycle c of the line (a free cycle of map 0).
    static void at_cycle(int c) {
        xpos = antic2cpu_ptr[c];
        xpos_limit = antic2cpu_ptr[114];
        ASSERT_EQ(cpu2antic_ptr[xpos], c) << "cycle " << c << " is not free in map 0";
    }
    static void finish_line() {
        draw_partial_scanline(cur_screen_pos, 180);
        update_pmpl_colls();
        cur_screen_pos = NOT_DRAWING;
        if (draw_antic_ptr_changed) {
            draw_antic_ptr = saved_draw_antic_ptr;
            draw_antic_ptr_changed = 0;
        }
        dmactl_changed = 0;
    }
};

} // namespace video_test
