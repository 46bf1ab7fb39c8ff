// The built-in emulator menu.
// FIXME: not yet built; see ui.cpp for the stand-in.
#pragma once

// Run the menu until the user leaves it (also shows the crash dialog).
void ui(void);
// Stand-in only: called by ui() when set, so tests can act as the crash dialog.
extern void (*ui_standin_hook)(void);
