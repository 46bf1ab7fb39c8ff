// State files (gzip-compressed or plain): read into the machine, which then runs a frame.
#include "core/atari.h"
#include "core/statesav.h"
#include "fuzz/fuzz_support.h"

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    std::string path = Fuzz_WriteFile("input.sta", data, size);
    if (!ReadAtariState(path.c_str(), "rb")) return 0;
    Fuzz_RunFrames(2);
    return 0;
}
