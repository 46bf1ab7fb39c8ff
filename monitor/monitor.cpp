// Monitor stand-in.
// FIXME: not yet built. Until the monitor exists, entering it goes straight back to emulation;
// monitor_standin_hook lets tests act as the user.
#include "monitor/monitor.h"

int (*monitor_standin_hook)(void) = nullptr;

int monitor(void) { return monitor_standin_hook ? monitor_standin_hook() : 1; }
