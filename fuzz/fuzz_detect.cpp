// File recognition: any file is recognised by its contents and handed to its loader (disk,
// cartridge, executable, cassette or state file), without a reboot.
#include "core/atari.h"
#include "fuzz/fuzz_support.h"

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    std::string path = Fuzz_WriteFile("input", data, size);
    int type = Zelmorix_DetectFileType(path.c_str());
    if (type < FILETYPE_ERROR || type > FILETYPE_STATE_GZ) Fuzz_Fail("a file type outside the table");
    Zelmorix_OpenFile(path.c_str(), 0, 1, 1);
    return 0;
}
