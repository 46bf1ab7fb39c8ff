// GTIA: the colour and player/missile chip. Keeps the colour lookup cl_lookup and the priority
// row pm_lookup_ptr current for the drawing code, builds the player/missile picture of each
// drawn line, gathers collisions, selects the GTIA-mode drawing routines through PRIOR, and
// answers the console keys and joystick triggers. Writes in the middle of a drawn line first
// complete the line up to their position.
#include "video/gtia.h"
#include "core/atari.h"
#include "core/statesav.h"
#include "devices/cassette.h"
#include "devices/input.h"
#include "sound/pokeysnd.h"
#include "video/antic.h"
#include "video/playfield.h"
#include <cstring>

uint8_t HPOSP[4], HPOSM[4], SIZEP[4], SIZEM, GRAFP[4], GRAFM;
uint8_t COLPM[4], COLPF[4], COLBK, PRIOR, VDELAY, GRACTL;
uint8_t P1PL, P2PL, P3PL, P0PL, M0PL, M1PL, M2PL, M3PL;
uint8_t P1PL_T, P2PL_T, P3PL_T, M0PL_T, M1PL_T, M2PL_T, M3PL_T;
int hitclr_pos = 0;
int collision_curpos = 0;
uint32_t hposp_mask[4];
uint32_t grafp_lookup[4][256];
int global_sizem[4] = {1, 1, 1, 1};
alignas(4) uint8_t pm_scanline_area[296]; // word aligned, so the drawing reads four positions at once
uint8_t *const pm_scanline = pm_scanline_area + 32;
uint8_t pm_dirty = 1;
uint16_t cl_lookup[128];
uint32_t lookup_gtia9[16];
uint32_t lookup_gtia11[16];
uint8_t pm_lookup_table[20][256];
int prior_pos_buf[PRIOR_BUF_SIZE];
uint8_t prior_val_buf[PRIOR_BUF_SIZE];
int prior_curpos = 0;
uint8_t consol_table[3] = {0x0f, 0x0f, 0x0f};
int consol_index = 0;
uint8_t consol_mask = 0x0f;
int atari_speaker = 1;
uint8_t TRIG[4] = {1, 1, 1, 1};
uint8_t TRIG_latch[4] = {1, 1, 1, 1};
uint8_t *hposp_ptr[4] = {pm_scanline_area, pm_scanline_area, pm_scanline_area, pm_scanline_area};
uint8_t *hposm_ptr[4] = {pm_scanline_area, pm_scanline_area, pm_scanline_area, pm_scanline_area};
uint32_t *grafp_ptr[4] = {grafp_lookup[0], grafp_lookup[0], grafp_lookup[0], grafp_lookup[0]};
uint8_t *pm_lookup_ptr = pm_lookup_table[0];

constexpr int PM_LINE = 192;       // positions of pm_scanline cleared per line
constexpr int PM_SCAN_END = 200;   // positions scanned for collisions
constexpr int PM_LEFT_CLIP = 2;    // first position a player/missile pixel may take
constexpr int PM_RIGHT_CLIP = 190; // first position it may not

static constexpr int PM_Width[4] = {1, 2, 1, 4}; // missile pixel width by its 2-bit size

// Priority templates by the four player bits: colour offsets of the player/missile part
// (2-24 = twice a player code, 224 = playfield 3 for the fifth player, 244 = that with code 10).
static constexpr uint8_t pm_templates[10][16] = {
    {0, 2, 4, 6, 8, 2, 4, 6, 10, 2, 4, 6, 12, 2, 4, 6},                               // template 0
    {0, 2, 4, 6, 8, 14, 16, 18, 10, 14, 16, 18, 12, 14, 16, 18},                      // template 1
    {224, 2, 4, 6, 20, 2, 4, 6, 22, 2, 4, 6, 24, 2, 4, 6},                            // template 2
    {224, 2, 4, 6, 8, 2, 4, 6, 10, 2, 4, 6, 12, 2, 4, 6},                             // template 3
    {224, 2, 4, 6, 224, 2, 4, 6, 224, 2, 4, 6, 224, 2, 4, 6},                         // template 4
    {224, 2, 4, 6, 244, 2, 4, 6, 244, 2, 4, 6, 244, 2, 4, 6},                         // template 5
    {224, 224, 224, 224, 224, 224, 224, 224, 224, 224, 224, 224, 224, 224, 224, 224}, // template 6
    {224, 224, 224, 224, 244, 244, 244, 244, 244, 244, 244, 244, 244, 244, 244, 244}, // template 7
    {224, 224, 224, 224, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20, 20},             // template 8
    {224, 224, 224, 224, 20, 244, 244, 244, 20, 244, 244, 244, 20, 244, 244, 244},    // template 9
};
// Single-colour players: a pair shows its lower-numbered player (by offset / 2).
static constexpr uint8_t multi_to_normal[13] = {0, 2, 4, 2, 8, 10, 8, 14, 16, 14, 20, 22, 20};

const uint8_t prior_to_pm_lookup[64] = {
    0,  0,  0,  0,  0,  1,  0,  1,  0,  0,  0,  0,  1,  1,  1,  1,  // 0x00-0x0F
    2,  3,  4,  5,  6,  7,  6,  7,  3,  3,  2,  5,  8,  7,  9,  7,  // 0x10-0x1F: fifth player
    10, 10, 10, 10, 10, 11, 10, 11, 10, 10, 10, 10, 11, 11, 11, 11, // 0x20-0x2F: multicolour
    12, 13, 14, 15, 16, 17, 16, 17, 13, 13, 12, 15, 18, 17, 19, 17, // 0x30-0x3F: both
};

void GTIA_BuildPMLookup(void) {
    for (int k = 0; k < 10; k++) {
        for (int b = 0; b < 256; b++) {
            int v;
            if (k < 2)
                v = pm_templates[k][(b & 0x0f) | (b >> 4)];
            else if (b >= 16)
                v = pm_templates[k][b & 0x0f];
            else
                v = pm_templates[k <= 6 ? 0 : 1][b];
            pm_lookup_table[k][b] = (uint8_t)(v <= 24 ? multi_to_normal[v / 2] : v);
            pm_lookup_table[10 + k][b] = (uint8_t)v;
        }
    }
}

static inline uint16_t dbl(uint8_t c) {
    return (uint16_t)(c | (c << 8));
}

// The colour of playfield part pf (-1 none, 0-3) with player/missile code under priority p.
static uint16_t cl_entry(int pf, int code, int p) {
    uint8_t f = pf < 0 ? COLBK : COLPF[pf];
    if (code == 0) return dbl(f);
    if (code >= 10) {
        if (p == 0) {
            if (pf == 0 || pf == 1) return dbl(COLPF[3]);
            uint8_t g = code == 10 ? COLPM[2] : code == 11 ? COLPM[3] : (uint8_t)(COLPM[2] | COLPM[3]);
            return dbl((uint8_t)(COLPF[3] | g));
        }
        if (code == 10) return pf == 0 ? dbl(COLPF[0]) : pf == 1 ? dbl(COLPF[1]) : 0;
        return cl_lookup[(pf < 0 ? 0 : 0x40 + pf * 0x10) + code]; // held from the last p = 0
    }
    static constexpr int player_a[10] = {0, 0, 1, 0, 2, 3, 2, 0, 1, 0};        // first player of each code
    static constexpr int player_b[10] = {-1, -1, -1, 1, -1, -1, 3, -1, -1, 1}; // second player
    uint8_t g = COLPM[player_a[code]];
    if (player_b[code] >= 0) g |= COLPM[player_b[code]];
    if (pf < 0) return dbl(g);
    bool low_pf = pf <= 1;
    if (code <= 3) {
        if (low_pf) {
            if (p & 0x0c) return (p & 3) ? 0 : dbl(f);
            return (p & 3) ? dbl(g) : dbl((uint8_t)(f | g));
        }
        return (p & 4) ? dbl(f) : dbl(g);
    }
    if (code <= 6) {
        if (!low_pf) {
            if (p & 6) return (p & 9) ? 0 : dbl(f);
            return (p & 9) ? dbl(g) : dbl((uint8_t)(f | g));
        }
        return (p & 1) ? dbl(g) : dbl(f);
    }
    if (low_pf) return p == 0x0c ? dbl(f) : 0;
    return 0;
}

// Recompute codes from..to of playfield part pf (-1 background); codes 11 and 12 only at p = 0.
static void rebuild_cl_part(int pf, int p, int from, int to) {
    int base = pf < 0 ? 0 : 0x40 + pf * 0x10;
    if (p != 0 && to > 10) to = 10;
    for (int code = from; code <= to; code++)
        cl_lookup[base + code] = cl_entry(pf, code, p);
}

// Recompute every colour entry (the collision slots 13 stay).
static void rebuild_cl_lookup(int p) {
    for (int pf = -1; pf < 4; pf++)
        rebuild_cl_part(pf, p, 0, 12);
}

// Recompute the entries that hold the colour register r.
static void update_cl_for(int r, int p) {
    if (r == GTIA_OFFSET_COLBK) {
        cl_lookup[L_BAK] = dbl(COLBK);
    } else if (r >= GTIA_OFFSET_COLPF0) {
        int k = r - GTIA_OFFSET_COLPF0;
        rebuild_cl_part(k, p, 0, 12);
        if (k == 3) // the fifth player's colour in every part
            for (int pf = -1; pf < 3; pf++)
                rebuild_cl_part(pf, p, 10, 12);
    } else {
        for (int pf = -1; pf < 4; pf++)
            rebuild_cl_part(pf, p, 1, 12);
    }
}

static void rebuild_gtia_tables(void) {
    uint32_t b = lookup_gtia9[0];
    for (uint32_t v = 1; v < 16; v++) {
        lookup_gtia9[v] = b | (v * 0x01010101u);
        lookup_gtia11[v] = b | (v * 0x10101010u);
    }
    lookup_gtia11[0] = b & 0xf0f0f0f0u;
}

static void set_colpf1_hires(uint8_t c) {
    uint16_t l = c & 0x0e;
    hires_lookup_l[0] = 0;
    hires_lookup_l[1] = (uint16_t)(l << 8);
    hires_lookup_l[2] = l;
    hires_lookup_l[3] = (uint16_t)(l | (l << 8));
}

// A value in one of the GTIA modes 9, 10 or 11.
static inline bool gtia_mode(uint8_t prior) {
    return (prior & PRIOR_GTIA11) != 0;
}

void set_prior(uint8_t byte) {
    if ((byte ^ PRIOR) & PRIOR_PRIORITY) rebuild_cl_lookup(byte & PRIOR_PRIORITY);
    pm_lookup_ptr = pm_lookup_table[prior_to_pm_lookup[byte & 0x3f]];
    draw_antic_0_ptr = byte >= PRIOR_GTIA11   ? draw_antic_0_gtia11
                       : byte >= PRIOR_GTIA10 ? draw_antic_0_gtia10
                                              : draw_antic_0;
    // Leaving a GTIA mode late in a drawn mode-15 line confuses the pixel decoding for the rest
    // of that line (outside a drawn line there is nothing to confuse).
    int a = ANTIC_CurrentCycle();
    if (cur_screen_pos != NOT_DRAWING && !gtia_mode(byte) && anticmode == 15 &&
        (gtia_mode(PRIOR) || draw_antic_ptr == draw_antic_f_gtia_bug) &&
        a >= ((DMACTL & DMACTL_WIDTH) == WIDTH_WIDE ? 16 : 18))
        draw_antic_ptr = draw_antic_f_gtia_bug;
    else
        draw_antic_ptr = draw_antic_table[byte >> PRIOR_GTIA_SHIFT][anticmode];
}

static void set_hposp_mask(int n, int h) {
    if (h <= 2)
        hposp_mask[n] = 0;
    else if (h <= 33)
        hposp_mask[n] = 0xffffffffu << (34 - h);
    else if (h <= 190)
        hposp_mask[n] = 0xffffffffu;
    else if (h <= 221)
        hposp_mask[n] = 0xffffffffu >> (h - 190);
    else
        hposp_mask[n] = 0;
}

// Position of the lowest set bit of a non-zero pattern. ARMv4 has no instruction for it (the
// compiler would call a library routine), so there a multiply by a de Bruijn sequence picks it
// from a table of 32.
#if defined(__arm__) && (!defined(__ARM_ARCH) || __ARM_ARCH < 5)
// The bit position by the top five bits of the lowest bit times 0x077CB531.
static constexpr uint8_t DE_BRUIJN_POSITION[32] = {0,  1,  28, 2,  29, 14, 24, 3,  30, 22, 20,
                                                   15, 25, 17, 4,  8,  31, 27, 13, 23, 21, 19,
                                                   16, 7,  26, 12, 18, 6,  11, 5,  10, 9};
#endif

static inline int lowest_set_bit(uint32_t pattern) {
#if defined(__arm__) && (!defined(__ARM_ARCH) || __ARM_ARCH < 5)
    return DE_BRUIJN_POSITION[((pattern & (0u - pattern)) * 0x077cb531u) >> 27];
#else
    return __builtin_ctz(pattern);
#endif
}

void new_pm_scanline(void) {
    P1PL_T = P2PL_T = P3PL_T = M0PL_T = M1PL_T = M2PL_T = M3PL_T = 0;
    if (pm_dirty) {
        memset(pm_scanline, 0, PM_LINE);
        pm_dirty = 0;
    }
    uint8_t *const player_t[4] = {nullptr, &P1PL_T, &P2PL_T, &P3PL_T};
    for (int n = 0; n < 4; n++) {
        if (GRAFP[n] == 0) continue;
        uint32_t pattern = grafp_ptr[n][GRAFP[n]] & hposp_mask[n];
        if (pattern == 0) continue;
        pm_dirty = 1;
        // From the player's first position on, one position per pattern bit without a branch:
        // `on` is 0xff where the player is. What it meets is gathered and entered once.
        const int first = lowest_set_bit(pattern);
        uint8_t *p = hposp_ptr[n] + first;
        pattern >>= first;
        if (n == 0) {
            for (; pattern != 0; pattern >>= 1, p++) {
                const uint8_t on = (uint8_t)(0u - (pattern & 1));
                *p = (uint8_t)((*p & ~on) | (on & 1));
            }
            continue;
        }
        const uint8_t bit = (uint8_t)(1 << n);
        uint8_t met = 0;
        for (; pattern != 0; pattern >>= 1, p++) {
            const uint8_t on = (uint8_t)(0u - (pattern & 1));
            met |= *p & on;
            *p |= bit & on;
        }
        *player_t[n] |= (uint8_t)(met | bit);
    }
    if (GRAFM != 0) {
        pm_dirty = 1;
        uint8_t *const missile_t[4] = {&M0PL_T, &M1PL_T, &M2PL_T, &M3PL_T};
        for (int n = 3; n >= 0; n--) {
            int hi = (GRAFM >> (2 * n + 1)) & 1, lo = (GRAFM >> (2 * n)) & 1;
            if (!hi && !lo) continue;
            int w = global_sizem[n];
            int start = (int)(hposm_ptr[n] - pm_scanline) + (hi ? 0 : w);
            int end = start + ((hi && lo) ? 2 * w : w);
            if (start < PM_LEFT_CLIP) start = PM_LEFT_CLIP;
            if (end > PM_RIGHT_CLIP) end = PM_RIGHT_CLIP;
            if (start >= end) continue;
            const uint8_t bit = (uint8_t)(0x10 << n);
            uint8_t met = 0;
            for (int x = start; x < end; x++) {
                met |= pm_scanline[x];
                pm_scanline[x] |= bit;
            }
            *missile_t[n] |= (uint8_t)(met | bit);
        }
    }
}

// Add the collisions of pm_scanline positions from..to-1.
static void scan_collisions(int from, int to) {
    if (from < 0) from = 0;
    if (to > PM_SCAN_END) to = PM_SCAN_END;
    for (int x = from; x < to; x++) {
        uint8_t b = pm_scanline[x];
        if (b & 0x02) P1PL |= b;
        if (b & 0x04) P2PL |= b;
        if (b & 0x08) P3PL |= b;
        if (b & 0x10) M0PL |= b;
        if (b & 0x20) M1PL |= b;
        if (b & 0x40) M2PL |= b;
        if (b & 0x80) M3PL |= b;
    }
}

void update_pmpl_colls(void) {
    if (hitclr_pos == 0) {
        P1PL |= P1PL_T;
        P2PL |= P2PL_T;
        P3PL |= P3PL_T;
        M0PL |= M0PL_T;
        M1PL |= M1PL_T;
        M2PL |= M2PL_T;
        M3PL |= M3PL_T;
    } else {
        scan_collisions(hitclr_pos, PM_SCAN_END);
    }
    hitclr_pos = 0;
    collision_curpos = 0;
}

// Player collisions read in mid-line: add what the beam has passed.
// Not for the drawing's own fetch of screen data from this page, which reads the registers as
// they stand.
static void catch_up_collisions(void) {
    if (cur_screen_pos == NOT_DRAWING || drawing_scanline) return;
    int q = ANTIC_BeamPosition(ANTIC_CurrentCycle(), BEAM_DELAY_WRITE);
    if (q < 0) q = 0;
    if (q > PM_SCAN_END) q = PM_SCAN_END;
    if (q > collision_curpos) scan_collisions(collision_curpos, q);
    collision_curpos = q;
}

static uint8_t pf_collisions(int shift) {
    update_scanline();
    uint8_t v = 0;
    for (int k = 0; k < 4; k++)
        if ((cl_lookup[L_PF0 + 0x10 * k + L_COLL] >> shift) & 1) v |= (uint8_t)(1 << k);
    return v;
}

void GTIA_Frame(void) {
    consol_table[0] = (uint8_t)(key_consol | 8);
    consol_table[1] = consol_table[2] = (uint8_t)(consol_table[2] & (key_consol | 8));
    if (GRACTL & GRACTL_LATCH)
        for (int n = 0; n < 4; n++)
            TRIG_latch[n] &= TRIG[n];
}

uint8_t GTIA_GetByte(uint16_t addr) {
    int r = addr & 0x1f;
    switch (r) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: // M0PF-M3PF: missile-playfield collisions
        return pf_collisions(4 + r);
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: // P0PF-P3PF: player-playfield collisions
        return pf_collisions(r - 4);
    case 0x08: catch_up_collisions(); return M0PL & 0x0f; // M0PL: missile 0 - player
    case 0x09: catch_up_collisions(); return M1PL & 0x0f; // M1PL
    case 0x0a: catch_up_collisions(); return M2PL & 0x0f; // M2PL
    case 0x0b: catch_up_collisions(); return M3PL & 0x0f; // M3PL
    case 0x0c:                                            // P0PL: player 0 - player, from the others' bit 0
        catch_up_collisions();
        return (uint8_t)(((P1PL & 1) << 1) | ((P2PL & 1) << 2) | ((P3PL & 1) << 3));
    case 0x0d: // P1PL
        catch_up_collisions();
        return (uint8_t)((P1PL & 1) | ((P2PL & 2) << 1) | ((P3PL & 2) << 2));
    case 0x0e: // P2PL
        catch_up_collisions();
        return (uint8_t)((P2PL & 3) | ((P3PL & 4) << 1));
    case 0x0f: // P3PL
        catch_up_collisions();
        return P3PL & 7;
    case 0x10:
    case 0x11:
    case 0x12:
    case 0x13: // TRIG0-TRIG3: triggers with their latches
        return TRIG[r - 0x10] & TRIG_latch[r - 0x10];
    case 0x14: // PAL: television system
        return tv_mode == TV_PAL ? 0x01 : 0x0f;
    case 0x1f: { // CONSOL: console keys (after a cold start, the held keys first)
        uint8_t v = consol_table[consol_index] & consol_mask;
        if (consol_index > 0) {
            consol_index--;
            if (consol_index == 0 && hold_start) {
                hold_start = hold_start_on_reboot;
                press_space = 1;
            }
        }
        return v;
    }
    default: // 0x15-0x1E
        return 0x0f;
    }
}

// Rebuild the rest of the line after a player/missile change.
static void rebuild_pm_line(void) {
    if (cur_screen_pos != NOT_DRAWING) new_pm_scanline();
}

static void put_hposp(int n, uint8_t h) {
    hposp_ptr[n] = pm_scanline + h - 32;
    set_hposp_mask(n, h);
    if (cur_screen_pos != NOT_DRAWING) {
        int c = ANTIC_BeamPosition(ANTIC_CurrentCycle(), BEAM_DELAY_HPOSP);
        int o = HPOSP[n];
        if (c > o) {
            if (c <= h) { // the old copy stays for the rest of the line, the new one is added
                pm_dirty = 0;
                new_pm_scanline();
                pm_dirty = 1;
            }
        } else if (c <= h) {
            new_pm_scanline();
        } else { // the old place is not reached yet, the new one is passed
            uint8_t g = GRAFP[n];
            GRAFP[n] = 0;
            new_pm_scanline();
            GRAFP[n] = g;
        }
    }
    HPOSP[n] = h;
}

static void put_colour(int r, uint8_t byte) {
    byte &= 0xfe;
    if (r >= GTIA_OFFSET_COLPM0 && r <= GTIA_OFFSET_COLPM3)
        COLPM[r - GTIA_OFFSET_COLPM0] = byte;
    else if (r >= GTIA_OFFSET_COLPF0 && r <= GTIA_OFFSET_COLPF3)
        COLPF[r - GTIA_OFFSET_COLPF0] = byte;
    else
        COLBK = byte;
    if (r == GTIA_OFFSET_COLPF1) set_colpf1_hires(byte);
    update_cl_for(r, PRIOR & PRIOR_PRIORITY);
    if (r == GTIA_OFFSET_COLBK && (uint16_t)lookup_gtia9[0] != dbl(byte)) {
        lookup_gtia9[0] = byte * 0x01010101u;
        if (PRIOR & PRIOR_GTIA9) rebuild_gtia_tables();
    }
}

void GTIA_PutByte(uint16_t addr, uint8_t byte) {
    int r = addr & 0x1f;
    if (r == GTIA_OFFSET_PRIOR)
        update_scanline_prior();
    else
        update_scanline();
    switch (r) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03: // HPOSP0-3: player positions
        put_hposp(r, byte);
        break;
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: // HPOSM0-3: missile positions
        hposm_ptr[r - 4] = pm_scanline + byte - 32;
        HPOSM[r - 4] = byte;
        rebuild_pm_line();
        break;
    case 0x08:
    case 0x09:
    case 0x0a:
    case 0x0b: // SIZEP0-3: player widths
        grafp_ptr[r - 8] = grafp_lookup[byte & 3];
        SIZEP[r - 8] = byte;
        rebuild_pm_line();
        break;
    case 0x0c: // SIZEM: missile widths
        for (int n = 0; n < 4; n++)
            global_sizem[n] = PM_Width[(byte >> (2 * n)) & 3];
        SIZEM = byte;
        rebuild_pm_line();
        break;
    case 0x0d:
    case 0x0e:
    case 0x0f:
    case 0x10: // GRAFP0-3: player graphics
        GRAFP[r - 0x0d] = byte;
        if (cur_screen_pos != NOT_DRAWING &&
            HPOSP[r - 0x0d] >= ANTIC_BeamPosition(ANTIC_CurrentCycle(), BEAM_DELAY_GRAFP))
            new_pm_scanline();
        break;
    case 0x11: // GRAFM: missile graphics
        GRAFM = byte;
        rebuild_pm_line();
        break;
    case 0x12:
    case 0x13:
    case 0x14:
    case 0x15: // COLPM0-3
    case 0x16:
    case 0x17:
    case 0x18:
    case 0x19: // COLPF0-3
    case 0x1a: // COLBK
        put_colour(r, byte);
        break;
    case 0x1b: // PRIOR: priority, fifth player, multicolour, GTIA mode
        prior_curpos = (prior_curpos + 1) % PRIOR_BUF_SIZE;
        prior_pos_buf[prior_curpos] = ANTIC_BeamPosition(ANTIC_CurrentCycle(), BEAM_DELAY_PRIOR);
        prior_val_buf[prior_curpos] = byte;
        set_prior(byte);
        PRIOR = byte;
        if (byte & PRIOR_GTIA9) rebuild_gtia_tables();
        break;
    case 0x1c: // VDELAY: vertical delay (used by the player/missile DMA)
        VDELAY = byte;
        break;
    case 0x1d: // GRACTL: graphics on, trigger latching
        missile_gra_enabled = byte & GRACTL_MISSILES;
        player_gra_enabled = byte & GRACTL_PLAYERS;
        ANTIC_UpdateFlickering();
        GRACTL = byte;
        if (!(byte & GRACTL_LATCH))
            for (int n = 0; n < 4; n++)
                TRIG_latch[n] = 1;
        break;
    case 0x1e: // HITCLR: clear collisions
        P1PL = P2PL = P3PL = P0PL = M0PL = M1PL = M2PL = M3PL = 0;
        for (int k = 0; k < 4; k++)
            cl_lookup[L_PF0 + 0x10 * k + L_COLL] = 0;
        hitclr_pos = collision_curpos =
            cur_screen_pos != NOT_DRAWING ? ANTIC_BeamPosition(ANTIC_CurrentCycle(), BEAM_DELAY_WRITE) : 0;
        break;
    case 0x1f: // CONSOL: speaker and key lines
        atari_speaker = (byte & CONSOL_SPEAKER) ? 0 : 1;
        Update_consol_sound(1);
        consol_mask = (uint8_t)(~byte & 0x0f);
        break;
    }
}

static uint32_t reverse_bits(uint8_t v) {
    uint32_t r = 0;
    for (int i = 0; i < 8; i++)
        if (v & (0x80 >> i)) r |= 1u << i;
    return r;
}

int GTIA_Initialise(int *, char *[]) {
    for (int v = 0; v < 256; v++) {
        uint32_t r = reverse_bits((uint8_t)v), d = 0, q = 0;
        for (int i = 0; i < 8; i++) {
            if (r & (1u << i)) {
                d |= 3u << (2 * i);
                q |= 0xfu << (4 * i);
            }
        }
        grafp_lookup[0][v] = grafp_lookup[2][v] = r;
        grafp_lookup[1][v] = d;
        grafp_lookup[3][v] = q;
    }
    memset(cl_lookup, 0, sizeof(cl_lookup));
    for (int r = 0; r < 0x20; r++)
        GTIA_PutByte((uint16_t)r, 0);
    return 1;
}

// ---- State file ----

// The collision accumulator of playfield k (the low byte of its cl_lookup entry).
static uint16_t &pf_collision(int k) {
    return cl_lookup[L_PF0 + 0x10 * k + L_COLL];
}
// The player collision registers in the order of the state file.
static uint8_t *const pm_collisions[8] = {&M0PL, &M1PL, &M2PL, &M3PL, &P0PL, &P1PL, &P2PL, &P3PL};

// The write registers go through locals: loading writes them again through GTIA_PutByte.
void GTIAState(StateStream &s) {
    uint8_t hposp[4], hposm[4], acc[4], sizep[4], grafp[4], colpm[4], colpf[4];
    for (int n = 0; n < 4; n++) {
        hposp[n] = HPOSP[n];
        hposm[n] = HPOSM[n];
        acc[n] = (uint8_t)pf_collision(n);
        sizep[n] = SIZEP[n];
        grafp[n] = GRAFP[n];
        colpm[n] = COLPM[n];
        colpf[n] = COLPF[n];
    }
    uint8_t sizem = SIZEM, grafm = GRAFM, colbk = COLBK, prior = PRIOR, gractl = GRACTL;
    int speaker = atari_speaker, unused = 7;
    s.u8(hposp, 4);
    s.u8(hposm, 4);
    s.u8(acc, 4);
    for (uint8_t *c : pm_collisions)
        s.u8(*c);
    s.u8(sizep, 4);
    s.u8(sizem);
    s.u8(grafp, 4);
    s.u8(grafm);
    s.u8(colpm, 4);
    s.u8(colpf, 4);
    s.u8(colbk);
    s.u8(prior);
    s.u8(VDELAY);
    s.u8(gractl);
    s.u8(consol_mask);
    s.i32(speaker);
    s.i32(unused); // always 7, ignored
    if (!s.loading()) return;
    consol_mask &= 0x0f;
    atari_speaker = speaker != 0;
    // The registers are written again to rebuild what GTIA derives from them. PRIOR goes to 0
    // first, so that the colour lookup does not depend on the machine that ran before.
    auto put = [](int reg, uint8_t v) { GTIA_PutByte((uint16_t)(0xd000 + reg), v); };
    put(GTIA_OFFSET_PRIOR, 0);
    for (int n = 0; n < 4; n++) {
        put(GTIA_OFFSET_HPOSP0 + n, hposp[n]);
        put(GTIA_OFFSET_HPOSM0 + n, hposm[n]);
        put(GTIA_OFFSET_SIZEP0 + n, sizep[n]);
        put(GTIA_OFFSET_GRAFP0 + n, grafp[n]);
        put(GTIA_OFFSET_COLPM0 + n, colpm[n]);
        put(GTIA_OFFSET_COLPF0 + n, colpf[n]);
    }
    put(GTIA_OFFSET_SIZEM, sizem);
    put(GTIA_OFFSET_GRAFM, grafm);
    put(GTIA_OFFSET_COLBK, colbk);
    put(GTIA_OFFSET_PRIOR, prior);
    put(GTIA_OFFSET_GRACTL, gractl);
    for (int k = 0; k < 4; k++)
        pf_collision(k) = acc[k];
}
