// The ROM images: the five slots with the names searched for each, the search of the usual
// directories at start-up, and the reading of the current machine's OS, BASIC or BIOS image
// (or the built-in replacement OS and BASIC in their place).
#include "core/roms.h"
#include "core/emuos.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/util.h"
#include <cstdio>
#include <cstring>

char atari_osa_filename[UTIL_PATH_SIZE] = "\n";
char atari_osb_filename[UTIL_PATH_SIZE] = "\n";
char atari_xlxe_filename[UTIL_PATH_SIZE] = "\n";
char atari_5200_filename[UTIL_PATH_SIZE] = "\n";
char atari_basic_filename[UTIL_PATH_SIZE] = "\n";

// In the order the configuration file lists them.
const RomSlot rom_slots[ROM_SLOT_COUNT] = {
    // 400/800, OS revision A: 10240 bytes
    {atari_osa_filename,
     "OS/A_ROM",
     "atariosa.rom",
     {"atariosa.rom", "atari_osa.rom", "atari_os_a.rom", "ATARIOSA.ROM", "ATARI_OSA.ROM", "ATARI_OS_A.ROM",
      nullptr}},
    // 400/800, OS revision B: 10240 bytes
    {atari_osb_filename,
     "OS/B_ROM",
     "atariosb.rom",
     {"atariosb.rom", "atari_osb.rom", "atari_os_b.rom", "ATARIOSB.ROM", "ATARI_OSB.ROM", "ATARI_OS_B.ROM",
      nullptr}},
    // XL/XE: 16384 bytes
    {atari_xlxe_filename,
     "XL/XE_ROM",
     "atarixl.rom",
     {"atarixlxe.rom", "atarixl.rom", "atari_xlxe.rom", "atari_xl_xe.rom", "ATARIXLXE.ROM", "ATARIXL.ROM",
      "ATARI_XLXE.ROM", "ATARI_XL_XE.ROM", nullptr}},
    // BASIC: 8192 bytes
    {atari_basic_filename,
     "BASIC_ROM",
     "ataribas.rom",
     {"ataribasic.rom", "ataribas.rom", "basic.rom", "atari_basic.rom", "ATARIBASIC.ROM", "ATARIBAS.ROM",
      "BASIC.ROM", "ATARI_BASIC.ROM", nullptr}},
    // 5200 BIOS: 2048 bytes
    {atari_5200_filename,
     "5200_ROM",
     "5200.rom",
     {"atari5200.rom", "atar5200.rom", "5200.rom", "5200.bin", "atari_5200.rom", "ATARI5200.ROM",
      "ATAR5200.ROM", "5200.ROM", "5200.BIN", "ATARI_5200.ROM"}},
};

constexpr char SYSTEM_ROM_DIR[] = "/usr/share/zelmorix";

static bool slot_is_set(const char *filename) {
    return strcmp(filename, "\n") != 0;
}

void Zelmorix_FindROMImages(const char *directory, int only_if_not_set) {
    for (const RomSlot &slot : rom_slots) {
        if (only_if_not_set && slot_is_set(slot.filename)) continue;
        for (int i = 0; i < ROM_CANDIDATES && slot.candidates[i]; i++) {
            char path[UTIL_PATH_SIZE];
            Util_catpath(path, directory, slot.candidates[i]);
            if (Util_fileexists(path)) {
                Util_strlcpy(slot.filename, path, UTIL_PATH_SIZE);
                break;
            }
        }
    }
}

void Zelmorix_FindROMImagesAtStart(const char *program) {
    // An earlier directory wins.
    Zelmorix_FindROMImages("", 1);
    Zelmorix_FindROMImages(SYSTEM_ROM_DIR, 1);
    if (program != nullptr) {
        char dir[UTIL_PATH_SIZE], sub[UTIL_PATH_SIZE];
        Util_splitpath(program, dir, nullptr);
        Zelmorix_FindROMImages(dir, 1);
        Util_catpath(sub, dir, "rom");
        Zelmorix_FindROMImages(sub, 1);
        Util_catpath(sub, dir, "ROM");
        Zelmorix_FindROMImages(sub, 1);
    }
    for (const RomSlot &slot : rom_slots)
        if (!slot_is_set(slot.filename)) Util_strlcpy(slot.filename, slot.default_name, UTIL_PATH_SIZE);
}

// Read exactly size bytes of a ROM image. The target is changed only when all of them were
// read, so a short or missing image leaves the previous image whole.
static int load_image(const char *filename, uint8_t *buffer, int size) {
    FILE *fp = Util_fopenRegular(filename, "rb");
    if (fp == nullptr) {
        Aprint("Error loading ROM image: %s", filename);
        return 0;
    }
    uint8_t data[MEMORY_OS_SIZE];
    size_t got = fread(data, 1, size, fp);
    fclose(fp);
    if ((int)got != size) {
        Aprint("Error reading %s", filename);
        return 0;
    }
    memcpy(buffer, data, size);
    return 1;
}

// Put the replacement OS at 0xE000-0xFFFF of the image and its floating-point package at
// 0xD800-0xDFFF, clearing what lies before them (0xC000-0xD7FF on the XL/XE); 0 when there
// is no replacement OS.
static int use_emuos(int os_size) {
    if (emuos_h == nullptr) return 0;
    emuos_in_use = 1;
    int before = os_size - EMUOS_SIZE;
    memset(atari_os, 0, before);
    if (emufp_h != nullptr) memcpy(atari_os + before - EMUFP_SIZE, emufp_h, EMUFP_SIZE);
    memcpy(atari_os + before, emuos_h, EMUOS_SIZE);
    return 1;
}

// The BASIC image, or our own BASIC in its place (with a message) when it cannot be read.
static int load_basic(void) {
    if (load_image(atari_basic_filename, atari_basic, MEMORY_BASIC_SIZE)) return 1;
    if (emubasic_h == nullptr) return 0;
    Aprint("Using the built-in BASIC");
    memcpy(atari_basic, emubasic_h, EMUBASIC_SIZE);
    return 1;
}

static int load_roms_400800(void) {
    const char *os = machine_type == MACHINE_OSA ? atari_osa_filename : atari_osb_filename;
    if (!(emuos_mode == 2 && use_emuos(OS_400800_SIZE)) && !load_image(os, atari_os, OS_400800_SIZE) &&
        !(emuos_mode == 1 && use_emuos(OS_400800_SIZE)))
        return 0;
    have_basic = load_basic();
    return 1;
}

static int load_roms_xlxe(void) {
    if (!(emuos_mode == 2 && use_emuos(OS_XLXE_SIZE)) &&
        !load_image(atari_xlxe_filename, atari_os, OS_XLXE_SIZE) &&
        !(emuos_mode == 1 && use_emuos(OS_XLXE_SIZE)))
        return 0;
    xe_bank = 0;
    return load_basic();
}

// With emuos_mode 2 and no replacement OS at hand, the ROM images are loaded as usual.
int load_roms(void) {
    emuos_in_use = 0;
    switch (machine_type) {
    case MACHINE_OSA:
    case MACHINE_OSB: return load_roms_400800();
    case MACHINE_XLXE: return load_roms_xlxe();
    case MACHINE_5200: return load_image(atari_5200_filename, atari_os, BIOS_5200_SIZE);
    default: return 1;
    }
}
