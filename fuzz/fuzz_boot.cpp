// Software handed to the file opener with a reboot (BASIC programs, saved or listed, raw boot
// files and whatever else the recognition takes), then run for a few frames. The last input
// byte chooses the machine: an XL/XE, a 400/800 or an XL/XE with 128 KB.
#include "core/atari.h"
#include "fuzz/fuzz_support.h"

int Fuzz_One(const uint8_t *data, size_t size) {
    struct Machine {
        int type, ram;
    } constexpr machines[] = {{MACHINE_XLXE, 64}, {MACHINE_OSB, 48}, {MACHINE_XLXE, 128}};
    const Machine &m = machines[size ? data[size - 1] % 3 : 0];
    Fuzz_FreshMachine(m.type, m.ram);
    std::string path = Fuzz_WriteFile("input", data, size);
    if (!Zelmorix_OpenFile(path.c_str(), 1, 1, 1)) return 0;
    Fuzz_RunFrames(26); // the built-in OS boots after about 20 frames
    return 0;
}
