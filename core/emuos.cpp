// The built-in operating system: the image itself is generated from rom/*.s at build time
// (rom/emuos.cmake); machine set-up takes it through emuos_h.
#include "core/emuos.h"

const uint8_t *emuos_h = emuos_image;
