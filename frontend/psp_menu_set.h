// The front end's settings menu and settings files.
// FIXME: not yet built; the stand-in reads no file.
#pragma once

// Read the game's settings file "%s/set/%s.set"; returns 0.
int atari_load_settings(void);
