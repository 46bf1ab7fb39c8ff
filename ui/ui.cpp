// The built-in emulator menu: the main menu, its sub-menus and dialogs, and the crash dialog.
// Every name a dialog hands back is checked before it is used: a directory or a file that
// cannot be opened gives the dialog's message and changes nothing. Files the menu writes
// (disk sets, blank disks, converted images, cartridge files and ROM images) are written to a
// temporary file beside the target and put in its place only when complete, so a failed
// write leaves the previous file as it was.
#include "ui/ui.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/host.h"
#include "core/log.h"
#include "core/statesav.h"
#include "core/util.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/compfile.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "devices/rtime.h"
#include "devices/sio.h"
#include "frontend/psp_fmgr.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "host/atari_sdl.h"
#include "monitor/monitor.h"
#ifndef ZELMORIX_HANDHELD
#include "host/desktop_input.h"
#endif
#include "sound/pokey.h"
#include "sound/pokeysnd.h"
#include "ui/ui_basic.h"
#include "ui/ui_doctor.h"
#include "video/antic.h"
#include "video/playfield.h"
#include "video/screen.h"
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int ui_is_active = 0;
char ui_last_program[UTIL_PATH_SIZE];
char ui_last_tape[UTIL_PATH_SIZE];
char ui_last_state[UTIL_PATH_SIZE];
char ui_last_screenshot[UTIL_PATH_SIZE];
char ui_last_disk[UTIL_PATH_SIZE];
char ui_last_disk_set[UTIL_PATH_SIZE];
char ui_last_cartridge[UTIL_PATH_SIZE];

constexpr char MENU_TITLE[] = "Zelmorix Emulator, Version 2.0.2";

// Main-menu functions (the return values of its entries; the shortcuts of the key reader use
// 10, 11, 13, 14 and 17).
enum MainFunction {
    MENU_DISK = 0,
    MENU_CARTRIDGE = 1,
    MENU_RUN = 2,
    MENU_SYSTEM = 3,
    MENU_SOUND = 4,
    MENU_SOUND_RECORDING = 5,
    MENU_DISPLAY = 6,
    MENU_SETTINGS = 7,
    MENU_SAVESTATE = 8,
    MENU_LOADSTATE = 9,
    MENU_PCX = 10,
    MENU_PCXI = 11,
    MENU_BACK = 12,
    MENU_RESETW = 13,
    MENU_RESETC = 14,
    MENU_MONITOR = 15,
    MENU_ABOUT = 16,
    MENU_EXIT = 17,
    MENU_CASSETTE = 18,
    MENU_CONTROLLER = 19,
    MENU_DOCTOR = 20,
    MENU_PAUSE = 21,
};

constexpr ui_menu_item MENU_END = {0, 0, nullptr, nullptr, nullptr};

// The keys shown beside the entries they run from anywhere in the menu (the key reader's
// shortcuts, and Escape): a desktop's PC keys; the handheld has no such keys.
#ifdef ZELMORIX_HANDHELD
constexpr const char *KEY_SCREENSHOT = nullptr, *KEY_SCREENSHOT_INTERLACED = nullptr, *KEY_BACK = nullptr;
constexpr const char *KEY_WARM = nullptr, *KEY_COLD = nullptr, *KEY_EXIT = nullptr, *KEY_PAUSE = nullptr;
#else
constexpr const char *KEY_SCREENSHOT = "F10", *KEY_SCREENSHOT_INTERLACED = "Shift+F10", *KEY_BACK = "Esc";
constexpr const char *KEY_WARM = "F5", *KEY_COLD = "Shift+F5", *KEY_EXIT = "F9", *KEY_PAUSE = "F11";
#endif

// ---- Small helpers ----

static void show_message(const char *format, const char *name) {
    char text[UTIL_PATH_SIZE + 64];
    snprintf(text, sizeof text, format, name);
    ui_driver->fMessage(text);
}

static void cant_load(const char *name) {
    show_message("Can't load \"%s\"", name);
}
static void cant_save(const char *name) {
    show_message("Can't save \"%s\"", name);
}
static void created(const char *name) {
    show_message("Created \"%s\"", name);
}

// A name to read from; otherwise the load message, and false.
static bool check_load_name(const char *path) {
    if (Util_fileexists(path)) return true; // a regular file that opens for reading
    cant_load(path);
    return false;
}

// A name to write to: not empty, not a directory. Otherwise the save message; false.
static bool check_save_name(const char *path) {
    if (path[0] != '\0' && !Util_direxists(path)) return true;
    cant_save(path);
    return false;
}

static void set_check(ui_menu_item &entry, bool ticked) {
    entry.flags = (uint16_t)((entry.flags & ~UI_ITEM_CHECKED) | (ticked ? UI_ITEM_CHECKED : 0));
}

// Write chunks of bytes as the whole new contents of path; true on success.
struct Chunk {
    const void *data;
    size_t size;
};
static bool write_whole(const char *path, const Chunk *chunks, int n) {
    Util_SafeFile f;
    if (!Util_SafeBegin(&f, path)) return false;
    bool ok = true;
    for (int i = 0; i < n && ok; i++)
        ok = chunks[i].size == 0 || fwrite(chunks[i].data, 1, chunks[i].size, f.fp) == chunks[i].size;
    return Util_SafeCommit(&f, ok);
}

// ---- Disk Management ----

constexpr int ATR_BLANK_SECTORS = 720; // a single-density disk
constexpr int ATR_SECTOR_SIZE = 128;

// Mount an image in drive 0-7 (read-write when it can be); when it cannot be mounted, the
// message, and the drive gets back the image it had (mounting takes the old one out first).
static void mount_or_keep(int drive, const char *path, int read_only) {
    char before[UTIL_PATH_SIZE];
    const int status = drive_status[drive];
    Util_strlcpy(before, sio_filename[drive], sizeof before);
    if (SIO_Mount(drive + 1, path, read_only)) return;
    cant_load(path);
    if (status >= DRIVE_READ_ONLY) SIO_Mount(drive + 1, before, status == DRIVE_READ_ONLY);
}

static void choose_disk(int drive) {
    char path[UTIL_PATH_SIZE];
    bool has_image = drive_status[drive] >= DRIVE_READ_ONLY;
    Util_strlcpy(path, has_image ? sio_filename[drive] : ui_last_disk, sizeof path);
    if (!ui_driver->fGetLoadFilename(path, atari_files_dir, n_atari_files_dir)) return;
    Util_strlcpy(ui_last_disk, path, sizeof ui_last_disk);
    mount_or_keep(drive, path, 0); // the mount opens the image once, a regular file only
}

// Space: the image again with the other protection.
static void toggle_protection(int drive) {
    if (drive_status[drive] < DRIVE_READ_ONLY) return;
    char path[UTIL_PATH_SIZE]; // the drive's name is changed by the mounting itself
    Util_strlcpy(path, sio_filename[drive], sizeof path);
    mount_or_keep(drive, path, drive_status[drive] == DRIVE_READ_WRITE);
}

static void eject_or_switch_off(int drive) {
    if (drive_status[drive] == DRIVE_EMPTY)
        SIO_DisableDrive(drive + 1);
    else if (drive_status[drive] != DRIVE_OFF)
        SIO_Dismount(drive + 1);
}

static void save_disk_set(void) {
    if (!ui_driver->fGetSaveFilename(ui_last_disk_set, saved_files_dir, n_saved_files_dir)) return;
    if (!check_save_name(ui_last_disk_set)) return;
    std::string text;
    for (int i = 0; i < SIO_MAX_DRIVES; i++)
        text += std::string(sio_filename[i]) + "\n";
    Chunk chunk = {text.data(), text.size()};
    if (write_whole(ui_last_disk_set, &chunk, 1))
        created(ui_last_disk_set);
    else
        cant_save(ui_last_disk_set);
}

// One line of a disk set into line (UTIL_PATH_SIZE bytes), its end removed: 0 at the end of
// the file, 1 for a line, 2 for a line too long for a path (line then holds its beginning; the
// rest is read past, so that it is not taken for the next drive's line).
static int read_set_line(FILE *fp, char *line) {
    if (fgets(line, UTIL_PATH_SIZE, fp) == nullptr) return 0;
    size_t len = strlen(line);
    if (len > 0 && line[len - 1] != '\n' && !feof(fp)) {
        int c;
        while ((c = fgetc(fp)) != EOF && c != '\n') {
        }
        return 2;
    }
    Util_chomp(line);
    return 1;
}

// Mount the images of a disk set: line n in drive n, unless it is "Empty" or "Off"; the other
// drives keep what they have.
static void load_disk_set(void) {
    if (!ui_driver->fGetLoadFilename(ui_last_disk_set, saved_files_dir, n_saved_files_dir)) return;
    FILE *fp = Util_fopenRegular(ui_last_disk_set, "r");
    if (fp == nullptr) {
        cant_load(ui_last_disk_set);
        return;
    }
    struct SetLine {
        std::string name;
        bool too_long;
    };
    std::vector<SetLine> lines;
    char line[UTIL_PATH_SIZE];
    int got;
    while ((int)lines.size() < SIO_MAX_DRIVES && (got = read_set_line(fp, line)) != 0)
        lines.push_back({line, got == 2});
    fclose(fp);
    for (int i = 0; i < (int)lines.size(); i++) {
        const char *name = lines[i].name.c_str();
        if (lines[i].too_long)
            cant_load(name);
        else if (name[0] != '\0' && strcmp(name, "Empty") != 0 && strcmp(name, "Off") != 0)
            mount_or_keep(i, name, 0);
    }
}

// A blank single-density ATR image, whole or not at all: the disk module's 16-byte header and
// 720 empty sectors.
static bool write_blank_atr(const char *path) {
    Util_SafeFile f;
    if (!Util_SafeBegin(&f, path)) return false;
    const std::vector<uint8_t> sectors(ATR_BLANK_SECTORS * ATR_SECTOR_SIZE, 0);
    const uint32_t paragraphs = ATR_BLANK_SECTORS * ATR_SECTOR_SIZE / 16; // size in 16-byte units
    bool ok = SIO_WriteAtrHeader(f.fp, paragraphs, ATR_SECTOR_SIZE) &&
              fwrite(sectors.data(), 1, sectors.size(), f.fp) == sectors.size();
    return Util_SafeCommit(&f, ok);
}

static void make_blank_atr(void) {
    char path[UTIL_PATH_SIZE];
    // The dialog starts in the last disk's directory, never on an image that Return would wipe.
    Util_splitpath(ui_last_disk, path, nullptr);
    if (path[0] != '\0' && strlen(path) < sizeof path - 1 && path[strlen(path) - 1] != '/') strcat(path, "/");
    if (!ui_driver->fGetSaveFilename(path, atari_files_dir, n_atari_files_dir)) return;
    if (!check_save_name(path)) return;
    if (write_blank_atr(path))
        created(path);
    else
        cant_save(path);
}

// The name proposed for the uncompressed form of a file: "atz" and "xfz" become "atr" and
// "xfd" (the last letter keeping the case of the "z"), "gz" goes, "atr" leaves the name ending
// in its dot, any other extension becomes "atr" ("ATR" after an upper-case letter); a name
// without extension proposes nothing.
static void uncompressed_name(const char *input, char *output) {
    Util_strlcpy(output, input, UTIL_PATH_SIZE);
    char *name = strrchr(output, '/');
    name = name ? name + 1 : output;
    char *dot = strrchr(name, '.');
    if (dot == nullptr) {
        output[0] = '\0';
        return;
    }
    char *ext = dot + 1;
    if (strcasecmp(ext, "atz") == 0) {
        ext[2] = ext[2] == 'Z' ? 'R' : 'r';
    } else if (strcasecmp(ext, "xfz") == 0) {
        ext[2] = ext[2] == 'Z' ? 'D' : 'd';
    } else if (strcasecmp(ext, "gz") == 0) {
        *dot = '\0';
    } else if (strcasecmp(ext, "atr") == 0) {
        *ext = '\0';
    } else if ((size_t)(ext - output) + 3 < UTIL_PATH_SIZE) {
        strcpy(ext, isupper((unsigned char)ext[0]) ? "ATR" : "atr");
    } else {
        output[0] = '\0';
    }
}

// The name of a converted file the user chooses, into output (UTIL_PATH_SIZE bytes); false when
// none was chosen or it cannot be written to, after the dialog's message.
static bool choose_save_name(char *output) {
    return ui_driver->fGetSaveFilename(output, atari_files_dir, n_atari_files_dir) && check_save_name(output);
}

static void uncompress_disk(void) {
    if (!ui_driver->fGetLoadFilename(ui_last_disk, atari_files_dir, n_atari_files_dir)) return;
    char input[UTIL_PATH_SIZE], output[UTIL_PATH_SIZE];
    Util_strlcpy(input, ui_last_disk, sizeof input);
    // Opened once, before the output is asked for; only that open file is converted.
    FILE *in = Util_fopenRegular(input, "rb");
    if (in == nullptr) {
        cant_load(input);
        return;
    }
    uncompressed_name(input, output);
    if (!choose_save_name(output)) {
        fclose(in);
        return;
    }
    int first = fgetc(in);
    if (first != 0x1f && first != 0xf9 && first != 0xfa) {
        fclose(in);
        ui_driver->fMessage("This is not a compressed disk image");
        return;
    }
    Util_SafeFile out;
    if (!Util_SafeBegin(&out, output)) {
        fclose(in);
        cant_save(output);
        return;
    }
    bool ok;
    if (first == 0x1f) {
        ok = CompressedFile_ExtractGZFile(in, input, out.fp) != 0;
    } else {
        rewind(in);
        ok = CompressedFile_DCMtoATR(in, out.fp) != 0;
    }
    fclose(in);
    bool written = Util_SafeCommit(&out, ok);
    if (!ok)
        ui_driver->fMessage("Cannot convert this file");
    else if (!written)
        cant_save(output);
    else
        ui_driver->fMessage("Conversion successful");
}

static void disk_management(void) {
    static const char *const tips[] = {
        "Return:insert",                         // off
        "Return:insert Backspace:off",           // empty
        "Ret:insert Bksp:eject Space:read-only", // an image (read-only)
        "Ret:insert Bksp:eject Space:read-only", // an image (read-write)
    };
    char prefixes[SIO_MAX_DRIVES][8];
    ui_menu_item menu[SIO_MAX_DRIVES + 6];
    for (int i = 0; i < SIO_MAX_DRIVES; i++)
        menu[i] = {UI_ITEM_FILESEL | UI_ITEM_TIP, (int16_t)i, prefixes[i], sio_filename[i], nullptr};
    menu[8] = {UI_ITEM_FILESEL, 8, nullptr, "Save Disk Set", nullptr};
    menu[9] = {UI_ITEM_FILESEL, 9, nullptr, "Load Disk Set", nullptr};
    menu[10] = {UI_ITEM_ACTION, 10, nullptr, "Rotate Disks", nullptr};
    menu[11] = {UI_ITEM_FILESEL, 11, nullptr, "Make Blank ATR Disk", nullptr};
    menu[12] = {UI_ITEM_FILESEL | UI_ITEM_TIP, 12, nullptr, "Uncompress Disk Image",
                "Convert GZ or DCM to ATR"};
    menu[13] = MENU_END;
    int option = 0;
    for (;;) {
        for (int i = 0; i < SIO_MAX_DRIVES; i++) {
            snprintf(prefixes[i], sizeof prefixes[i],
                     "%cD%d:", drive_status[i] == DRIVE_READ_ONLY ? '*' : ' ', i + 1);
            int status =
                drive_status[i] >= DRIVE_OFF && drive_status[i] <= DRIVE_READ_WRITE ? drive_status[i] : 0;
            menu[i].suffix = tips[status];
        }
        int kind = UI_USER_SELECT;
        option = ui_driver->fSelect("Disk Management", 0, option, menu, &kind);
        if (option < 0) return;
        if (option < SIO_MAX_DRIVES) {
            if (kind == UI_USER_SELECT)
                choose_disk(option);
            else if (kind == UI_USER_TOGGLE)
                toggle_protection(option);
            else if (kind == UI_USER_DELETE)
                eject_or_switch_off(option);
            continue;
        }
        switch (option) {
        case 8: save_disk_set(); break;
        case 9: load_disk_set(); break;
        case 10: Rotate_Disks(); break;
        case 11: make_blank_atr(); break;
        case 12: uncompress_disk(); break;
        default: break;
        }
    }
}

// ---- Powering on another machine ----

// The ROM image a machine cannot start without, for the message when it is missing: the OS,
// or for an XL/XE with a readable OS its BASIC.
static const char *machine_rom(int type) {
    switch (type) {
    case MACHINE_OSA: return atari_osa_filename;
    case MACHINE_OSB: return atari_osb_filename;
    case MACHINE_5200: return atari_5200_filename;
    default: return Util_fileexists(atari_xlxe_filename) ? atari_basic_filename : atari_xlxe_filename;
    }
}

// Power on a machine type with a memory size. When its ROM images cannot be loaded, the load
// message, and the machine as it was is powered on again, so that the machine type never
// disagrees with the memory laid out. True when the chosen machine runs.
static bool initialise_machine(int type, int ram) {
    const int old_type = machine_type, old_ram = ram_size;
    machine_type = type;
    ram_size = ram;
    if (Zelmorix_InitialiseMachine()) return true;
    cant_load(machine_rom(type));
    machine_type = old_type;
    ram_size = old_ram;
    Zelmorix_InitialiseMachine();
    return false;
}

// ---- Cartridge Management ----

constexpr int KB = 1024;

// Bytes of the largest cartridge type's image.
static int64_t largest_cartridge(void) {
    int kb = 0;
    for (int t = 1; t <= CART_LAST_SUPPORTED; t++)
        if (cart_kb[t] > kb) kb = cart_kb[t];
    return (int64_t)kb * KB;
}

// The "Select Cartridge Type" menu with the types of `kb` KB, on the first of them: the chosen
// type, or a negative value when cancelled. No type has that size: "Unknown cartridge format".
static int select_cartridge_type(int kb) {
    std::vector<ui_menu_item> menu;
    for (int t = 1; t <= CART_LAST_SUPPORTED; t++)
        if (cart_kb[t] == kb) menu.push_back({UI_ITEM_ACTION, (int16_t)t, nullptr, cart_name[t], nullptr});
    if (menu.empty()) {
        ui_driver->fMessage("Unknown cartridge format");
        return -1;
    }
    int first = menu[0].retval;
    menu.push_back(MENU_END);
    return ui_driver->fSelect("Select Cartridge Type", 0, first, menu.data(), nullptr);
}

// The cartridge file the user chooses, opened for reading (its name in input, UTIL_PATH_SIZE
// bytes); null when none was chosen or it cannot be read, after the dialog's message.
static FILE *open_chosen_cartridge(char *input) {
    if (!ui_driver->fGetLoadFilename(ui_last_cartridge, atari_files_dir, n_atari_files_dir)) return nullptr;
    Util_strlcpy(input, ui_last_cartridge, UTIL_PATH_SIZE);
    FILE *fp = Util_fopenRegular(input, "rb"); // a regular file only, opened once
    if (fp == nullptr) cant_load(input);
    return fp;
}

// A CART file, whole or not at all: the cartridge module's header for the type, then the image.
static bool write_cart_file(const char *path, int type, const std::vector<uint8_t> &image) {
    Util_SafeFile f;
    if (!Util_SafeBegin(&f, path)) return false;
    bool ok = CART_WriteHeader(f.fp, type, image.data(), (int)image.size()) &&
              fwrite(image.data(), 1, image.size(), f.fp) == image.size();
    return Util_SafeCommit(&f, ok);
}

// A CART file from a raw ROM image of a type the user chooses.
static void create_cartridge(void) {
    char input[UTIL_PATH_SIZE];
    FILE *fp = open_chosen_cartridge(input);
    if (fp == nullptr) return;
    int64_t length = Util_flen(fp);
    if (length <= 0 || length % KB != 0) {
        fclose(fp);
        ui_driver->fMessage("ROM image must be full kilobytes long");
        return;
    }
    int type = select_cartridge_type(length <= largest_cartridge() ? (int)(length / KB) : 0);
    if (type <= 0) {
        fclose(fp);
        return;
    }
    std::vector<uint8_t> image((size_t)length);
    bool read_all = fseek(fp, 0, SEEK_SET) == 0 && fread(image.data(), 1, image.size(), fp) == image.size();
    fclose(fp);
    if (!read_all) {
        cant_load(input);
        return;
    }
    char output[UTIL_PATH_SIZE] = "";
    if (!choose_save_name(output)) return;
    if (write_cart_file(output, type, image))
        created(output);
    else
        cant_save(output);
}

// Copy n bytes of in, from its position, to out through a small buffer. *read_all tells whether
// all n could be read; true when they were also written.
static bool copy_bytes(FILE *in, FILE *out, int64_t n, bool *read_all) {
    uint8_t buffer[16 * KB];
    *read_all = true;
    while (n > 0) {
        size_t want = n < (int64_t)sizeof buffer ? (size_t)n : sizeof buffer;
        if (fread(buffer, 1, want, in) != want) {
            *read_all = false;
            return false;
        }
        if (fwrite(buffer, 1, want, out) != want) return false;
        n -= (int64_t)want;
    }
    return true;
}

// The raw ROM image inside a CART file. A file longer than the header and the largest
// cartridge type holds no cartridge; the image is copied through a small buffer.
static void extract_rom(void) {
    char input[UTIL_PATH_SIZE];
    FILE *fp = open_chosen_cartridge(input);
    if (fp == nullptr) return;
    int64_t length = Util_flen(fp);
    uint8_t header[CART_HEADER_SIZE];
    if (length < CART_HEADER_SIZE + 1 || length > CART_HEADER_SIZE + largest_cartridge() ||
        fseek(fp, 0, SEEK_SET) != 0 || fread(header, 1, CART_HEADER_SIZE, fp) != CART_HEADER_SIZE ||
        memcmp(header, "CART", 4) != 0) {
        fclose(fp);
        ui_driver->fMessage("Not a CART file");
        return;
    }
    char output[UTIL_PATH_SIZE] = "";
    if (!choose_save_name(output)) {
        fclose(fp);
        return;
    }
    Util_SafeFile out;
    if (!Util_SafeBegin(&out, output)) {
        fclose(fp);
        cant_save(output);
        return;
    }
    bool read_all;
    bool copied = copy_bytes(fp, out.fp, length - CART_HEADER_SIZE, &read_all);
    fclose(fp);
    if (!read_all) {
        Util_SafeAbort(&out);
        cant_load(input);
    } else if (Util_SafeCommit(&out, copied)) {
        created(output);
    } else {
        cant_save(output);
    }
}

// True when a cartridge went in (the machine is then cold-started).
static bool insert_cartridge(void) {
    if (!ui_driver->fGetLoadFilename(ui_last_cartridge, atari_files_dir, n_atari_files_dir)) return false;
    char path[UTIL_PATH_SIZE];
    Util_strlcpy(path, ui_last_cartridge, sizeof path);
    // Opened once, a regular file only; one that cannot be opened leaves the cartridge in.
    FILE *fp = Util_fopenRegular(path, "rb");
    if (fp == nullptr) {
        cant_load(path);
        return false;
    }
    int result = CART_InsertFile(fp, path);
    switch (result) {
    case CART_CANT_OPEN: cant_load(path); return false;
    case CART_BAD_FORMAT: ui_driver->fMessage("Unknown cartridge format"); return false;
    case CART_BAD_CHECKSUM: ui_driver->fMessage("Warning: bad CART checksum"); break;
    default:
        if (result > 0) {
            int type = select_cartridge_type(result);
            cart_type = type > 0 ? type : CART_NONE;
        }
        break;
    }
    if (cart_probed) show_message("Found by probing: %s", cart_name[cart_type]);
    if (cart_type != CART_NONE) {
        if (CART_IsFor5200(cart_type) && machine_type != MACHINE_5200)
            initialise_machine(MACHINE_5200, 16);
        else if (!CART_IsFor5200(cart_type) && machine_type == MACHINE_5200)
            initialise_machine(MACHINE_XLXE, 64);
    }
    Coldstart();
    return true;
}

static void cartridge_management(void) {
    ui_menu_item menu[] = {
        {UI_ITEM_FILESEL, 0, nullptr, "Create Cartridge from ROM image", nullptr},
        {UI_ITEM_FILESEL, 1, nullptr, "Extract ROM image from Cartridge", nullptr},
        {UI_ITEM_FILESEL, 2, nullptr, "Insert Cartridge", nullptr},
        {UI_ITEM_ACTION, 3, nullptr, "Remove Cartridge", nullptr},
        MENU_END,
    };
    int option = 0;
    for (;;) {
        option = ui_driver->fSelect("Cartridge Management", 0, option, menu, nullptr);
        switch (option) {
        case 0: create_cartridge(); break;
        case 1: extract_rom(); break;
        case 2:
            if (insert_cartridge()) return;
            break;
        case 3:
            CART_Remove();
            Coldstart();
            return;
        default: return;
        }
    }
}

// ---- Select System ----

struct SystemEntry {
    const char *name;
    int type;
    int ram;
};
static const SystemEntry systems[] = {
    {"Atari OS/A (16 KB)", MACHINE_OSA, 16},           {"Atari OS/A (48 KB)", MACHINE_OSA, 48},
    {"Atari OS/A (52 KB)", MACHINE_OSA, 52},           {"Atari OS/B (16 KB)", MACHINE_OSB, 16},
    {"Atari OS/B (48 KB)", MACHINE_OSB, 48},           {"Atari OS/B (52 KB)", MACHINE_OSB, 52},
    {"Atari 600XL (16 KB)", MACHINE_XLXE, 16},         {"ZelmorixXL (64 KB)", MACHINE_XLXE, 64},
    {"Atari 130XE (128 KB)", MACHINE_XLXE, 128},       {"Atari XL/XE (192 KB)", MACHINE_XLXE, 192},
    {"Atari XL/XE (320 KB RAMBO)", MACHINE_XLXE, 320}, {"Atari XL/XE (320 KB COMPY SHOP)", MACHINE_XLXE, 321},
    {"Atari XL/XE (576 KB)", MACHINE_XLXE, 576},       {"Atari XL/XE (1088 KB)", MACHINE_XLXE, 1088},
    {"Atari 5200 (16 KB)", MACHINE_5200, 16},
};
constexpr int N_SYSTEMS = sizeof systems / sizeof systems[0];
constexpr int SYSTEM_VIDEO = N_SYSTEMS; // the "Video system:" entry

static void select_system(void) {
    ui_menu_item menu[N_SYSTEMS + 2];
    int option = 0;
    for (int i = 0; i < N_SYSTEMS; i++) {
        menu[i] = {UI_ITEM_ACTION, (int16_t)i, nullptr, systems[i].name, nullptr};
        if (systems[i].type == machine_type && systems[i].ram == ram_size) option = i;
    }
    menu[SYSTEM_VIDEO] = {UI_ITEM_ACTION, SYSTEM_VIDEO, nullptr, "Video system:", nullptr};
    menu[SYSTEM_VIDEO + 1] = MENU_END;
    const int tv_before = tv_mode;
    for (;;) {
        menu[SYSTEM_VIDEO].suffix = tv_mode == TV_PAL ? "PAL" : "NTSC";
        option = ui_driver->fSelect("Select System", 0, option, menu, nullptr);
        if (option == SYSTEM_VIDEO) {
            tv_mode = tv_mode == TV_PAL ? TV_NTSC : TV_PAL;
            continue;
        }
        if (option >= 0 && option < N_SYSTEMS) {
            initialise_machine(systems[option].type, systems[option].ram);
            return;
        }
        if (tv_mode != tv_before) initialise_machine(machine_type, ram_size);
        return;
    }
}

// ---- Sound Settings ----

// Both POKEY switches act at once while the machine goes on: High Fidelity resets the
// synthesis for the other resampling, Dual POKEY opens the audio device again with one channel
// or two; the sound registers are handed over again, so what plays goes on.
static void sound_settings(void) {
    ui_menu_item menu[] = {
        {UI_ITEM_CHECKBOX, 0, nullptr, "High Fidelity POKEY:", nullptr},
        {UI_ITEM_CHECKBOX, 1, nullptr, "Dual POKEY (Stereo):", nullptr},
        {UI_ITEM_CHECKBOX, 2, nullptr, "Speaker (Key Click):", nullptr},
        MENU_END,
    };
    int option = 0;
    for (;;) {
        set_check(menu[0], enable_new_pokey);
        set_check(menu[1], stereo_enabled);
        set_check(menu[2], console_sound_enabled);
        option = ui_driver->fSelect("Sound Settings", 0, option, menu, nullptr);
        switch (option) {
        case 0:
            enable_new_pokey = !enable_new_pokey;
            Pokey_DoInit();
            POKEY_RefreshSound();
            break;
        case 1:
            stereo_enabled = !stereo_enabled;
            SDL_Sound_Reopen();
            break;
        case 2: console_sound_enabled = !console_sound_enabled; break;
        default: return;
        }
    }
}

// ---- Display Settings ----

static const char *const artif_names[] = {"none", "blue/brown 1", "blue/brown 2", "GTIA", "CTIA"};
constexpr int N_ARTIF = sizeof artif_names / sizeof artif_names[0];

static void choose_artifacting(void) {
    ui_menu_item menu[N_ARTIF + 1];
    for (int i = 0; i < N_ARTIF; i++)
        menu[i] = {UI_ITEM_ACTION, (int16_t)i, nullptr, artif_names[i], nullptr};
    menu[N_ARTIF] = MENU_END;
    int mode = ui_driver->fSelect(nullptr, UI_SELECT_POPUP, global_artif_mode, menu, nullptr);
    if (mode < 0) return;
    global_artif_mode = mode;
    ANTIC_UpdateArtifacting();
}

static void display_settings(void) {
    char rate[8];
    ui_menu_item menu[] = {
        {UI_ITEM_SUBMENU, 0, nullptr, "Artifacting mode:", nullptr},
        {UI_ITEM_SUBMENU, 1, nullptr, "Current refresh rate:", rate},
        {UI_ITEM_CHECKBOX, 2, nullptr, "Accurate skipped frames:", nullptr},
        {UI_ITEM_CHECKBOX, 3, nullptr, "Show percents of Atari speed:", nullptr},
        {UI_ITEM_CHECKBOX, 4, nullptr, "Show disk drive activity:", nullptr},
        {UI_ITEM_CHECKBOX, 5, nullptr, "Show sector counter:", nullptr},
        MENU_END,
    };
    int option = 0;
    for (;;) {
        menu[0].suffix =
            global_artif_mode >= 0 && global_artif_mode < N_ARTIF ? artif_names[global_artif_mode] : "";
        snprintf(rate, sizeof rate, "1:%-2d", refresh_rate);
        set_check(menu[2], sprite_collisions_in_skipped_frames);
        set_check(menu[3], show_atari_speed);
        set_check(menu[4], show_disk_led);
        set_check(menu[5], show_sector_counter);
        option = ui_driver->fSelect("Display Settings", 0, option, menu, nullptr);
        switch (option) {
        case 0: choose_artifacting(); break;
        case 1: refresh_rate = ui_driver->fSelectInt(refresh_rate, 1, REFRESH_RATE_MAX); break;
        case 2:
            if (refresh_rate == 1) ui_driver->fMessage("No effect with refresh rate 1");
            sprite_collisions_in_skipped_frames = !sprite_collisions_in_skipped_frames;
            break;
        case 3: show_atari_speed = !show_atari_speed; break;
        case 4: show_disk_led = !show_disk_led; break;
        case 5: show_sector_counter = !show_sector_counter; break;
        default: return;
        }
    }
}

// ---- Controller Configuration ----

static const char *const autofire_names[] = {"No ", "Fire", "Always"};
static const char *const mouse_names[] = {"None",      "Paddles",   "Touch tablet", "Koala pad",
                                          "Light pen", "Light gun", "Amiga mouse",  "ST mouse",
                                          "Trak-ball", "Joystick"};
constexpr int N_MOUSE = sizeof mouse_names / sizeof mouse_names[0];

static void choose_mouse_device(void) {
    ui_menu_item menu[N_MOUSE + 1];
    for (int i = 0; i < N_MOUSE; i++)
        menu[i] = {UI_ITEM_ACTION, (int16_t)i, nullptr, mouse_names[i], nullptr};
    menu[N_MOUSE] = MENU_END;
    int mode = ui_driver->fSelect(nullptr, UI_SELECT_POPUP, mouse_mode, menu, nullptr);
    if (mode >= 0) mouse_mode = mode;
}

// The names of the keys that give a front-end joystick entry, joined by "/": the PC keys on
// a desktop (named by the host), else the handheld's buttons; "none" when nothing gives it.
static std::string keys_of(int entry) {
    const uint32_t buttons = psp_kbd_buttons_of_entry(entry);
    std::string names;
#ifndef ZELMORIX_HANDHELD
    if (desktop_input) {
        int keys[8];
        const int n = desktop_input_keys_of(buttons, keys, 8);
        for (int i = 0; i < n; i++)
            names += (names.empty() ? "" : "/") + std::string(host.key_name(keys[i]));
        return names.empty() ? "none" : names;
    }
#endif
    for (int b = 0; b < KBD_BUTTONS; b++)
        if (buttons & (1u << b)) names += (names.empty() ? "" : "/") + std::string(loc_button_name[b]);
    return names.empty() ? "none" : names;
}

// What moves the first joystick (port 1) and fires the two, as lines of the menu.
static void joystick_keys(std::string *stick, std::string *fire0, std::string *fire1) {
    constexpr int up = ATARIK_JOY_FIRST, down = up + 1, left = up + 2, right = up + 3;
    *stick = " stick " + keys_of(up) + ", " + keys_of(down) + ", " + keys_of(left) + ", " + keys_of(right);
    *fire0 = " fire " + keys_of(ATARIK_JOY_FIRE1);
    *fire1 = " fire " + keys_of(ATARIK_JOY_FIRE1 + 1);
}

static void controller_configuration(void) {
    char port[12], speed[12];
    std::string stick, fire0, fire1;
    ui_menu_item menu[] = {
        {UI_ITEM_ACTION, 0, nullptr, "Joystick autofire:", nullptr},
        {UI_ITEM_CHECKBOX, 1, nullptr, "Enable MultiJoy4:", nullptr},
        {UI_ITEM_SUBMENU, 2, nullptr, "Mouse device: ", nullptr},
        {UI_ITEM_SUBMENU, 3, nullptr, "Mouse port:", port},
        {UI_ITEM_SUBMENU, 4, nullptr, "Mouse speed:", speed},
        {UI_ITEM_CHECKBOX, 5, nullptr, "Enable keyboard joystick 1:", nullptr},
        {UI_ITEM_ACTION, -1, nullptr, "", nullptr},
        {UI_ITEM_ACTION, -1, nullptr, "", nullptr},
        {UI_ITEM_CHECKBOX, 6, nullptr, "Enable keyboard joystick 2:", nullptr},
        {UI_ITEM_ACTION, -1, nullptr, "", nullptr},
        MENU_END,
    };
    int option = 0;
    for (;;) {
        int autofire = joy_autofire[0] >= 0 && joy_autofire[0] <= AUTOFIRE_CONT ? joy_autofire[0] : 0;
        menu[0].suffix = autofire_names[autofire];
        set_check(menu[1], joy_multijoy);
        menu[2].suffix = mouse_mode >= 0 && mouse_mode < N_MOUSE ? mouse_names[mouse_mode] : "";
        snprintf(port, sizeof port, "%d", mouse_port + 1);
        snprintf(speed, sizeof speed, "%d", mouse_speed);
        set_check(menu[5], kbd_joy_0_enabled);
        set_check(menu[8], kbd_joy_1_enabled);
        joystick_keys(&stick, &fire0, &fire1);
        menu[6].item = stick.c_str();
        menu[7].item = fire0.c_str();
        menu[9].item = fire1.c_str();
        option = ui_driver->fSelect("Controller Configuration", 0, option, menu, nullptr);
        switch (option) {
        case 0:
            for (int &mode : joy_autofire)
                mode = (autofire + 1) % 3;
            break;
        case 1: joy_multijoy = !joy_multijoy; break;
        case 2: choose_mouse_device(); break;
        case 3: mouse_port = ui_driver->fSelectInt(mouse_port + 1, 1, 4) - 1; break;
        case 4: mouse_speed = ui_driver->fSelectInt(mouse_speed, 1, 9); break;
        case 5: kbd_joy_0_enabled = !kbd_joy_0_enabled; break;
        case 6: kbd_joy_1_enabled = !kbd_joy_1_enabled; break;
        default: return;
        }
    }
}

// ---- Emulator Settings: Configure Directories ----

// Return values of the directory lists: software directory i is SOFTWARE + i, saved-files
// directory i SAVED + i.
constexpr int DIRS_SOFTWARE = 0;
constexpr int DIRS_ADD_SOFTWARE = 8;
constexpr int DIRS_SAVED = 16;
constexpr int DIRS_ADD_SAVED = 24;
constexpr int DIRS_HELP = 30;
constexpr int DIRS_BACK = 31;

static const char *directory_tip(int count) {
    return count >= 2 ? "Ret:change Bksp:delete Space:reorder" : "Return:change Backspace:delete";
}

// The menu of both lists; dragged >= 0 marks the entry being moved (by its return value).
static void directory_menu(std::vector<ui_menu_item> &menu, int dragged) {
    menu.clear();
    menu.push_back({UI_ITEM_ACTION, -1, nullptr, "Directories with Atari software:", nullptr});
    for (int i = 0; i < n_atari_files_dir; i++)
        menu.push_back(
            {UI_ITEM_FILESEL | UI_ITEM_TIP, (int16_t)(DIRS_SOFTWARE + i), nullptr, atari_files_dir[i],
             DIRS_SOFTWARE + i == dragged ? "Up/Down:move Space:release" : directory_tip(n_atari_files_dir)});
    if (n_atari_files_dir < MAX_DIRECTORIES)
        menu.push_back({UI_ITEM_FILESEL, DIRS_ADD_SOFTWARE, nullptr, "[add directory]", nullptr});
    menu.push_back({UI_ITEM_ACTION, -1, nullptr, "Directories for emulator-saved files:", nullptr});
    for (int i = 0; i < n_saved_files_dir; i++)
        menu.push_back(
            {UI_ITEM_FILESEL | UI_ITEM_TIP, (int16_t)(DIRS_SAVED + i), nullptr, saved_files_dir[i],
             DIRS_SAVED + i == dragged ? "Up/Down:move Space:release" : directory_tip(n_saved_files_dir)});
    if (n_saved_files_dir < MAX_DIRECTORIES)
        menu.push_back({UI_ITEM_FILESEL, DIRS_ADD_SAVED, nullptr, "[add directory]", nullptr});
    menu.push_back({UI_ITEM_ACTION, DIRS_HELP, nullptr, "What's this?", nullptr});
    menu.push_back({UI_ITEM_ACTION, DIRS_BACK, nullptr, "Back to Emulator Settings", nullptr});
    menu.push_back(MENU_END);
}

static void swap_directories(char dirs[][UTIL_PATH_SIZE], int a, int b) {
    char kept[UTIL_PATH_SIZE];
    memcpy(kept, dirs[a], UTIL_PATH_SIZE);
    memcpy(dirs[a], dirs[b], UTIL_PATH_SIZE);
    memcpy(dirs[b], kept, UTIL_PATH_SIZE);
}

// Move entry i of a list with up and down until another selection key lets it go; the entry's
// return value at the end.
static int reorder_directory(char dirs[][UTIL_PATH_SIZE], int count, int base, int i) {
    std::vector<ui_menu_item> menu;
    for (;;) {
        directory_menu(menu, base + i);
        int kind = 0;
        int option =
            ui_driver->fSelect("Configure Directories", UI_SELECT_DRAG, base + i, menu.data(), &kind);
        if (option < 0) return base + i;
        if (kind == UI_USER_DRAG_UP) {
            if (i > 0) {
                swap_directories(dirs, i, i - 1);
                i--;
            }
        } else if (kind == UI_USER_DRAG_DOWN) {
            if (i < count - 1) {
                swap_directories(dirs, i, i + 1);
                i++;
            }
        } else {
            return base + i;
        }
    }
}

static void add_directory(char dirs[][UTIL_PATH_SIZE], int *count) {
    char dir[UTIL_PATH_SIZE] = "";
    if (*count >= MAX_DIRECTORIES || !ui_driver->fGetDirectoryPath(dir)) return;
    Util_strlcpy(dirs[(*count)++], dir, UTIL_PATH_SIZE);
}

static void delete_directory(char dirs[][UTIL_PATH_SIZE], int *count, int i) {
    for (int j = i; j < *count - 1; j++)
        memcpy(dirs[j], dirs[j + 1], UTIL_PATH_SIZE);
    dirs[--(*count)][0] = '\0';
}

static const char directories_help[] = "You can configure directories,\n"
                                       "where you usually store files used by\n"
                                       "Zelmorix, to make them available\n"
                                       "at Tab key press in file selectors.\n"
                                       "\n"
                                       "\"Directories with Atari software\"\n"
                                       "are for disk images, cartridge images,\n"
                                       "tape images, executables\n"
                                       "and BASIC programs.\n"
                                       "\n"
                                       "\"Directories for emulator-saved files\"\n"
                                       "are for state files, disk sets and\n"
                                       "screenshots taken via User Interface.";

static void configure_directories(void) {
    std::vector<ui_menu_item> menu;
    int option = DIRS_BACK;
    for (;;) {
        directory_menu(menu, -1);
        int kind = UI_USER_SELECT;
        option = ui_driver->fSelect("Configure Directories", 0, option, menu.data(), &kind);
        if (option < 0 || option == DIRS_BACK) return;
        if (option == DIRS_HELP) {
            ui_driver->fInfoScreen("Configure Directories - Help", directories_help);
            continue;
        }
        if (option == DIRS_ADD_SOFTWARE) {
            add_directory(atari_files_dir, &n_atari_files_dir);
            continue;
        }
        if (option == DIRS_ADD_SAVED) {
            add_directory(saved_files_dir, &n_saved_files_dir);
            continue;
        }
        bool saved = option >= DIRS_SAVED;
        char(*dirs)[UTIL_PATH_SIZE] = saved ? saved_files_dir : atari_files_dir;
        int *count = saved ? &n_saved_files_dir : &n_atari_files_dir;
        int base = saved ? DIRS_SAVED : DIRS_SOFTWARE;
        int i = option - base;
        if (i < 0 || i >= *count) continue;
        if (kind == UI_USER_SELECT) {
            char dir[UTIL_PATH_SIZE];
            Util_strlcpy(dir, dirs[i], sizeof dir);
            if (ui_driver->fGetDirectoryPath(dir)) Util_strlcpy(dirs[i], dir, UTIL_PATH_SIZE);
        } else if (kind == UI_USER_DELETE) {
            delete_directory(dirs, count, i);
            if (i >= *count)
                option = *count > 0 ? base + *count - 1 : (saved ? DIRS_ADD_SAVED : DIRS_ADD_SOFTWARE);
        } else if (kind == UI_USER_TOGGLE && *count >= 2) {
            option = reorder_directory(dirs, *count, base, i);
        }
    }
}

// ---- Emulator Settings: Advanced H: options ----

static void advanced_h_options(void) {
    char open_files[32];
    ui_menu_item menu[] = {
        {UI_ITEM_FILESEL, 0, nullptr, "Atari executables path", nullptr},
        {UI_ITEM_ACTION | UI_ITEM_TIP, 1, nullptr, open_files, nullptr},
        {UI_ITEM_ACTION, -1, nullptr, "Current directories:", nullptr},
        {UI_ITEM_ACTION | UI_ITEM_TIP, 2, "H1:", h_current_dir[0], nullptr},
        {UI_ITEM_ACTION | UI_ITEM_TIP, 3, "H2:", h_current_dir[1], nullptr},
        {UI_ITEM_ACTION | UI_ITEM_TIP, 4, "H3:", h_current_dir[2], nullptr},
        {UI_ITEM_ACTION | UI_ITEM_TIP, 5, "H4:", h_current_dir[3], nullptr},
        MENU_END,
    };
    int option = 0;
    for (;;) {
        int open = Device_H_CountOpen();
        snprintf(open_files, sizeof open_files, "%d currently open file%s", open, open == 1 ? "" : "s");
        menu[1].suffix = open == 0 ? nullptr : open == 1 ? "Backspace: close" : "Backspace: close all";
        for (int i = 0; i < 4; i++)
            menu[3 + i].suffix = h_current_dir[i][0] ? "Backspace: reset to root" : nullptr;
        int kind = UI_USER_SELECT;
        option = ui_driver->fSelect("Advanced H: options", 0, option, menu, &kind);
        if (option < 0) return;
        if (option == 0 && kind == UI_USER_SELECT) {
            char path[UTIL_PATH_SIZE];
            Util_strlcpy(path, h_exe_path, sizeof path);
            if (ui_driver->fEditString("Atari executables path", path, sizeof path))
                Util_strlcpy(h_exe_path, path, sizeof h_exe_path);
        } else if (option == 1 && kind == UI_USER_DELETE) {
            Device_H_CloseAll();
        } else if (option >= 2 && kind == UI_USER_DELETE) {
            h_current_dir[option - 2][0] = '\0';
        }
    }
}

// ---- Emulator Settings ----

// The ROM image slots as the menu lists them.
struct RomEntry {
    const char *prefix;
    char *filename;
};
static const RomEntry rom_entries[] = {
    {" OS/A ROM: ", atari_osa_filename},   {" OS/B ROM: ", atari_osb_filename},
    {"XL/XE ROM: ", atari_xlxe_filename},  {" 5200 ROM: ", atari_5200_filename},
    {"BASIC ROM: ", atari_basic_filename},
};
constexpr int N_ROMS = sizeof rom_entries / sizeof rom_entries[0];

enum SettingsEntry {
    SET_BASIC = 0,
    SET_TAPE_BOOT,
    SET_RTIME,
    SET_SIO_PATCH,
    SET_H_DEVICE,
    SET_P_DEVICE,
    SET_H1, // .. SET_H1 + 3
    SET_ADVANCED_H = SET_H1 + 4,
    SET_PRINT_COMMAND,
    SET_ROM, // .. SET_ROM + N_ROMS - 1
    SET_FIND_ROMS = SET_ROM + N_ROMS,
    SET_DIRECTORIES,
    SET_SAVE_CONFIG,
};

// H: steps off -> read-only -> read/write -> off.
static void step_h_device(void) {
    if (!enable_h_patch) {
        enable_h_patch = 1;
        h_read_only = 1;
    } else if (h_read_only) {
        h_read_only = 0;
    } else {
        enable_h_patch = 0;
    }
}

static void choose_rom(char *slot) {
    char path[UTIL_PATH_SIZE];
    Util_strlcpy(path, slot, sizeof path);
    if (!ui_driver->fGetLoadFilename(path, atari_files_dir, n_atari_files_dir)) return;
    if (check_load_name(path)) Util_strlcpy(slot, path, UTIL_PATH_SIZE);
}

static void find_rom_images(void) {
    char dir[UTIL_PATH_SIZE];
    Util_splitpath(atari_xlxe_filename, dir, nullptr);
    if (ui_driver->fGetDirectoryPath(dir)) Zelmorix_FindROMImages(dir, 0);
}

static void edit_print_command(void) {
    char command[sizeof print_command];
    Util_strlcpy(command, print_command, sizeof command);
    if (ui_driver->fEditString("Print command", command, sizeof command) && !Device_SetPrintCommand(command))
        ui_driver->fMessage("Specified command is not allowed");
}

static void emulator_settings(void) {
    std::vector<ui_menu_item> menu = {
        {UI_ITEM_CHECKBOX, SET_BASIC, nullptr, "Disable BASIC when booting Atari:", nullptr},
        {UI_ITEM_CHECKBOX, SET_TAPE_BOOT, nullptr, "Boot from tape (hold Start):", nullptr},
        {UI_ITEM_CHECKBOX, SET_RTIME, nullptr, "Enable R-Time 8:", nullptr},
        {UI_ITEM_CHECKBOX, SET_SIO_PATCH, nullptr, "SIO patch (fast disk access):", nullptr},
        {UI_ITEM_ACTION, SET_H_DEVICE, nullptr, "H: device (hard disk):", nullptr},
        {UI_ITEM_CHECKBOX, SET_P_DEVICE, nullptr, "P: device (printer):", nullptr},
    };
    static const char *const h_names[] = {"H1: ", "H2: ", "H3: ", "H4: "};
    for (int i = 0; i < 4; i++)
        menu.push_back({UI_ITEM_FILESEL, (int16_t)(SET_H1 + i), h_names[i], atari_h_dir[i], nullptr});
    menu.push_back({UI_ITEM_SUBMENU, SET_ADVANCED_H, nullptr, "Advanced H: options", nullptr});
    menu.push_back({UI_ITEM_FILESEL, SET_PRINT_COMMAND, nullptr, "Print command: ", print_command});
    for (int i = 0; i < N_ROMS; i++)
        menu.push_back({UI_ITEM_FILESEL, (int16_t)(SET_ROM + i), rom_entries[i].prefix,
                        rom_entries[i].filename, nullptr});
    menu.push_back({UI_ITEM_FILESEL, SET_FIND_ROMS, nullptr, "Find ROM images in a directory", nullptr});
    menu.push_back({UI_ITEM_SUBMENU, SET_DIRECTORIES, nullptr, "Configure directories", nullptr});
    menu.push_back({UI_ITEM_ACTION, SET_SAVE_CONFIG, nullptr, "Save configuration file", nullptr});
    menu.push_back(MENU_END);
    int option = SET_BASIC;
    for (;;) {
        set_check(menu[SET_BASIC], disable_basic);
        set_check(menu[SET_TAPE_BOOT], hold_start_on_reboot);
        set_check(menu[SET_RTIME], rtime_enabled);
        set_check(menu[SET_SIO_PATCH], enable_sio_patch);
        menu[SET_H_DEVICE].suffix = !enable_h_patch ? "No " : h_read_only ? "Read-only" : "Read/write";
        set_check(menu[SET_P_DEVICE], enable_p_patch);
        int kind = UI_USER_SELECT;
        option = ui_driver->fSelect("Emulator Settings", 0, option, menu.data(), &kind);
        if (option < 0) break;
        if (option >= SET_H1 && option < SET_H1 + 4) {
            char *dir = atari_h_dir[option - SET_H1];
            char chosen[UTIL_PATH_SIZE];
            Util_strlcpy(chosen, dir, sizeof chosen);
            if (kind == UI_USER_DELETE)
                dir[0] = '\0';
            else if (kind == UI_USER_SELECT && ui_driver->fGetDirectoryPath(chosen))
                Util_strlcpy(dir, chosen, UTIL_PATH_SIZE);
            continue;
        }
        if (option >= SET_ROM && option < SET_ROM + N_ROMS) {
            char *slot = rom_entries[option - SET_ROM].filename;
            if (kind == UI_USER_DELETE)
                slot[0] = '\0';
            else if (kind == UI_USER_SELECT)
                choose_rom(slot);
            continue;
        }
        switch (option) {
        case SET_BASIC: disable_basic = !disable_basic; break;
        case SET_TAPE_BOOT: hold_start = hold_start_on_reboot = !hold_start_on_reboot; break;
        case SET_RTIME: rtime_enabled = !rtime_enabled; break;
        case SET_SIO_PATCH: enable_sio_patch = !enable_sio_patch; break;
        case SET_H_DEVICE: step_h_device(); break;
        case SET_P_DEVICE: enable_p_patch = !enable_p_patch; break;
        case SET_ADVANCED_H: advanced_h_options(); break;
        case SET_PRINT_COMMAND: edit_print_command(); break;
        case SET_FIND_ROMS: find_rom_images(); break;
        case SET_DIRECTORIES: configure_directories(); break;
        case SET_SAVE_CONFIG:
            ui_driver->fMessage(Zelmorix_WriteConfig() ? "Configuration file updated"
                                                       : "Error writing configuration file");
            break;
        default: break;
        }
    }
    Zelmorix_UpdatePatches();
}

// ---- The main menu's file functions ----

// True when the program runs and the menu is to be left.
static bool run_atari_program(void) {
    if (!ui_driver->fGetLoadFilename(ui_last_program, atari_files_dir, n_atari_files_dir)) return false;
    if (Zelmorix_OpenFile(ui_last_program, 1, 1, 0)) { // opens a regular file only, once
        // The program is the game now: resets boot it again, saves go under its name.
        atari_keep_program(ui_last_program);
        atari_save_name_of_file(ui_last_program);
        return true;
    }
    cant_load(ui_last_program);
    return false;
}

static void select_tape(void) {
    if (!ui_driver->fGetLoadFilename(ui_last_tape, atari_files_dir, n_atari_files_dir)) return;
    // Opened once, a regular file only; one that cannot be opened leaves the tape in.
    FILE *fp = Util_fopenRegular(ui_last_tape, "rb");
    if (fp == nullptr || !CASSETTE_InsertFile(fp, ui_last_tape)) cant_load(ui_last_tape);
}

static void save_state(void) {
    if (!ui_driver->fGetSaveFilename(ui_last_state, saved_files_dir, n_saved_files_dir)) return;
    if (check_save_name(ui_last_state) && !SaveAtariState(ui_last_state, "wb", 1)) cant_save(ui_last_state);
}

static void load_state(void) {
    if (!ui_driver->fGetLoadFilename(ui_last_state, saved_files_dir, n_saved_files_dir)) return;
    if (ReadAtariState(ui_last_state, "rb")) { // one open, a regular file only
        atari_forget_program();
        atari_save_name_of_file(ui_last_state);
    } else {
        cant_load(ui_last_state);
    }
}

static void save_screenshot(int interlaced) {
    if (!ui_driver->fGetSaveFilename(ui_last_screenshot, saved_files_dir, n_saved_files_dir)) return;
    if (!check_save_name(ui_last_screenshot)) return;
    ANTIC_Frame(1); // the emulated picture replaces the menu in the screen buffer
    if (!Screen_SaveScreenshot(ui_last_screenshot, interlaced)) cant_save(ui_last_screenshot);
}

static const char about_text[] = "Zelmorix Emulator, Version 2.0.2\n"
                                 "\n"
                                 "An emulator of the Atari 400/800,\n"
                                 "600XL, 800XL, 130XE and 5200\n"
                                 "\n"
                                 "Written by the Zelmorix developers\n"
                                 "\n"
                                 "This program comes with\n"
                                 "ABSOLUTELY NO WARRANTY.";

static void leave_program(void) {
    Zelmorix_Exit(0);
    exit(0);
}

// Run one main-menu function; true when the menu is to be left.
static bool run_function(int option) {
    switch (option) {
    case MENU_RUN: return run_atari_program();
    case MENU_DOCTOR: return UI_BootDoctor(ui_last_program);
    case MENU_DISK: disk_management(); return false;
    case MENU_CARTRIDGE: cartridge_management(); return false;
    case MENU_CASSETTE: select_tape(); return false;
    case MENU_SYSTEM: select_system(); return false;
    case MENU_SOUND: sound_settings(); return false;
    case MENU_SOUND_RECORDING: return false;
    case MENU_DISPLAY: display_settings(); return false;
    case MENU_CONTROLLER: controller_configuration(); return false;
    case MENU_SETTINGS: emulator_settings(); return false;
    case MENU_SAVESTATE: save_state(); return false;
    case MENU_LOADSTATE: load_state(); return false;
    case MENU_PCX: save_screenshot(0); return false;
    case MENU_PCXI: save_screenshot(1); return false;
    case MENU_RESETW: atari_reset_machine(0); return true;
    case MENU_RESETC: atari_reset_machine(1); return true;
    case MENU_MONITOR:
        // Without a terminal nobody could type a command: the menu says so and stays.
        if (!MONITOR_HasConsole()) {
            Aprint("The monitor reads its commands from a terminal: start the program from one");
            ui_driver->fMessage("No terminal for the monitor");
            return false;
        }
        if (Atari_Exit(1)) return true;
        leave_program();
        return true;
    case MENU_ABOUT: ui_driver->fInfoScreen("About the Emulator", about_text); return false;
    case MENU_PAUSE: host_toggle_pause(); return true;
    case MENU_EXIT: leave_program(); return true;
    default: return true; // Back to Emulated Atari, Escape, Tab
    }
}

static void main_menu(void) {
    static const ui_menu_item menu[] = {
        {UI_ITEM_FILESEL, MENU_RUN, nullptr, "Run Atari Program", nullptr},
        {UI_ITEM_SUBMENU, MENU_DISK, nullptr, "Disk Management", nullptr},
        {UI_ITEM_SUBMENU, MENU_CARTRIDGE, nullptr, "Cartridge Management", nullptr},
        {UI_ITEM_FILESEL, MENU_CASSETTE, nullptr, "Select Tape Image", nullptr},
        {UI_ITEM_FILESEL, MENU_DOCTOR, nullptr, "Boot Doctor (find a set-up that works)", nullptr},
        {UI_ITEM_SUBMENU, MENU_SYSTEM, nullptr, "Select System", nullptr},
        {UI_ITEM_SUBMENU, MENU_SOUND, nullptr, "Sound Settings", nullptr},
        {UI_ITEM_ACTION, MENU_SOUND_RECORDING, nullptr, "Sound Recording Start/Stop", nullptr},
        {UI_ITEM_SUBMENU, MENU_DISPLAY, nullptr, "Display Settings", nullptr},
        {UI_ITEM_SUBMENU, MENU_CONTROLLER, nullptr, "Controller Configuration", nullptr},
        {UI_ITEM_SUBMENU, MENU_SETTINGS, nullptr, "Emulator Configuration", nullptr},
        {UI_ITEM_FILESEL, MENU_SAVESTATE, nullptr, "Save State", nullptr},
        {UI_ITEM_FILESEL, MENU_LOADSTATE, nullptr, "Load State", nullptr},
        {UI_ITEM_FILESEL, MENU_PCX, nullptr, "Save Screenshot", KEY_SCREENSHOT},
        {UI_ITEM_FILESEL, MENU_PCXI, nullptr, "Save Interlaced Screenshot", KEY_SCREENSHOT_INTERLACED},
        {UI_ITEM_ACTION, MENU_BACK, nullptr, "Back to Emulated Atari", KEY_BACK},
        {UI_ITEM_ACTION, MENU_PAUSE, nullptr, "Pause / Resume Emulation", KEY_PAUSE},
        {UI_ITEM_ACTION, MENU_RESETW, nullptr, "Reset (Warm Start)", KEY_WARM},
        {UI_ITEM_ACTION, MENU_RESETC, nullptr, "Reboot (Cold Start)", KEY_COLD},
        {UI_ITEM_ACTION, MENU_MONITOR, nullptr, "Enter Monitor", nullptr},
        {UI_ITEM_ACTION, MENU_ABOUT, nullptr, "About the Emulator", nullptr},
        {UI_ITEM_ACTION, MENU_EXIT, nullptr, "Exit Emulator", KEY_EXIT},
        MENU_END,
    };
    int option = MENU_RUN;
    bool by_shortcut = false;
    for (;;) {
        int function;
        if (alt_function >= 0) {
            // A shortcut pressed inside a dialog (or in this menu): its function runs at once,
            // and the menu is left after it.
            function = alt_function;
            alt_function = -1;
            by_shortcut = true;
        } else {
            function = option = ui_driver->fSelect(MENU_TITLE, 0, option, menu, nullptr);
            if (alt_function >= 0) continue;
        }
        bool leave = run_function(function);
        if (alt_function >= 0) continue; // another shortcut pressed meanwhile runs next
        if (leave || by_shortcut) return;
    }
}

// ---- The crash dialog ----

constexpr int CRASH_MENU = 100;     // go on to the main menu
constexpr int CRASH_CONTINUE = 101; // go on after the crashing opcode

// True when the main menu follows.
static bool crash_menu(void) {
    char heading[40];
    snprintf(heading, sizeof heading, "Code $%02X (CIM) at address $%04X", crash_code & 0xff, crash_address);
    const ui_menu_item menu[] = {
        {UI_ITEM_ACTION, -1, nullptr, heading, nullptr},
        {UI_ITEM_ACTION, MENU_RESETW, nullptr, "Reset (Warm Start)", KEY_WARM},
        {UI_ITEM_ACTION, MENU_RESETC, nullptr, "Reboot (Cold Start)", KEY_COLD},
        {UI_ITEM_ACTION, CRASH_MENU, nullptr, "Menu", nullptr},
        {UI_ITEM_ACTION, MENU_MONITOR, nullptr, "Enter Monitor", nullptr},
        {UI_ITEM_ACTION, CRASH_CONTINUE, nullptr, "Continue After CIM", KEY_BACK},
        {UI_ITEM_ACTION, MENU_EXIT, nullptr, "Exit Emulator", KEY_EXIT},
        MENU_END,
    };
    int option = ui_driver->fSelect("!!! The Atari computer has crashed !!!", 0, MENU_RESETW, menu, nullptr);
    crash_code = -1;
    if (alt_function >= 0) return true; // a shortcut: the main menu runs it
    switch (option) {
    case MENU_RESETW:
    case MENU_RESETC:
    case MENU_MONITOR:
    case MENU_EXIT:
        alt_function = option; // the main menu runs it and is left
        return true;
    case CRASH_MENU: return true;
    default: // Continue After CIM, Escape, Tab
        regPC = crash_afterCIM;
        return false;
    }
}

// ---- Entering and leaving ----

void ui(void) {
    if (ui_is_active) {
        // A crash in the frame the menu runs for a screenshot: its dialog opens inside the menu,
        // which keeps the mapping and settings it saved on entry.
        if (crash_code < 0 || crash_menu()) main_menu();
        return;
    }
    ui_is_active = 1;
    psp_kbd_enter_ui_mapping();
    ui_driver->fInit();
    if (crash_code < 0 || crash_menu()) main_menu();
    ui_is_active = 0;
    while (ui_key_code() != KC_NONE) // the key that closed the menu must not reach the machine
        ui_wait_frame();
    alt_function = -1;
    psp_kbd_leave_ui_mapping();
}
