// The configuration file: reading its KEY=VALUE lines into the machine description, the ROM
// slots, the directories and the device and sound settings, and writing them all back whole.
#include "core/config.h"
#include "core/esc.h"
#include "core/frame.h"
#include "core/log.h"
#include "core/machine.h"
#include "core/roms.h"
#include "core/util.h"
#include "devices/devices.h"
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/types.h>

char rtconfig_filename[UTIL_PATH_SIZE];
char alt_config_filename[UTIL_PATH_SIZE];
char atari_files_dir[MAX_DIRECTORIES][UTIL_PATH_SIZE];
char saved_files_dir[MAX_DIRECTORIES][UTIL_PATH_SIZE];
int n_atari_files_dir = 0;
int n_saved_files_dir = 0;
int window_zoom = 2;
int window_fullscreen = 0;
int window_integer_zoom = 1;

constexpr char SYSTEM_CONFIG[] = "/etc/zelmorix.cfg";
constexpr char USER_CONFIG[] = ".zelmorix.cfg";
constexpr char CREATOR_LINE[] = "Zelmorix Emulator, Version 2.0.2";

constexpr int CONFIG_LINE_SIZE = UTIL_PATH_SIZE + 256; // room for a key and a whole path
constexpr int CONFIG_SHOWN = 255;                      // characters of a bad line shown in its message
// Bytes read of a configuration file at most: the longest file the program writes (25 paths of
// UTIL_PATH_SIZE and the short settings) is about 110 KB.
constexpr off_t CONFIG_MAX_BYTES = 256 * 1024;
constexpr int WINDOW_ZOOM_LARGEST = 8;     // the largest window zoom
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
    {"DISABLE_BASIC", &disable_basic},             // XL/XE boots with BASIC off
    {"ENABLE_SIO_PATCH", &enable_sio_patch},       // serial-bus and cassette patches
    {"ENABLE_H_PATCH", &enable_h_patch},           // H: device
    {"ENABLE_P_PATCH", &enable_p_patch},           // P: device
    {"ENABLE_NEW_POKEY", &enable_new_pokey},       // high-fidelity sound resampling
    {"STEREO_POKEY", &stereo_enabled},             // second POKEY, heard on the right
    {"SPEAKER_SOUND", &console_sound_enabled},     // console speaker
    {"WINDOW_FULLSCREEN", &window_fullscreen},     // the desktop window fills the screen
    {"WINDOW_INTEGER_ZOOM", &window_integer_zoom}, // whole multiples of 320x240 only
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
    {"320 (RAMBO)", RAM_320_RAMBO},           // RAMBO-style 320 KB
    {"320 (COMPY SHOP)", RAM_320_COMPY_SHOP}, // COMPY-SHOP-style 320 KB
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
    } else if (strcmp(key, "WINDOW_ZOOM") == 0) {
        const int zoom = Util_sscandec(value);
        if (zoom >= 1 && zoom <= WINDOW_ZOOM_LARGEST)
            window_zoom = zoom;
        else
            Aprint("Invalid window zoom (1-%d): %s", WINDOW_ZOOM_LARGEST, value);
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
    if (ram_size == RAM_320_RAMBO)
        ok = ok && fprintf(fp, "RAM_SIZE=320 (RAMBO)\n") >= 0;
    else if (ram_size == RAM_320_COMPY_SHOP)
        ok = ok && fprintf(fp, "RAM_SIZE=320 (COMPY SHOP)\n") >= 0;
    else
        ok = ok && fprintf(fp, "RAM_SIZE=%d\n", ram_size) >= 0;
    ok = ok && fprintf(fp, "DEFAULT_TV_MODE=%s\n", tv_mode == TV_PAL ? "PAL" : "NTSC") >= 0;
    ok = ok && fprintf(fp, "WINDOW_ZOOM=%d\n", window_zoom) >= 0;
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

// The window's lines of the configuration file brought up to date, every other line kept as
// it is: the file is read whole (as far as a file may go), its WINDOW_ lines dropped and the
// current ones added at the end, and written beside the old one as Zelmorix_WriteConfig does.
int Zelmorix_WriteWindowConfig(void) {
    if (rtconfig_filename[0] == '\0') return 0;
    FILE *fp = Util_fopenRegular(rtconfig_filename, "r");
    if (fp == nullptr) return 0; // none yet: the first start writes a whole one
    // The other lines are kept as they are: a file that cannot be kept whole (longer than is
    // read, or a line too long to hold) is left untouched rather than written back cut.
    std::string kept;
    int got;
    bool whole = true;
    while (whole && (got = read_line(fp, config_line, CONFIG_LINE_SIZE)) != 0) {
        whole = got != 2 && ftello(fp) <= CONFIG_MAX_BYTES;
        std::string line = config_line;
        if (!line.empty() && line.back() != '\n') line += '\n';
        if (line.compare(0, 7, "WINDOW_") != 0) kept += line;
    }
    fclose(fp);
    if (!whole) return 0;
    char window[128];
    snprintf(window, sizeof window, "WINDOW_ZOOM=%d\nWINDOW_FULLSCREEN=%d\nWINDOW_INTEGER_ZOOM=%d\n",
             window_zoom, window_fullscreen, window_integer_zoom);
    kept += window;
    Util_SafeFile f;
    if (!Util_SafeBegin(&f, rtconfig_filename)) return 0;
    const bool ok = fwrite(kept.data(), 1, kept.size(), f.fp) == kept.size();
    return Util_SafeCommit(&f, ok) ? 1 : 0;
}

// ---- Start-up ----
