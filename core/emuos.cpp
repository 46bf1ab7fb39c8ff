// The built-in operating system and BASIC: the images themselves are generated from rom/*.s,
// rom/fp/*.s and rom/basic/*.s at build time (rom/emuos.cmake, rom/fp.cmake,
// rom/basic.cmake); machine set-up takes them through emuos_h, emufp_h and emubasic_h.
#include "core/emuos.h"

const uint8_t *emuos_h = emuos_image;
const uint8_t *emufp_h = emufp_image;
const uint8_t *emubasic_h = emubasic_image;
