// The built-in replacement operating system: 8192 bytes of 6502 code and character set for
// 0xE000-0xFFFF, used when the OS image of a 400/800 or XL/XE cannot be loaded.
// FIXME: not yet built; until it is, the slot is empty and missing OS images leave the machine
// unstarted.
#pragma once
#include <cstdint>

constexpr int EMUOS_SIZE = 8192; // bytes of the replacement OS

// Pointers (state files skip them).
extern const uint8_t *emuos_h; // the replacement OS image, or null when there is none
