// State file stand-in.
// FIXME: not yet built: the state-file format and every module's section come later.
#include "core/statesav.h"

int (*ReadAtariState_standin_hook)(const char *, const char *) = nullptr;

int ReadAtariState(const char *filename, const char *mode) {
    return ReadAtariState_standin_hook ? ReadAtariState_standin_hook(filename, mode) : 0;
}
