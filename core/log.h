// The log of the emulator core: standard error on the desktop, silent on the handheld.
#pragma once

// Log a printf-style message (a newline is added).
void Aprint(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Flush the log.
void Aflushlog(void);
