// Host (H:) and printer (P:) devices.
// FIXME: not yet built; the per-frame step does nothing.
#pragma once

// Per-frame step of the host devices.
void Device_Frame(void);
