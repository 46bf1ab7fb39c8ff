// Replacement OS stand-in.
// FIXME: not yet built: the free replacement OS image comes later; the slot stays empty.
#include "core/emuos.h"

const uint8_t *emuos_h = nullptr;
