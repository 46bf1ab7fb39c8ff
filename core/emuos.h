// The built-in operating system: an 8192-byte image of our own 6502 code and character set
// for 0xE000-0xFFFF, used when the OS image of a 400/800 or XL/XE cannot be loaded (and
// always with emuos_mode 2). It is assembled at build time from rom/*.s; this module only
// hands the bytes to machine set-up. It has the published entry points (handler tables at
// 0xE400, jump vectors at 0xE450, the handler list at 0xF0E3, the cassette leader places),
// cold and warm start, interrupts, CIO with E:, S:, K:, P: and C:, SIO over POKEY, the disk
// and cassette boot, cartridge start and an idle screen. It has no floating-point package,
// no BASIC and no self-test; there is none for the 5200.
//
// Needs: nothing at run time (the build needs ca65 and ld65).
// Gives: emuos_h, emuos_image, emuos_bytes_free.
#pragma once
#include <cstdint>

constexpr int EMUOS_SIZE = 8192; // bytes of the replacement OS

extern const uint8_t emuos_image[EMUOS_SIZE]; // the assembled image (generated source)
extern const int emuos_bytes_free;            // bytes of the image no code or data occupies

// Pointers (state files skip them).
extern const uint8_t *emuos_h; // the replacement OS image used by load_roms, or null for none
