// Probing raw cartridge images: one pass over the bytes gathers the evidence (chip addresses,
// control-page accesses, two-bank switch reads, jump targets), then each candidate type of the
// image's size is scored against it. Scores: a candidate without a valid header at its
// power-on place is out; the family the chip addresses point at counts most; then how well the
// bank switching seen fits the type's way of switching.
#include "devices/cart_probe.h"
#include "devices/cartridge.h"
#include <cstring>

// How a type switches its banks.
enum Switching {
    SWITCH_NONE,   // no switching: the standard types
    SWITCH_VALUE,  // the value stored in the control page selects the bank
    SWITCH_VALUE7, // the same, bit 7 of the value closes the windows (switchable XEGS)
    SWITCH_ADDR,   // the address accessed within [lo, hi] selects the bank
    SWITCH_ANY,    // any access to the control page closes the windows
    SWITCH_BOUNTY, // reads of 0x?FF6-0x?FF9 in the two 4 KB windows
};

constexpr int FROM_END = -6; // the header lies in the image's last six bytes

// Where a type's power-on bank puts its header in the image, the lowest address that bank
// covers, the top of the cartridge area, the family and the switching.
struct Shape {
    int type;
    int header;     // image offset of the header (0xBFFA, 0x9FFA right slot, 0xBFFE on the 5200)
    uint16_t low;   // the power-on mapping's lowest address
    uint16_t top;   // the cartridge area's last address
    int family;     // PROBE_COMPUTER or PROBE_5200
    Switching sw;   // how it switches banks
    uint8_t lo, hi; // SWITCH_ADDR: the control-page addresses (low bytes) it decodes
};

constexpr int PC = PROBE_COMPUTER;
constexpr int P5 = PROBE_5200;
constexpr Shape shapes[] = {
    {CART_STD_8, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_NONE, 0, 0},               // 8 KB at 0xA000
    {CART_STD_16, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_NONE, 0, 0},              // 16 KB at 0x8000
    {CART_OSS_034M, 0x3ffa, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0x00, 0x0f},      // fixed 4 KB at 0xB000
    {CART_5200_32, 0x7ffe, 0x4000, 0xbfff, P5, SWITCH_NONE, 0, 0},             // 32 KB at 0x4000
    {CART_DB_32, 0x7ffa, 0x8000, 0xbfff, PC, SWITCH_ADDR, 0x00, 0x03},         // last 8 KB fixed
    {CART_5200_TWO_CHIP_16, 0x3ffe, 0x4000, 0xbfff, P5, SWITCH_NONE, 0, 0},    // chips mirrored
    {CART_5200_BOUNTY_BOB, 0x9ffe, 0x4000, 0xbfff, P5, SWITCH_BOUNTY, 0, 0},   // 8 KB fixed at 0x8000
    {CART_WILLIAMS_64, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0x00, 0x0f},   // bank 0 at 0xA000
    {CART_EXPRESS_64, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0x70, 0x7f},    // bank 0 at 0xA000
    {CART_DIAMOND_64, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0xd0, 0xdf},    // bank 0 at 0xA000
    {CART_SDX_64, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0xe0, 0xef},        // bank 0 at 0xA000
    {CART_XEGS_32, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},          // last 8 KB fixed
    {CART_XEGS_64, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},          // last 8 KB fixed
    {CART_XEGS_128, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},         // last 8 KB fixed
    {CART_OSS_M091, 0x0ffa, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0x00, 0x0f},      // fixed first 4 KB
    {CART_5200_ONE_CHIP_16, 0x3ffe, 0x8000, 0xbfff, P5, SWITCH_NONE, 0, 0},    // 16 KB at 0x8000
    {CART_ATRAX_128, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_VALUE, 0, 0},          // bank 0 at 0xA000
    {CART_BOUNTY_BOB, 0x9ffa, 0x8000, 0xbfff, PC, SWITCH_BOUNTY, 0, 0},        // 8 KB fixed at 0xA000
    {CART_5200_8, 0x1ffe, 0x8000, 0xbfff, P5, SWITCH_NONE, 0, 0},              // mirrored at 0xA000
    {CART_5200_4, 0x0ffe, 0x8000, 0xbfff, P5, SWITCH_NONE, 0, 0},              // mirrored four times
    {CART_RIGHT_8, 0x1ffa, 0x8000, 0x9fff, PC, SWITCH_NONE, 0, 0},             // 8 KB at 0x8000
    {CART_WILLIAMS_32, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0x00, 0x0f},   // bank 0 at 0xA000
    {CART_XEGS_256, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},         // last 8 KB fixed
    {CART_XEGS_512, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},         // last 8 KB fixed
    {CART_XEGS_1M, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},          // last 8 KB fixed
    {CART_MEGA_16, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},            // 16 KB banks
    {CART_MEGA_32, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},            // 16 KB banks
    {CART_MEGA_64, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},            // 16 KB banks
    {CART_MEGA_128, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},           // 16 KB banks
    {CART_MEGA_256, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},           // 16 KB banks
    {CART_MEGA_512, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},           // 16 KB banks
    {CART_MEGA_1M, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_VALUE, 0, 0},            // 16 KB banks
    {CART_SWXEGS_32, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE7, 0, 0},       // last 8 KB fixed
    {CART_SWXEGS_64, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE7, 0, 0},       // last 8 KB fixed
    {CART_SWXEGS_128, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE7, 0, 0},      // last 8 KB fixed
    {CART_SWXEGS_256, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE7, 0, 0},      // last 8 KB fixed
    {CART_SWXEGS_512, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE7, 0, 0},      // last 8 KB fixed
    {CART_SWXEGS_1M, FROM_END, 0x8000, 0xbfff, PC, SWITCH_VALUE7, 0, 0},       // last 8 KB fixed
    {CART_PHOENIX_8, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_ANY, 0, 0},            // 8 KB at 0xA000
    {CART_BLIZZARD_16, 0x3ffa, 0x8000, 0xbfff, PC, SWITCH_ANY, 0, 0},          // 16 KB at 0x8000
    {CART_ATARIMAX_128, 0x1ffa, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0x00, 0x1f},  // bank 0 at 0xA000
    {CART_ATARIMAX_1M, FROM_END, 0xa000, 0xbfff, PC, SWITCH_ADDR, 0x00, 0xff}, // bank 127 at 0xA000
};

// The evidence one pass over the image gathers.
struct Evidence {
    int computer_chips;          // absolute accesses to the computers' GTIA, POKEY and PIA
    int console_chips;           // absolute accesses to the 5200's GTIA and POKEY
    bool address_seen[256];      // control-page addresses accessed (not the R-Time 8's)
    int addresses;               // how many different ones
    int values_at[256];          // immediate values stored at each
    uint8_t first_value_at[256]; // the first of them
    bool value_switching;        // two different values stored at one control-page address
    bool value_stored;           // some immediate value stored in the control page
    bool bit7_value;             // one of them has bit 7 set
    bool bounty_computer;        // reads of 0x8FF6-0x8FF9 or 0x9FF6-0x9FF9
    bool bounty_5200;            // reads of 0x4FF6-0x4FF9 or 0x5FF6-0x5FF9
    bool jumps_below_8000;       // JMP or JSR to 0x4000-0x7FFF (a two-chip 5200 image)
};

// Opcodes with an absolute address that touch a chip register or the control page.
static bool absolute_access(uint8_t op) {
    switch (op) {
    case 0x8d: // STA abs
    case 0x8e: // STX abs
    case 0x8c: // STY abs
    case 0xad: // LDA abs
    case 0xae: // LDX abs
    case 0xac: // LDY abs
    case 0x2c: // BIT abs
    case 0x9d: // STA abs,X
    case 0x99: // STA abs,Y
    case 0xbd: // LDA abs,X
    case 0xb9: // LDA abs,Y
    case 0xee: // INC abs
    case 0xce: // DEC abs
        return true;
    default: return false;
    }
}

// The immediate load that feeds a store: LDA # before STA, LDX # before STX, LDY # before STY.
static uint8_t feeding_load(uint8_t store) {
    switch (store) {
    case 0x8d: return 0xa9;
    case 0x8e: return 0xa2;
    case 0x8c: return 0xa0;
    default: return 0;
    }
}

static bool computer_chip(uint16_t a) {
    return (a >= 0xd000 && a <= 0xd01f) || (a >= 0xd200 && a <= 0xd20f) || (a >= 0xd300 && a <= 0xd303);
}
static bool console_chip(uint16_t a) {
    return (a >= 0xc000 && a <= 0xc01f) || (a >= 0xe800 && a <= 0xe80f);
}
static bool bounty_switch(uint16_t a, uint16_t window) {
    uint16_t off = (uint16_t)(a - window);
    return (off >= 0x0ff6 && off <= 0x0ff9) || (off >= 0x1ff6 && off <= 0x1ff9);
}

// One control-page access at offset i of the image (the opcode there, the address's low byte).
static void note_control_access(const uint8_t *img, int i, uint8_t lo, Evidence *e) {
    if (lo == 0xb8 || lo == 0xb9) return; // the R-Time 8, not a bank switch
    if (!e->address_seen[lo]) e->addresses++;
    e->address_seen[lo] = true;
    uint8_t load = feeding_load(img[i]);
    if (load == 0 || i < 2 || img[i - 2] != load) return;
    uint8_t value = img[i - 1];
    if (e->values_at[lo] != 0 && e->first_value_at[lo] != value) e->value_switching = true;
    if (e->values_at[lo] == 0) e->first_value_at[lo] = value;
    e->values_at[lo]++;
    e->value_stored = true;
    if (value & 0x80) e->bit7_value = true;
}

static void gather(const uint8_t *img, int size, Evidence *e) {
    memset(e, 0, sizeof *e);
    for (int i = 0; i + 2 < size; i++) {
        const uint8_t op = img[i];
        const uint16_t a = (uint16_t)(img[i + 1] | img[i + 2] << 8);
        if ((op == 0x4c || op == 0x20) && a >= 0x4000 && a < 0x8000) e->jumps_below_8000 = true;
        if (!absolute_access(op)) continue;
        if (computer_chip(a)) e->computer_chips++;
        if (console_chip(a)) e->console_chips++;
        if ((a >> 8) == 0xd5) note_control_access(img, i, (uint8_t)a, e);
        if (bounty_switch(a, 0x8000)) e->bounty_computer = true;
        if (bounty_switch(a, 0x4000)) e->bounty_5200 = true;
    }
}

static uint16_t word_at(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}

// Image offset of address a in the power-on mapping, whose header at image offset h stands at
// 0xBFFA (0x9FFA in the right slot, 0xBFFE on the 5200). Most types map the bank holding the
// header straight up to the end of the area (or mirror it there); the others are named.
static int offset_of(const Shape &s, uint16_t a, int h, int size) {
    switch (s.type) {
    case CART_OSS_034M:
        if (a < 0xb000) return a - 0xa000;
        break;
    case CART_OSS_M091:
        if (a < 0xb000) return 0x1000 + (a - 0xa000);
        break;
    case CART_BOUNTY_BOB:
        if (a < 0xa000) return (a < 0x9000 ? 0 : 0x4000) + (a & 0x0fff);
        break;
    case CART_5200_BOUNTY_BOB:
        if (a < 0x8000) return (a < 0x5000 ? 0 : 0x4000) + (a & 0x0fff);
        return 0x8000 + (a & 0x1fff);
    case CART_5200_TWO_CHIP_16: return (a >= 0x8000 ? 0x2000 : 0) + (a & 0x1fff);
    default:
        // The 0x8000 bank of the types with a fixed last bank is the image's first.
        if (s.header == FROM_END || s.type == CART_DB_32)
            if (s.type != CART_ATARIMAX_1M && a < 0xa000) return a - 0x8000;
        break;
    }
    const int header_addr = s.family == PROBE_5200 ? 0xbffe : s.top == 0x9fff ? 0x9ffa : 0xbffa;
    return ((h - (header_addr - a)) % size + size) % size;
}

// Instructions a cartridge's start or init routine begins with.
static bool starts_code(uint8_t op) {
    switch (op) {
    case 0x78: // SEI
    case 0xd8: // CLD
    case 0xa9: // LDA #
    case 0xa2: // LDX #
    case 0xa0: // LDY #
    case 0x4c: // JMP abs
    case 0x20: // JSR abs
    case 0x60: // RTS (an init routine with nothing to do)
    case 0xad: // LDA abs
    case 0x8d: // STA abs
    case 0xa5: // LDA zp
    case 0x85: // STA zp
    case 0x18: // CLC
    case 0x38: // SEC
    case 0x58: // CLI
    case 0x9a: // TXS
    case 0x48: // PHA
    case 0x08: // PHP
    case 0xea: // NOP
    case 0x2c: // BIT abs
        return true;
    default: return false;
    }
}

// The header at the type's power-on place: a computer's start address, "present" byte 0,
// flags of bits 0, 2 and 7 only, and init address inside the area the bank maps, each pointing
// at code; a 5200's start vector inside its area, pointing at code.
static bool header_valid(const Shape &s, const uint8_t *img, int size) {
    const int at = s.header == FROM_END ? size + FROM_END : s.header;
    if (at < 0 || at + (s.family == PROBE_5200 ? 2 : 6) > size) return false;
    const uint8_t *h = img + at;
    const uint16_t start = word_at(h);
    if (start < s.low || start > s.top || !starts_code(img[offset_of(s, start, at, size)])) return false;
    if (s.family == PROBE_5200) return true;
    const uint16_t init = word_at(h + 4);
    return h[2] == 0 && (h[3] & ~0x85) == 0 && init >= s.low && init <= s.top &&
           starts_code(img[offset_of(s, init, at, size)]);
}

static bool addresses_within(const Evidence &e, uint8_t lo, uint8_t hi) {
    for (int a = 0; a < 256; a++)
        if (e.address_seen[a] && (a < lo || a > hi)) return false;
    return true;
}

// How well the switching seen fits the type's: 2 fits well, 1 could be, 0 does not.
static int switching_fit(const Shape &s, const Evidence &e) {
    switch (s.sw) {
    case SWITCH_NONE: return e.addresses == 0 && !e.bounty_computer && !e.bounty_5200 ? 2 : 0;
    case SWITCH_VALUE:
        if (e.value_switching) return e.bit7_value ? 1 : 2;
        return e.value_stored ? 1 : 0;
    case SWITCH_VALUE7:
        if (e.value_switching || e.value_stored) return e.bit7_value ? 2 : 1;
        return 0;
    case SWITCH_ADDR:
        if (e.addresses < 2 || !addresses_within(e, s.lo, s.hi)) return 0;
        return e.value_switching ? 1 : 2;
    case SWITCH_ANY:
        if (e.addresses != 1) return 0;
        return e.value_switching ? 1 : 2;
    case SWITCH_BOUNTY: return (s.family == PROBE_5200 ? e.bounty_5200 : e.bounty_computer) ? 2 : 0;
    }
    return 0;
}

static const char *switching_reason(Switching sw) {
    switch (sw) {
    case SWITCH_NONE: return "a valid header and no bank switching";
    case SWITCH_VALUE: return "values stored in the control page select the bank";
    case SWITCH_VALUE7: return "values with bit 7 stored in the control page switch the windows off";
    case SWITCH_ADDR: return "the address accessed in the control page selects the bank";
    case SWITCH_ANY: return "one access to the control page switches the cartridge off";
    case SWITCH_BOUNTY: return "reads of the two-bank switches";
    }
    return "";
}

// The family the chip addresses point at; with no evidence, the computers when a computer
// candidate has a valid header (its header says more than a 5200 start vector).
static int family_of(const Evidence &e, const bool *valid, const Shape *const *cand, int n) {
    if (e.computer_chips != e.console_chips) return e.computer_chips > e.console_chips ? PC : P5;
    for (int i = 0; i < n; i++)
        if (valid[i] && cand[i]->family == PC) return PC;
    return P5;
}

int CARTPROBE_Probe(const uint8_t *image, int size, int family, CartProbe *result) {
    memset(result, 0, sizeof *result);
    const Shape *cand[PROBE_MAX_CANDIDATES];
    bool valid[PROBE_MAX_CANDIDATES];
    int n = 0;
    for (const Shape &s : shapes)
        if (cart_kb[s.type] * 1024 == size && (family == PROBE_ANY || s.family == family) &&
            n < PROBE_MAX_CANDIDATES) {
            valid[n] = header_valid(s, image, size);
            cand[n++] = &s;
        }
    Evidence e;
    gather(image, size, &e);
    const int chosen_family = family_of(e, valid, cand, n);
    int score[PROBE_MAX_CANDIDATES], best = -1;
    for (int i = 0; i < n; i++) {
        score[i] = -1;
        if (!valid[i]) continue;
        score[i] = (cand[i]->family == chosen_family ? 100 : 0) + 2 * switching_fit(*cand[i], e);
        // The 5200's two 16 KB types map alike at 0x8000; code addressed below it needs two chips.
        if (cand[i]->type == CART_5200_TWO_CHIP_16 && e.jumps_below_8000) score[i]++;
        if (cand[i]->type == CART_5200_ONE_CHIP_16 && !e.jumps_below_8000) score[i]++;
        if (score[i] > best) best = score[i];
    }
    if (best < 0) {
        result->reason = "no candidate has a valid header in its power-on bank";
        return 0;
    }
    const Shape *found = nullptr;
    for (int i = 0; i < n; i++) {
        if (score[i] != best) continue;
        result->candidates[result->count++] = cand[i]->type;
        found = cand[i];
    }
    if (result->count > 1) {
        result->reason = "the header and the bank switching seen fit these types alike";
        return 0;
    }
    result->type = found->type;
    result->reason = switching_reason(found->sw);
    return result->type;
}
