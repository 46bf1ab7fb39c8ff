// Host and printer devices stand-in.
// FIXME: not yet built: H: and P: come later.
#include "devices/devices.h"

void Device_Frame(void) {}
int Device_Initialise(int *, char *[]) { return 1; }
void Device_UpdatePatches(void) {}
