// Screen buffer overlays and screenshots.
// FIXME: not yet built; the stand-ins draw and save nothing.
#pragma once

// Speed overlay and disk light painted into the screen buffer.
void Screen_DrawAtariSpeed(void);
void Screen_DrawDiskLED(void);
// Save the next automatically named screenshot; 1 on success.
int Screen_SaveNextScreenshot(int interlaced);
