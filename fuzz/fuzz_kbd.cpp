// Key-mapping files (.kbd): read into the active sets, written back and read again.
#include "core/atari.h"
#include "frontend/psp_kbd.h"
#include "fuzz/fuzz_support.h"

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    psp_kbd_reset_mapping();
    std::string path = Fuzz_WriteFile("input.kbd", data, size);
    if (psp_kbd_load_mapping(path.c_str()) != 0) return 0;
    std::string written = Fuzz_WorkDir() + "/written.kbd";
    if (psp_kbd_save_mapping(written.c_str()) == 0) psp_kbd_load_mapping(written.c_str());
    return 0;
}
