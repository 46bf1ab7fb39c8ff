// Settings files (.set): read (only known KEY=NUMBER lines count), written back as the
// game's own settings file and read again.
#include "core/atari.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "fuzz/fuzz_support.h"
#include "core/util.h"

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    atari_default_settings();
    Util_strlcpy(ATARI.atari_home_dir, Fuzz_WorkDir().c_str(), sizeof ATARI.atari_home_dir);
    Util_strlcpy(ATARI.atari_save_name, "game", sizeof ATARI.atari_save_name);
    std::string path = Fuzz_WriteFile("input.set", data, size);
    atari_load_file_settings(path.c_str());
    if (atari_save_settings() == 0) atari_load_settings();
    return 0;
}
