// The machine: its description and set-up (the configuration file, the ROM images and their
// loading, the fixed order of the module initialisers), the escape codes with the OS patches,
// the frame driver with its special key codes, and the two resets. Software files are
// recognised and handed to their loaders in core/recognise.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/emuos.h"
#include "core/host.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/statesav.h"
#include "devices/binload.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "devices/rtime.h"
#include "devices/sio.h"
#include "hw/cpulcd.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "video/antic.h"
#include "video/colours.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int machine_type = MACHINE_XLXE;
int ram_size = 64;
int tv_mode = TV_PAL;
int disable_basic = 1;
int emuos_mode = 1;
int emuos_in_use = 0;

char atari_osa_filename[UTIL_PATH_SIZE] = "\n";
char atari_osb_filename[UTIL_PATH_SIZE] = "\n";
char atari_xlxe_filename[UTIL_PATH_SIZE] = "\n";
char atari_5200_filename[UTIL_PATH_SIZE] = "\n";
char atari_basic_filename[UTIL_PATH_SIZE] = "\n";
char rtconfig_filename[UTIL_PATH_SIZE];
char alt_config_filename[UTIL_PATH_SIZE];
char atari_files_dir[MAX_DIRECTORIES][UTIL_PATH_SIZE];
char saved_files_dir[MAX_DIRECTORIES][UTIL_PATH_SIZE];
int n_atari_files_dir = 0;
int n_saved_files_dir = 0;

int enable_sio_patch = 1; // also switches POKEY between the patched and the serial disk path
uint16_t esc_address[256];
EscFunctionType esc_function[256];

int key_code = KC_NONE;
int display_screen = 0;
int refresh_rate = 1;
int refresh_counter = 0;
int sprite_collisions_in_skipped_frames = 0;
unsigned int nframes = 0;
int hold_start = 0;
int loading_basic = 0;

constexpr uint16_t COLDST = 0x0244;     // the operating system's cold-start flag
constexpr uint8_t CONSOL_NONE = 0x0f;   // no console key held
constexpr uint8_t CONSOL_OPTION = 0x0b; // OPTION held
constexpr uint8_t CONSOL_START = 0x01;  // bit of START (active low)

// ---- ROM images ----

constexpr int ROM_CANDIDATES = 10; // most candidate names of a slot (the 5200 BIOS has ten)

// One ROM slot: its configuration key, default name and candidate names; in the order the
// configuration file lists them.
struct RomSlot {
    char *filename;                         // the slot
    const char *key;                        // configuration key
    const char *default_name;               // name taken when nothing was found
    const char *candidates[ROM_CANDIDATES]; // names tried in a directory, in this order (null ends)
};

static const RomSlot rom_slots[] = {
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

constexpr int OS_400800_SIZE = 10240; // 0xD800-0xFFFF
constexpr int OS_XLXE_SIZE = 16384;   // 0xC000-0xFFFF
constexpr int BIOS_5200_SIZE = 2048;  // 0xF800-0xFFFF
constexpr char SYSTEM_ROM_DIR[] = "/usr/share/zelmorix";
constexpr char SYSTEM_CONFIG[] = "/etc/zelmorix.cfg";
constexpr char USER_CONFIG[] = ".zelmorix.cfg";
constexpr char CREATOR_LINE[] = "Zelmorix Emulator, Version 2.0.2";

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

static int load_roms_400800(void) {
    if (emuos_mode == 2 && use_emuos(OS_400800_SIZE)) return 1;
    const char *os = machine_type == MACHINE_OSA ? atari_osa_filename : atari_osb_filename;
    if (!load_image(os, atari_os, OS_400800_SIZE)) return emuos_mode == 1 && use_emuos(OS_400800_SIZE);
    have_basic = load_image(atari_basic_filename, atari_basic, MEMORY_BASIC_SIZE);
    return 1;
}

static int load_roms_xlxe(void) {
    if (emuos_mode == 2 && use_emuos(OS_XLXE_SIZE)) {
        xe_bank = 0;
        return 1;
    }
    if (!load_image(atari_xlxe_filename, atari_os, OS_XLXE_SIZE)) {
        if (emuos_mode != 1 || !use_emuos(OS_XLXE_SIZE)) return 0;
        xe_bank = 0;
        return 1;
    }
    if (!load_image(atari_basic_filename, atari_basic, MEMORY_BASIC_SIZE)) return 0;
    xe_bank = 0;
    return 1;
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

// A memory size that the machine cannot have would lay RAM over the OS (or beyond the
// address space) on a 400/800; such a machine gets the usual 48 KB instead.
static void fit_ram_size(void) {
    bool fits = true;
    if (machine_type == MACHINE_OSA || machine_type == MACHINE_OSB)
        fits = ram_size == 16 || ram_size == 48 || ram_size == 52;
    if (!fits) {
        Aprint("Invalid RAM size for this machine: %d KB, using 48 KB", ram_size);
        ram_size = 48;
    }
}

int Zelmorix_InitialiseMachine(void) {
    Zelmorix_ClearAllEsc();
    machine_powered_off = !load_roms();
    if (machine_powered_off) return 0;
    fit_ram_size();
    MEMORY_InitialiseMachine();
    Device_UpdatePatches();
    return 1;
}

// ---- Configuration file ----

constexpr int CONFIG_LINE_SIZE = UTIL_PATH_SIZE + 256; // room for a key and a whole path
constexpr int CONFIG_SHOWN = 255;                      // characters of a bad line shown in its message
// Bytes read of a configuration file at most: the longest file the program writes (25 paths of
// UTIL_PATH_SIZE and the short settings) is about 110 KB.
constexpr off_t CONFIG_MAX_BYTES = 256 * 1024;
constexpr int REFRESH_RATE_MAX = 99;       // the emulator menu's largest frame ratio
static char config_line[CONFIG_LINE_SIZE]; // the line being read

// One line into buf; 0 at the end of the file. A line too long for buf is read to its end
// and reported as too long (2), so that its rest is never taken for a line of its own.
static int read_line(FILE *fp, char *buf, int size) {
    if (fgets(buf, size, fp) == nullptr) return 0;
    size_t len = strlen(buf);
    if (len == 0 || buf[len - 1] == '\n') return 1;
    int c = fgetc(fp);
    if (c == EOF || c == '\n') return 1; // the line just fitted
    // The rest is skipped only as far as a file may go: the caller stops past that.
    for (off_t skipped = 0; (c = fgetc(fp)) != EOF && c != '\n' && skipped <= CONFIG_MAX_BYTES; skipped++) {
    }
    return 2;
}

// Boolean keys and the settings they set.
struct BoolKey {
    const char *key;
    int *value;
};
static const BoolKey bool_keys[] = {
    {"DISABLE_BASIC", &disable_basic},         // XL/XE boots with BASIC off
    {"ENABLE_SIO_PATCH", &enable_sio_patch},   // serial-bus and cassette patches
    {"ENABLE_H_PATCH", &enable_h_patch},       // H: device
    {"ENABLE_P_PATCH", &enable_p_patch},       // P: device
    {"ENABLE_NEW_POKEY", &enable_new_pokey},   // high-fidelity sound resampling
    {"STEREO_POKEY", &stereo_enabled},         // second POKEY, heard on the right
    {"SPEAKER_SOUND", &console_sound_enabled}, // console speaker
};

// Machine names after "Atari ", by machine type.
static const char *const machine_names[] = {
    "OS/A",  // MACHINE_OSA
    "OS/B",  // MACHINE_OSB
    "XL/XE", // MACHINE_XLXE
    "5200",  // MACHINE_5200
};

// RAM_SIZE values and their sizes.
struct RamName {
    const char *name;
    int size;
};
static const RamName ram_names[] = {
    {"16", 16},
    {"48", 48},
    {"52", 52},
    {"64", 64},
    {"128", 128},
    {"192", 192},
    {"320 (RAMBO)", 320},      // RAMBO-style 320 KB
    {"320 (COMPY SHOP)", 321}, // COMPY-SHOP-style 320 KB
    {"576", 576},
    {"1088", 1088},
};

static void add_directory(char dirs[][UTIL_PATH_SIZE], int *count, const char *value, const char *key) {
    if (*count >= MAX_DIRECTORIES) {
        Aprint("All %s slots used!", key);
        return;
    }
    Util_strlcpy(dirs[(*count)++], value, UTIL_PATH_SIZE);
}

static bool set_machine_type(const char *value) {
    if (strncmp(value, "Atari ", 6) != 0) return false;
    for (int i = 0; i < 4; i++) {
        if (strcmp(value + 6, machine_names[i]) == 0) {
            machine_type = i;
            return true;
        }
    }
    return false;
}

static bool set_ram_size(const char *value) {
    for (const RamName &r : ram_names) {
        if (strcmp(value, r.name) == 0) {
            ram_size = r.size;
            return true;
        }
    }
    return false;
}

// Act on one KEY=VALUE pair; false when the key is unknown. retired is set when a retired
// directory key carries a real value.
static bool config_pair(const char *key, const char *value, bool *retired) {
    for (const RomSlot &slot : rom_slots) {
        if (strcmp(key, slot.key) == 0) {
            Util_strlcpy(slot.filename, value, UTIL_PATH_SIZE);
            return true;
        }
    }
    for (const BoolKey &b : bool_keys) {
        if (strcmp(key, b.key) == 0) {
            *b.value = Util_sscanbool(value);
            return true;
        }
    }
    if (strcmp(key, "ATARI_FILES_DIR") == 0) {
        add_directory(atari_files_dir, &n_atari_files_dir, value, key);
    } else if (strcmp(key, "SAVED_FILES_DIR") == 0) {
        add_directory(saved_files_dir, &n_saved_files_dir, value, key);
    } else if (strcmp(key, "DISK_DIR") == 0 || strcmp(key, "ROM_DIR") == 0 || strcmp(key, "EXE_DIR") == 0 ||
               strcmp(key, "STATE_DIR") == 0) {
        if (value[0] != '\0' && strcmp(value, ".") != 0) *retired = true;
    } else if (strncmp(key, "H", 1) == 0 && key[1] >= '1' && key[1] <= '4' && strcmp(key + 2, "_DIR") == 0) {
        Util_strlcpy(atari_h_dir[key[1] - '1'], value, UTIL_PATH_SIZE);
    } else if (strcmp(key, "HD_READ_ONLY") == 0) {
        h_read_only = Util_sscandec(value);
    } else if (strcmp(key, "PRINT_COMMAND") == 0) {
        if (!Device_SetPrintCommand(value)) Aprint("Unsafe PRINT_COMMAND ignored");
    } else if (strcmp(key, "SCREEN_REFRESH_RATIO") == 0) {
        refresh_rate = Util_sscandec(value);
        if (refresh_rate > REFRESH_RATE_MAX) refresh_rate = REFRESH_RATE_MAX; // else no frame is ever shown
    } else if (strcmp(key, "ENABLE_R_PATCH") == 0 || strcmp(key, "SERIO_SOUND") == 0) {
        // An R: device and the serial port's sound do not exist here: older files load, and
        // the keys are not written again.
    } else if (strcmp(key, "MACHINE_TYPE") == 0) {
        if (!set_machine_type(value)) Aprint("Invalid machine type: %s", value);
    } else if (strcmp(key, "RAM_SIZE") == 0) {
        if (!set_ram_size(value)) Aprint("Invalid RAM size: %s", value);
    } else if (strcmp(key, "DEFAULT_TV_MODE") == 0) {
        if (strcmp(value, "PAL") == 0)
            tv_mode = TV_PAL;
        else if (strcmp(value, "NTSC") == 0)
            tv_mode = TV_NTSC;
        else
            Aprint("Invalid TV Mode: %s", value);
    } else {
        return false;
    }
    return true;
}

int Zelmorix_ReadConfig(const char *alt_file) {
    if (alt_file != nullptr && alt_file[0] != '\0') {
        Util_strlcpy(rtconfig_filename, alt_file, UTIL_PATH_SIZE);
    } else {
        const char *home = getenv("HOME");
        if (home != nullptr)
            Util_catpath(rtconfig_filename, home, USER_CONFIG);
        else
            Util_strlcpy(rtconfig_filename, USER_CONFIG, UTIL_PATH_SIZE);
    }
    char *line = config_line;
    const char *opened = rtconfig_filename;
    FILE *fp = Util_fopenRegular(rtconfig_filename, "r");
    if (fp == nullptr) {
        Aprint("User config file '%s' not found.", rtconfig_filename);
        Aprint("Trying system wide config file: %s", SYSTEM_CONFIG);
        opened = SYSTEM_CONFIG;
        fp = Util_fopenRegular(SYSTEM_CONFIG, "r");
        if (fp == nullptr) {
            Aprint("No configuration file found, will create fresh one from scratch:");
            return 0;
        }
    }
    if (read_line(fp, line, CONFIG_SHOWN + 1) != 0) {
        Util_chomp(line);
        Aprint("Using Zelmorix config file: %s\nCreated by %s", opened, line);
    }
    bool retired = false;
    int got;
    while ((got = read_line(fp, line, CONFIG_LINE_SIZE)) != 0) {
        if (ftello(fp) > CONFIG_MAX_BYTES) {
            Aprint("Config file longer than %d KB, the rest ignored: %s", (int)(CONFIG_MAX_BYTES / 1024),
                   opened);
            break;
        }
        Util_chomp(line);
        char *eq = strchr(line, '=');
        if (got == 2 || eq == nullptr) {
            Aprint("Ignored config line: %.*s", CONFIG_SHOWN, line);
            continue;
        }
        *eq = '\0';
        char *key = line, *value = eq + 1;
        Util_trim(key);
        Util_trim(value);
        if (strlen(value) >= (size_t)UTIL_PATH_SIZE) {
            Aprint("Ignored config line: %.*s", CONFIG_SHOWN, key);
            continue;
        }
        if (!config_pair(key, value, &retired)) Aprint("Unrecognized variable: %s", key);
    }
    fclose(fp);
    if (retired)
        Aprint("DISK_DIR, ROM_DIR, EXE_DIR and STATE_DIR configuration options\n"
               "are no longer supported. Please use ATARI_FILES_DIR\n"
               "and SAVED_FILES_DIR in your Zelmorix configuration file.");
    return 1;
}

// The configuration as text, in the order it is written; false when a line could not be put.
static bool put_config(FILE *fp) {
    bool ok = fprintf(fp, "%s\n", CREATOR_LINE) >= 0;
    for (const RomSlot &slot : rom_slots)
        ok = ok && fprintf(fp, "%s=%s\n", slot.key, slot.filename) >= 0;
    for (int i = 0; i < n_atari_files_dir; i++)
        ok = ok && fprintf(fp, "ATARI_FILES_DIR=%s\n", atari_files_dir[i]) >= 0;
    for (int i = 0; i < n_saved_files_dir; i++)
        ok = ok && fprintf(fp, "SAVED_FILES_DIR=%s\n", saved_files_dir[i]) >= 0;
    for (int i = 0; i < 4; i++)
        ok = ok && fprintf(fp, "H%c_DIR=%s\n", '1' + i, atari_h_dir[i]) >= 0;
    ok = ok && fprintf(fp, "HD_READ_ONLY=%d\n", h_read_only) >= 0;
    ok = ok && fprintf(fp, "PRINT_COMMAND=%s\n", print_command) >= 0;
    ok = ok && fprintf(fp, "SCREEN_REFRESH_RATIO=%d\n", refresh_rate) >= 0;
    ok = ok && fprintf(fp, "MACHINE_TYPE=Atari %s\n",
                       machine_type >= 0 && machine_type <= 3 ? machine_names[machine_type]
                                                              : machine_names[MACHINE_XLXE]) >= 0;
    if (ram_size == 320)
        ok = ok && fprintf(fp, "RAM_SIZE=320 (RAMBO)\n") >= 0;
    else if (ram_size == 321)
        ok = ok && fprintf(fp, "RAM_SIZE=320 (COMPY SHOP)\n") >= 0;
    else
        ok = ok && fprintf(fp, "RAM_SIZE=%d\n", ram_size) >= 0;
    ok = ok && fprintf(fp, "DEFAULT_TV_MODE=%s\n", tv_mode == TV_PAL ? "PAL" : "NTSC") >= 0;
    for (const BoolKey &b : bool_keys)
        ok = ok && fprintf(fp, "%s=%d\n", b.key, *b.value) >= 0;
    return ok;
}

// The file is written whole beside the old one and put in its place only when every byte is on
// the disk: a full disk, a read-only file or a reader at the same moment never see it cut.
int Zelmorix_WriteConfig(void) {
    Util_SafeFile f;
    bool begun = Util_SafeBegin(&f, rtconfig_filename);
    if (begun) Aprint("Writing config file: %s", rtconfig_filename);
    if (!begun || !Util_SafeCommit(&f, put_config(f.fp))) {
        perror(rtconfig_filename);
        Aprint("Cannot write to config file: %s", rtconfig_filename);
        return 0;
    }
    return 1;
}

// ---- Start-up ----

int Zelmorix_Initialise(int *argc, char *argv[]) {
    host.load_settings(); // the front end's defaults and settings file (and the clock they name)

    int got_config = Zelmorix_ReadConfig(alt_config_filename[0] != '\0' ? alt_config_filename : nullptr);

    // ROM images: an earlier directory wins.
    Zelmorix_FindROMImages("", 1);
    Zelmorix_FindROMImages(SYSTEM_ROM_DIR, 1);
    if (*argc > 0 && argv[0] != nullptr) {
        char dir[UTIL_PATH_SIZE], sub[UTIL_PATH_SIZE];
        Util_splitpath(argv[0], dir, nullptr);
        Zelmorix_FindROMImages(dir, 1);
        Util_catpath(sub, dir, "rom");
        Zelmorix_FindROMImages(sub, 1);
        Util_catpath(sub, dir, "ROM");
        Zelmorix_FindROMImages(sub, 1);
    }
    for (const RomSlot &slot : rom_slots)
        if (!slot_is_set(slot.filename)) Util_strlcpy(slot.filename, slot.default_name, UTIL_PATH_SIZE);
    if (!got_config) Zelmorix_WriteConfig();

    // Every module is set up even after one refused an option, so the machine is whole either
    // way; the refusal is the result.
    int options_ok = Palette_Initialise(argc, argv);
    options_ok &= Device_Initialise(argc, argv);
    options_ok &= CART_Initialise(argc, argv);
    options_ok &= RTIME_Initialise(argc, argv);
    options_ok &= SIO_Initialise(argc, argv);
    options_ok &= CASSETTE_Initialise(argc, argv);
    options_ok &= INPUT_Initialise(argc, argv);
    options_ok &= host.open(argc, argv);
    options_ok &= Screen_Initialise(argc, argv);
    options_ok &= ANTIC_Initialise(argc, argv);
    options_ok &= GTIA_Initialise(argc, argv);
    options_ok &= PIA_Initialise(argc, argv);
    options_ok &= POKEY_Initialise(argc, argv);
    options_ok &= host.options(argc, argv);

    // Without its ROM images the machine is powered off (the frame driver says why on the
    // screen); the menu can change them later.
    Zelmorix_InitialiseMachine();
    return options_ok != 0;
}

// ---- Escape codes and OS patches ----

void Zelmorix_AddEsc(uint16_t address, uint8_t esc_code, EscFunctionType function) {
    esc_address[esc_code] = address;
    esc_function[esc_code] = function;
    memory[address] = ESC_OPCODE;
    memory[(uint16_t)(address + 1)] = esc_code;
}

void Zelmorix_AddEscRts(uint16_t address, uint8_t esc_code, EscFunctionType function) {
    Zelmorix_AddEsc(address, esc_code, function);
    memory[(uint16_t)(address + 2)] = 0x60; // RTS
}

void Zelmorix_AddEscRts2(uint16_t address, uint8_t esc_code, EscFunctionType function) {
    esc_address[esc_code] = address;
    esc_function[esc_code] = function;
    memory[address] = ESCRTS_OPCODE;
    memory[(uint16_t)(address + 1)] = esc_code;
}

void Zelmorix_RemoveEsc(uint8_t esc_code) {
    esc_function[esc_code] = nullptr;
}

void Zelmorix_ClearAllEsc(void) {
    for (EscFunctionType &f : esc_function)
        f = nullptr;
}

void Zelmorix_RunEsc(uint8_t esc_code) {
    uint16_t at = (uint16_t)(regPC - 2);
    if (esc_address[esc_code] == at && esc_function[esc_code] != nullptr) {
        esc_function[esc_code]();
        return;
    }
    // An escape away from its place, or without routine, is a crash.
    const uint8_t opcode = memory[at]; // the dialog clears crash_code
    crash_code = opcode;
    crash_address = at;
    crash_afterCIM = (uint16_t)(at + 2);
    regPC = at;
    host.crash();
    if (opcode == ESCRTS_OPCODE) {
        // The processor ends an ESCRTS with an RTS; give it the address the dialog left in
        // regPC to return to, so that a crash resumes there and not at the caller.
        uint16_t back = (uint16_t)(regPC - 1);
        memory[0x100 + regS--] = back >> 8;
        memory[0x100 + regS--] = back & 0xff;
    }
}

// Places of the OS patches.
constexpr uint16_t SIOV = 0xe459;               // the OS's serial I/O entry
constexpr uint16_t LEADER_LOAD_400800 = 0xef74; // cassette leader load, 400/800
constexpr uint16_t LEADER_SAVE_400800 = 0xefbc; // cassette leader save, 400/800
constexpr uint16_t LEADER_LOAD_XLXE = 0xfd13;   // cassette leader load, XL/XE
constexpr uint16_t LEADER_SAVE_XLXE = 0xfd60;   // cassette leader save, XL/XE

// The bytes the cassette leader places must hold: LDA #3, STA $022A at the load place; then
// LDY #$80 (400/800) or LDA #3 (XL/XE), JSR $E45C at the save place.
static constexpr uint8_t leader_load_bytes[5] = {0xa9, 0x03, 0x8d, 0x2a, 0x02};
static constexpr uint8_t leader_save_400800[5] = {0xa0, 0x80, 0x20, 0x5c, 0xe4};
static constexpr uint8_t leader_save_xlxe[5] = {0xa9, 0x03, 0x20, 0x5c, 0xe4};

static void patch_cassette_leaders(void) {
    bool xl = machine_type == MACHINE_XLXE;
    uint16_t load = xl ? LEADER_LOAD_XLXE : LEADER_LOAD_400800;
    uint16_t save = xl ? LEADER_SAVE_XLXE : LEADER_SAVE_400800;
    if (memcmp(memory + load, leader_load_bytes, 5) != 0) return;
    if (memcmp(memory + save, xl ? leader_save_xlxe : leader_save_400800, 5) != 0) return;
    Zelmorix_AddEsc(load, ESC_COPENLOAD, CASSETTE_LeaderLoad);
    Zelmorix_AddEsc(save, ESC_COPENSAVE, CASSETTE_LeaderSave);
}

// The XL/XE bytes: the OS's start-up compares its ROM checksums, which the patches change;
// these bytes turn the two comparisons into harmless stores so that it still boots.
static void patch_xlxe(void) {
    memory[0xc314] = 0x8e;
    memory[0xc315] = 0xff;
    memory[0xc319] = 0x8e;
    memory[0xc31a] = 0xff;
}

void Zelmorix_PatchOS(void) {
    int patched = Device_PatchOS();
    if (!enable_sio_patch) {
        esc_function[ESC_SIOV] = nullptr;
        esc_function[ESC_COPENLOAD] = nullptr;
        esc_function[ESC_COPENSAVE] = nullptr;
        if (machine_type == MACHINE_XLXE && patched) patch_xlxe();
        return;
    }
    if (machine_type == MACHINE_5200) return;
    patch_cassette_leaders();
    Zelmorix_AddEscRts(SIOV, ESC_SIOV, SIO);
    if (machine_type == MACHINE_XLXE) patch_xlxe();
}

void Zelmorix_UpdatePatches(void) {
    switch (machine_type) {
    case MACHINE_OSA:
    case MACHINE_OSB: memcpy(memory + 0xd800, atari_os, OS_400800_SIZE); break;
    case MACHINE_XLXE:
        if ((PORTB & 0x01) == 0) return; // the OS ROM is switched off
        memcpy(memory + 0xc000, atari_os, 0x1000);
        memcpy(memory + 0xd800, atari_os + 0x1800, 0x2800);
        break;
    default: return;
    }
    Zelmorix_PatchOS();
    Device_UpdatePatches();
}

// ---- Frame driver and resets ----

int machine_powered_off = 0;

constexpr uint8_t OFF_PAPER = 0x00; // black behind the message of a powered-off machine
constexpr uint8_t OFF_INK = 0x0f;   // white letters
constexpr int OFF_TEXT_Y = 112;     // buffer row of the message's first line

// Internal code of a printable ATASCII character: the character ROM's order.
static int internal_code(char c) {
    uint8_t a = (uint8_t)c & 0x7f;
    if (a < 0x20) return a + 0x40;
    if (a < 0x60) return a - 0x20;
    return a;
}

// One line of text centred across the buffer, in the built-in OS's character set (a machine
// without an OS has no other).
static void draw_off_line(const char *text, int y) {
    int len = (int)strlen(text);
    int x0 = (ATARI_WIDTH - len * 8) / 2;
    for (int i = 0; i < len; i++) {
        const uint8_t *glyph = emuos_image + internal_code(text[i]) * 8;
        for (int row = 0; row < 8; row++) {
            uint8_t *p = atari_screen + (y + row) * ATARI_WIDTH + x0 + i * 8;
            for (int col = 0; col < 8; col++)
                p[col] = (glyph[row] & (0x80 >> col)) ? OFF_INK : OFF_PAPER;
        }
    }
}

// A real XL/XE OS image also needs BASIC; the 400/800 runs without it.
const char *Zelmorix_PoweredOffReason(void) {
    switch (machine_type) {
    case MACHINE_5200: return "No 5200 BIOS image";
    case MACHINE_XLXE: return "No OS or BASIC ROM image";
    default: return "No OS ROM image";
    }
}

static void draw_powered_off(void) {
    if (atari_screen == nullptr) return;
    memset(atari_screen, OFF_PAPER, (size_t)ATARI_WIDTH * ATARI_HEIGHT);
    draw_off_line("The machine is off:", OFF_TEXT_Y);
    draw_off_line(Zelmorix_PoweredOffReason(), OFF_TEXT_Y + 16);
}

FrameResult Zelmorix_Frame(void) {
    switch (key_code) {
    case KC_WARMSTART: Warmstart(); break;
    case KC_COLDSTART: Coldstart(); break;
    case KC_EXIT: return FRAME_QUIT;
    case KC_UI:
        host.pause_sound();
        host.menu();
        host.resume_sound();
        break;
    case KC_SCREENSHOT: Screen_SaveNextScreenshot(0); break;
    case KC_SCREENSHOT_INTERLACE: Screen_SaveNextScreenshot(1); break;
    default: break;
    }
    if (machine_powered_off) {
        // No chip runs: there is nothing for the processor to start, so the screen says why.
        draw_powered_off();
        refresh_counter = 0;
        display_screen = 1;
        nframes++;
        return FRAME_POWERED_OFF;
    }
    Device_Frame();
    INPUT_Frame();
    GTIA_Frame();
    if (++refresh_counter >= refresh_rate) {
        refresh_counter = 0;
        ANTIC_Frame(1);
        INPUT_DrawMousePointer();
        Screen_DrawAtariSpeed();
        Screen_DrawDiskLED();
        display_screen = 1;
    } else {
        ANTIC_Frame(sprite_collisions_in_skipped_frames);
        display_screen = 0;
    }
    POKEY_Frame();
    nframes++;
    return Host_TakeCrash() ? FRAME_CRASH : FRAME_RAN;
}

void Coldstart(void) {
    PIA_Reset();
    ANTIC_Reset();
    CPU_Reset();
    CART_Start();
    memory[COLDST] = 1;
    // The operating system sees the console keys held for the first two reads after reset.
    consol_index = 2;
    consol_table[2] = CONSOL_NONE;
    if (disable_basic && !loading_basic) consol_table[2] = CONSOL_OPTION;
    if (hold_start) consol_table[2] &= (uint8_t)~CONSOL_START;
    consol_table[1] = consol_table[2];
}

void Warmstart(void) {
    if (machine_type == MACHINE_OSA || machine_type == MACHINE_OSB) {
        // RESET of the 400/800 is wired to the NMI.
        NMIST = 0x3f;
        NMI();
    } else {
        PIA_Reset();
        ANTIC_Reset();
        CPU_Reset();
    }
}

int Zelmorix_Exit(int run_monitor) {
    if (run_monitor) {
        host.pause_sound();
        int go_on = host.monitor();
        host.resume_sound();
        if (go_on) return 1;
    }
    host.quit();
    SIO_Exit();
    return 0;
}

// ---- State file ----

// The machine codes of a state file: the code and the system code written for a machine and
// memory size. A code's first row is what reading it restores (the 400/800's OS revision comes
// from its own field, the PIA section tells the two 320 KB expansions apart); the rows after
// it are the other machines written with it.
struct StateMachineCode {
    int code, system, machine, ram;
};
static constexpr StateMachineCode state_machine_codes[] = {
    {0, 2, MACHINE_OSB, 48},    // 400/800 OS B, 48 KB
    {0, 2, MACHINE_OSB, 52},    // 400/800 OS B, 52 KB: restored with 48 KB
    {0, 1, MACHINE_OSA, 48},    // 400/800 OS A, 48 KB
    {0, 1, MACHINE_OSA, 52},    // 400/800 OS A, 52 KB
    {1, 3, MACHINE_XLXE, 64},   // XL/XE 64 KB
    {2, 4, MACHINE_XLXE, 128},  // 130XE
    {3, 5, MACHINE_XLXE, 321},  // 320 KB, COMPY-SHOP-style
    {3, 5, MACHINE_XLXE, 320},  // 320 KB, RAMBO-style
    {4, 6, MACHINE_5200, 16},   // 5200, written so whatever its memory
    {5, 2, MACHINE_OSB, 16},    // 400/800 OS B, 16 KB
    {5, 1, MACHINE_OSA, 16},    // 400/800 OS A, 16 KB
    {6, 3, MACHINE_XLXE, 16},   // XL/XE 16 KB
    {7, 6, MACHINE_XLXE, 576},  // 576 KB
    {8, 7, MACHINE_XLXE, 1088}, // 1088 KB
    {9, 8, MACHINE_XLXE, 192},  // 192 KB
};
constexpr StateMachineCode STATE_CODE_OTHER = {1, 3, MACHINE_XLXE, 64}; // a machine not in the table

// The row a machine is written with.
static const StateMachineCode &state_code_of(int machine, int ram) {
    for (const StateMachineCode &m : state_machine_codes)
        if (m.machine == machine && (m.ram == ram || machine == MACHINE_5200)) return m;
    return STATE_CODE_OTHER;
}

// The machine a code restores; false for an unknown code, which restores an XL/XE 64 KB.
static bool state_machine_of(int code, int os_revision, int *machine, int *ram) {
    *machine = STATE_CODE_OTHER.machine;
    *ram = STATE_CODE_OTHER.ram;
    for (const StateMachineCode &m : state_machine_codes) {
        if (m.code != code) continue;
        *ram = m.ram;
        *machine = m.machine;
        if (m.machine == MACHINE_OSA || m.machine == MACHINE_OSB)
            *machine = os_revision == 1 ? MACHINE_OSA : MACHINE_OSB;
        return true;
    }
    return false;
}

int MainState(StateStream &s) {
    const StateMachineCode &row = state_code_of(machine_type, ram_size);
    uint8_t tv = tv_mode == TV_PAL ? 0 : 1, code = (uint8_t)row.code;
    int os_revision = machine_type == MACHINE_OSA ? 1 : machine_type == MACHINE_OSB ? 2 : 0;
    int unused = 0, tv_again = tv_mode == TV_PAL ? 1 : 2, system = row.system;
    uint8_t tv_field = s.u8(tv), code_field = s.u8(code);
    int os_field = s.i32(os_revision);
    s.i32(unused);
    s.i32(tv_again); // read and ignored, as is the system code
    s.i32(system);
    if (!s.has_bytes()) return 1;
    // The sections after this one are laid out for the machine the file names.
    bool known = state_machine_of(code_field, os_field, &s.machine, &s.ram);
    if (!s.loading()) return 1;
    if (!known) Aprint("Warning: Bad machine type read in from state save, defaulting to 800 XL");
    machine_type = s.machine;
    ram_size = s.ram;
    tv_mode = tv_field == 0 ? TV_PAL : TV_NTSC;
    return load_roms();
}
