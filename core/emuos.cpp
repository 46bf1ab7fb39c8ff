// The built-in operating system, BASIC and 5200 BIOS: the images themselves are generated from
// rom/*.s, rom/fp/*.s, rom/basic/*.s and rom/bios5200/*.s at build time (rom/emuos.cmake,
// rom/fp.cmake, rom/basic.cmake, rom/bios5200.cmake); machine set-up takes them through emuos_h,
// emufp_h, emubasic_h and emubios_h.
#include "core/emuos.h"

const uint8_t *emuos_h = emuos_image;
const uint8_t *emufp_h = emufp_image;
const uint8_t *emubios_h = emubios_image;
const uint8_t *emubasic_h = emubasic_image;
