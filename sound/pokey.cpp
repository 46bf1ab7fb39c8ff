// POKEY register model: the register decode of both chips, the timers with their interrupts,
// the keyboard hand-over, the paddle counters, RANDOM, SKSTAT and the serial port's timing.
#include "sound/pokey.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/statesav.h"
#include "devices/cassette.h"
#include "devices/input.h"
#include "devices/sio.h"
#include "sound/pokeysnd.h"
#include "video/antic.h"
#include <ctime>

uint8_t AUDF[8];
uint8_t AUDC[8];
uint8_t AUDCTL[2];
int Base_mult[2] = {BASE_64K, BASE_64K};
int DivNMax[4];
int DivNIRQ[4];
uint8_t IRQEN;
uint8_t IRQST = 0xff;
uint8_t KBCODE = 0xff;
uint8_t SKSTAT = 0xef;
uint8_t SKCTLS;
uint8_t SERIN;
int DELAYED_SERIN_IRQ;
int DELAYED_SEROUT_IRQ;
int DELAYED_XMTDONE_IRQ;
int pot_scanline;
uint8_t POT_input[8] = {228, 228, 228, 228, 228, 228, 228, 228};
int random_scanline_counter;

// 9-bit counter: one step per byte, the new bit entering at bit 8.
static constexpr std::array<uint8_t, POLY9_SIZE> build_poly9(void) {
    std::array<uint8_t, POLY9_SIZE> t{};
    unsigned r = 0x1ff;
    for (int i = 0; i < POLY9_SIZE; i++) {
        r = (r >> 1) + (((r ^ (r >> 5)) & 1) << 8);
        t[i] = (uint8_t)r;
    }
    return t;
}
// 17-bit counter, eight steps at a time: the new top 8 bits come in at once.
static constexpr std::array<uint8_t, POLY17_BYTES> build_poly17(void) {
    std::array<uint8_t, POLY17_BYTES> t{};
    unsigned r = 0x1ffff;
    for (int i = 0; i < POLY17_BYTES; i++) {
        r = (r >> 8) + (((r ^ (r >> 5)) & 0xff) << 9);
        t[i] = (uint8_t)(r >> 1);
    }
    return t;
}
constexpr std::array<uint8_t, POLY9_SIZE> poly9_lookup = build_poly9();
constexpr std::array<uint8_t, POLY17_BYTES> poly17_lookup = build_poly17();

int key_scan_last_code = -1;
int key_scan_last_break = 0;
int stereo_enabled = 0;

// Gain passed with every sound-register write: a channel at volume 15 adds 30 levels, so four
// together (120) fit the synthesis's 127 levels above silence; the host's output stage raises
// the level to what is heard.
constexpr int SOUND_GAIN = 2;

// SKCTL bits.
constexpr uint8_t SKCTL_INIT = 0x03;      // both 0: polynomial counters held in reset
constexpr uint8_t SKCTL_FASTPOT = 0x04;   // fast pot scan
constexpr uint8_t SKCTL_SERMODE = 0x70;   // serial clock mode
constexpr uint8_t SKCTL_SER_ASYNC = 0x20; // transmit clocked by channel 4, the drives' mode

constexpr int KEY_SPACE = 0x21; // key code of the space bar

int POKEY_Initialise(int *, char *[]) {
    for (int i = 0; i < 8; i++) {
        AUDF[i] = AUDC[i] = 0;
        POT_input[i] = POT_SCAN_LINES;
    }
    for (int i = 0; i < 2; i++) {
        AUDCTL[i] = 0;
        Base_mult[i] = BASE_64K;
    }
    for (int i = 0; i < 4; i++)
        DivNMax[i] = DivNIRQ[i] = 0;
    IRQEN = 0;
    IRQST = 0xff;
    KBCODE = 0xff;
    SKSTAT = 0xef;
    SKCTLS = 0;
    SERIN = 0;
    DELAYED_SERIN_IRQ = DELAYED_SEROUT_IRQ = DELAYED_XMTDONE_IRQ = 0;
    pot_scanline = 0;
    key_scan_last_code = -1;
    key_scan_last_break = 0;
    random_scanline_counter = (int)((unsigned long)time(nullptr) % POLY17_SIZE);
    return 1;
}

// A period shorter than a scanline is raised to one: the model fires at most once per line.
static int at_least_a_line(int period) {
    return period < LINE_C ? LINE_C : period;
}

// Periods of timers 1, 2 and 4 (channels 1, 2 and 4 of chip 0); running counts are kept.
static void compute_timer_periods(void) {
    DivNMax[0] = at_least_a_line(POKEY_ChannelPeriod(AUDF, AUDCTL[0], Base_mult[0], 0));
    DivNMax[1] = at_least_a_line(POKEY_ChannelPeriod(AUDF, AUDCTL[0], Base_mult[0], 1));
    DivNMax[3] = at_least_a_line(POKEY_ChannelPeriod(AUDF, AUDCTL[0], Base_mult[0], 3));
}

static uint8_t random_byte(void) {
    if ((SKCTLS & SKCTL_INIT) == 0) return 0xff;
    unsigned p = (unsigned)random_scanline_counter + (unsigned)ANTIC_CurrentCycle();
    if (AUDCTL[0] & AUDCTL_POLY9) return poly9_lookup[p % POLY9_SIZE];
    unsigned i = p % POLY17_SIZE;
    unsigned byte = i >> 3, bit = i & 7;
    return (uint8_t)((poly17_lookup[byte] >> bit) + (poly17_lookup[byte + 1] << (8 - bit)));
}

static uint8_t allpot(void) {
    uint8_t v = 0;
    for (int n = 0; n < 8; n++)
        if (POT_input[n] > pot_scanline) v |= (uint8_t)(1 << n);
    return v;
}

uint8_t POKEY_GetByte(uint16_t addr) {
    if ((addr & POKEY_OFFSET_SECOND) && stereo_enabled) return 0; // the second chip reads nothing
    switch (addr & 0x0f) {
    case 0x00:
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: { // POT0-POT7: count so far, or the final value
        int n = addr & 0x07;
        return pot_scanline < POT_input[n] ? (uint8_t)pot_scanline : POT_input[n];
    }
    case POKEY_OFFSET_ALLPOT: return allpot();      // pots still counting
    case POKEY_OFFSET_KBCODE: return KBCODE;        // last key code
    case POKEY_OFFSET_RANDOM: return random_byte(); // polynomial counter
    case POKEY_OFFSET_SERIN: return SERIN;          // serial input byte
    case POKEY_OFFSET_IRQST: return IRQST;          // interrupt status
    case POKEY_OFFSET_SKSTAT:                       // status with the serial input line
        return (uint8_t)(SKSTAT + 16 * CASSETTE_IOLineStatus());
    default: return 0xff; // 0x0B, 0x0C: nothing
    }
}

static void sound(int reg, uint8_t byte, int chip) {
    Update_pokey_sound((uint16_t)reg, byte, (uint8_t)chip, SOUND_GAIN);
}

static void write_irqen(uint8_t byte) {
    IRQST |= (uint8_t)(~byte & ~IRQ_XMTDONE); // disabled sources lose their pending state
    IRQEN = byte;
    if (byte & IRQ_SERIN) {
        int delay = CASSETTE_GetInputIRQDelay();
        if (delay > 0) DELAYED_SERIN_IRQ = delay;
    }
    // Enabling a source that is already pending (transmission done is a status, not a latch)
    // requests the interrupt at once, as POKEY's interrupt line does.
    IRQ = (IRQEN & ~IRQST) ? 1 : 0;
}

// The disk drives accept only asynchronous output at their rates: channels 3+4 joined at
// 1.79 MHz with AUDF4 0 and AUDF3 0x28 (19200 baud) or one of the fast divisors.
static bool serial_rate_for_drives(void) {
    if ((SKCTLS & SKCTL_SERMODE) != SKCTL_SER_ASYNC) return false;
    if (AUDF[3] != 0 || (AUDCTL[0] & (AUDCTL_CH3_CH4 | AUDCTL_CH3_179)) != (AUDCTL_CH3_CH4 | AUDCTL_CH3_179))
        return false;
    return AUDF[2] == 0x28 || AUDF[2] == 0x10 || AUDF[2] == 0x08 || AUDF[2] == 0x0a;
}

static void write_serout(uint8_t byte) {
    if (serial_rate_for_drives()) SIO_PutByte(byte);
    DELAYED_SEROUT_IRQ = SEROUT_IRQ_LINES;
    IRQST |= IRQ_XMTDONE; // transmission in progress
    DELAYED_XMTDONE_IRQ = XMTDONE_IRQ_LINES;
}

static void put_second_chip(int reg, uint8_t byte) {
    if (reg < 8) {
        if (reg & 1)
            AUDC[4 + (reg >> 1)] = byte;
        else
            AUDF[4 + (reg >> 1)] = byte;
        sound(reg, byte, 1);
    } else if (reg == POKEY_OFFSET_AUDCTL) {
        Base_mult[1] = (byte & AUDCTL_15KHZ) ? BASE_15K : BASE_64K;
        AUDCTL[1] = byte;
        sound(reg, byte, 1);
    } else if (reg == POKEY_OFFSET_STIMER) {
        sound(reg, byte, 1);
    } // 0x1A-0x1F: nothing
}

void POKEY_PutByte(uint16_t addr, uint8_t byte) {
    int reg = addr & (stereo_enabled ? 0x1f : 0x0f);
    if (reg >= POKEY_OFFSET_SECOND) {
        put_second_chip(reg - POKEY_OFFSET_SECOND, byte);
        return;
    }
    switch (reg) {
    case POKEY_OFFSET_AUDF1:
    case POKEY_OFFSET_AUDF2:
    case POKEY_OFFSET_AUDF3:
    case POKEY_OFFSET_AUDF4: // divisors: new periods, counts run on
        AUDF[reg >> 1] = byte;
        compute_timer_periods();
        sound(reg, byte, 0);
        break;
    case POKEY_OFFSET_AUDC1:
    case POKEY_OFFSET_AUDC2:
    case POKEY_OFFSET_AUDC3:
    case POKEY_OFFSET_AUDC4: // channel control
        AUDC[reg >> 1] = byte;
        sound(reg, byte, 0);
        break;
    case POKEY_OFFSET_AUDCTL: // clocks and joins of all channels
        Base_mult[0] = (byte & AUDCTL_15KHZ) ? BASE_15K : BASE_64K;
        AUDCTL[0] = byte;
        compute_timer_periods();
        sound(reg, byte, 0);
        break;
    case POKEY_OFFSET_STIMER: // restart all timers
        DivNIRQ[0] = DivNMax[0];
        DivNIRQ[1] = DivNMax[1];
        DivNIRQ[3] = DivNMax[3];
        sound(reg, byte, 0);
        break;
    case POKEY_OFFSET_SKREST: // clear the latched error bits
        SKSTAT |= SKSTAT_FRAME | SKSTAT_KBOVER | SKSTAT_SEROVER;
        break;
    case POKEY_OFFSET_POTGO: // a new pot scan, unless the fast scan is on
        if (!(SKCTLS & SKCTL_FASTPOT)) pot_scanline = 0;
        break;
    case POKEY_OFFSET_SEROUT: write_serout(byte); break; // serial output byte
    case POKEY_OFFSET_IRQEN: write_irqen(byte); break;   // interrupt enable
    case POKEY_OFFSET_SKCTL:                             // serial/keyboard control
        SKCTLS = byte;
        if (byte & SKCTL_FASTPOT) pot_scanline = POT_SCAN_LINES;
        break;
    default: break; // 0x0C: nothing
    }
}

void POKEY_RefreshSound(void) {
    for (int chip = 0; chip < 2; chip++) {
        sound(POKEY_OFFSET_AUDCTL, AUDCTL[chip], chip); // the clocks and joins first
        for (int ch = 0; ch < 4; ch++) {
            sound(2 * ch, AUDF[4 * chip + ch], chip);
            sound(2 * ch + 1, AUDC[4 * chip + ch], chip);
        }
    }
}

// A delay that has just run out (counting down from above 0 to exactly 0).
static bool expires(int &delay) {
    return delay > 0 && --delay == 0;
}

static void serial_step(void) {
    if (expires(DELAYED_SERIN_IRQ) && (IRQEN & IRQ_SERIN)) {
        if (IRQST & IRQ_SERIN) {
            IRQST &= (uint8_t)~IRQ_SERIN;
            SERIN = (uint8_t)SIO_GetByte();
        } else {
            SKSTAT &= (uint8_t)~SKSTAT_SEROVER; // the previous byte was never taken
        }
        IRQ = 1;
    }
    if (expires(DELAYED_SEROUT_IRQ) && (IRQEN & IRQ_SEROUT)) {
        IRQST &= (uint8_t)~IRQ_SEROUT;
        IRQ = 1;
    }
    if (expires(DELAYED_XMTDONE_IRQ)) {
        IRQST &= (uint8_t)~IRQ_XMTDONE;
        if (IRQEN & IRQ_XMTDONE) IRQ = 1;
    }
}

// One scanline of a timer: the period is added once per underflow, so the count never drifts.
// A period never computed (0 after power-on) fires every line without running away.
static inline void timer_step(int k, uint8_t bit) {
    if ((DivNIRQ[k] -= LINE_C) < 0) {
        DivNIRQ[k] += DivNMax[k];
        if (DivNIRQ[k] < 0) DivNIRQ[k] = 0;
        if (IRQEN & bit) {
            IRQST &= (uint8_t)~bit;
            IRQ = 1;
        }
    }
}

// A whole number of periods of both polynomial counters: taking it off the random counter
// changes no RANDOM value, and keeps the counter from overflowing in frames that no
// POKEY_Frame follows (the built-in menu, the screenshot code).
constexpr int RANDOM_REBASE = POLY9_SIZE * POLY17_SIZE;

void POKEY_Scanline(void) {
    Update_vol_only_sound();
    INPUT_Scanline();
    if (pot_scanline < POT_SCAN_LINES) pot_scanline++;
    random_scanline_counter += LINE_C;
    if (random_scanline_counter >= RANDOM_REBASE) random_scanline_counter -= RANDOM_REBASE;
    if (!enable_sio_patch) CASSETTE_AddScanLine();
    serial_step();
    timer_step(0, IRQ_TIMER1);
    timer_step(1, IRQ_TIMER2);
    timer_step(3, IRQ_TIMER4);
}

void POKEY_Frame(void) {
    unsigned period = (AUDCTL[0] & AUDCTL_POLY9) ? POLY9_SIZE : POLY17_SIZE;
    random_scanline_counter = (int)((unsigned)random_scanline_counter % period);
}

void POKEY_KeyboardScan(int key, int shift, int *press_space) {
    // The 5200 has no BREAK key: its second fire button (the Shift line) takes the role.
    int brk = machine_type == MACHINE_5200 ? shift != 0 : key == KC_BREAK;
    if (brk && !key_scan_last_break && (IRQEN & IRQ_BREAK)) {
        IRQST &= (uint8_t)~IRQ_BREAK;
        IRQ = 1;
    }
    key_scan_last_break = brk;

    SKSTAT |= SKSTAT_KEYDOWN | SKSTAT_SHIFT;
    if (shift) SKSTAT &= (uint8_t)~SKSTAT_SHIFT;
    if (key < 0) {
        if (!press_space || !*press_space) {
            key_scan_last_code = -1;
            return;
        }
        key = KEY_SPACE; // the cassette boot's press of the space bar
        *press_space = 0;
    }
    SKSTAT &= (uint8_t)~SKSTAT_KEYDOWN;
    // A new key, not just the same key with Shift or Control changed. Compared as whole
    // ints, so that no key (-1) differs from every code, 0x3F included.
    if ((key ^ key_scan_last_code) & ~0xc0) {
        KBCODE = (uint8_t)key;
        key_scan_last_code = key;
        if (IRQEN & IRQ_KEY) {
            if (IRQST & IRQ_KEY) {
                IRQST &= (uint8_t)~IRQ_KEY;
                IRQ = 1;
            } else {
                SKSTAT &= (uint8_t)~SKSTAT_KBOVER;
            }
        }
    }
}

int POKEY_GetRandomCounter(void) {
    return random_scanline_counter;
}

void POKEY_SetRandomCounter(int value) {
    random_scanline_counter = value;
}

// ---- State file ----

constexpr int LONGEST_PERIOD = 65536 * BASE_15K; // longest timer period in machine cycles

// The sound registers and the timer counts go through locals: loading writes the registers
// again for the synthesis, and only then takes the counts.
void POKEYState(StateStream &s) {
    int unused = 0, div_irq[4], div_max[4], base = Base_mult[0];
    uint8_t audf[4], audc[4], audctl = AUDCTL[0];
    for (int k = 0; k < 4; k++) {
        div_irq[k] = DivNIRQ[k];
        div_max[k] = DivNMax[k];
        audf[k] = AUDF[k];
        audc[k] = AUDC[k];
    }
    s.u8(KBCODE);
    s.u8(IRQST);
    s.u8(IRQEN);
    s.u8(SKCTLS);
    s.i32(unused); // two INTs always 0, ignored
    s.i32(unused);
    s.i32(DELAYED_SERIN_IRQ);
    s.i32(DELAYED_SEROUT_IRQ);
    s.i32(DELAYED_XMTDONE_IRQ);
    s.u8(audf, 4);
    s.u8(audc, 4);
    s.u8(audctl);
    if (s.loading()) {
        // The synthesis picks the sound registers up from their writes.
        for (int i = 0; i < 4; i++) {
            POKEY_PutByte((uint16_t)(0xd200 + 2 * i), audf[i]);
            POKEY_PutByte((uint16_t)(0xd200 + 2 * i + 1), audc[i]);
        }
        POKEY_PutByte(0xd200 + POKEY_OFFSET_AUDCTL, audctl);
    }
    s.i32(div_irq, 4);
    s.i32(div_max, 4);
    s.i32(base);
    if (!s.loading()) return;
    // The running counts overwrite what the writes computed; a count, period or base clock no
    // timer can have (a damaged file) keeps the computed value.
    for (int k = 0; k < 4; k++) {
        if (div_max[k] >= 0 && div_max[k] <= LONGEST_PERIOD) DivNMax[k] = div_max[k];
        if (div_irq[k] >= 0 && div_irq[k] <= LONGEST_PERIOD) DivNIRQ[k] = div_irq[k];
    }
    if (base == BASE_64K || base == BASE_15K) Base_mult[0] = base;
}

void POKEYStereoState(StateStream &s) {
    uint8_t present = stereo_enabled ? 1 : 0, audf[4], audc[4], audctl = AUDCTL[1];
    for (int k = 0; k < 4; k++) {
        audf[k] = AUDF[4 + k];
        audc[k] = AUDC[4 + k];
    }
    if (s.u8(present) == 0) { // the layout follows the stream's flag
        if (s.loading()) stereo_enabled = 0;
        return;
    }
    if (s.loading()) stereo_enabled = 1;
    s.u8(audf, 4);
    s.u8(audc, 4);
    s.u8(audctl);
    if (!s.loading()) return;
    for (int i = 0; i < 4; i++) {
        POKEY_PutByte((uint16_t)(0xd200 + POKEY_OFFSET_SECOND + 2 * i), audf[i]);
        POKEY_PutByte((uint16_t)(0xd200 + POKEY_OFFSET_SECOND + 2 * i + 1), audc[i]);
    }
    POKEY_PutByte(0xd200 + POKEY_OFFSET_SECOND + POKEY_OFFSET_AUDCTL, audctl);
}
