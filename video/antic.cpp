// ANTIC: runs each television frame line by line, interleaving the processor with the DMA
// fetches of the display list, screen, font and player/missile data, raises the display-list
// and vertical-blank interrupts, halts the processor for WSYNC, and asks the playfield code
// to draw each line. Register writes that change the picture in mid-line are converted from
// processor time to ANTIC time so that the line is drawn exactly up to their position.
#include "video/antic.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "core/util.h"
#include "devices/input.h"
#include "sound/pokey.h"
#include "video/cycle_map.h"
#include "video/gtia.h"
#include "video/playfield.h"
#include "video/screen.h"
#include <cstring>

int xpos = 0;
int xpos_limit = 0;
int ypos = 0;
uint32_t screenline_cpu_clock = 0;
uint8_t wsync_halt = 0;
int delayed_wsync = 0;
int cur_screen_pos = NOT_DRAWING;
uint8_t DELAYED_DMACTL = 0;
int dmactl_changed = 0;

uint8_t DMACTL = 0;
uint8_t CHACTL = 0;
uint8_t HSCROL = 0;
uint8_t VSCROL = 0;
uint8_t PMBASE = 0;
uint8_t CHBASE = 0;
uint8_t NMIEN = 0;
uint8_t NMIST = 0;
uint8_t PENH = 0;
uint8_t PENV = 0;
uint8_t PENH_input = 0x00;
uint8_t PENV_input = 0xff;

uint16_t dlist = 0;
uint8_t IR = 0;
uint8_t anticmode = 0;
uint8_t dctr = 0;
uint8_t lastline = 0;
uint8_t need_dl = 0;
uint8_t vscrol_off = 0;
uint16_t screenaddr = 0;
int md = 0;
uint8_t need_load = 0;

int chars_read[6];
int chars_displayed[6];
int x_min[6];
int ch_offset[6];
int load_cycles[6];
int font_cycles[6];
int before_cycles[6];
int extra_cycles[6];
int left_border_chars = 0;
int right_border_start = 0;
int left_border_start = DRAW_WINDOW_LEFT;
int right_border_end = DRAW_WINDOW_END;

uint8_t player_dma_enabled = 0;
uint8_t missile_dma_enabled = 0;
uint8_t singleline = 0;
uint8_t player_gra_enabled = 0;
uint8_t missile_gra_enabled = 0;
uint8_t player_flickering = 0;
uint8_t missile_flickering = 0;
uint16_t pmbase_s = 0;
uint16_t pmbase_d = 0;

int curline_prior_pos = 0;
int prevline_prior_pos = 0;
int antic_marker_flip = 0;

int *antic2cpu_ptr = antic2cpu;
int *cpu2antic_ptr = cpu2antic;

// Flags of one frame's display-list run.
static uint8_t in_vscrol_region = 0; // the previous mode line had the vertical-scroll bit
static uint8_t dl_running = 1;       // no JVB executed yet in this frame
static bool tables_built = false;    // cycle maps and lookup tables exist
// Rows drawn when the screen buffer was never allocated (tests of timing only).
static uint8_t spare_screen[ATARI_WIDTH * ATARI_HEIGHT];

constexpr int VBLANK_LINE = 248;   // the vertical-blank interrupt line
constexpr int FIRST_DL_LINE = 8;   // first line of the display list
constexpr int REFRESH_C = 9;       // refresh cycles of a line without playfield
constexpr int NMIST_SET_C = 6;     // ANTIC cycle at which NMIST shows an interrupt
constexpr int NMI_TAKEN_C = 12;    // ANTIC cycle at which the processor takes it
constexpr int VSCROL_LATE_C = 112; // a VSCROL write from this cycle on no longer ends the line

// Fetch class by IR & 0x1F (IR_HSCROL adds 3).
static constexpr int mode_type[32] = {
    0, 0, 0, 0, 0, 0, 1, 1, 2, 2, 1, 1, 1, 0, 0, 0, // no scroll: modes 0-15
    3, 3, 3, 3, 3, 3, 4, 4, 5, 5, 4, 4, 4, 3, 3, 3, // scrolled
};
// Lines per mode line minus one, by mode.
static constexpr uint8_t normal_lastline[16] = {0, 0, 7, 9, 7, 15, 7, 15, 7, 3, 3, 1, 0, 1, 0, 0};
// VDELAY's four missile bits -> the GRAFM bits kept on even lines.
static constexpr uint8_t hold_missiles_tab[16] = {
    0x00, 0x03, 0x0c, 0x0f, 0x30, 0x33, 0x3c, 0x3f, 0xc0, 0xc3, 0xcc, 0xcf, 0xf0, 0xf3, 0xfc, 0xff,
};

// Width tables by playfield width (1 narrow, 2 normal, 3 wide).
struct WidthTables {
    int chars_read[6], chars_displayed[3], x_min[3], ch_offset[3], load_cycles[3], font_cycles[2];
    int before0, before3, extra0, extra3, left_border_chars, right_border_start;
};
static constexpr WidthTables width_tables[4] = {
    {},
    // narrow
    {{32, 16, 8, 40, 20, 10},
     {32, 16, 8},
     {32, 32, 32},
     {0, 0, 0},
     {32, 16, 8},
     {32, 16},
     0,
     8,
     7,
     16,
     5,
     160},
    // normal
    {{40, 20, 10, 48, 24, 12},
     {40, 20, 10},
     {16, 16, 16},
     {0, 0, 0},
     {40, 20, 10},
     {40, 20},
     8,
     16,
     16,
     23,
     1,
     176},
    // wide
    {{48, 24, 12, 48, 24, 12},
     {42, 22, 12},
     {12, 8, 0},
     {3, 1, 0},
     {47, 24, 12},
     {47, 24},
     16,
     16,
     23,
     23,
     0,
     188},
};

// On even lines a vertically delayed player keeps last line's graphics.
static inline bool held_by_vdelay(int player) {
    return (ypos & 1) == 0 && (VDELAY & (VDELAY_PLAYER0 << player));
}

static void load_width_tables(int n) {
    const WidthTables &w = width_tables[n];
    for (int i = 0; i < 6; i++)
        chars_read[i] = w.chars_read[i];
    for (int i = 0; i < 3; i++) {
        chars_displayed[i] = w.chars_displayed[i];
        x_min[i] = w.x_min[i];
        ch_offset[i] = w.ch_offset[i];
        load_cycles[i] = w.load_cycles[i];
    }
    font_cycles[0] = w.font_cycles[0];
    font_cycles[1] = w.font_cycles[1];
    before_cycles[0] = w.before0;
    before_cycles[3] = w.before3;
    extra_cycles[0] = w.extra0;
    extra_cycles[3] = w.extra3;
    left_border_chars = w.left_border_chars;
    right_border_start = w.right_border_start;
}

// Entries 3-5 of the width tables for the scrolled fetch classes.
static void update_hscrol_tables(int h) {
    int width = DMACTL & DMACTL_WIDTH;
    if (width == 0) return;
    chars_displayed[3] = chars_displayed[0];
    ch_offset[3] = 4 - h / 4;
    x_min[3] = x_min[0];
    if (h & 3) {
        x_min[3] += (h & 3) - 4;
        chars_displayed[3] += 1;
        ch_offset[3] -= 1;
    }
    chars_displayed[5] = chars_displayed[2];
    if (width == WIDTH_WIDE) {
        ch_offset[3] -= 1;
        chars_displayed[4] = (h == 4 || h == 12) ? 21 : 22;
        if (h <= 4) {
            x_min[4] = h + 8;
            ch_offset[4] = 1;
        } else if (h <= 12) {
            x_min[4] = h;
            ch_offset[4] = 0;
        } else {
            x_min[4] = h - 8;
            ch_offset[4] = -1;
        }
        x_min[5] = h;
        ch_offset[5] = 0;
    } else {
        chars_displayed[4] = chars_displayed[1];
        ch_offset[4] = 2 - h / 8;
        x_min[4] = x_min[0];
        if (h != 0) {
            if (h & 7) {
                x_min[4] += (h & 7) - 8;
                chars_displayed[4] += 1;
                ch_offset[4] -= 1;
            }
            x_min[5] = x_min[2] + h - 16;
            chars_displayed[5] += 1;
            ch_offset[5] = 0;
        } else {
            x_min[5] = x_min[2];
            ch_offset[5] = 1;
        }
    }
    if (width >= WIDTH_NORMAL) {
        load_cycles[3] = 47 - h / 4;
        font_cycles[3] = (189 - h) / 4;
        load_cycles[4] = (195 - h) / 8;
        font_cycles[4] = (193 - h) / 8;
        load_cycles[5] = h < 12 ? 12 : 11;
    } else {
        load_cycles[3] = font_cycles[3] = 40;
        load_cycles[4] = font_cycles[4] = 20;
        load_cycles[5] = 16;
    }
}

static void build_tables(void) {
    PLAYFIELD_InitTables();
    GTIA_BuildPMLookup();
    create_cycle_map();
    antic2cpu_ptr = antic2cpu;
    cpu2antic_ptr = cpu2antic;
    tables_built = true;
}

int ANTIC_Initialise(int *argc, char *argv[]) {
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-artif") == 0 && i + 1 < *argc) {
            int v = Util_sscandec(argv[++i]);
            if (v < 0 || v > 4) {
                Aprint("Invalid artifacting mode, using default.");
                v = 0;
            }
            global_artif_mode = v;
        } else if (strcmp(argv[i], "-artif") == 0) {
            // The option without its number: nothing to read, the mode stays.
            Aprint("Invalid artifacting mode, using default.");
            global_artif_mode = 0;
        } else {
            if (strcmp(argv[i], "-help") == 0)
                Aprint("\t-artif <num>     Set artifacting mode 0-4 (0 = disable)");
            argv[j++] = argv[i];
        }
    }
    if (*argc > 0) *argc = j;
    build_tables();
    cur_screen_pos = NOT_DRAWING;
    PENV_input = 0xff;
    break_ypos = 999;
    return 1;
}

void ANTIC_Reset(void) {
    NMIEN = 0;
    NMIST = NMIST_RESET;
    ANTIC_PutByte(ANTIC_OFFSET_DMACTL, 0);
}

// How ANTIC reads a display-list byte: its own bank, the chips, or plain memory.
static inline uint8_t dl_read(uint16_t addr) {
    if (antic_xe_ptr != nullptr && addr >= 0x4000 && addr < 0x8000) return antic_xe_ptr[addr - 0x4000];
    if (attrib[addr] == ATTR_HARDWARE) return Zelmorix_GetByte(addr);
    return memory[addr];
}

uint8_t ANTIC_GetDLByte(uint16_t *paddr) {
    uint8_t b = dl_read(*paddr);
    *paddr = (uint16_t)((*paddr & 0xfc00) | ((*paddr + 1) & 0x03ff));
    return b;
}

uint16_t ANTIC_GetDLWord(uint16_t *paddr) {
    uint8_t lo = ANTIC_GetDLByte(paddr);
    // With player graphics on but no player DMA, player 3 latches what ANTIC reads.
    if (player_flickering && !held_by_vdelay(3)) GRAFP[3] = lo;
    uint8_t hi = ANTIC_GetDLByte(paddr);
    return (uint16_t)(lo | (hi << 8));
}

void ANTIC_UpdateFlickering(void) {
    player_flickering = player_gra_enabled && !player_dma_enabled;
    missile_flickering = missile_gra_enabled && !missile_dma_enabled;
}

void update_scanline_to(int p) {
    // Not while a piece is being drawn: a chip read by its fetch leaves the line as it is.
    if (cur_screen_pos == NOT_DRAWING || p <= cur_screen_pos || drawing_scanline) return;
    draw_partial_scanline(cur_screen_pos, p);
    cur_screen_pos = p;
}

void update_scanline(void) {
    if (cur_screen_pos != NOT_DRAWING)
        update_scanline_to(ANTIC_BeamPosition(ANTIC_CurrentCycle(), BEAM_DELAY_WRITE));
}

void update_scanline_prior(void) {
    if (cur_screen_pos != NOT_DRAWING)
        update_scanline_to(ANTIC_BeamPosition(ANTIC_CurrentCycle(), BEAM_DELAY_PRIOR));
}

// The rest of this line is drawn by the late-DMA glitch routine.
// A second switch on the same line keeps the routine saved by the first: only that one is the
// mode line's own.
static void switch_to_dmactl_bug(void) {
    if (!draw_antic_ptr_changed) saved_draw_antic_ptr = draw_antic_ptr;
    draw_antic_ptr_changed = 1;
    need_load = 0;
    if (anticmode == 2 || anticmode == 3 || anticmode == 15) { // the high-resolution modes
        draw_antic_ptr = draw_antic_2_dmactl_bug;
        dmactl_bug_chdata = anticmode == 15 ? 0 : ANTIC_memory[4 + chars_read[md] - 1];
    } else {
        draw_antic_ptr = draw_antic_0_dmactl_bug;
    }
}

static void put_dmactl(uint8_t byte) {
    int a = ANTIC_CurrentCycle();
    int here = ANTIC_BeamPosition(a, BEAM_DELAY_WRITE);
    int o = DMACTL & DMACTL_WIDTH, n = byte & DMACTL_WIDTH;
    dmactl_changed = 0;
    if (n != o) {
        if (o == 0) {
            int threshold = 35 - 8 * n - ((IR & IR_HSCROL) && n != WIDTH_WIDE ? 8 : 0);
            update_scanline_to(here);
            if (a >= threshold && cur_screen_pos != NOT_DRAWING) switch_to_dmactl_bug();
        } else if (n == 0) {
            if (cur_screen_pos != NOT_DRAWING) { // the rest of the line in map 0
                int l = cpu2antic_ptr[xpos_limit];
                update_scanline_to(here);
                xpos = antic2cpu[a];
                xpos_limit = antic2cpu[l];
                antic2cpu_ptr = antic2cpu;
                cpu2antic_ptr = cpu2antic;
            }
        } else if (n > o && !(IR & IR_HSCROL)) {
            int lo, hi;
            if (o == WIDTH_NORMAL) {
                lo = 11;
                hi = 18;
            } else if (n == WIDTH_WIDE) {
                lo = 11;
                hi = 26;
            } else {
                lo = 19;
                hi = 27;
            }
            if (a > hi) {
                DELAYED_DMACTL = byte;
                dmactl_changed = 1;
                return;
            }
            if (a >= lo && anticmode > 1) switch_to_dmactl_bug();
        } else {
            update_scanline_to(here);
        }
    }
    DMACTL = byte;
    if (n != 0) load_width_tables(n);
    missile_dma_enabled = byte & (DMACTL_MISSILES | DMACTL_PLAYERS);
    player_dma_enabled = byte & DMACTL_PLAYERS;
    singleline = byte & DMACTL_SINGLELINE;
    ANTIC_UpdateFlickering();
    ANTIC_PutByte(ANTIC_OFFSET_HSCROL, HSCROL);
}

// The position from which a CHBASE or CHACTL reflection write shows: the next character whose
// font byte is fetched after it (one every 2 cycles in modes 2-5, every 4 in modes 6-7).
static int char_change_pos(int a, int h) {
    int H = (IR & IR_HSCROL) ? HSCROL / 2 : 0;
    int k = 0;
    if (anticmode >= 2 && anticmode <= 5)
        k = ((H - a) & 1) * 2 + 9;
    else if (anticmode == 6 || anticmode == 7)
        k = ((H - a + 2) & 3) * 2 + 9;
    return ANTIC_BeamPosition(a, BEAM_DELAY_WRITE) + h + k;
}

// The half position by which an odd HSCROL moves the characters of a scrolled line.
static int hscrol_half(void) {
    return (IR & IR_HSCROL) ? (HSCROL & 1) : 0;
}

static void put_wsync(void) {
    if (cur_screen_pos == NOT_DRAWING) {
        delayed_wsync = 0;
        if (xpos <= WSYNC_C && xpos_limit >= WSYNC_C) {
            xpos = WSYNC_C;
        } else {
            wsync_halt = 1;
            xpos = xpos_limit;
        }
        return;
    }
    int w = antic2cpu_ptr[WSYNC_C];
    if (w >= xpos && w <= xpos_limit) {
        // One cycle earlier when the processor cycle after the write is not stolen.
        int at = xpos;
        xpos = antic2cpu_ptr[WSYNC_C + 1];
        if (cpu2antic_ptr[at + 1] == cpu2antic_ptr[at] + 1) xpos--;
    } else {
        xpos = xpos_limit;
        wsync_halt = 1;
        delayed_wsync = cpu2antic_ptr[xpos_limit + 1] != cpu2antic_ptr[xpos_limit] + 1 ? 1 : 0;
    }
}

void ANTIC_PutByte(uint16_t addr, uint8_t byte) {
    int a, h;
    switch (addr & 0x0f) {
    case ANTIC_OFFSET_DMACTL: // playfield width, player/missile and display-list DMA
        put_dmactl(byte);
        break;
    case ANTIC_OFFSET_CHACTL: // blank, invert, reflect characters with bit 7
        a = ANTIC_CurrentCycle();
        h = hscrol_half();
        update_scanline_to(ANTIC_BeamPosition(a, BEAM_DELAY_INVERT) + h);
        invert_mask = (byte & CHACTL_INVERT) ? 0x80 : 0;
        update_scanline_to(ANTIC_BeamPosition(a, BEAM_DELAY_BLANK) + h);
        blank_mask = (byte & CHACTL_BLANK) ? 0xe0 : 0x60;
        if ((CHACTL ^ byte) & CHACTL_REFLECT) {
            update_scanline_to(char_change_pos(a, h));
            chbase_20 ^= 7;
        }
        CHACTL = byte;
        break;
    case ANTIC_OFFSET_DLISTL: // display-list counter, low byte
        dlist = (uint16_t)((dlist & 0xff00) | byte);
        break;
    case ANTIC_OFFSET_DLISTH: // display-list counter, high byte
        dlist = (uint16_t)((dlist & 0x00ff) | (byte << 8));
        break;
    case ANTIC_OFFSET_HSCROL: // horizontal scroll
        update_scanline();
        HSCROL = byte & 0x0f;
        update_hscrol_tables(HSCROL);
        break;
    case ANTIC_OFFSET_VSCROL: // vertical scroll
        VSCROL = byte & 0x0f;
        if (vscrol_off) {
            lastline = VSCROL;
            if (ANTIC_CurrentCycle() < VSCROL_LATE_C) need_dl = (dctr == VSCROL);
        }
        break;
    case ANTIC_OFFSET_PMBASE: // player/missile base
        PMBASE = byte;
        pmbase_s = (uint16_t)((byte & 0xf8) << 8);
        pmbase_d = (uint16_t)((byte & 0xfc) << 8);
        break;
    case ANTIC_OFFSET_CHBASE: // character base
        update_scanline_to(char_change_pos(ANTIC_CurrentCycle(), hscrol_half()));
        chbase_20 = (uint16_t)((byte & 0xfe) << 8);
        if (CHACTL & CHACTL_REFLECT) chbase_20 ^= 7;
        CHBASE = byte;
        break;
    case ANTIC_OFFSET_WSYNC: // halt the processor until cycle 106
        put_wsync();
        break;
    case ANTIC_OFFSET_NMIEN: // NMI enable
        NMIEN = byte;
        break;
    case ANTIC_OFFSET_NMIRES: // NMI status reset
        NMIST = NMIST_RESET;
        break;
    default: // 0x06, 0x08, VCOUNT, PENH, PENV: nothing to write
        break;
    }
}

uint8_t ANTIC_GetByte(uint16_t addr) {
    switch (addr & 0x0f) {
    case ANTIC_OFFSET_VCOUNT: // vertical line counter, advancing at cycle 114
        if (ANTIC_CurrentCycle() < LINE_C) return (uint8_t)(ypos >> 1);
        return (uint8_t)(ypos + 1 < tv_mode ? (ypos + 1) >> 1 : 0);
    case ANTIC_OFFSET_PENH: // light-pen latch, horizontal
        return PENH;
    case ANTIC_OFFSET_PENV: // light-pen latch, vertical
        return PENV;
    case ANTIC_OFFSET_NMIST: // NMI status
        return NMIST;
    default: return 0xff;
    }
}

// The end of every line, drawn or not: a delayed DMACTL write and a one-line routine change.
static void end_of_line_changes(void) {
    if (dmactl_changed) {
        dmactl_changed = 0;
        ANTIC_PutByte(ANTIC_OFFSET_DMACTL, DELAYED_DMACTL);
    }
    if (draw_antic_ptr_changed) {
        draw_antic_ptr = saved_draw_antic_ptr;
        draw_antic_ptr_changed = 0;
    }
}

// The processor's time of ANTIC cycle c of this line: converted through the line's cycle map
// on a drawn line (DRAWN), the same on the others.
template <bool DRAWN> static inline int cpu_cycle(int c) {
    return DRAWN ? antic2cpu_ptr[c] : c;
}

// ANTIC's NMI at its two cycles of the line: the status shows it at once, the processor takes
// it a little later, when the interrupt is enabled.
template <bool DRAWN> static inline void raise_nmi(uint8_t status, uint8_t enable_bit) {
    GO(cpu_cycle<DRAWN>(NMIST_SET_C));
    NMIST = status;
    if (NMIEN & enable_bit) {
        GO(cpu_cycle<DRAWN>(NMI_TAKEN_C));
        NMI();
    }
}

// The last line of a mode line: the next line fetches an instruction (unless a JVB stopped the
// display list) and a display-list interrupt is raised when the instruction asks for one.
template <bool DRAWN> static inline void end_of_mode_line(void) {
    if (dctr != lastline) return;
    if (dl_running) need_dl = 1;
    if (IR & IR_DLI) raise_nmi<DRAWN>(NMIST_DLI, NMIEN_DLI);
}

// The rest of a line that is not drawn, from its refresh cycles to its end.
static void finish_undrawn_line(void) {
    xpos += REFRESH_C;
    GO(LINE_C);
    xpos -= LINE_C;
    screenline_cpu_clock += LINE_C;
    end_of_line_changes();
}

// A line of the processor only (vertical blank).
static void blank_line(void) {
    POKEY_Scanline();
    finish_undrawn_line();
    ypos++;
}

// Keep the delayed missiles' bits of GRAFM on even lines.
static inline void store_grafm(uint8_t v) {
    if ((ypos & 1) == 0) {
        uint8_t hold = hold_missiles_tab[VDELAY & VDELAY_MISSILES];
        v = (uint8_t)((v & ~hold) | (GRAFM & hold));
    }
    GRAFM = v;
}

static inline uint8_t pm_read(uint16_t base, uint16_t addr) {
    if (antic_xe_ptr != nullptr && base >= 0x4000 && base < 0x8000) return antic_xe_ptr[addr - 0x4000];
    return memory[addr];
}

static void player_missile_dma(void) {
    if (player_dma_enabled) {
        if (player_gra_enabled) {
            for (int n = 0; n < 4; n++) {
                if (held_by_vdelay(n)) continue;
                uint16_t addr = singleline ? (uint16_t)(pmbase_s + ypos + 0x400 + 0x100 * n)
                                           : (uint16_t)(pmbase_d + (ypos >> 1) + 0x200 + 0x80 * n);
                GRAFP[n] = pm_read(singleline ? pmbase_s : pmbase_d, addr);
            }
        }
        xpos += 4;
    }
    if (missile_dma_enabled) {
        if (missile_gra_enabled) {
            uint16_t addr =
                singleline ? (uint16_t)(pmbase_s + ypos + 0x300) : (uint16_t)(pmbase_d + (ypos >> 1) + 0x180);
            store_grafm(pm_read(singleline ? pmbase_s : pmbase_d, addr));
        }
        xpos += 1;
    }
}

static void end_vscrol_region(void) {
    lastline = VSCROL;
    vscrol_off = 1;
    in_vscrol_region = 0;
}

// Fetch and decode the next display-list instruction.
static void fetch_instruction(void) {
    if (DMACTL & DMACTL_DLIST) {
        IR = ANTIC_GetDLByte(&dlist);
        anticmode = IR & IR_MODE;
        xpos++;
        if (missile_flickering) store_grafm(IR);
        if (player_flickering) {
            for (int n = 0; n < 4; n++) {
                if (held_by_vdelay(n)) continue;
                GRAFP[n] = memory[(regPC - xpos + 8 + n) & 0xffff];
            }
        }
    } else {
        IR &= (uint8_t)~IR_DLI; // the previous mode repeats, without its interrupt
    }
    dctr = 0;
    need_dl = 0;
    vscrol_off = 0;
    switch (anticmode) {
    case 0: // blank lines
        lastline = (IR >> 4) & 7;
        if (in_vscrol_region) end_vscrol_region();
        break;
    case 1: // jump
        lastline = 0;
        if ((IR & IR_LMS) && (DMACTL & DMACTL_DLIST)) { // JVB
            dlist = ANTIC_GetDLWord(&dlist);
            xpos += 2;
            dl_running = 0;
        } else if (in_vscrol_region) {
            end_vscrol_region();
        }
        break;
    default:
        lastline = normal_lastline[anticmode];
        if (IR & IR_VSCROL) {
            if (!in_vscrol_region) {
                GO(1);
                dctr = VSCROL;
                in_vscrol_region = 1;
            }
        } else if (in_vscrol_region) {
            end_vscrol_region();
        }
        if ((IR & IR_LMS) && (DMACTL & DMACTL_DLIST)) {
            screenaddr = ANTIC_GetDLWord(&dlist);
            xpos += 2;
        }
        md = mode_type[IR & 0x1f];
        need_load = 1;
        draw_antic_ptr = draw_antic_table[PRIOR >> PRIOR_GTIA_SHIFT][anticmode];
        break;
    }
}

// Map 0 for lines without playfield DMA; otherwise the group of the mode (and, for the
// character modes, of the first or a later line) and the entry of the width. A horizontally
// scrolled line fetches like the next wider playfield, delayed by HSCROL / 2 cycles.
static void choose_cycle_map(void) {
    int width = DMACTL & DMACTL_WIDTH;
    int map = 0;
    if (anticmode >= 2 && width != 0 && !(anticmode > 7 && !need_load)) {
        int entry;
        if (IR & IR_HSCROL)
            entry = (width == WIDTH_NARROW ? CYCLE_MAP_NORMAL : CYCLE_MAP_WIDE) + HSCROL / 2;
        else
            entry = width == WIDTH_NARROW   ? CYCLE_MAP_NARROW
                    : width == WIDTH_NORMAL ? CYCLE_MAP_NORMAL
                                            : CYCLE_MAP_WIDE;
        int group;
        if (anticmode <= 5)
            group = need_load ? CYCLE_MAP_CHAR_FIRST : CYCLE_MAP_CHAR_OTHER;
        else if (anticmode <= 7)
            group = need_load ? CYCLE_MAP_CHAR6_FIRST : CYCLE_MAP_CHAR6_OTHER;
        else if (anticmode >= 13)
            group = CYCLE_MAP_BITMAP_1;
        else if (anticmode >= 10)
            group = CYCLE_MAP_BITMAP_2;
        else
            group = CYCLE_MAP_BITMAP_4;
        map = group + entry;
    }
    antic2cpu_ptr = antic2cpu + map * CYCLE_MAP_ENTRIES;
    cpu2antic_ptr = cpu2antic + map * CYCLE_MAP_ENTRIES;
}

// Where the line above was in GTIA mode 11 and this one is not, its pixels still glow.
static void mode11_afterglow(void) {
    // Without a PRIOR write on either line both lines keep one value: nothing glows, and the
    // positions stay as they are.
    if (prevline_prior_pos == curline_prior_pos && curline_prior_pos == prior_curpos) return;
    int s = curline_prior_pos;
    int x = left_border_start;
    bool first_row = scrn_ptr == (atari_screen != nullptr ? atari_screen : spare_screen);
    uint16_t *row = reinterpret_cast<uint16_t *>(scrn_ptr);
    for (;;) {
        uint8_t cur = prior_val_buf[curline_prior_pos];
        uint8_t prev = prior_val_buf[prevline_prior_pos];
        int e;
        bool last = false;
        if (prevline_prior_pos == s) {
            if (curline_prior_pos == prior_curpos) {
                e = right_border_end;
                last = true;
            } else {
                curline_prior_pos = (curline_prior_pos + 1) % PRIOR_BUF_SIZE;
                e = prior_pos_buf[curline_prior_pos];
            }
        } else if (curline_prior_pos == prior_curpos) {
            prevline_prior_pos = (prevline_prior_pos + 1) % PRIOR_BUF_SIZE;
            e = prior_pos_buf[prevline_prior_pos];
        } else {
            int np = (prevline_prior_pos + 1) % PRIOR_BUF_SIZE;
            int nc = (curline_prior_pos + 1) % PRIOR_BUF_SIZE;
            if (prior_pos_buf[np] < prior_pos_buf[nc]) {
                prevline_prior_pos = np;
                e = prior_pos_buf[np];
            } else {
                curline_prior_pos = nc;
                e = prior_pos_buf[nc];
            }
        }
        if (!first_row && prev >= 0xc0 && cur < 0xc0 && e > left_border_start && x < e &&
            x < right_border_end) {
            int end = e < right_border_end ? e : right_border_end;
            for (int i = x; i < end; i++)
                row[i] |= row[i - ATARI_WIDTH / 2];
        }
        if (last) break;
        if (e > x) x = e;
    }
    prevline_prior_pos = s;
    curline_prior_pos = prior_curpos;
}

// The line counter moves on within the mode line, except on the blank lines that repeat a JVB.
static void advance_dctr(void) {
    if (dl_running || ANTIC_PlayfieldLine()) dctr = (dctr + 1) & 0x0f;
}

// Skipped-frame line: whole-line DMA counts, no drawing.
static void skipped_line(void) {
    end_of_mode_line<false>();
    if (ANTIC_PlayfieldLine()) {
        int fetch = 0;
        if (need_load) {
            fetch += load_cycles[md];
            if (anticmode <= 5) fetch += before_cycles[md] - extra_cycles[md];
        }
        if (anticmode <= 7) fetch += font_cycles[md];
        xpos += fetch;
    }
    finish_undrawn_line();
    advance_dctr();
    ypos++;
}

static void drawn_line(void) {
    cur_screen_pos = DRAW_WINDOW_LEFT;
    xpos = antic2cpu_ptr[xpos];
    end_of_mode_line<true>();
    new_pm_scanline();
    GO(antic2cpu_ptr[LINE_C]);
    xpos = cpu2antic_ptr[xpos] - LINE_C;
    screenline_cpu_clock += LINE_C;
    ypos++;
    update_pmpl_colls();
    draw_partial_scanline(cur_screen_pos, DRAW_WINDOW_END);
    end_of_line_changes();
    if (ANTIC_PlayfieldLine()) mode11_afterglow();
    cur_screen_pos = NOT_DRAWING;
    if (ypos == break_ypos - 1000) {
        antic_marker_flip ^= 1;
        if (antic_marker_flip)
            memset(scrn_ptr + 2 * left_border_start, 0x0f, 2 * (right_border_end - left_border_start));
    }
    scrn_ptr += ATARI_WIDTH;
    advance_dctr();
}

void ANTIC_Frame(int draw_display) {
    if (!tables_built) build_tables();
    ypos = 0;
    while (ypos < FIRST_DL_LINE)
        blank_line();
    scrn_ptr = atari_screen != nullptr ? atari_screen : spare_screen;
    cur_screen_pos = NOT_DRAWING;
    need_dl = 1;
    in_vscrol_region = 0;
    dl_running = 1;
    // PRIOR writes of the vertical blank are in effect from the first line on.
    curline_prior_pos = prevline_prior_pos = prior_curpos;
    while (ypos < VBLANK_LINE) {
        if ((mouse_mode == MOUSE_PEN || mouse_mode == MOUSE_GUN) && (ypos >> 1) == PENV_input) {
            PENH = PENH_input;
            PENV = (uint8_t)(ypos >> 1);
            if (GRACTL & GRACTL_LATCH) TRIG_latch[mouse_port & 3] = 0;
        }
        POKEY_Scanline();
        player_missile_dma();
        need_load = 0;
        if (need_dl) fetch_instruction();
        choose_cycle_map();
        if ((IR & (IR_LMS | IR_MODE)) == 0x01 && (DMACTL & DMACTL_DLIST)) { // JMP
            dlist = ANTIC_GetDLWord(&dlist);
            xpos += 2;
        }
        if (draw_display)
            drawn_line();
        else
            skipped_line();
    }
    antic2cpu_ptr = antic2cpu;
    cpu2antic_ptr = cpu2antic;
    POKEY_Scanline();
    raise_nmi<false>(NMIST_VBI, NMIEN_VBI);
    finish_undrawn_line();
    ypos++;
    while (ypos < tv_mode)
        blank_line();
    ypos = 0;
}

// ---- State file ----

// The mode line's state as the fetch of IR sets it, for a state read back from a file: a
// region end (vscrol_off) only after an instruction without vertical scrolling.
static void adopt_instruction(void) {
    anticmode = IR & IR_MODE;
    md = mode_type[IR & 0x1f];
    need_load = 0;
    vscrol_off = (vscrol_off != 0 && !(IR & IR_VSCROL)) ? 1 : 0;
    if (vscrol_off)
        lastline = VSCROL;
    else if (anticmode == 0)
        lastline = (IR >> 4) & 7;
    else
        lastline = normal_lastline[anticmode];
    draw_antic_ptr_changed = 0;
    if (anticmode > 1) draw_antic_ptr = draw_antic_table[PRIOR >> PRIOR_GTIA_SHIFT][anticmode];
    saved_draw_antic_ptr = draw_antic_ptr;
}

static int clamp_to(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// DMACTL, CHACTL, PMBASE and CHBASE are loaded beside the registers, to be written again.
void AnticState(StateStream &s) {
    uint8_t dmactl = DMACTL, chactl = CHACTL, pmbase = PMBASE, chbase = CHBASE;
    s.u8(dmactl);
    s.u8(chactl);
    s.u8(HSCROL);
    s.u8(VSCROL);
    s.u8(pmbase);
    s.u8(chbase);
    s.u8(NMIEN);
    s.u8(NMIST);
    s.u8(IR);
    s.u8(anticmode);
    s.u8(dctr);
    s.u8(lastline);
    s.u8(need_dl);
    s.u8(vscrol_off);
    s.u16(dlist);
    s.u16(screenaddr);
    s.i32(xpos);
    s.i32(xpos_limit);
    s.i32(ypos);
    if (!s.loading()) return;
    // The scroll registers and line counters are 4 bits wide and the processor stands within
    // a line of the frame; a damaged file's values are brought into that range.
    HSCROL &= 0x0f;
    VSCROL &= 0x0f;
    dctr &= 0x0f;
    need_dl = need_dl != 0;
    // What the instruction decides is taken from it, not from the file, so that the mode, the
    // fetch class and the drawing routine always belong together (a routine of wider units
    // than the fetch class would draw past the row): the mode, its fetch class and routine,
    // and the mode line's last line as the instruction's fetch sets it.
    adopt_instruction();
    xpos = clamp_to(xpos, -LINE_C, LINE_C);
    xpos_limit = clamp_to(xpos_limit, -LINE_C, LINE_C);
    ypos = clamp_to(ypos, 0, tv_mode);
    // Nothing waits from the machine that ran before: no WSYNC halt, no delayed DMACTL.
    wsync_halt = 0;
    delayed_wsync = 0;
    dmactl_changed = 0;
    // DMACTL is written from off, so that the write takes effect at once wherever the
    // processor stands in its line.
    DMACTL = 0;
    ANTIC_PutByte(ANTIC_OFFSET_DMACTL, dmactl);
    ANTIC_PutByte(ANTIC_OFFSET_CHACTL, chactl);
    ANTIC_PutByte(ANTIC_OFFSET_PMBASE, pmbase);
    ANTIC_PutByte(ANTIC_OFFSET_CHBASE, chbase);
}
