// Executable loader stand-in.
// FIXME: not yet built: binary load files and BASIC programs come later.
#include "devices/binload.h"

int (*BIN_loader_standin_hook)(const char *) = nullptr;

int BIN_loader(const char *filename) {
    return BIN_loader_standin_hook ? BIN_loader_standin_hook(filename) : 0;
}

// FIXME: not yet built: nothing starts a binary load yet, so the disk drives never ask for the
// boot sector; the stand-in leaves the buffer as it is.
int start_binloading = 0;
int BIN_loader_start(uint8_t *) {
    return 'C';
}
