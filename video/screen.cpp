// Screen overlay stand-in.
// FIXME: not yet built: the speed overlay, disk light and screenshots come later.
#include "video/screen.h"

void Screen_DrawAtariSpeed(void) {}
void Screen_DrawDiskLED(void) {}
int Screen_SaveNextScreenshot(int) { return 0; }
