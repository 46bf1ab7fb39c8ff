// Cassette stand-in.
// FIXME: not yet built: CAS and raw tapes come later.
#include "devices/cassette.h"

// FIXME: not yet built: without a tape the line stays idle and no byte is due.
void CASSETTE_AddScanLine(void) {}
int CASSETTE_IOLineStatus(void) { return 1; }
int CASSETTE_GetInputIRQDelay(void) { return 0; }
int CASSETTE_Initialise(int *, char *[]) { return 1; }
