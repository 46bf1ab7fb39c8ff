// Cassette stand-in.
// FIXME: not yet built: CAS and raw tapes come later.
#include "devices/cassette.h"

int CASSETTE_Initialise(int *, char *[]) { return 1; }

int hold_start_on_reboot = 0;
