// The log of the emulator core: standard error on the desktop, silent on the handheld.
// Needs: nothing.
// Gives: Aprint, with the system's fixed messages, to machine set-up, the chips' and devices'
// options, the palette, screenshots, the host display and sound, and the menu; Aflushlog to
// the host's exit.
#pragma once

// Log a printf-style message (a newline is added).
void Aprint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Flush the log.
void Aflushlog(void);
