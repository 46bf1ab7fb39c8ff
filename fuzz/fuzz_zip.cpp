// ZIP archives read by the front end: the directory of software members, then each listed
// member (at most eight) extracted to its temporary file, which is removed again. The
// members' own offsets are tried, and one taken from the input's last bytes.
#include "core/atari.h"
#include "core/util.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_menu.h"
#include "fuzz/fuzz_support.h"
#include <cstring>
#include <unistd.h>

static uint32_t get32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

static void extract(const char *archive, uint32_t offset, const char *ext) {
    char result[FMGR_PATH_MAX];
    if (zip_extract(archive, result, sizeof result, offset, ext) == ZIP_OK) unlink(result);
}

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    Util_strlcpy(ATARI.atari_home_dir, Fuzz_WorkDir().c_str(), sizeof ATARI.atari_home_dir);
    std::string path = Fuzz_WriteFile("input.zip", data, size);
    Util_strlcpy(zip_info.archive, path.c_str(), sizeof zip_info.archive);
    zip_info.extensions = fmgr_software_extensions;
    if (zip_dir(&zip_info) != ZIP_OK) return 0;
    const uint8_t *at = zip_info.members, *end = zip_info.members + zip_info.members_size;
    for (int i = 0; i < zip_info.count && i < 8; i++) {
        const char *name = reinterpret_cast<const char *>(at);
        size_t len = strnlen(name, (size_t)(end - at));
        if (at + len + 5 > end) Fuzz_Fail("the member list runs past its own size");
        const char *dot = strrchr(name, '.');
        extract(path.c_str(), get32(at + len + 1), dot ? dot + 1 : "");
        at += len + 5;
    }
    if (size >= 4) extract(path.c_str(), get32(data + size - 4), "atr");
    return 0;
}
