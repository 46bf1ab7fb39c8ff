// The emulated screen buffer.
// FIXME: the options, the speed overlay, the disk light and screenshots are not yet built.
#include "video/screen.h"
#include "core/util.h"

uint8_t *atari_screen = nullptr;

int Screen_Initialise(int *, char *[]) {
    if (atari_screen == nullptr) atari_screen = static_cast<uint8_t *>(Util_malloc(ATARI_WIDTH * ATARI_HEIGHT));
    return 1;
}

void Screen_DrawAtariSpeed(void) {}
void Screen_DrawDiskLED(void) {}
int Screen_SaveNextScreenshot(int) { return 0; }
