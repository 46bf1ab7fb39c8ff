// State files: the whole machine saved to and restored from a gzip-compressed file.
// FIXME: not yet built; the stand-ins read and write nothing.
#pragma once
#include <cstdint>

// Save the machine to a state file (mode "wb"); 1 on success.
int SaveAtariState(const char *filename, const char *mode, uint8_t SaveVerbose);
// Restore the machine from a state file (mode "rb"); 1 on success.
int ReadAtariState(const char *filename, const char *mode);
// Stand-ins only: when set, SaveAtariState and ReadAtariState return what they return.
extern int (*SaveAtariState_standin_hook)(const char *filename, const char *mode, uint8_t SaveVerbose);
extern int (*ReadAtariState_standin_hook)(const char *filename, const char *mode);
