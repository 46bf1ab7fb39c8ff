// R-Time 8 stand-in.
// FIXME: not yet built: the clock registers at 0xD5B8/0xD5B9 come later.
#include "devices/rtime.h"

int RTIME_Initialise(int *, char *[]) { return 1; }
