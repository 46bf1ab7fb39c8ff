// ANTIC: the frame and scanline timing shared with the processor and POKEY, the display list,
// the DMA of screen, font, player/missile and display-list data, the interrupts, WSYNC and
// VCOUNT, and the register file. The drawing of the playfield is in video/playfield.
#pragma once
#include <cstdint>

constexpr int NOT_DRAWING = -999;   // cur_screen_pos while no line is drawn cycle by cycle
constexpr int LINE_C = 114;         // machine cycles per scanline
constexpr int WSYNC_C = 106;        // ANTIC cycle at which a WSYNC wait ends
constexpr int CYCLE_MAP_SIZE = 123; // entries of one cycle map (ANTIC cycles 0..122)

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

// Line timing.
extern int xpos;                 // processor's position in the current line
extern int xpos_limit;           // where the current GO call stops
extern int ypos;                 // current scanline
extern int screenline_cpu_clock; // machine cycles at the start of the current line
extern uint8_t wsync_halt;       // the processor waits for the end of the line
extern int delayed_wsync;        // the WSYNC halt ends one cycle later
extern int cur_screen_pos;       // drawn up to this position, NOT_DRAWING when not drawing
extern uint8_t DELAYED_DMACTL;   // a DMACTL write waiting for the end of the line
extern int dmactl_changed;       // DELAYED_DMACTL is pending
// Registers.
extern uint8_t DMACTL; // DMA control
extern uint8_t CHACTL; // character control
extern uint8_t HSCROL; // horizontal scroll (4 bits)
extern uint8_t VSCROL; // vertical scroll (4 bits)
extern uint8_t PMBASE; // player/missile base page
extern uint8_t CHBASE; // character base page
extern uint8_t NMIEN;  // NMI enable: bit 7 display-list, bit 6 vertical-blank interrupts
extern uint8_t NMIST;  // NMI status
extern uint8_t PENH;   // light-pen latch, horizontal
extern uint8_t PENV;   // light-pen latch, vertical
extern uint8_t PENH_input; // light-pen position given by the input devices, horizontal
extern uint8_t PENV_input; // light-pen position given by the input devices, vertical
// Display list.
extern uint16_t dlist;      // display-list counter (advances within its 1 KB block)
extern uint8_t IR;          // current instruction
extern uint8_t anticmode;   // IR & 0x0F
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
extern int left_border_start;  // first position of the left border (12 between draws)
extern int right_border_end;   // end of the right border (180 between draws)
// Player/missile DMA.
extern uint8_t player_dma_enabled;  // DMACTL bit 3
extern uint8_t missile_dma_enabled; // DMACTL bits 2 or 3
extern uint8_t singleline;          // DMACTL bit 4: single-line resolution
extern uint8_t player_gra_enabled;  // GRACTL bit 1
extern uint8_t missile_gra_enabled; // GRACTL bit 0
extern uint8_t player_flickering;   // player graphics on, player DMA off
extern uint8_t missile_flickering;  // missile graphics on, missile DMA off
extern uint16_t pmbase_s;           // single-line player/missile base
extern uint16_t pmbase_d;           // double-line player/missile base
// Light pen inputs are the input devices' (devices/input.h).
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
// The current ANTIC cycle (processor time converted back while a line is drawn).
int ANTIC_CurrentCycle(void);
// Draw the current line up to position p (nothing when not drawing or already past it).
void update_scanline_to(int p);
// Draw to the position of an ordinary register write (2A - 37).
void update_scanline(void);
// Draw to the position of a PRIOR write (2A - 35).
void update_scanline_prior(void);
// The ANTIC section of the state file; reading writes DMACTL, CHACTL, PMBASE and CHBASE again so
// that the derived state is rebuilt.
void AnticStateSave(void);
void AnticStateRead(void);
