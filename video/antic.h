// ANTIC: the frame and scanline timing shared with the processor and POKEY (ANTIC_Frame runs
// a frame line by line, the processor in the cycles that ANTIC's DMA leaves free), the display
// list with its interrupts, scrolling and jumps, the DMA of screen, font, player/missile and
// display-list data, WSYNC, VCOUNT, the light-pen latches and the register file. Mid-line
// register writes are converted from processor time to ANTIC time and to the screen position
// where they take effect.
// Not here: the drawing of a line (video/playfield), players, missiles and colours
// (video/gtia), the DMA cycle maps themselves (video/cycle_map).
//
// Needs: GO, NMI and regPC of the processor; POKEY_Scanline; GTIA's player/missile line,
//   collisions and registers (GRAFP, GRAFM, VDELAY, GRACTL, PRIOR, TRIG_latch); the playfield's
//   drawing routines and draw_partial_scanline; the cycle maps; the memory map (memory, attrib,
//   antic_xe_ptr, Zelmorix_GetByte); the pointer device's mode and light-pen position; tv_mode.
// Gives: ANTIC_Frame to the frame driver; the register page to the memory map; the line timing
//   (xpos, xpos_limit, ypos, screenline_cpu_clock, wsync_halt) to the processor, POKEY and the
//   sound; ANTIC_CurrentCycle and the beam position of a write to GTIA and POKEY; the mode
//   line's state and width tables to the playfield drawing; its section of the state file.
#pragma once
#include "video/cycle_map.h"
#include <cstdint>

constexpr int NOT_DRAWING = -999;                 // cur_screen_pos while no line is drawn cycle by cycle
constexpr int LINE_C = 114;                       // machine cycles per scanline
constexpr int WSYNC_C = 106;                      // ANTIC cycle at which a WSYNC wait ends
constexpr int CYCLE_MAP_SIZE = CYCLE_MAP_ENTRIES; // entries of one cycle map (ANTIC cycles 0..122)

// A register write in ANTIC cycle c takes visible effect at screen position (colour clock)
// 2c - delay. The delays, by what the write changes:
constexpr int BEAM_DELAY_WRITE = 37;  // colour registers, DMACTL, HSCROL and GTIA's other writes
constexpr int BEAM_DELAY_PRIOR = 35;  // PRIOR
constexpr int BEAM_DELAY_INVERT = 33; // CHACTL's inversion
constexpr int BEAM_DELAY_BLANK = 30;  // CHACTL's blanking
constexpr int BEAM_DELAY_GRAFP = 3;   // GRAFPn: a player at this horizontal position or later
                                      // has not been shown yet
constexpr int BEAM_DELAY_HPOSP = 1;   // HPOSPn: the beam against the old and new horizontal
                                      // positions
// The screen position of a write in ANTIC cycle `cycle` with the given delay.
constexpr int ANTIC_BeamPosition(int cycle, int delay) {
    return 2 * cycle - delay;
}

// Register offsets (low nibble of the address in page 0xD4).
constexpr int ANTIC_OFFSET_DMACTL = 0x00; // W: DMA control
constexpr int ANTIC_OFFSET_CHACTL = 0x01; // W: character control
constexpr int ANTIC_OFFSET_DLISTL = 0x02; // W: display list pointer low
constexpr int ANTIC_OFFSET_DLISTH = 0x03; // W: display list pointer high
constexpr int ANTIC_OFFSET_HSCROL = 0x04; // W: horizontal scroll
constexpr int ANTIC_OFFSET_VSCROL = 0x05; // W: vertical scroll
constexpr int ANTIC_OFFSET_PMBASE = 0x07; // W: player/missile base
constexpr int ANTIC_OFFSET_CHBASE = 0x09; // W: character base
constexpr int ANTIC_OFFSET_WSYNC = 0x0a;  // W: wait for horizontal sync
constexpr int ANTIC_OFFSET_VCOUNT = 0x0b; // R: vertical line counter
constexpr int ANTIC_OFFSET_PENH = 0x0c;   // R: light pen horizontal
constexpr int ANTIC_OFFSET_PENV = 0x0d;   // R: light pen vertical
constexpr int ANTIC_OFFSET_NMIEN = 0x0e;  // W: NMI enable
constexpr int ANTIC_OFFSET_NMIRES = 0x0f; // W: NMI status reset
constexpr int ANTIC_OFFSET_NMIST = 0x0f;  // R: NMI status

// DMACTL bits.
constexpr uint8_t DMACTL_WIDTH = 0x03;      // playfield width: 0 none, 1 narrow, 2 normal, 3 wide
constexpr uint8_t DMACTL_MISSILES = 0x04;   // missile DMA
constexpr uint8_t DMACTL_PLAYERS = 0x08;    // player DMA (which fetches the missiles as well)
constexpr uint8_t DMACTL_SINGLELINE = 0x10; // single-line player/missile resolution
constexpr uint8_t DMACTL_DLIST = 0x20;      // display-list DMA
constexpr int WIDTH_NARROW = 1;             // DMACTL & DMACTL_WIDTH of the three playfields
constexpr int WIDTH_NORMAL = 2;
constexpr int WIDTH_WIDE = 3;
// CHACTL bits.
constexpr uint8_t CHACTL_BLANK = 0x01;   // blank characters with bit 7 set
constexpr uint8_t CHACTL_INVERT = 0x02;  // invert characters with bit 7 set
constexpr uint8_t CHACTL_REFLECT = 0x04; // show characters upside down
// NMIEN bits, and the NMIST values ANTIC sets.
constexpr uint8_t NMIEN_DLI = 0x80;   // display-list interrupts enabled
constexpr uint8_t NMIEN_VBI = 0x40;   // vertical-blank interrupts enabled
constexpr uint8_t NMIST_DLI = 0x9f;   // a display-list interrupt came last
constexpr uint8_t NMIST_VBI = 0x5f;   // a vertical-blank interrupt came last
constexpr uint8_t NMIST_RESET = 0x1f; // after NMIRES or a machine reset
// Display-list instruction bits.
constexpr uint8_t IR_MODE = 0x0f;   // the ANTIC mode (0 blank lines, 1 jump)
constexpr uint8_t IR_HSCROL = 0x10; // horizontal scrolling
constexpr uint8_t IR_VSCROL = 0x20; // vertical scrolling
constexpr uint8_t IR_LMS = 0x40;    // load memory scan (modes 2-15), wait for vertical blank (mode 1)
constexpr uint8_t IR_DLI = 0x80;    // display-list interrupt on the mode line's last line

// Line timing.
extern int xpos;       // processor's position in the current line
extern int xpos_limit; // where the current GO call stops
extern int ypos;       // current scanline
// Machine cycles at the start of the current line. It wraps at 2^32 (every 40 emulated minutes):
// compare two machine times only by their difference, taken as a signed 32-bit delta
// (ANTIC_CycleDelta).
extern uint32_t screenline_cpu_clock;
extern uint8_t wsync_halt;     // the processor waits for the end of the line
extern int delayed_wsync;      // the WSYNC halt ends one cycle later
extern int cur_screen_pos;     // drawn up to this position, NOT_DRAWING when not drawing
extern uint8_t DELAYED_DMACTL; // a DMACTL write waiting for the end of the line
extern int dmactl_changed;     // DELAYED_DMACTL is pending
// Registers.
extern uint8_t DMACTL;     // DMA control
extern uint8_t CHACTL;     // character control
extern uint8_t HSCROL;     // horizontal scroll (4 bits)
extern uint8_t VSCROL;     // vertical scroll (4 bits)
extern uint8_t PMBASE;     // player/missile base page
extern uint8_t CHBASE;     // character base page
extern uint8_t NMIEN;      // NMI enable: bit 7 display-list, bit 6 vertical-blank interrupts
extern uint8_t NMIST;      // NMI status
extern uint8_t PENH;       // light-pen latch, horizontal
extern uint8_t PENV;       // light-pen latch, vertical
extern uint8_t PENH_input; // light-pen position given by the input devices, horizontal
extern uint8_t PENV_input; // light-pen position given by the input devices, vertical
// Display list.
extern uint16_t dlist;      // display-list counter (advances within its 1 KB block)
extern uint8_t IR;          // current instruction
extern uint8_t anticmode;   // IR & IR_MODE
extern uint8_t dctr;        // line within the mode line
extern uint8_t lastline;    // dctr of the mode line's last line
extern uint8_t need_dl;     // fetch an instruction at the start of the next line
extern uint8_t vscrol_off;  // the mode line ends a vertically scrolled region
extern uint16_t screenaddr; // screen memory counter (advances within its 4 KB block)
extern int md;              // fetch class of the mode line (0-5)
extern uint8_t need_load;   // first line of the mode line: screen data still to fetch
// Width tables, indexed by md.
extern int chars_read[6];      // bytes of screen data fetched
extern int chars_displayed[6]; // fetched units drawn
extern int x_min[6];           // position of the first drawn unit
extern int ch_offset[6];       // index of the first drawn byte in the fetched data
extern int load_cycles[6];     // undrawn frames: screen-data cycles
extern int font_cycles[6];     // undrawn frames: font cycles
extern int before_cycles[6];   // undrawn frames: correction of character lines
extern int extra_cycles[6];    // undrawn frames: correction of character lines
extern int left_border_chars;  // 4-position units of left border from position 12
extern int right_border_start; // first position of the right border
extern int left_border_start;  // first position of the left border (DRAW_WINDOW_LEFT between draws)
extern int right_border_end;   // end of the right border (DRAW_WINDOW_END between draws)
// Player/missile DMA.
extern uint8_t player_dma_enabled;  // DMACTL_PLAYERS
extern uint8_t missile_dma_enabled; // DMACTL_MISSILES or DMACTL_PLAYERS
extern uint8_t singleline;          // DMACTL_SINGLELINE: single-line resolution
extern uint8_t player_gra_enabled;  // GRACTL_PLAYERS
extern uint8_t missile_gra_enabled; // GRACTL_MISSILES
extern uint8_t player_flickering;   // player graphics on, player DMA off
extern uint8_t missile_flickering;  // missile graphics on, missile DMA off
extern uint16_t pmbase_s;           // single-line player/missile base
extern uint16_t pmbase_d;           // double-line player/missile base
// Mode-11 afterglow: PRIOR log entries in effect at the start of the current/previous line.
extern int curline_prior_pos;
extern int prevline_prior_pos;
// Debug line marker: scanline break_ypos - 1000 is drawn white every second time.
extern int antic_marker_flip; // the marker toggle
// Pointers (state files skip them).
extern int *antic2cpu_ptr; // ANTIC cycle -> processor cycle map of the current line
extern int *cpu2antic_ptr; // processor cycle -> ANTIC cycle map of the current line

// Take "-artif", build the lookup tables and the cycle maps.
int ANTIC_Initialise(int *argc, char *argv[]);
// Machine reset: NMIST = 0x1F, NMIEN = 0, DMA off.
void ANTIC_Reset(void);
// Run one frame of tv_mode scanlines; draw_display says whether to draw it.
void ANTIC_Frame(int draw_display);
// Register read and write.
uint8_t ANTIC_GetByte(uint16_t addr);
void ANTIC_PutByte(uint16_t addr, uint8_t byte);
// Read a display-list byte as ANTIC does and advance the address within its 1 KB block.
uint8_t ANTIC_GetDLByte(uint16_t *paddr);
// Two such bytes, low first (with the player-flicker latch on the first).
uint16_t ANTIC_GetDLWord(uint16_t *paddr);
// The current ANTIC cycle (processor time converted back while a line is drawn). Inline: POKEY
// asks for it at every RANDOM read.
inline int ANTIC_CurrentCycle(void) {
    return cur_screen_pos == NOT_DRAWING ? xpos : cpu2antic_ptr[xpos];
}
// The machine time now: cycles at the start of this line plus the cycle within it (wrapping).
inline uint32_t ANTIC_MachineCycle(void) {
    return screenline_cpu_clock + (uint32_t)xpos;
}
// Machine time `to` minus machine time `from`, right across the wrap for times less than 2^31
// cycles (20 minutes) apart.
inline int32_t ANTIC_CycleDelta(uint32_t to, uint32_t from) {
    return (int32_t)(to - from);
}
// The current line has a playfield (a mode above 1 and a non-zero width).
inline bool ANTIC_PlayfieldLine(void) {
    return anticmode > 1 && (DMACTL & DMACTL_WIDTH) != 0;
}
// player_flickering and missile_flickering from the DMA and graphics switches (DMACTL, GRACTL).
void ANTIC_UpdateFlickering(void);
// Draw the current line up to position p (nothing when not drawing or already past it).
void update_scanline_to(int p);
// Draw to the position of an ordinary register write (BEAM_DELAY_WRITE).
void update_scanline(void);
// Draw to the position of a PRIOR write (BEAM_DELAY_PRIOR).
void update_scanline_prior(void);
class StateStream; // core/statesav.h
// The ANTIC section of the state file; loading writes DMACTL, CHACTL, PMBASE and CHBASE again so
// that the derived state is rebuilt.
void AnticState(StateStream &s);
