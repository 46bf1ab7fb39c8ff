// POKEY sound synthesis entry points.
// FIXME: not yet built: the channel model, filters, volume-only events and sample generation
// come later. The entry points do nothing until then.
#include "sound/pokeysnd.h"

static void update_pokey_sound_none(uint16_t, uint8_t, uint8_t, uint8_t) {}
static void update_consol_sound_none(int) {}
static void update_vol_only_sound_none(void) {}

void (*Update_pokey_sound)(uint16_t, uint8_t, uint8_t, uint8_t) = update_pokey_sound_none;
void (*Update_consol_sound)(int) = update_consol_sound_none;
void (*Update_vol_only_sound)(void) = update_vol_only_sound_none;
