// The R-Time 8 clock: a three-state protocol over one address. State 0 takes a register number;
// state 1 transfers the high nibble and state 2 the low nibble, after which the clock is idle
// again. The time registers are read from the host's clock at each nibble.
#include "devices/rtime.h"
#include "core/log.h"
#include <cstring>

int rtime_enabled = 1;
int rtime_state = 0;
int rtime_tmp = 0;
int rtime_tmp2 = 0;
uint8_t regset[16];

constexpr int RTIME_IDLE = 0;           // waiting for a register number
constexpr int RTIME_SELECTED = 1;       // a register selected: the high nibble comes next
constexpr int RTIME_HIGH_DONE = 2;      // the high nibble transferred: the low nibble comes next
constexpr int RTIME_TIME_REGISTERS = 7; // registers 0-6 show the time

// Time registers, in order.
constexpr int RTIME_SECONDS = 0;
constexpr int RTIME_MINUTES = 1;
constexpr int RTIME_HOURS = 2;   // 0-23
constexpr int RTIME_DAY = 3;     // day of the month
constexpr int RTIME_MONTH = 4;   // 1-12
constexpr int RTIME_YEAR = 5;    // last two digits
constexpr int RTIME_WEEKDAY = 6; // 1 Friday, 2 Saturday, 3 Sunday ... 7 Thursday

static uint8_t to_bcd(int v) {
    return (uint8_t)((v / 10) << 4 | v % 10);
}

uint8_t RTIME_TimeRegister(int reg, const struct tm *t) {
    switch (reg) {
    case RTIME_SECONDS: return to_bcd(t->tm_sec);
    case RTIME_MINUTES: return to_bcd(t->tm_min);
    case RTIME_HOURS: return to_bcd(t->tm_hour);
    case RTIME_DAY: return to_bcd(t->tm_mday);
    case RTIME_MONTH: return to_bcd(t->tm_mon + 1);
    case RTIME_YEAR: return to_bcd(t->tm_year % 100);
    case RTIME_WEEKDAY: return to_bcd((t->tm_wday + 2) % 7 + 1);
    default: return 0;
    }
}

// The selected register's value now.
static uint8_t register_value(void) {
    if (rtime_tmp >= RTIME_TIME_REGISTERS) return regset[rtime_tmp];
    time_t now = time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local) == nullptr) return 0;
    return RTIME_TimeRegister(rtime_tmp, &local);
}

uint8_t RTIME_GetByte(void) {
    switch (rtime_state) {
    case RTIME_SELECTED: rtime_state = RTIME_HIGH_DONE; return register_value() >> 4;
    case RTIME_HIGH_DONE: rtime_state = RTIME_IDLE; return register_value() & 0x0f;
    default: return 0;
    }
}

void RTIME_PutByte(uint8_t byte) {
    switch (rtime_state) {
    case RTIME_IDLE:
        rtime_tmp = byte & 0x0f;
        rtime_state = RTIME_SELECTED;
        break;
    case RTIME_SELECTED:
        rtime_tmp2 = (byte << 4) & 0xf0;
        rtime_state = RTIME_HIGH_DONE;
        break;
    default:
        regset[rtime_tmp] = (uint8_t)((byte & 0x0f) + rtime_tmp2);
        rtime_state = RTIME_IDLE;
        break;
    }
}

int RTIME_Initialise(int *argc, char *argv[]) {
    if (*argc < 2) return 1;
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        if (strcmp(argv[i], "-rtime") == 0) {
            rtime_enabled = 1;
            continue;
        }
        if (strcmp(argv[i], "-nortime") == 0) {
            rtime_enabled = 0;
            continue;
        }
        if (strcmp(argv[i], "-help") == 0) {
            Aprint("\t-rtime           Enable R-Time 8 emulation");
            Aprint("\t-nortime         Disable R-Time 8 emulation");
        }
        argv[j++] = argv[i];
    }
    if (j < *argc) argv[j] = nullptr;
    *argc = j;
    return 1;
}
