// The 6502 monitor on standard input and output.
// FIXME: not yet built; see monitor.cpp for the stand-in.
#pragma once

// Run the monitor; non-zero means go on emulating.
int monitor(void);
// Stand-in only: when set, monitor() returns what it returns (tests act as the user).
extern int (*monitor_standin_hook)(void);
