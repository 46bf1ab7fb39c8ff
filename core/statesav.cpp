// State file stand-in.
// FIXME: not yet built: the state-file format and every module's section come later.
#include "core/statesav.h"

int (*SaveAtariState_standin_hook)(const char *, const char *, uint8_t) = nullptr;
int (*ReadAtariState_standin_hook)(const char *, const char *) = nullptr;

int SaveAtariState(const char *filename, const char *mode, uint8_t SaveVerbose) {
    return SaveAtariState_standin_hook ? SaveAtariState_standin_hook(filename, mode, SaveVerbose) : 0;
}

int ReadAtariState(const char *filename, const char *mode) {
    return ReadAtariState_standin_hook ? ReadAtariState_standin_hook(filename, mode) : 0;
}
