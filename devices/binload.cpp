// Executable loader stand-in.
// FIXME: not yet built: binary load files and BASIC programs come later.
#include "devices/binload.h"

int (*BIN_loader_standin_hook)(const char *) = nullptr;

int BIN_loader(const char *filename) {
    return BIN_loader_standin_hook ? BIN_loader_standin_hook(filename) : 0;
}
