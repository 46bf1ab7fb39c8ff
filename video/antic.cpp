// ANTIC stand-in: the line timing shared with the processor, the vertical-blank NMI, WSYNC,
// VCOUNT and the NMI registers.
// FIXME: not yet built: the display list, DMA cycle maps and all drawing come later. Until then
// every line is a blank line (9 refresh cycles, then the processor), the cycle maps are the one
// identity map of a line without DMA, and nothing is drawn.
#include "video/antic.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "sound/pokey.h"

int xpos = 0;
int xpos_limit = 0;
int ypos = 0;
int screenline_cpu_clock = 0;
uint8_t wsync_halt = 0;
int delayed_wsync = 0;
int cur_screen_pos = NOT_DRAWING;
uint8_t NMIEN = 0;
uint8_t NMIST = 0;
uint8_t PENH_input = 0x00;
uint8_t PENV_input = 0xff;
static int identity_map[CYCLE_MAP_SIZE]; // map 0: no cycle stolen
int *antic2cpu_ptr = identity_map;
int *cpu2antic_ptr = identity_map;

constexpr int VBLANK_LINE = 248; // first line of the vertical blank
constexpr int REFRESH_C = 9;     // memory refresh cycles stolen on every line

int ANTIC_Initialise(int *, char *[]) {
    for (int i = 0; i < CYCLE_MAP_SIZE; i++) identity_map[i] = i;
    antic2cpu_ptr = cpu2antic_ptr = identity_map;
    cur_screen_pos = NOT_DRAWING;
    break_ypos = 999;
    return 1;
}

void ANTIC_Reset(void) {
    NMIEN = 0;
    NMIST = 0x1f;
}

// One line of the processor only: refresh cycles, then the rest of the line.
static void blank_line(void) {
    POKEY_Scanline();
    xpos += REFRESH_C;
    GO(LINE_C);
    xpos -= LINE_C;
    screenline_cpu_clock += LINE_C;
    ypos++;
}

void ANTIC_Frame(int) {
    for (ypos = 0; ypos < tv_mode;) {
        if (ypos == VBLANK_LINE) {
            POKEY_Scanline();
            GO(6);
            NMIST = 0x5f;
            if (NMIEN & 0x40) {
                GO(12);
                NMI();
            }
            xpos += REFRESH_C;
            GO(LINE_C);
            xpos -= LINE_C;
            screenline_cpu_clock += LINE_C;
            ypos++;
        } else {
            blank_line();
        }
    }
    ypos = 0;
}

uint8_t ANTIC_GetByte(uint16_t addr) {
    switch (addr & 0x0f) {
    case ANTIC_OFFSET_VCOUNT: // vertical line counter, advancing at cycle 114
        if (xpos <= 113) return (uint8_t)(ypos >> 1);
        return (uint8_t)(ypos + 1 < tv_mode ? (ypos + 1) >> 1 : 0);
    case ANTIC_OFFSET_NMIST: // NMI status
        return NMIST;
    default:
        return 0xff;
    }
}

void ANTIC_PutByte(uint16_t addr, uint8_t byte) {
    switch (addr & 0x0f) {
    case ANTIC_OFFSET_WSYNC: // halt the processor until cycle 106
        delayed_wsync = 0;
        if (xpos <= WSYNC_C && xpos_limit >= WSYNC_C) {
            xpos = WSYNC_C;
        } else {
            wsync_halt = 1;
            xpos = xpos_limit;
        }
        break;
    case ANTIC_OFFSET_NMIEN: // NMI enable
        NMIEN = byte;
        break;
    case ANTIC_OFFSET_NMIRES: // NMI status reset
        NMIST = 0x1f;
        break;
    default:
        break;
    }
}
