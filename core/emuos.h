// The built-in operating system: an 8192-byte image of our own 6502 code and character set
// for 0xE000-0xFFFF, used when the OS image of a 400/800 or XL/XE cannot be loaded (and
// always with emuos_mode 2). It is assembled at build time from rom/*.s; this module only
// hands the bytes to machine set-up. It has the published entry points (handler tables at
// 0xE400, jump vectors at 0xE450, the handler list at 0xF0E3, the cassette leader places),
// cold and warm start, interrupts, CIO with E:, S:, K:, P: and C:, SIO over POKEY, the disk
// and cassette boot, cartridge start and an idle screen. With it comes a floating-point
// package of our own for 0xD800-0xDFFF (rom/fp/*.s), with the published entry points, laid
// in whenever the OS is, and our own BASIC for the cartridge area 0xA000-0xBFFF
// (rom/basic/*.s), used in place of a BASIC image that cannot be loaded. It has no self-test;
// there is none for the 5200.
//
// Needs: nothing at run time (the build needs ca65 and ld65).
// Gives: emuos_h, emuos_image, emuos_bytes_free, emufp_h, emufp_image, emufp_bytes_free,
// emubasic_h, emubasic_image, emubasic_bytes_free.
#pragma once
#include <cstdint>

constexpr int EMUOS_SIZE = 8192;    // bytes of the replacement OS
constexpr int EMUFP_SIZE = 2048;    // bytes of its floating-point package (0xD800-0xDFFF)
constexpr int EMUBASIC_SIZE = 8192; // bytes of our BASIC (0xA000-0xBFFF)

extern const uint8_t emuos_image[EMUOS_SIZE];       // the assembled image (generated source)
extern const int emuos_bytes_free;                  // bytes of the image no code or data occupies
extern const uint8_t emufp_image[EMUFP_SIZE];       // the assembled floating-point package (generated)
extern const int emufp_bytes_free;                  // bytes of the package no code or data occupies
extern const uint8_t emubasic_image[EMUBASIC_SIZE]; // our BASIC, assembled (generated source)
extern const int emubasic_bytes_free;               // bytes of it no code or data occupies

// Pointers and open files (this module has no state-file section).
extern const uint8_t *emuos_h;    // the replacement OS image used by load_roms, or null for none
extern const uint8_t *emufp_h;    // the floating-point package laid in with it, or null for none
extern const uint8_t *emubasic_h; // our BASIC, used when no BASIC image loads, or null for none
