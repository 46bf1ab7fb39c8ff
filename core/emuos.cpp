// The built-in operating system: the images themselves are generated from rom/*.s and
// rom/fp/*.s at build time (rom/emuos.cmake, rom/fp.cmake); machine set-up takes them
// through emuos_h and emufp_h.
#include "core/emuos.h"

const uint8_t *emuos_h = emuos_image;
const uint8_t *emufp_h = emufp_image;
const uint8_t *emubasic_h = emubasic_image;
