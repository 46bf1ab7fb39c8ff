// GTIA: the colour and player/missile chip. Its registers, the colour lookup cl_lookup and the
// priority row pm_lookup_ptr that the drawing reads, the player/missile picture of each drawn
// line, the collisions, GTIA modes 9/10/11 (through set_prior), the console keys and speaker
// bit, and the joystick triggers with their latches.
// Not here: the drawing of pixels (video/playfield), the player/missile DMA (video/antic), the
// console speaker's sound (sound/pokeysnd).
//
// Needs: the current ANTIC cycle, the beam position of a write and the partial draws
//   (update_scanline, update_scanline_prior) of ANTIC; the playfield's routine table and
//   high-resolution lookups; Update_consol_sound; key_consol, press_space and the trigger
//   inputs of the input devices; hold_start and tv_mode.
// Gives: the register page to the memory map; GTIA_Frame to the frame driver; the colour and
//   priority lookups and pm_scanline to the drawing; GRAF*, VDELAY, GRACTL, PRIOR and TRIG_latch
//   to ANTIC; atari_speaker to the sound; its section of the state file.
#pragma once
#include <cstdint>

// Register offsets (address & 0x1F); write name / read name.
constexpr int GTIA_OFFSET_HPOSP0 = 0x00; // W: player 0 position / R: M0PF
constexpr int GTIA_OFFSET_HPOSM0 = 0x04; // W: missile 0 position / R: P0PF
constexpr int GTIA_OFFSET_SIZEP0 = 0x08; // W: player 0 width / R: M0PL
constexpr int GTIA_OFFSET_SIZEM = 0x0c;  // W: missile widths / R: P0PL
constexpr int GTIA_OFFSET_GRAFP0 = 0x0d; // W: player 0 graphics / R: P1PL
constexpr int GTIA_OFFSET_GRAFP3 = 0x10; // W: player 3 graphics / R: TRIG0
constexpr int GTIA_OFFSET_GRAFM = 0x11;  // W: missile graphics / R: TRIG1
constexpr int GTIA_OFFSET_COLPM0 = 0x12; // W: player 0 colour / R: TRIG2
constexpr int GTIA_OFFSET_COLPM3 = 0x15; // W: player 3 colour / R: 0x0F
constexpr int GTIA_OFFSET_PAL = 0x14;    // R: television system
constexpr int GTIA_OFFSET_COLPF0 = 0x16; // W: playfield 0 colour
constexpr int GTIA_OFFSET_COLPF1 = 0x17; // W: playfield 1 colour
constexpr int GTIA_OFFSET_COLPF2 = 0x18; // W: playfield 2 colour
constexpr int GTIA_OFFSET_COLPF3 = 0x19; // W: playfield 3 colour
constexpr int GTIA_OFFSET_COLBK = 0x1a;  // W: background colour
constexpr int GTIA_OFFSET_PRIOR = 0x1b;  // W: priority, fifth player, multicolour, GTIA mode
constexpr int GTIA_OFFSET_VDELAY = 0x1c; // W: vertical delay
constexpr int GTIA_OFFSET_GRACTL = 0x1d; // W: graphics control
constexpr int GTIA_OFFSET_HITCLR = 0x1e; // W: clear collisions
constexpr int GTIA_OFFSET_CONSOL = 0x1f; // W: speaker and key lines / R: console keys

// GRACTL bits.
constexpr uint8_t GRACTL_MISSILES = 0x01; // missile graphics from DMA
constexpr uint8_t GRACTL_PLAYERS = 0x02;  // player graphics from DMA
constexpr uint8_t GRACTL_LATCH = 0x04;    // latch the triggers
// VDELAY bits: bit n delays missile n, bit 4 + n player n, to odd lines.
constexpr uint8_t VDELAY_MISSILES = 0x0f;
constexpr uint8_t VDELAY_PLAYER0 = 0x10;
// PRIOR bits 3-0 set the priority of players and playfields; bits 7-6 choose the GTIA mode:
// 01 mode 9, 10 mode 10, 11 mode 11. Bit 6 is also what keeps the mode 9 and 11 tables current.
constexpr uint8_t PRIOR_PRIORITY = 0x0f;
constexpr uint8_t PRIOR_GTIA9 = 0x40;
constexpr uint8_t PRIOR_GTIA10 = 0x80;
constexpr uint8_t PRIOR_GTIA11 = 0xc0;
constexpr int PRIOR_GTIA_SHIFT = 6; // PRIOR >> 6: the row of the drawing routines
// CONSOL bits.
constexpr uint8_t CONSOL_SPEAKER = 0x08; // written as 0: the console speaker's bit is on

// cl_lookup indices (colour offsets are twice these).
constexpr int L_BAK = 0x00; // background
constexpr int L_PF0 = 0x40; // playfield 0
constexpr int L_PF1 = 0x50; // playfield 1
constexpr int L_PF2 = 0x60; // playfield 2
constexpr int L_PF3 = 0x70; // playfield 3
constexpr int L_COLL = 13;  // + playfield index: the collision accumulator of that playfield

// Registers.
extern uint8_t HPOSP[4], HPOSM[4], SIZEP[4], SIZEM, GRAFP[4], GRAFM;
extern uint8_t COLPM[4], COLPF[4], COLBK, PRIOR, VDELAY, GRACTL;
// The registers by their hardware names.
inline uint8_t &HPOSP0 = HPOSP[0], &HPOSP1 = HPOSP[1], &HPOSP2 = HPOSP[2], &HPOSP3 = HPOSP[3];
inline uint8_t &HPOSM0 = HPOSM[0], &HPOSM1 = HPOSM[1], &HPOSM2 = HPOSM[2], &HPOSM3 = HPOSM[3];
inline uint8_t &SIZEP0 = SIZEP[0], &SIZEP1 = SIZEP[1], &SIZEP2 = SIZEP[2], &SIZEP3 = SIZEP[3];
inline uint8_t &GRAFP0 = GRAFP[0], &GRAFP1 = GRAFP[1], &GRAFP2 = GRAFP[2], &GRAFP3 = GRAFP[3];
inline uint8_t &COLPM0 = COLPM[0], &COLPM1 = COLPM[1], &COLPM2 = COLPM[2], &COLPM3 = COLPM[3];
inline uint8_t &COLPF0 = COLPF[0], &COLPF1 = COLPF[1], &COLPF2 = COLPF[2], &COLPF3 = COLPF[3];
// Collisions.
extern uint8_t P1PL, P2PL, P3PL, P0PL, M0PL, M1PL, M2PL, M3PL;
extern uint8_t P1PL_T, P2PL_T, P3PL_T, M0PL_T, M1PL_T, M2PL_T, M3PL_T;
extern int hitclr_pos;       // position of a HITCLR on this line, 0 when none
extern int collision_curpos; // player collisions of this line added up to here
// Players and missiles.
extern uint32_t hposp_mask[4];        // clipping mask of each player's pattern
extern uint32_t grafp_lookup[4][256]; // pixel patterns by width row
extern int global_sizem[4];           // missile pixel widths
extern uint8_t pm_scanline_area[296]; // pm_scanline with margins for off-screen positions
extern uint8_t *const pm_scanline;    // the player/missile line, one byte per position
extern uint8_t pm_dirty;              // some pm_scanline bit may be set
// Colours.
extern uint16_t cl_lookup[128];              // doubled colours by playfield part + player code
extern uint32_t lookup_gtia9[16];            // GTIA mode 9 colours
extern uint32_t lookup_gtia11[16];           // GTIA mode 11 colours
extern uint8_t pm_lookup_table[20][256];     // player/missile byte -> colour offset, per priority
extern const uint8_t prior_to_pm_lookup[64]; // PRIOR & 0x3F -> row of pm_lookup_table
// PRIOR log (for the mode-11 afterglow).
constexpr int PRIOR_BUF_SIZE = 40;
extern int prior_pos_buf[PRIOR_BUF_SIZE];
extern uint8_t prior_val_buf[PRIOR_BUF_SIZE];
extern int prior_curpos;
// Console and triggers.
extern uint8_t consol_table[3]; // console-key override after a cold start
extern int consol_index;        // reads of CONSOL still answered from consol_table
extern uint8_t consol_mask;     // key lines not forced low by CONSOL writes
extern int atari_speaker;       // the console speaker bit (1 when CONSOL bit 3 is clear)
extern uint8_t TRIG[4];         // trigger inputs (0 pressed); TRIG[3] is the XL/XE cartridge line
extern uint8_t TRIG_latch[4];   // latched triggers
// Pointers (state files skip them).
extern uint8_t *hposp_ptr[4];  // pm_scanline + position of each player - 32
extern uint8_t *hposm_ptr[4];  // the same for the missiles
extern uint32_t *grafp_ptr[4]; // row of grafp_lookup by each player's width
extern uint8_t *pm_lookup_ptr; // row of pm_lookup_table for PRIOR

// Build the patterns, clear cl_lookup, write 0 to every register.
int GTIA_Initialise(int *argc, char *argv[]);
// Build pm_lookup_table (by the priority rules).
void GTIA_BuildPMLookup(void);
// Per-frame step: console keys and trigger latches.
void GTIA_Frame(void);
// Register read and write.
uint8_t GTIA_GetByte(uint16_t addr);
void GTIA_PutByte(uint16_t addr, uint8_t byte);
// Build the player/missile line from the registers.
void new_pm_scanline(void);
// Add the player/missile collisions of the line just drawn.
void update_pmpl_colls(void);
// Apply a new PRIOR value to the lookups and the routine of the line (before PRIOR is stored).
void set_prior(uint8_t byte);
class StateStream; // core/statesav.h
// The GTIA section of the state file; loading writes the registers again so that the colour
// lookup, the players and the priority are rebuilt.
void GTIAState(StateStream &s);
