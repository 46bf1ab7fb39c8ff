// The log: on the desktop messages go to standard error, on the handheld nowhere.
#include "core/log.h"
#include <cstdarg>
#include <cstdio>

void Aprint(const char *format, ...) {
#ifndef ZELMORIX_HANDHELD
    va_list args;
    va_start(args, format);
    vfprintf(stderr, format, args);
    va_end(args);
    fputc('\n', stderr);
#else
    (void)format;
#endif
}

void Aflushlog(void) {
#ifndef ZELMORIX_HANDHELD
    fflush(stderr);
#endif
}
