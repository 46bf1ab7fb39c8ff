// The executable loader: binary load files and BASIC programs.
// FIXME: not yet built; the stand-in loads nothing.
#pragma once

// Start loading an executable or BASIC program (the machine is cold-started); 1 on success.
int BIN_loader(const char *filename);
// Stand-in only: when set, BIN_loader returns what it returns.
extern int (*BIN_loader_standin_hook)(const char *filename);
