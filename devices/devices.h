// Host (H:) and printer (P:) devices.
// FIXME: not yet built; the stand-ins do nothing.
#pragma once

// Per-frame step of the host devices.
void Device_Frame(void);
// Take the options of the host and printer devices.
int Device_Initialise(int *argc, char *argv[]);
// Install or remove the device patches after a change of settings.
void Device_UpdatePatches(void);
