// POKEY sound synthesis: the entry points through which the chips drive it.
// FIXME: the synthesis itself is not yet built; until it is (and until Pokey_sound_init runs)
// the entry points do nothing, as they do when the host has no audio device.
#pragma once
#include <cstdint>

// Entry points, all pointing at do-nothing functions until Pokey_sound_init.
extern void (*Update_pokey_sound)(uint16_t addr, uint8_t val, uint8_t chip, uint8_t gain); // register write
extern void (*Update_consol_sound)(int set); // console speaker (1 after a CONSOL write, 0 per scanline)
extern void (*Update_vol_only_sound)(void);  // per-scanline hook

// Settings kept in the configuration file.
extern int enable_new_pokey;      // the newer synthesis (ENABLE_NEW_POKEY)
extern int console_sound_enabled; // the console speaker (SPEAKER_SOUND)
