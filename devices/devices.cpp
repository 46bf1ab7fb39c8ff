// Host and printer devices stand-in.
// FIXME: not yet built: H: and P: come later.
#include "devices/devices.h"

void Device_Frame(void) {}
