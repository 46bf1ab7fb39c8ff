// The executable loader: binary load files and BASIC programs.
// FIXME: not yet built; the stand-in loads nothing.
#pragma once
#include <cstdint>

// Start loading an executable or BASIC program (the machine is cold-started); 1 on success.
int BIN_loader(const char *filename);
// Stand-in only: when set, BIN_loader returns what it returns.
extern int (*BIN_loader_standin_hook)(const char *filename);

// FIXME: not yet built: set from the request to load until the first segment header is read;
// while it is set the disk drives answer every read with the loader's boot sector.
extern int start_binloading;
// FIXME: not yet built: fill the loader's 128-byte boot sector into buffer; a result code.
int BIN_loader_start(uint8_t *buffer);
