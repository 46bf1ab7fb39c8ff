// Kept for tests written before FreshMachine: the settings back at their start values, and no
// cartridge in the slot. New tests hold a support::FreshMachine (tests/support/machine.h).
#pragma once
#include "core/atari.h"
#include "core/emuos.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "devices/binload.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "tests/support/settings.h"
#include "ui/ui.h"

namespace support {

inline void ResetSetupState() {
    ResetSettings();
    CART_Remove();
}

} // namespace support
