// The frame driver: one emulated television frame per call, after the special key codes are
// acted on; a powered-off machine's frame draws why instead of running the chips.
#include "core/frame.h"
#include "core/emuos.h"
#include "core/host.h"
#include "core/machine.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <cstring>

int key_code = KC_NONE;
int display_screen = 0;
int refresh_rate = 1;
int refresh_counter = 0;
int sprite_collisions_in_skipped_frames = 0;
unsigned int nframes = 0;

constexpr uint8_t OFF_PAPER = 0x00; // black behind the message of a powered-off machine
constexpr uint8_t OFF_INK = 0x0f;   // white letters
constexpr int OFF_TEXT_Y = 112;     // buffer row of the message's first line

// Internal code of a printable ATASCII character: the character ROM's order.
static int internal_code(char c) {
    uint8_t a = (uint8_t)c & 0x7f;
    if (a < 0x20) return a + 0x40;
    if (a < 0x60) return a - 0x20;
    return a;
}

// One line of text centred across the buffer, in the built-in OS's character set (a machine
// without an OS has no other).
static void draw_off_line(const char *text, int y) {
    int len = (int)strlen(text);
    int x0 = (ATARI_WIDTH - len * 8) / 2;
    for (int i = 0; i < len; i++) {
        const uint8_t *glyph = emuos_image + internal_code(text[i]) * 8;
        for (int row = 0; row < 8; row++) {
            uint8_t *p = atari_screen + (y + row) * ATARI_WIDTH + x0 + i * 8;
            for (int col = 0; col < 8; col++)
                p[col] = (glyph[row] & (0x80 >> col)) ? OFF_INK : OFF_PAPER;
        }
    }
}

// A real XL/XE OS image also needs BASIC; the 400/800 runs without it.
const char *Zelmorix_PoweredOffReason(void) {
    switch (machine_type) {
    case MACHINE_5200: return "No 5200 BIOS image";
    case MACHINE_XLXE: return "No OS or BASIC ROM image";
    default: return "No OS ROM image";
    }
}

static void draw_powered_off(void) {
    if (atari_screen == nullptr) return;
    memset(atari_screen, OFF_PAPER, (size_t)ATARI_WIDTH * ATARI_HEIGHT);
    draw_off_line("The machine is off:", OFF_TEXT_Y);
    draw_off_line(Zelmorix_PoweredOffReason(), OFF_TEXT_Y + 16);
}

FrameResult Zelmorix_Frame(void) {
    switch (key_code) {
    case KC_WARMSTART: Warmstart(); break;
    case KC_COLDSTART: Coldstart(); break;
    case KC_EXIT: return FRAME_QUIT;
    case KC_UI:
        host.pause_sound();
        host.menu();
        host.resume_sound();
        break;
    case KC_SCREENSHOT: Screen_SaveNextScreenshot(0); break;
    case KC_SCREENSHOT_INTERLACE: Screen_SaveNextScreenshot(1); break;
    default: break;
    }
    if (machine_powered_off) {
        // No chip runs: there is nothing for the processor to start, so the screen says why.
        draw_powered_off();
        refresh_counter = 0;
        display_screen = 1;
        nframes++;
        return FRAME_POWERED_OFF;
    }
    Device_Frame();
    INPUT_Frame();
    GTIA_Frame();
    if (++refresh_counter >= refresh_rate) {
        refresh_counter = 0;
        ANTIC_Frame(1);
        INPUT_DrawMousePointer();
        Screen_DrawAtariSpeed();
        Screen_DrawDiskLED();
        display_screen = 1;
    } else {
        ANTIC_Frame(sprite_collisions_in_skipped_frames);
        display_screen = 0;
    }
    POKEY_Frame();
    nframes++;
    return Host_TakeCrash() ? FRAME_CRASH : FRAME_RAN;
}
