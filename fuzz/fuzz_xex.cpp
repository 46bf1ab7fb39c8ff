// Executables (binary load files): loaded into an XL/XE machine by the loader (segments,
// initialisation and run addresses), then run for a few frames.
#include "core/atari.h"
#include "devices/binload.h"
#include "fuzz/fuzz_support.h"

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    std::string path = Fuzz_WriteFile("input.xex", data, size);
    if (!BIN_loader(path.c_str())) return 0;
    Fuzz_RunFrames(26); // the load starts with the boot, after about 20 frames
    return 0;
}
