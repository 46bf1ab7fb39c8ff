// State files: the whole machine saved to and restored from a gzip-compressed file.
// FIXME: not yet built; the stand-in reads nothing.
#pragma once

// Restore the machine from a state file (mode "rb"); 1 on success.
int ReadAtariState(const char *filename, const char *mode);
// Stand-in only: when set, ReadAtariState returns what it returns.
extern int (*ReadAtariState_standin_hook)(const char *filename, const char *mode);
