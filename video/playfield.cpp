// ANTIC playfield drawing. A row of the screen buffer is 192 16-bit words, one per colour
// clock (position), the left pixel in the lower-addressed byte. Each routine draws whole units
// of screen data (a character or a byte) and then the borders; draw_partial_scanline cuts the
// line into the pieces between mid-line register writes and keeps what was drawn before.
// Colours come from GTIA's cl_lookup through the priority row pm_lookup_ptr; wherever a
// playfield pixel meets a player or missile, its bits are ORed into that playfield's
// collision slot.
#include "video/playfield.h"
#include "core/memory.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cstring>

uint8_t ANTIC_memory[ANTIC_MEMORY_SIZE];
uint8_t drawing_scanline = 0;
uint16_t chbase_20 = 0;
uint8_t invert_mask = 0;
uint8_t blank_mask = 0x60;
uint8_t blank_lookup[256];
uint8_t dmactl_bug_chdata = 0;
uint16_t hires_lookup_l[4];
uint16_t hires_lookup_m[4] = {0xffff, 0xf0ff, 0xfff0, 0xf0f0};
uint16_t hires_lookup_n[4];
uint8_t playfield_lookup[257];
uint8_t mode_e_an_lookup[256];
const uint8_t gtia_10_lookup[16] = {0, 0, 0, 0, 0x80, 0xa0, 0xc0, 0xe0, 0, 0, 0, 0, 0x80, 0xa0, 0xc0, 0xe0};
const uint8_t gtia_10_pm[16] = {1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
uint16_t lookup2[256];
uint8_t an_scanline[AN_SCANLINE_SIZE];
int global_artif_mode = 0;
uint32_t art_lookup_normal[256], art_lummask_normal[256], art_bkmask_normal[256];
uint32_t art_lookup_reverse[256], art_lummask_reverse[256], art_bkmask_reverse[256];
uint16_t art_normal_colpf1_save, art_normal_colpf2_save;
uint16_t art_reverse_colpf1_save, art_reverse_colpf2_save;

uint8_t *scrn_ptr = nullptr;
uint8_t draw_antic_ptr_changed = 0;
uint32_t *art_curtable = art_lookup_normal, *art_curlummask = art_lummask_normal,
         *art_curbkmask = art_bkmask_normal;
uint16_t *art_curpf1_save = &art_normal_colpf1_save, *art_curpf2_save = &art_normal_colpf2_save;

constexpr int O_PF2 = 0xc0; // colour offset of playfield 2

// Colour offset o -> its cl_lookup entry; with a player/missile byte b the priority row decides.
static inline uint16_t pf_word(int o, uint8_t b) {
    if (b == 0) return cl_lookup[o >> 1];
    if (o) cl_lookup[(o >> 1) + L_COLL] |= b;
    return cl_lookup[(o | pm_lookup_ptr[b]) >> 1];
}

// No player or missile on the n (4, 8 or 16) positions from pm. The positions need not be
// word aligned: where the processor reads unaligned words (x86, newer ARM) they are read as
// words; an ARMv4 cannot, and a copy of unknown alignment would call the C library there, so
// it ORs the bytes.
static inline bool pm_clear(const uint8_t *pm, int n) {
#if defined(__arm__) && !defined(__ARM_FEATURE_UNALIGNED)
    uint8_t any = 0;
    for (int i = 0; i < n; i++)
        any |= pm[i];
    return any == 0;
#else
    uint32_t w[4] = {0, 0, 0, 0};
    memcpy(w, pm, (size_t)n);
    return (w[0] | w[1] | w[2] | w[3]) == 0;
#endif
}

// Where a unit's positions and its player/missile bytes both start on a word, the common case
// of no player or missile there is tested with one load, and two positions (four pixels) are
// stored at once from tables of the line's colour pairs: a pair of 2-bit codes (a nibble,
// the first code in its high bits) indexes the two positions' words, the first in the low half
// (the row is little-endian).
typedef uint32_t __attribute__((may_alias)) pos_pair_t;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "two positions are stored little-endian");

static inline bool unit_aligned(const uint16_t *ptr, const uint8_t *pm) {
    return (((uintptr_t)ptr | (uintptr_t)pm) & 3) == 0;
}
static inline bool pm_clear_aligned(const uint8_t *pm) {
    return *reinterpret_cast<const pos_pair_t *>(pm) == 0;
}
static inline void make_pairs(uint32_t *pairs, const uint16_t *w) {
    for (int q = 0; q < 16; q++)
        pairs[q] = w[q >> 2] | (uint32_t)w[q & 3] << 16;
}
// Four positions from the four 2-bit codes of `bits`.
static inline void put_pairs(uint16_t *p, const uint32_t *pairs, uint8_t bits) {
    pos_pair_t *d = reinterpret_cast<pos_pair_t *>(p);
    d[0] = pairs[bits >> 4];
    d[1] = pairs[bits & 15];
}

static inline uint16_t *row_words(void) {
    return reinterpret_cast<uint16_t *>(scrn_ptr);
}

// ---- Borders and blank lines ----

// Border and blank rule over positions from..to-1: background, or the players and missiles there
// (normal and GTIA 9 rows).
static void do_border(int from, int to) {
    uint16_t *row = row_words();
    uint16_t bk = cl_lookup[L_BAK];
    for (int x = from; x < to; x++) {
        uint8_t b = pm_scanline[x];
        row[x] = b ? cl_lookup[pm_lookup_ptr[b] >> 1] : bk;
    }
}

// GTIA mode 10: the background is player 0's colour.
static void do_border_gtia10(int from, int to) {
    uint16_t *row = row_words();
    for (int x = from; x < to; x++)
        row[x] = cl_lookup[pm_lookup_ptr[pm_scanline[x] | 1] >> 1];
}

// GTIA mode 11: background at luminance 0, playfield 3 reduced to its hue meanwhile.
static void do_border_gtia11(int from, int to) {
    cl_lookup[L_BAK] = (uint16_t)lookup_gtia11[0];
    cl_lookup[L_PF3] = (uint16_t)((COLPF[3] & 0xf0) * 0x0101);
    do_border(from, to);
    cl_lookup[L_BAK] = (uint16_t)(COLBK * 0x0101);
    cl_lookup[L_PF3] = (uint16_t)(COLPF[3] * 0x0101);
}

static void fill_by_row(int from, int to, int gm) {
    if (from >= to) return;
    if (gm == 2)
        do_border_gtia10(from, to);
    else if (gm == 3)
        do_border_gtia11(from, to);
    else
        do_border(from, to);
}

static void do_borders(int gm) {
    if (left_border_chars > 0) fill_by_row(left_border_start, left_border_start + 4 * left_border_chars, gm);
    fill_by_row(right_border_start, right_border_end, gm);
}

void draw_antic_0(void) {
    if (!pm_dirty) {
        uint16_t *row = row_words();
        uint16_t bk = cl_lookup[L_BAK];
        for (int x = left_border_start; x < right_border_end; x++)
            row[x] = bk;
        return;
    }
    do_border(left_border_start, right_border_end);
}
void draw_antic_0_gtia10(void) {
    do_border_gtia10(left_border_start, right_border_end);
}
void draw_antic_0_gtia11(void) {
    do_border_gtia11(left_border_start, right_border_end);
}

static inline int pos_of(const uint16_t *ptr) {
    return (int)(ptr - row_words());
}

// Modes that GTIA modes show as blank lines: the row's blank rule over the units, then borders.
template <int GM, int UNIT>
static void draw_blank_units(int n, const uint8_t *, uint16_t *ptr, const uint8_t *) {
    int s = pos_of(ptr), e = s + n * UNIT;
    if (s < DRAW_WINDOW_LEFT) s = DRAW_WINDOW_LEFT;
    if (e > DRAW_WINDOW_END) e = DRAW_WINDOW_END;
    fill_by_row(s, e, GM);
    do_borders(GM);
}

// ---- High resolution (modes 2, 3, 15) ----

static void build_hires_n(uint16_t *hn) {
    uint8_t pf2 = COLPF[2], lum = COLPF[1] & 0x0e, mix = (uint8_t)((pf2 & 0xf0) | lum);
    hires_lookup_n[0] = hn[0] = (uint16_t)(pf2 | (pf2 << 8));
    hires_lookup_n[1] = hn[1] = (uint16_t)(pf2 | (mix << 8));
    hires_lookup_n[2] = hn[2] = (uint16_t)(mix | (pf2 << 8));
    hires_lookup_n[3] = hn[3] = (uint16_t)(mix | (mix << 8));
}

// Four positions of eight high-resolution pixels with players or missiles among them.
static void put_hires_pm(uint16_t *p, const uint8_t *pm, uint8_t bits, const uint16_t *hn) {
    for (int i = 0; i < 4; i++) {
        int q = (bits >> (6 - 2 * i)) & 3;
        uint8_t b = pm[i];
        if (b == 0) {
            p[i] = hn[q];
            continue;
        }
        if (q) cl_lookup[(O_PF2 >> 1) + L_COLL] |= b;
        p[i] =
            (uint16_t)((cl_lookup[(O_PF2 | pm_lookup_ptr[b]) >> 1] & hires_lookup_m[q]) | hires_lookup_l[q]);
    }
}

// Four positions of eight high-resolution pixels; hn is the line's copy of hires_lookup_n.
static inline void put_hires(uint16_t *p, const uint8_t *pm, uint8_t bits, const uint16_t *hn) {
    if (pm_clear(pm, 4)) {
        p[0] = hn[bits >> 6];
        p[1] = hn[(bits >> 4) & 3];
        p[2] = hn[(bits >> 2) & 3];
        p[3] = hn[bits & 3];
        return;
    }
    put_hires_pm(p, pm, bits, hn);
}

// n units of four high-resolution positions, the bits of unit i from bits_of(i).
template <typename BITS>
static inline void draw_hires_units(int n, uint16_t *ptr, const uint8_t *pm, const uint16_t *hn,
                                    BITS bits_of) {
    if (!unit_aligned(ptr, pm)) {
        for (int i = 0; i < n; i++, ptr += 4, pm += 4)
            put_hires(ptr, pm, bits_of(i), hn);
        return;
    }
    uint32_t pairs[16];
    make_pairs(pairs, hn);
    for (int i = 0; i < n; i++, ptr += 4, pm += 4) {
        uint8_t bits = bits_of(i);
        if (pm_clear_aligned(pm))
            put_pairs(ptr, pairs, bits);
        else
            put_hires_pm(ptr, pm, bits, hn);
    }
}

// Font row of a 1 KB character set (modes 2-5) for line `row`.
static inline const uint8_t *font_1k(int row) {
    uint16_t a = (uint16_t)((row ^ chbase_20) & 0xfc07);
    if (antic_xe_ptr != nullptr && chbase_20 >= 0x4000 && chbase_20 < 0x8000)
        return antic_xe_ptr + ((row ^ chbase_20) & 0x3c07);
    return memory + a;
}
// Font row of a 512-byte character set (modes 6-7).
static inline const uint8_t *font_512(int row) {
    if (antic_xe_ptr != nullptr && chbase_20 >= 0x4000 && chbase_20 < 0x8000)
        return antic_xe_ptr + ((row ^ chbase_20) & 0x3e07);
    return memory + ((row ^ chbase_20) & 0xfe07);
}

// Blanking of modes 2 and 3 for the current line.
static void set_blank_lookup(void) {
    uint8_t t = (dctr & 0x0e) != 8 ? 0xff : 0;
    blank_lookup[0x00] = blank_lookup[0x20] = blank_lookup[0x40] = t;
    blank_lookup[0x60] = (anticmode == 2 || (dctr & 0x0e) != 0) ? 0xff : 0;
}

static inline uint8_t char_bits(uint8_t c, const uint8_t *font) {
    uint8_t inv = (c & invert_mask) ? 0xff : 0;
    return blank_lookup[c & blank_mask] ? (uint8_t)(inv ^ font[(c & 0x7f) << 3]) : inv;
}

static void draw_antic_2(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm) {
    const uint8_t *font = font_1k(dctr);
    set_blank_lookup();
    uint16_t hn[4];
    build_hires_n(hn);
    draw_hires_units(n, ptr, pm, hn, [mem, font](int i) { return char_bits(mem[i], font); });
    do_borders(0);
}

static void draw_antic_f(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm) {
    uint16_t hn[4];
    build_hires_n(hn);
    draw_hires_units(n, ptr, pm, hn, [mem](int i) { return mem[i]; });
    do_borders(0);
}

void draw_antic_2_dmactl_bug(int n, const uint8_t *, uint16_t *ptr, const uint8_t *pm) {
    uint16_t hn[4];
    build_hires_n(hn);
    uint8_t bits = (invert_mask & dmactl_bug_chdata) ? 0xff : 0;
    for (int i = 0; i < n; i++, ptr += 4, pm += 4)
        put_hires(ptr, pm, bits, hn);
    do_borders(0);
}

void draw_antic_0_dmactl_bug(int n, const uint8_t *, uint16_t *ptr, const uint8_t *) {
    int gm = draw_antic_0_ptr == draw_antic_0_gtia11 ? 3 : draw_antic_0_ptr == draw_antic_0_gtia10 ? 2 : 0;
    int s = pos_of(ptr), e = s + 4 * n;
    if (s < DRAW_WINDOW_LEFT) s = DRAW_WINDOW_LEFT;
    if (e > DRAW_WINDOW_END) e = DRAW_WINDOW_END;
    fill_by_row(s, e, gm);
    do_borders(gm);
}

// ---- Artifacting of the high-resolution modes ----

static constexpr uint8_t art_colour_table[4][8] = {
    {0x88, 0x14, 0x88, 0x14, 0x8f, 0x1f, 0xbb, 0x5f}, // mode 1
    {0x14, 0x88, 0x14, 0x88, 0x1f, 0x8f, 0x5f, 0xbb}, // mode 2
    {0xd6, 0x46, 0xd6, 0x46, 0xdf, 0x4a, 0x4f, 0xac}, // mode 3
    {0x46, 0xd6, 0x46, 0xd6, 0x4a, 0xdf, 0xac, 0x4f}, // mode 4
};

// Pick the table set for the line and patch it to the current COLPF1 luminance and COLPF2.
static void select_artif_set(void) {
    uint16_t pf1 = COLPF[1] & 0x0e, pf2 = COLPF[2];
    if (pf1 < (pf2 & 0x0f)) {
        art_curtable = art_lookup_reverse;
        art_curlummask = art_lummask_reverse;
        art_curbkmask = art_bkmask_reverse;
        art_curpf1_save = &art_reverse_colpf1_save;
        art_curpf2_save = &art_reverse_colpf2_save;
    } else {
        art_curtable = art_lookup_normal;
        art_curlummask = art_lummask_normal;
        art_curbkmask = art_bkmask_normal;
        art_curpf1_save = &art_normal_colpf1_save;
        art_curpf2_save = &art_normal_colpf2_save;
    }
    if (pf1 == *art_curpf1_save && pf2 == *art_curpf2_save) return;
    uint32_t dl = (uint32_t)(pf1 ^ *art_curpf1_save) * 0x01010101u;
    uint32_t db = (uint32_t)(pf2 ^ *art_curpf2_save) * 0x01010101u;
    for (int i = 0; i < 256; i++)
        art_curtable[i] ^= (dl & art_curlummask[i]) | (db & art_curbkmask[i]);
    *art_curpf1_save = pf1;
    *art_curpf2_save = pf2;
}

static inline void put_artif(uint16_t *p, uint8_t b, uint8_t next) {
    uint32_t e0 = art_curtable[b >> 2], e1 = art_curtable[((b & 0x3f) << 2) | (next >> 6)];
    p[0] = (uint16_t)((e0 & 0xff) | (((e0 >> 8) & 0xff) << 8));
    p[1] = (uint16_t)(((e0 >> 16) & 0xff) | (((e0 >> 24) & 0xff) << 8));
    p[2] = (uint16_t)((e1 & 0xff) | (((e1 >> 8) & 0xff) << 8));
    p[3] = (uint16_t)(((e1 >> 16) & 0xff) | (((e1 >> 24) & 0xff) << 8));
}

static void draw_antic_2_artif(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm) {
    const uint8_t *font = font_1k(dctr);
    set_blank_lookup();
    uint16_t hn[4];
    build_hires_n(hn);
    select_artif_set();
    uint8_t bits = char_bits(mem[0], font);
    for (int i = 0; i < n; i++, ptr += 4, pm += 4) {
        uint8_t next = char_bits(mem[i + 1], font);
        if (pm_clear(pm, 4))
            put_artif(ptr, bits, next);
        else
            put_hires(ptr, pm, bits, hn);
        bits = next;
    }
    do_borders(0);
}

static void draw_antic_f_artif(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm) {
    uint16_t hn[4];
    build_hires_n(hn);
    select_artif_set();
    for (int i = 0; i < n; i++, ptr += 4, pm += 4) {
        if (pm_clear(pm, 4))
            put_artif(ptr, mem[i], mem[i + 1]);
        else
            put_hires(ptr, pm, mem[i], hn);
    }
    do_borders(0);
}

// Entry i, pixel j of both table sets.
static void build_artif_entry(int mode, int i, int j) {
    const uint8_t *colours = art_colour_table[(mode >= 1 && mode <= 4 ? mode : 3) - 1];
    uint8_t p1 = COLPF[1] & 0x0e, p2 = COLPF[2], white = (uint8_t)((p2 & 0xf0) | p1);
    int q = (i << j) & 0xff;
    int colour = -1; // an artifact colour 0-7
    bool fg = false; // otherwise foreground (true) or background
    if (!(q & 0x20)) {
        if ((q & 0xf8) == 0x50)
            colour = 1;
        else if ((q & 0xf8) == 0xd8)
            colour = 3;
    } else if (q & 0x40) {
        if (q & 0x10)
            fg = true;
        else if (q & 0x80) {
            if (q & 0x08)
                colour = 4;
            else
                fg = true;
        } else
            colour = 7;
    } else if (q & 0x10) {
        if (q & 0x08) {
            if (q & 0x80)
                colour = 4;
            else
                fg = true;
        } else
            colour = 6;
    } else
        colour = 0;
    int shift = 8 * j, r = 255 - i;
    uint32_t clear = ~(0xffu << shift);
    art_lookup_normal[i] &= clear;
    art_lummask_normal[i] &= clear;
    art_bkmask_normal[i] &= clear;
    art_lookup_reverse[r] &= clear;
    art_lummask_reverse[r] &= clear;
    art_bkmask_reverse[r] &= clear;
    if (colour >= 0) {
        uint32_t c = (uint32_t)colours[colour ^ (j & 1)] << shift;
        art_lookup_normal[i] |= c;
        art_lookup_reverse[r] |= c;
    } else if (fg) {
        art_lookup_normal[i] |= (uint32_t)white << shift;
        art_lummask_normal[i] |= 0x0fu << shift;
        art_bkmask_normal[i] |= 0xf0u << shift;
        art_lookup_reverse[r] |= (uint32_t)p2 << shift;
        art_bkmask_reverse[r] |= 0xffu << shift;
    } else {
        art_lookup_normal[i] |= (uint32_t)p2 << shift;
        art_bkmask_normal[i] |= 0xffu << shift;
        art_lookup_reverse[r] |= (uint32_t)white << shift;
        art_lummask_reverse[r] |= 0x0fu << shift;
        art_bkmask_reverse[r] |= 0xf0u << shift;
    }
}

// ---- Character modes 4-7 ----

static void draw_antic_4(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm) {
    const uint8_t *font = font_1k(anticmode == 4 ? dctr : dctr >> 1);
    uint16_t w[2][4];
    for (int q = 0; q < 4; q++)
        w[0][q] = w[1][q] = cl_lookup[playfield_lookup[q << 6] >> 1];
    w[1][3] = cl_lookup[L_PF3];
    const bool aligned = unit_aligned(ptr, pm);
    uint32_t pairs[2][16];
    if (aligned) {
        make_pairs(pairs[0], w[0]);
        make_pairs(pairs[1], w[1]);
    }
    for (int i = 0; i < n; i++, ptr += 4, pm += 4) {
        uint8_t c = mem[i], bits = font[(c & 0x7f) << 3];
        int hi = c >> 7;
        if (aligned) {
            if (pm_clear_aligned(pm)) {
                put_pairs(ptr, pairs[hi], bits);
                continue;
            }
        } else if (pm_clear(pm, 4)) {
            for (int k = 0; k < 4; k++)
                ptr[k] = w[hi][(bits >> (6 - 2 * k)) & 3];
            continue;
        }
        for (int k = 0; k < 4; k++) {
            int q = (bits >> (6 - 2 * k)) & 3;
            ptr[k] = pf_word(playfield_lookup[(q << 6) + (q == 3 && hi ? 0x40 : 0)], pm[k]);
        }
    }
    do_borders(0);
}

static void draw_antic_6(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm) {
    const uint8_t *font = font_512(anticmode == 6 ? (dctr & 7) : dctr >> 1);
    for (int i = 0; i < n; i++, ptr += 8, pm += 8) {
        uint8_t c = mem[i], bits = font[(c & 0x3f) << 3];
        int o = 0x80 + 0x20 * (c >> 6);
        if (pm_clear(pm, 8)) {
            uint16_t fgw = cl_lookup[o >> 1], bgw = cl_lookup[L_BAK];
            for (int k = 0; k < 8; k++)
                ptr[k] = (bits & (0x80 >> k)) ? fgw : bgw;
            continue;
        }
        for (int k = 0; k < 8; k++)
            ptr[k] = pf_word((bits & (0x80 >> k)) ? o : 0, pm[k]);
    }
    do_borders(0);
}

// ---- Bitmap modes ----

// Pixels of WIDTH positions from 2-bit codes (BPP 2: background, PF0, PF1, PF2) or 1-bit codes
// (PF0 on background). The 16-position units of modes 8 and 9 draw nothing from position
// DRAW_WINDOW_END on: mode 8 stops at the first pixel that starts there, mode 9 at the first
// group of four positions (two pixels) that does.
template <int BPP, int WIDTH>
static void draw_bitmap(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm) {
    constexpr int PIXELS = 8 / BPP, UNIT = PIXELS * WIDTH;
    // The line's colours per pixel code (lookup2), kept in locals so that the stores into the
    // row need not reload them.
    int co[4];
    uint16_t cw[4];
    for (int q = 0; q < 4; q++) {
        co[q] = BPP == 2 ? playfield_lookup[q << 6] : (q ? 0x80 : 0);
        cw[q] = lookup2[q] = cl_lookup[co[q] >> 1];
    }
    int pos = pos_of(ptr);
    if (BPP == 2 && WIDTH == 1 && unit_aligned(ptr, pm)) {
        uint32_t pairs[16];
        make_pairs(pairs, cw);
        for (int i = 0; i < n; i++, ptr += UNIT, pm += UNIT) {
            if (pm_clear_aligned(pm)) {
                put_pairs(ptr, pairs, mem[i]);
                continue;
            }
            for (int x = 0; x < UNIT; x++)
                ptr[x] = pf_word(co[(mem[i] >> (6 - 2 * x)) & 3], pm[x]);
        }
        do_borders(0);
        return;
    }
    for (int i = 0; i < n; i++, ptr += UNIT, pm += UNIT, pos += UNIT) {
        uint8_t d = mem[i];
        bool clear = pm_clear(pm, UNIT);
        for (int k = 0; k < PIXELS; k++) {
            int x0 = k * WIDTH;
            if (UNIT >= 16 && pos + x0 - (BPP == 1 ? (k & 1) * WIDTH : 0) >= DRAW_WINDOW_END) break;
            int code = BPP == 2 ? (d >> (6 - 2 * k)) & 3 : ((d >> (7 - k)) & 1);
            if (clear) {
                for (int x = 0; x < WIDTH; x++)
                    ptr[x0 + x] = cw[code];
            } else {
                for (int x = 0; x < WIDTH; x++)
                    ptr[x0 + x] = pf_word(co[code], pm[x0 + x]);
            }
        }
    }
    do_borders(0);
}

// Mode 15 after PRIOR leaves a GTIA mode late in the line: four 2-bit playfield pixels.
void draw_antic_f_gtia_bug(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *pm) {
    for (int i = 0; i < n; i++, ptr += 4, pm += 4) {
        for (int k = 0; k < 4; k++)
            ptr[k] = pf_word(0x80 + 0x20 * ((mem[i] >> (6 - 2 * k)) & 3), pm[k]);
    }
    do_borders(0);
}

// ---- GTIA modes 9, 10, 11 ----

// The GTIA code of a 2-bit pixel in any of the four pixel positions of a byte.
static inline uint8_t e_code(int q) {
    return mode_e_an_lookup[q];
}

// The GTIA codes of n units of the current mode into an_scanline from position pos; returns
// the end of what was filled (pos itself for the modes that GTIA shows blank).
static int fill_an_codes(int n, const uint8_t *mem, int pos) {
    uint8_t *a = an_scanline + pos;
    int end = pos;
    switch (anticmode) {
    case 2:
    case 3: {
        const uint8_t *font = font_1k(dctr);
        set_blank_lookup();
        for (int i = 0; i < n; i++, a += 4) {
            uint8_t bits = char_bits(mem[i], font);
            for (int k = 0; k < 4; k++)
                a[k] = (bits >> (6 - 2 * k)) & 3;
        }
        end = pos + 4 * n;
        break;
    }
    case 15:
        for (int i = 0; i < n; i++, a += 4)
            for (int k = 0; k < 4; k++)
                a[k] = (mem[i] >> (6 - 2 * k)) & 3;
        end = pos + 4 * n;
        break;
    case 4:
    case 5: {
        const uint8_t *font = font_1k(anticmode == 4 ? dctr : dctr >> 1);
        for (int i = 0; i < n; i++, a += 4) {
            uint8_t c = mem[i], bits = font[(c & 0x3f) << 3];
            for (int k = 0; k < 4; k++) {
                uint8_t code = e_code((bits >> (6 - 2 * k)) & 3);
                a[k] = (code == 2 && (c & 0x80)) ? 3 : code;
            }
        }
        end = pos + 4 * n;
        break;
    }
    case 6:
    case 7: {
        const uint8_t *font = font_512(anticmode == 6 ? (dctr & 7) : dctr >> 1);
        for (int i = 0; i < n; i++, a += 8) {
            uint8_t c = mem[i], bits = font[(c & 0x3f) << 3];
            for (int k = 0; k < 8; k++)
                a[k] = (bits & (0x80 >> k)) ? (uint8_t)(c >> 6) : 0;
        }
        end = pos + 8 * n;
        break;
    }
    case 13:
    case 14:
    case 10:
    case 8: {
        int w = anticmode == 8 ? 4 : anticmode == 10 ? 2 : 1;
        for (int i = 0; i < n; i++)
            for (int k = 0; k < 4; k++)
                for (int x = 0; x < w; x++)
                    *a++ = e_code((mem[i] >> (6 - 2 * k)) & 3);
        end = pos + 4 * w * n;
        break;
    }
    default: break;
    }
    return end;
}

// Pixels of GTIA mode GM (1: 9, 2: 10, 3: 11) over positions s..e-1 from the codes.
// A pixel covers an even and the next odd position; only positions s..e-1 are written (the
// other half of a pair cut by s or e belongs to the neighbouring piece of the line).
template <int GM> static void render_gtia(int s, int e) {
    uint16_t *row = row_words();
    if (e > 190) e = 190;
    for (int x = s & ~1; x < e; x += 2) {
        int v = an_scanline[x] * 4 + an_scanline[x + 1];
        for (int h = (x < s ? 1 : 0); h < (x + 1 < e ? 2 : 1); h++) {
            uint8_t b = pm_scanline[x + h];
            uint16_t w;
            if (GM == 2) {
                int o = gtia_10_lookup[v];
                uint8_t bb = (uint8_t)(b | gtia_10_pm[v]);
                if (b && o) cl_lookup[(o >> 1) + L_COLL] |= b;
                w = cl_lookup[(o | pm_lookup_ptr[bb]) >> 1];
            } else {
                w = (uint16_t)(GM == 1 ? lookup_gtia9[v] : lookup_gtia11[v]);
                if (b) {
                    int o = pm_lookup_ptr[b];
                    if (o == 0xe0) {
                        uint8_t c = GM == 1
                                        ? (uint8_t)(COLPF[3] | v)
                                        : (v ? (uint8_t)(COLPF[3] | (v << 4)) : (uint8_t)(COLPF[3] & 0xf0));
                        w = (uint16_t)(c * 0x0101);
                    } else if (o != 0) {
                        w = cl_lookup[o >> 1];
                    }
                }
            }
            row[x + h] = w;
        }
    }
}

// The shared renderer of GTIA mode 11 for every ANTIC mode.
static void draw_an_gtia11(int s, int e) {
    render_gtia<3>(s, e);
}

template <int GM> static void draw_gtia(int n, const uint8_t *mem, uint16_t *ptr, const uint8_t *) {
    int s = pos_of(ptr);
    int e = fill_an_codes(n, mem, s);
    if (anticmode == 8 && e > DRAW_WINDOW_END) e = DRAW_WINDOW_END;
    if (GM == 3)
        draw_an_gtia11(s, e);
    else
        render_gtia<GM>(s, e);
    do_borders(GM == 1 ? 0 : GM);
}

// ---- The routine table ----

// The routines by their names (the parameterised ones instantiated per mode).
static constexpr draw_antic_fn draw_antic_8 = draw_bitmap<2, 4>; // 4 pixels of 4 positions
static constexpr draw_antic_fn draw_antic_9 = draw_bitmap<1, 2>; // 8 pixels of 2 positions
static constexpr draw_antic_fn draw_antic_a = draw_bitmap<2, 2>; // 4 pixels of 2 positions
static constexpr draw_antic_fn draw_antic_c = draw_bitmap<1, 1>; // 8 pixels of 1 position
static constexpr draw_antic_fn draw_antic_e = draw_bitmap<2, 1>; // 4 pixels of 1 position

// GTIA rows: modes 9, 11 and 12 show the blank rule of the row; the others their GTIA codes.
#define GTIA_ROW(GM)                                                                                         \
    {                                                                                                        \
        nullptr, nullptr, draw_gtia<GM>, draw_gtia<GM>, draw_gtia<GM>, draw_gtia<GM>, draw_gtia<GM>,         \
            draw_gtia<GM>, draw_gtia<GM>, draw_blank_units<GM == 1 ? 0 : GM, 16>, draw_gtia<GM>,             \
            draw_blank_units<GM == 1 ? 0 : GM, 8>, draw_blank_units<GM == 1 ? 0 : GM, 8>, draw_gtia<GM>,     \
            draw_gtia<GM>, draw_gtia<GM>                                                                     \
    }

// Row 0 holds the plain routines; artifacting replaces those of modes 2, 3 and 15.
draw_antic_fn draw_antic_table[4][16] = {
    {nullptr, nullptr, draw_antic_2, draw_antic_2, draw_antic_4, draw_antic_4, draw_antic_6, draw_antic_6,
     draw_antic_8, draw_antic_9, draw_antic_a, draw_antic_c, draw_antic_c, draw_antic_e, draw_antic_e,
     draw_antic_f},
    GTIA_ROW(1), // GTIA mode 9 (PRIOR 0x40-0x7F)
    GTIA_ROW(2), // GTIA mode 10 (PRIOR 0x80-0xBF)
    GTIA_ROW(3), // GTIA mode 11 (PRIOR 0xC0-0xFF), all through draw_an_gtia11
};
#undef GTIA_ROW

draw_antic_fn draw_antic_ptr = draw_antic_8;
draw_antic_fn saved_draw_antic_ptr = draw_antic_8;
draw_blank_fn draw_antic_0_ptr = draw_antic_0;

void ANTIC_UpdateArtifacting(void) {
    if (global_artif_mode == 0) {
        draw_antic_table[0][2] = draw_antic_table[0][3] = draw_antic_2;
        draw_antic_table[0][15] = draw_antic_f;
        return;
    }
    draw_antic_table[0][2] = draw_antic_table[0][3] = draw_antic_2_artif;
    draw_antic_table[0][15] = draw_antic_f_artif;
    for (int i = 0; i < 256; i++)
        for (int j = 0; j < 4; j++)
            build_artif_entry(global_artif_mode, i, j);
    art_normal_colpf1_save = art_reverse_colpf1_save = COLPF[1] & 0x0e;
    art_normal_colpf2_save = art_reverse_colpf2_save = COLPF[2];
}

void PLAYFIELD_InitTables(void) {
    memset(playfield_lookup, 0, sizeof(playfield_lookup));
    playfield_lookup[0x00] = 0x00;
    playfield_lookup[0x40] = 0x80;
    playfield_lookup[0x80] = 0xa0;
    playfield_lookup[0xc0] = 0xc0;
    playfield_lookup[0x100] = 0xe0;
    blank_lookup[0x80] = blank_lookup[0xa0] = blank_lookup[0xc0] = blank_lookup[0xe0] = 0;
    memset(mode_e_an_lookup, 0, sizeof(mode_e_an_lookup));
    for (int k = 0; k < 4; k++) {
        mode_e_an_lookup[2 << (2 * k)] = 1;
        mode_e_an_lookup[3 << (2 * k)] = 2;
    }
    ANTIC_UpdateArtifacting();
}

// ---- Screen data fetch ----

static void fetch_piece(uint16_t from, uint8_t *to, int n) {
    if (antic_xe_ptr != nullptr && from >= 0x4000 && from < 0x8000)
        memcpy(to, antic_xe_ptr + (from - 0x4000), (size_t)n);
    else if (from >= 0xd000 && from < 0xe000)
        CopyFromMem(from, to, n);
    else
        memcpy(to, memory + from, (size_t)n);
}

void antic_load(void) {
    int n = chars_read[md];
    uint8_t *to = ANTIC_memory + 4;
    int room = 0x1000 - (screenaddr & 0x0fff);
    if (n > room) {
        fetch_piece(screenaddr, to, room);
        fetch_piece((uint16_t)(screenaddr & 0xf000), to + room, n - room);
        screenaddr = (uint16_t)(screenaddr + n - 0x1000);
    } else {
        fetch_piece(screenaddr, to, n);
        screenaddr = (uint16_t)(screenaddr + n);
    }
}

// ---- Partial lines ----

// The routines draw whole units only, counted from x_min, and then the borders that the four
// border globals describe (left_border_start with left_border_chars, right_border_start with
// right_border_end). To draw just positions from..to-1, this narrows those globals to the
// range, lets the routine draw, and on the way out restores left_border_chars and
// right_border_start to their values on entry and the other two to the window edges that hold
// between draws. The unit that holds `from` begins up to a few positions before it; those were
// drawn by an earlier piece of the line, with the register values of their time, so their
// words are saved before the routine runs and put back after it. Words past `to` up to the end
// of the last unit may be overwritten too: the next piece starts there and draws them again.
void draw_partial_scanline(int from, int to) {
    // Routine unit in 4-position steps: a character or byte of 4, 8 or 16 positions.
    const int unit = (md == 1 || md == 4) ? 2 : (md == 2 || md == 5) ? 4 : 1;
    int units_to_draw = chars_displayed[md] * unit; // in 4-position steps
    bool blank = !ANTIC_PlayfieldLine();
    const int playfield_start = blank ? DRAW_WINDOW_END : DRAW_WINDOW_LEFT + 4 * left_border_chars;
    if (from < DRAW_WINDOW_LEFT) from = DRAW_WINDOW_LEFT;
    if (to > DRAW_WINDOW_END) to = DRAW_WINDOW_END;
    if (from >= to || drawing_scanline) return;
    drawing_scanline = 1;
    const int entry_left_border_chars = left_border_chars, entry_right_border_start = right_border_start;
    const int first_unit_pos = x_min[md];
    int piece_start;              // the start of the 4-position step that holds `from`
    int skip = 0;                 // that step's number, counted from x_min
    if (from < playfield_start) { // in the left border
        piece_start = from & ~3;
        left_border_start = piece_start;
        left_border_chars -= (piece_start - DRAW_WINDOW_LEFT) / 4;
        if (from > first_unit_pos) {
            int d = from - first_unit_pos;
            skip = d / 4;
            if ((d & 3) > from - piece_start) piece_start = from - (d & 3);
        }
    } else if (from < right_border_start) { // in the playfield
        left_border_chars = 0;
        piece_start = from - ((from - first_unit_pos) & 3);
        skip = (piece_start - first_unit_pos) / 4;
    } else { // in the right border: the rest of the line is border
        piece_start = from & ~3;
        blank = true;
        right_border_start = piece_start;
    }
    const bool draws_units = to > playfield_start && !blank;
    // The routine starts at the beginning of the routine unit that holds step `skip`.
    const int skip_units = skip - skip % unit;
    const int start = first_unit_pos + 4 * skip_units;
    // Positions keep_from..from-1 are right already and get overwritten. All of them lie below
    // DRAW_WINDOW_END, and x_min is never negative.
    const int keep_from = draws_units && start < piece_start ? start : piece_start;
    uint16_t *row = row_words();
    uint16_t kept[DRAW_WINDOW_END];
    for (int x = keep_from; x < from; x++)
        kept[x] = row[x];
    if (to > playfield_start) {
        if (need_load) {
            antic_load();
            need_load = 0;
        }
        if (to > entry_right_border_start) {
            right_border_end = (to + 3) & ~3;
        } else {
            int needed = (to - first_unit_pos + 3) / 4;
            if (needed < units_to_draw) units_to_draw = needed;
            right_border_end = right_border_start; // nothing of the right border is due yet
        }
        if (draws_units) {
            units_to_draw = (units_to_draw + unit - 1) / unit * unit; // rounded up to whole units
            draw_antic_ptr((units_to_draw - skip_units) / unit,
                           ANTIC_memory + 4 + ch_offset[md] + skip_units / unit, row + start,
                           pm_scanline + start);
        } else {
            if (from >= entry_right_border_start) left_border_start = right_border_start;
            draw_antic_0_ptr();
        }
    } else { // the range ends in the left border, or the line is blank: border only
        left_border_chars = (to + 3) / 4 - piece_start / 4;
        right_border_end = left_border_start + 4 * left_border_chars;
        draw_antic_0_ptr();
    }
    for (int x = keep_from; x < from; x++)
        row[x] = kept[x];
    left_border_chars = entry_left_border_chars;
    right_border_start = entry_right_border_start;
    left_border_start = DRAW_WINDOW_LEFT;
    right_border_end = DRAW_WINDOW_END;
    drawing_scanline = 0;
}

void video_putbyte(uint8_t *ptr, uint8_t value) {
    *ptr = value;
}
void video_memset(uint8_t *ptr, int value, int len) {
    memset(ptr, value & 0xff, (size_t)len);
}
void entire_screen_dirty(void) {}
