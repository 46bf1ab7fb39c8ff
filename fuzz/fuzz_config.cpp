// The configuration file: read, written back, and the written file read again.
#include "core/atari.h"
#include "fuzz/fuzz_support.h"
#include "core/util.h"

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    std::string path = Fuzz_WriteFile("input.cfg", data, size);
    if (!Zelmorix_ReadConfig(path.c_str())) return 0;
    std::string written = Fuzz_WorkDir() + "/written.cfg";
    Util_strlcpy(rtconfig_filename, written.c_str(), sizeof rtconfig_filename);
    if (Zelmorix_WriteConfig()) Zelmorix_ReadConfig(written.c_str());
    return 0;
}
