// ANTIC: the line timing shared with the processor and POKEY, the registers,
// and the frame loop that runs the processor scanline by scanline.
#pragma once
#include <cstdint>

constexpr int NOT_DRAWING = -999; // cur_screen_pos while no line is drawn cycle by cycle
constexpr int LINE_C = 114;       // machine cycles per scanline
constexpr int WSYNC_C = 106;      // ANTIC cycle at which a WSYNC wait ends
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
extern int cur_screen_pos;       // drawing position, NOT_DRAWING when not drawing
// Registers.
extern uint8_t NMIEN; // NMI enable
extern uint8_t NMIST; // NMI status
extern uint8_t PENH_input; // light pen position from the input devices (horizontal)
extern uint8_t PENV_input; // light pen position from the input devices (vertical)
// Pointers (state files skip them).
extern int *antic2cpu_ptr; // ANTIC cycle -> processor cycle map of the current line
extern int *cpu2antic_ptr; // processor cycle -> ANTIC cycle map of the current line

// Build the tables and take the options.
int ANTIC_Initialise(int *argc, char *argv[]);
// Machine reset: NMIEN cleared, NMIST = 0x1F.
void ANTIC_Reset(void);
// Run one frame of tv_mode scanlines; draw_display says whether to draw it.
void ANTIC_Frame(int draw_display);
// Register read and write.
uint8_t ANTIC_GetByte(uint16_t addr);
void ANTIC_PutByte(uint16_t addr, uint8_t byte);
