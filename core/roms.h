// The ROM images: the five slots (OS A, OS B, XL/XE OS, BASIC, 5200 BIOS) with the names
// searched for each, the search of the usual directories at start-up, and the reading of the
// current machine's images into the memory map's buffers (or the built-in replacement OS or
// 5200 BIOS).
// Needs: the machine type and emuos_mode (core/machine); the memory map's OS and BASIC buffers
// and XL/XE bank; the replacement OS and BIOS (core/emuos); the regular-file opener and paths
// (core/util); the log.
// Gives: the slots and their paths to the configuration file and the menus; load_roms to
// powering on and to the state file; the OS image sizes to the OS patches.
#pragma once
#include "core/util.h"

// ROM image paths; the one-character string "\n" means "not set".
extern char atari_osa_filename[UTIL_PATH_SIZE];
extern char atari_osb_filename[UTIL_PATH_SIZE];
extern char atari_xlxe_filename[UTIL_PATH_SIZE];
extern char atari_5200_filename[UTIL_PATH_SIZE];
extern char atari_basic_filename[UTIL_PATH_SIZE];

constexpr int ROM_CANDIDATES = 10; // most candidate names of a slot (the 5200 BIOS has ten)

// One ROM slot: its configuration key, default name and candidate names; in the order the
// configuration file lists them.
struct RomSlot {
    char *filename;                         // the slot
    const char *key;                        // configuration key
    const char *default_name;               // name taken when nothing was found
    const char *candidates[ROM_CANDIDATES]; // names tried in a directory, in this order (null ends)
};
constexpr int ROM_SLOT_COUNT = 5;               // OS A, OS B, XL/XE OS, BASIC, 5200 BIOS
extern const RomSlot rom_slots[ROM_SLOT_COUNT]; // in the order the configuration file lists them

constexpr int OS_400800_SIZE = 10240; // 0xD800-0xFFFF
constexpr int OS_XLXE_SIZE = 16384;   // 0xC000-0xFFFF
constexpr int BIOS_5200_SIZE = 2048;  // 0xF800-0xFFFF

// Fill the ROM slots (only those not set, when only_if_not_set) from a directory.
void Zelmorix_FindROMImages(const char *directory, int only_if_not_set);
// Fill the slots not set from the usual directories (the current one, the system's, and the
// program's own with its rom/ and ROM/; an earlier one wins), then give each slot still not
// set its default name. program is the program's path (argv[0]) or null.
void Zelmorix_FindROMImagesAtStart(const char *program);
// Read the ROM images of the current machine into atari_os and atari_basic; 0 on failure.
int load_roms(void);
// 1 once the log said that the built-in OS stands in for a missing image (it says so once).
extern int emuos_announced;
