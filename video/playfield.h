// ANTIC playfield drawing: one scanline of ANTIC/GTIA state into the screen buffer, whole or
// in pieces (draw_partial_scanline), the screen-data fetch, the borders, every ANTIC mode in
// normal and GTIA 9/10/11 colour, the late-DMA and GTIA-mode glitches, and artifacting.
// Not here: when a line is drawn and what its registers are (video/antic), the colour and
// priority lookups and the player/missile line (video/gtia).
//
// Needs: the mode line's state and width tables, the border globals and the current row
//   (ANTIC); cl_lookup, pm_lookup_ptr, pm_scanline, the GTIA-mode tables and the colour
//   registers (GTIA); memory, antic_xe_ptr and CopyFromMem for screen and font data.
// Gives: draw_partial_scanline and the routine table to ANTIC and GTIA; ANTIC_memory and the
//   character controls to ANTIC's register writes; the drawn window's edges to both.
#pragma once
#include <cstdint>

// A drawing routine: n units of screen data from antic_memptr, drawn at the row word ptr with
// the player/missile line from pm.
typedef void (*draw_antic_fn)(int n, const uint8_t *antic_memptr, uint16_t *ptr, const uint8_t *pm);
// A blank-line routine: positions left_border_start .. right_border_end - 1 of the row.
typedef void (*draw_blank_fn)(void);

// The drawn window of a row, in positions (colour clocks): between draws the border globals
// left_border_start and right_border_end hold these edges.
constexpr int DRAW_WINDOW_LEFT = 12; // first drawn position
constexpr int DRAW_WINDOW_END = 180; // end of the drawn positions

constexpr int ANTIC_MEMORY_SIZE = 56; // 4 margin bytes, up to 48 fetched, room for a look-ahead

extern uint8_t ANTIC_memory[ANTIC_MEMORY_SIZE]; // screen data of the mode line from index 4
// A piece of the line is being drawn. Its screen-data fetch reads the chips for screen memory
// in 0xD000-0xDFFF, as ANTIC's DMA reads the bus: such a read answers the register's value and
// must not catch the line up (that would draw the same piece again, without end).
extern uint8_t drawing_scanline;
// Character controls.
extern uint16_t chbase_20;        // font base, low 3 bits 7 while reflecting
extern uint8_t invert_mask;       // 0x80 when characters with bit 7 are inverted
extern uint8_t blank_mask;        // 0xE0 when characters with bit 7 are blanked, else 0x60
extern uint8_t blank_lookup[256]; // non-zero: the glyph of (c & blank_mask) is shown
extern uint8_t dmactl_bug_chdata; // data shown by the late-DMA routine of modes 2, 3, 15
// High-resolution lookups by pixel pair 00, 01, 10, 11.
extern uint16_t hires_lookup_l[4]; // COLPF1 luminance in the set pixels
extern uint16_t hires_lookup_m[4]; // masks clearing those luminances
extern uint16_t hires_lookup_n[4]; // the finished words without players
// Constant tables.
extern uint8_t playfield_lookup[257];    // 2-bit code in bits 7-6 -> colour offset (0x100: PF3)
extern uint8_t mode_e_an_lookup[256];    // a pixel pair in any pair position -> GTIA code
extern const uint8_t gtia_10_lookup[16]; // GTIA mode 10 value -> playfield colour offset
extern const uint8_t gtia_10_pm[16];     // GTIA mode 10 value -> player bit
// Per-line scratch.
extern uint16_t lookup2[256];                 // finished words per pixel code
constexpr int AN_SCANLINE_SIZE = 224;         // positions, with room for a scrolled class-2 line
extern uint8_t an_scanline[AN_SCANLINE_SIZE]; // 2-bit GTIA code per position
// Artifacting.
extern int global_artif_mode; // 0 off, 1-4 the colour sets
extern uint32_t art_lookup_normal[256], art_lummask_normal[256], art_bkmask_normal[256];
extern uint32_t art_lookup_reverse[256], art_lummask_reverse[256], art_bkmask_reverse[256];
extern uint16_t art_normal_colpf1_save, art_normal_colpf2_save;
extern uint16_t art_reverse_colpf1_save, art_reverse_colpf2_save;
// Pointers and open files (this module has no state-file section).
extern uint8_t *scrn_ptr;                     // row of the line being drawn
extern draw_antic_fn draw_antic_ptr;          // routine of the current line
extern draw_antic_fn saved_draw_antic_ptr;    // routine to restore after a one-line substitution
extern uint8_t draw_antic_ptr_changed;        // draw_antic_ptr is substituted for this line
extern draw_blank_fn draw_antic_0_ptr;        // blank-line routine of the current PRIOR
extern draw_antic_fn draw_antic_table[4][16]; // by PRIOR bits 7-6 and ANTIC mode
extern uint32_t *art_curtable, *art_curlummask, *art_curbkmask;
extern uint16_t *art_curpf1_save, *art_curpf2_save;

// Build the constant tables.
void PLAYFIELD_InitTables(void);
// Draw positions from .. to - 1 of the current row.
void draw_partial_scanline(int from, int to);
// Fetch the screen data of the mode line into ANTIC_memory.
void antic_load(void);
// Install the routines and tables of global_artif_mode.
void ANTIC_UpdateArtifacting(void);
// Blank-line routines.
void draw_antic_0(void);
void draw_antic_0_gtia10(void);
void draw_antic_0_gtia11(void);
// Routines substituted by glitches.
void draw_antic_2_dmactl_bug(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm);
void draw_antic_0_dmactl_bug(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm);
void draw_antic_f_gtia_bug(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm);
// Store one pixel, or fill bytes with the low 8 bits of value (overlays and the text menu).
void video_putbyte(uint8_t *ptr, uint8_t value);
void video_memset(uint8_t *ptr, int value, int len);
// The whole screen changes (nothing to do: every frame is drawn whole).
void entire_screen_dirty(void);
