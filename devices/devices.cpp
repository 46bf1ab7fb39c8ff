// Host devices: H: (host files) and P: (printer) behind escape codes in their handler tables,
// and the screen-editor hooks that feed a BASIC program to BASIC.
#include "devices/devices.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "devices/binload.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int enable_h_patch = 1;
int enable_p_patch = 1;
int enable_r_patch = 0;
int h_read_only = 1;
char atari_h_dir[4][UTIL_PATH_SIZE];
char h_exe_path[UTIL_PATH_SIZE] = "H1:>DOS;>DOS";
char print_command[256] = "lpr %s";
int devbug = 0;

int h_textmode[8];
int h_wascr[8];
char h_lastop[8];
char h_current_dir[4][UTIL_PATH_SIZE];
int h_iocb = 0;
int h_devnum = 0;
char atari_filename[UTIL_PATH_SIZE];
char atari_path[UTIL_PATH_SIZE];
char host_path[UTIL_PATH_SIZE];
char dir_path[UTIL_PATH_SIZE];
char filename_pattern[UTIL_PATH_SIZE];
char new_filename[UTIL_PATH_SIZE];
uint16_t h_entry_address = 0;
int runBinFile = 0;
int initBinFile = 0;
char spool_file[UTIL_PATH_SIZE];
uint16_t ehopen_addr, ehclos_addr, ehread_addr, ehwrit_addr;
int scan_drive = 0;

FILE *h_fp[8];
DIR *dp = nullptr;
FILE *binf = nullptr;
FILE *phf = nullptr;
const uint8_t *ready_ptr = nullptr;
const uint8_t *basic_command_ptr = nullptr;

// The zero-page copy of the IOCB of the current call.
constexpr uint16_t ICDNOZ = 0x21;                // drive number
constexpr uint16_t ICCOMZ = 0x22;                // command
constexpr uint16_t ICBALZ = 0x24;                // address of the name (low, high)
constexpr uint16_t ICBLLZ = 0x28;                // buffer length, or a buffer address for $2F and $30
constexpr uint16_t ICAX1Z = 0x2a;                // open mode
constexpr uint16_t ICAX2Z = 0x2b;                // second auxiliary byte
constexpr uint16_t ICAX3 = 0x034c;               // auxiliary bytes 3-5 of IOCB 0 (IOCB n at + 16 n)
constexpr uint16_t HATABS = 0x031a;              // the handler address table
constexpr uint16_t HATABS_FREE = 0x0329;         // first of the six entries after P, C, E, S, K
constexpr uint16_t HATABS_LAST = 0x0338;         // last of them
constexpr uint16_t BOOT_ADDRESS = 0x0700;        // holds $4D ('M') under DOS versions with directories
constexpr uint16_t H_SPECIAL_RTS = 0xd161;       // the RTS after H:'s special-command escape
constexpr uint8_t EOL = 0x9b;                    // the Atari end of line
constexpr uint16_t HANDLER_LIST_400800 = 0xf0e3; // the OS ROM's list of its five handlers
constexpr uint16_t HANDLER_LIST_XLXE = 0xc42e;
constexpr char OS_DEVICES[] = "PCESK"; // the OS's own HATABS entries, in order

// ---- Status, checks ----

// The status of a CIO entry: Y, with N set for an error code.
static void set_status(uint8_t code) {
    regY = code;
    regP = (uint8_t)(code & 0x80 ? regP | N_FLAG : regP & ~N_FLAG);
}

static int iocb_check(void) {
    if (regX & 0x8f) {
        set_status(134);
        h_devnum = -1;
        return 0;
    }
    h_iocb = regX >> 4;
    return 1;
}

// Drive 1-4 in binary mode, 6-9 the same drives in text mode.
static int drive_check(int *textmode) {
    int d = memory[ICDNOZ];
    if (d >= 1 && d <= 4) {
        h_devnum = d - 1;
        *textmode = 0;
    } else if (d >= 6 && d <= 9) {
        h_devnum = d - 6;
        *textmode = 1;
    } else {
        set_status(160);
        h_devnum = -1;
        return 0;
    }
    return 1;
}

// ---- Names ----

static bool is_separator(int c) {
    return c == '\\' || c == '/' || c == '>' || c == ':';
}

// Letters, digits and the specials a DOS file name may hold.
static bool is_name_char(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
           (c != 0 && strchr("!#$&'()*-.?@_", c) != nullptr);
}

// Drop the last component of atari_path (length *len, ending in "/"); 0 at the root.
static int go_up(size_t *len) {
    if (*len == 0) return 0;
    (*len)--;
    while (*len > 0 && atari_path[*len - 1] != '/')
        (*len)--;
    return 1;
}

// atari_filename, component by component, into atari_path.
static int resolve_path(int drive) {
    const char *p = atari_filename;
    if (is_separator(*p)) {
        atari_path[0] = '\0';
        p++;
    } else {
        Util_strlcpy(atari_path, h_current_dir[drive], UTIL_PATH_SIZE);
    }
    size_t len = strlen(atari_path);
    while (*p) {
        bool dots = p[0] == '.' && p[1] == '.' && (p[2] == '\0' || is_separator(p[2]));
        if (*p == '<' || dots) {
            if (!go_up(&len)) {
                set_status(150);
                return 0;
            }
            p += *p == '<' ? 1 : (p[2] ? 3 : 2);
            continue;
        }
        if (is_separator(*p)) {
            set_status(165); // an empty component
            return 0;
        }
        while (*p && !is_separator(*p)) {
            if (len >= UTIL_PATH_SIZE - 2) {
                set_status(165);
                return 0;
            }
            atari_path[len++] = *p++;
        }
        if (*p) {
            atari_path[len++] = '/';
            p++;
        }
    }
    atari_path[len] = '\0';
    return 1;
}

uint16_t Device_GetAtariPath(int drive, int offset) {
    uint16_t addr = BIN_Word(ICBALZ);
    // The device and drive number, up to the first ':'.
    for (int n = 0;; n++) {
        uint8_t c = memory[addr++];
        if (c == ':') break;
        if (c < 0x21 || c > 0x7e || n >= UTIL_PATH_SIZE) {
            set_status(165);
            return 0;
        }
    }
    int len = offset;
    for (;;) {
        uint8_t c = memory[addr];
        if (!is_name_char(c) && !is_separator(c) && c != '<') break;
        if (len >= UTIL_PATH_SIZE - 1) {
            set_status(165);
            return 0;
        }
        atari_filename[len++] = (char)c;
        addr++;
    }
    atari_filename[len] = '\0';
    return resolve_path(drive) ? addr : 0;
}

// ---- Keeping names inside the drive's directory ----

// The drive's host directory with every link resolved; false when it does not exist.
static bool drive_root(int drive, char *root) {
    return realpath(atari_h_dir[drive][0] ? atari_h_dir[drive] : ".", root) != nullptr;
}

static bool is_within(const char *root, const char *resolved) {
    size_t n = strlen(root);
    if (strncmp(root, resolved, n) != 0) return false;
    return resolved[n] == '\0' || resolved[n] == '/' || strcmp(root, "/") == 0;
}

// Whether a host path stays inside the drive's directory once symbolic links are followed:
// the path itself when it exists, else the directory it would be created in. A link that
// points nowhere is refused, since creating through it would create its target.
static bool stays_inside(int drive, const char *path) {
    char root[PATH_MAX], real[PATH_MAX];
    if (!drive_root(drive, root)) return false;
    if (realpath(path[0] ? path : ".", real) != nullptr) return is_within(root, real);
    struct stat st;
    if (lstat(path, &st) == 0) return false;
    char parent[UTIL_PATH_SIZE];
    Util_splitpath(path, parent, nullptr);
    if (realpath(parent[0] ? parent : ".", real) == nullptr) return false;
    return is_within(root, real);
}

// host_path from the drive's directory and atari_path; false when it would be too long or
// would lead outside the directory.
static bool form_host_path(void) {
    host_path[0] = '\0';
    if (strlen(atari_h_dir[h_devnum]) + strlen(atari_path) + 2 > UTIL_PATH_SIZE) return false;
    Util_catpath(host_path, atari_h_dir[h_devnum], atari_path);
    return stays_inside(h_devnum, host_path);
}

// The checks and the name of a call with a name: IOCB, drive, resolution. 0 with the status
// set when one fails; *inside tells whether host_path may be touched.
static uint16_t name_of_call(int *textmode, bool *inside) {
    if (!iocb_check() || !drive_check(textmode)) return 0;
    uint16_t end = Device_GetAtariPath(h_devnum, 0);
    if (end) *inside = form_host_path();
    return end;
}

static bool names_directory(void) {
    size_t n = strlen(atari_path);
    return n == 0 || atari_path[n - 1] == '/';
}

// ---- Directory scans ----

static void close_scan(void) {
    if (dp != nullptr) closedir(dp);
    dp = nullptr;
}

// Scan host_path's directory for its last component. A name that ends at a directory (the
// root, or a trailing separator) scans that directory itself, with "*.*" when whole_dir is
// set and not at all otherwise; the scan never looks at the directory above the drive's.
static bool open_scan(bool whole_dir) {
    close_scan();
    if (names_directory()) {
        if (!whole_dir) return false;
        Util_strlcpy(dir_path, host_path, UTIL_PATH_SIZE);
        size_t n = strlen(dir_path);
        while (n > 1 && dir_path[n - 1] == '/')
            dir_path[--n] = '\0';
        strcpy(filename_pattern, "*.*");
    } else {
        Util_splitpath(host_path, dir_path, filename_pattern);
    }
    const char *dir = dir_path[0] ? dir_path : ".";
    scan_drive = h_devnum;
    if (!stays_inside(scan_drive, dir)) return false;
    dp = opendir(dir);
    return dp != nullptr;
}

// DOS wildcards, letters without regard to case; nothing is retried.
static bool match_pattern(const char *pattern, const char *name) {
    if (strcmp(pattern, "*.*") == 0) return true;
    while (*pattern) {
        if (*pattern == '?') {
            if (*name == '\0' || *name == '.') return false;
            name++;
            pattern++;
        } else if (*pattern == '*') {
            pattern++;
            while (*name && !Util_chrieq(*name, *pattern))
                name++;
        } else {
            if (!Util_chrieq(*pattern, *name)) return false;
            pattern++;
            name++;
        }
    }
    return *name == '\0';
}

static void date_text(time_t t, char *out) {
    struct tm *tm = localtime(&t);
    if (tm == nullptr) {
        strcpy(out, " 1-01-01 12:00p");
        return;
    }
    int hour = tm->tm_hour % 12;
    snprintf(out, 32, "%2d-%02d-%02d %2d:%02d%c", tm->tm_mon + 1, tm->tm_mday, tm->tm_year % 100,
             hour == 0 ? 12 : hour, tm->tm_min, tm->tm_hour < 12 ? 'a' : 'p');
}

int Device_ReadDir(char *fullpath, char *filename, int *isdir, int *readonly, int *size, char *timetext) {
    if (dp == nullptr) return 0;
    struct dirent *entry;
    while ((entry = readdir(dp)) != nullptr) {
        const char *name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if (name[0] == '.' && filename_pattern[0] != '.') continue;
        if (!match_pattern(filename_pattern, name)) continue;
        if (strlen(dir_path) + strlen(name) + 2 > UTIL_PATH_SIZE) continue;
        char full[UTIL_PATH_SIZE];
        Util_catpath(full, dir_path, name);
        if (!stays_inside(scan_drive, full)) continue; // a link leading out of the directory
        if (fullpath) strcpy(fullpath, full);
        if (filename) Util_strlcpy(filename, name, UTIL_PATH_SIZE);
        struct stat st;
        bool known = stat(full, &st) == 0;
        if (isdir) *isdir = known && S_ISDIR(st.st_mode);
        if (readonly) *readonly = known && !(st.st_mode & S_IWUSR);
        if (size) *size = known ? (int)(st.st_size > INT_MAX ? INT_MAX : st.st_size) : 0;
        if (timetext) {
            if (known)
                date_text(st.st_mtime, timetext);
            else
                strcpy(timetext, " 1-01-01 12:00p");
        }
        return 1;
    }
    close_scan();
    return 0;
}

// ---- OPEN, directory listings ----

// A name split at its last "." and shortened the way DOS listings show it.
static void listing_name(const char *filename, char *base, char *ext) {
    const char *dot = strrchr(filename, '.');
    size_t n = dot ? (size_t)(dot - filename) : strlen(filename);
    if (n > 255) n = 255;
    memcpy(base, filename, n);
    base[n] = '\0';
    Util_strlcpy(ext, dot ? dot + 1 : "", 256);
    if (strlen(ext) >= 4) strcpy(ext + 2, "+");
    if (strlen(base) > 8) strcpy(base + 7, "+");
}

static void write_listing(FILE *out, bool long_form) {
    if (long_form) {
        fprintf(out, "\nVolume:    HDISK%c\nDirectory: ", '1' + h_devnum);
        char last[UTIL_PATH_SIZE];
        Util_splitpath(dir_path, nullptr, last);
        fprintf(out, "%s\n\n", strchr(atari_path, '/') ? last : "MAIN");
    }
    char name[UTIL_PATH_SIZE], date[32], base[256], ext[256];
    int isdir, readonly, size;
    while (Device_ReadDir(nullptr, name, &isdir, &readonly, &size, date)) {
        listing_name(name, base, ext);
        if (long_form) {
            if (isdir)
                fprintf(out, "%-13s<DIR>  %s\n", base, date);
            else
                fprintf(out, "%-9s%-3s %6d %s\n", base, ext, size > 999999 ? 999999 : size, date);
            continue;
        }
        char mark = ' ';
        if (isdir) {
            if (memory[BOOT_ADDRESS] == 0x4d)
                mark = ':';
            else
                strcpy(ext, "\xc4\xc9\xd2"); // DIR in inverse video
        }
        int sectors = (int)(((long long)size + 255) / 256);
        fprintf(out, "%c%c%-8s%-3s %03d\n", readonly ? '*' : ' ', mark, base, ext,
                sectors > 999 ? 999 : sectors);
    }
    fputs(long_form ? "   999 FREE SECTORS\n" : "999 FREE SECTORS\n", out);
}

static uint8_t open_listing(bool inside) {
    FILE *out = tmpfile();
    if (out == nullptr) return 144;
    if (!inside || !open_scan(true)) {
        fclose(out);
        return 144;
    }
    write_listing(out, (memory[ICAX2Z] & 0x80) != 0);
    rewind(out);
    h_fp[h_iocb] = out;
    h_textmode[h_iocb] = 1; // the listing's LF reads as $9B
    return 1;
}

static void close_h_file(int iocb) {
    if (h_fp[iocb] != nullptr) fclose(h_fp[iocb]);
    h_fp[iocb] = nullptr;
}

// Host open modes of the write modes: binary, and text in brackets.
static FILE *open_for_write(int mode, bool text) {
    switch (mode) {
    case 8: return fopen(host_path, text ? "w" : "wb");
    case 9: return fopen(host_path, text ? "a" : "ab");
    case 12: {
        FILE *fp = fopen(host_path, text ? "r+" : "rb+");
        return fp ? fp : fopen(host_path, text ? "w+" : "wb+");
    }
    default: return fopen(host_path, text ? "a+" : "ab+");
    }
}

void Device_H_Open(void) {
    if (devbug) Aprint("HHOPEN");
    int text;
    bool inside = false;
    if (!name_of_call(&text, &inside)) return; // the IOCB stays as it was
    close_h_file(h_iocb);
    h_lastop[h_iocb] = 'o';
    h_wascr[h_iocb] = 0;
    h_textmode[h_iocb] = text;
    uint8_t status = 1;
    int mode = memory[ICAX1Z];
    switch (mode) {
    case 4:
        h_fp[h_iocb] = inside ? fopen(host_path, "rb") : nullptr;
        if (h_fp[h_iocb] == nullptr) status = 170;
        break;
    case 6:
    case 7: status = open_listing(inside); break;
    case 8:
    case 9:
    case 12:
    case 13:
        if (h_read_only) {
            status = 163;
            break;
        }
        h_fp[h_iocb] = inside ? open_for_write(mode, text) : nullptr;
        if (h_fp[h_iocb] == nullptr) status = 144;
        break;
    default: status = 168; break;
    }
    set_status(status);
}

// ---- Bytes ----

// The host file changes direction only through a seek.
static void turn_to(FILE *fp, char op) {
    if (h_lastop[h_iocb] != op && h_lastop[h_iocb] != 'o') fseek(fp, 0, SEEK_CUR);
    h_lastop[h_iocb] = op;
}

void Device_H_Read(void) {
    if (devbug) Aprint("HHREAD");
    if (!iocb_check()) return;
    FILE *fp = h_fp[h_iocb];
    if (fp == nullptr) {
        set_status(136);
        return;
    }
    turn_to(fp, 'r');
    int c = fgetc(fp);
    if (c == EOF) {
        set_status(136);
        return;
    }
    if (h_textmode[h_iocb]) {
        if (c == '\r') {
            c = EOL;
            h_wascr[h_iocb] = 1;
        } else if (c == '\n' && !h_wascr[h_iocb]) {
            c = EOL;
        } else if (c == '\n') {
            // The LF of a CR LF: the line end was delivered with the CR.
            c = fgetc(fp);
            if (c == EOF) {
                set_status(136);
                return;
            }
            if (c == '\r') {
                c = EOL;
            } else {
                if (c == '\n') c = EOL;
                h_wascr[h_iocb] = 0;
            }
        } else {
            h_wascr[h_iocb] = 0;
        }
    }
    regA = (uint8_t)c;
    set_status(1);
}

void Device_H_Write(void) {
    if (devbug) Aprint("HHWRIT");
    if (!iocb_check()) return;
    FILE *fp = h_fp[h_iocb];
    if (fp == nullptr) {
        set_status(135);
        return;
    }
    turn_to(fp, 'w');
    int c = regA;
    if (h_textmode[h_iocb] && c == EOL) c = '\n';
    fputc(c, fp);
    set_status(1);
}

void Device_H_Close(void) {
    if (devbug) Aprint("HHCLOS");
    if (!iocb_check()) return;
    close_h_file(h_iocb);
    set_status(1);
}

void Device_H_Status(void) {
    if (devbug) Aprint("HHSTAT");
    set_status(146);
}

// ---- Special commands ----

static uint8_t aux_byte(int n) {
    return memory[ICAX3 + 16 * h_iocb + n - 3];
}
static void set_aux_byte(int n, uint8_t v) {
    memory[ICAX3 + 16 * h_iocb + n - 3] = v;
}

static void note(void) {
    if (!iocb_check()) return;
    if (h_fp[h_iocb] == nullptr) return set_status(130);
    long p = ftell(h_fp[h_iocb]);
    if (p < 0) return set_status(144);
    set_aux_byte(3, (p >> 8) & 0xff);
    set_aux_byte(4, (p >> 16) & 0xff);
    set_aux_byte(5, p & 0xff);
    set_status(1);
}

static void point(void) {
    if (!iocb_check()) return;
    if (h_fp[h_iocb] == nullptr) return set_status(130);
    long p = aux_byte(3) * 256L + aux_byte(4) * 65536L + aux_byte(5);
    set_status(fseek(h_fp[h_iocb], p, SEEK_SET) == 0 ? 1 : 166);
}

static void file_length(void) {
    if (!iocb_check()) return;
    FILE *fp = h_fp[h_iocb];
    if (fp == nullptr) return Device_H_Load(1);
    if (memory[BOOT_ADDRESS] == 0x4d) {
        // The IOCB's own file is loaded; it then counts as having no file.
        binf = fp;
        h_fp[h_iocb] = nullptr;
        int mode = memory[ICAX1Z];
        runBinFile = mode == 4 || mode == 5;
        initBinFile = mode == 4 || mode == 6;
        start_binloading = 1;
        return Device_H_BinLoaderCont();
    }
    long here = ftell(fp);
    fseek(fp, 0, SEEK_END);
    long len = ftell(fp);
    fseek(fp, here, SEEK_SET);
    set_aux_byte(3, len & 0xff);
    set_aux_byte(4, (len >> 8) & 0xff);
    set_aux_byte(5, (len >> 16) & 0xff);
    set_status(1);
}

// The entries of a scan of host_path that are not read-only (counted as locked), by name.
static bool collect_matches(std::vector<std::string> &names, int *locked) {
    if (!open_scan(false)) return false;
    char name[UTIL_PATH_SIZE];
    int isdir, readonly;
    while (Device_ReadDir(nullptr, name, &isdir, &readonly, nullptr, nullptr)) {
        if (readonly)
            (*locked)++;
        else
            names.push_back(name);
    }
    return true;
}

static uint8_t result_of(int done, int failed, int locked) {
    if (locked) return 167;
    return done && !failed ? 1 : 170;
}

// RENAME's new name, from the character that ended the old one.
static bool read_new_name(uint16_t addr) {
    for (;; addr++) {
        uint8_t c = memory[addr];
        if (c == 0 || c >= 0x81 || is_separator(c)) return false;
        if (is_name_char(c)) break;
    }
    size_t len = 0;
    while (is_name_char(memory[addr])) {
        if (len >= UTIL_PATH_SIZE - 1) return false;
        new_filename[len++] = (char)memory[addr++];
    }
    new_filename[len] = '\0';
    return true;
}

// The new name laid over an old one: "*" keeps old characters up to the new name's next
// character, "?" keeps one, any other character replaces one.
static std::string overlay_name(const char *old_name, const char *pattern) {
    std::string out;
    for (const char *p = pattern; *p; p++) {
        if (*p == '*') {
            while (*old_name && !Util_chrieq(*old_name, p[1]))
                out += *old_name++;
        } else if (*p == '?') {
            if (*old_name) out += *old_name++;
        } else {
            out += *p;
            if (*old_name) old_name++;
        }
    }
    return out;
}

static void rename_files(uint16_t end) {
    if (!read_new_name(end)) return set_status(165);
    std::vector<std::string> names;
    int renamed = 0, failed = 0, locked = 0;
    if (!collect_matches(names, &locked)) return set_status(170);
    for (const std::string &old_name : names) {
        std::string to = overlay_name(old_name.c_str(), new_filename);
        char from_path[UTIL_PATH_SIZE], to_path[UTIL_PATH_SIZE];
        Util_catpath(from_path, dir_path, old_name.c_str());
        Util_catpath(to_path, dir_path, to.c_str());
        struct stat st;
        // Never onto "." or "..", and never over another existing file.
        bool refused = to.empty() || to == "." || to == ".." || (to != old_name && lstat(to_path, &st) == 0);
        if (!refused && rename(from_path, to_path) == 0)
            renamed++;
        else
            failed++;
    }
    if (devbug) Aprint("%d renamed, %d failed, %d locked", renamed, failed, locked);
    set_status(result_of(renamed, failed, locked));
}

static void delete_files(void) {
    std::vector<std::string> names;
    int deleted = 0, failed = 0, locked = 0;
    if (!collect_matches(names, &locked)) return set_status(170);
    for (const std::string &name : names) {
        char path[UTIL_PATH_SIZE];
        Util_catpath(path, dir_path, name.c_str());
        if (unlink(path) == 0)
            deleted++;
        else
            failed++;
    }
    if (devbug) Aprint("%d deleted, %d failed, %d locked", deleted, failed, locked);
    set_status(result_of(deleted, failed, locked));
}

static void change_directory(bool inside) {
    if (!inside || !Util_direxists(host_path)) return set_status(150);
    char *dir = h_current_dir[h_devnum];
    Util_strlcpy(dir, atari_path, UTIL_PATH_SIZE - 1);
    size_t n = strlen(dir);
    while (n > 0 && dir[n - 1] == '/')
        dir[--n] = '\0';
    if (n > 0) strcat(dir, "/");
    set_status(1);
}

static void remove_directory(bool inside) {
    // The drive's own directory is not removable through a name that resolves to it.
    if (!inside || atari_path[0] == '\0') return set_status(150);
    if (rmdir(host_path) == 0) return set_status(1);
    set_status(errno == ENOTEMPTY || errno == EEXIST ? 167 : 150);
}

static void disk_information(void) {
    int text;
    if (!iocb_check() || !drive_check(&text)) return;
    const uint8_t info[16] = {0x20, 0x00, 0xff, 0xff,
                              0xff, 0xff, 'H',  'D',
                              'I',  'S',  'K',  (uint8_t)('1' + h_devnum),
                              ' ',  ' ',  0x01, (uint8_t)(h_devnum + 1)};
    CopyToMem(info, BIN_Word(ICBLLZ), 16);
    set_status(1);
}

static void absolute_path(bool inside) {
    if (!inside || !Util_direxists(host_path)) return set_status(150);
    uint16_t addr = BIN_Word(ICBLLZ);
    size_t n = strlen(atari_path);
    if (n > 0 && atari_path[n - 1] == '/') n--;
    if (n > 0) MEMORY_PutByte(addr++, '>');
    for (size_t i = 0; i < n; i++)
        MEMORY_PutByte(addr++, atari_path[i] == '/' ? '>' : (uint8_t)atari_path[i]);
    MEMORY_PutByte(addr, 0);
    set_status(1);
}

// The commands that take a name, after their checks.
static void named_command(uint8_t command) {
    bool changes =
        command == 0x20 || command == 0x21 || command == 0x22 || command == 0x2a || command == 0x2b;
    if (changes && h_read_only) return set_status(163);
    int text;
    bool inside = false;
    uint16_t end = name_of_call(&text, &inside);
    if (!end) return;
    switch (command) {
    case 0x20:
        if (!inside) return set_status(170);
        return rename_files(end);
    case 0x21:
        if (!inside) return set_status(170);
        return delete_files();
    case 0x22:
    case 0x2a: set_status(inside && mkdir(host_path, 0777) == 0 ? 1 : 144); return;
    case 0x29:
    case 0x2c: return change_directory(inside);
    case 0x2b: return remove_directory(inside);
    default: return absolute_path(inside);
    }
}

void Device_H_Special(void) {
    if (devbug) Aprint("HHSPEC");
    uint8_t command = memory[ICCOMZ];
    const char *what = nullptr;
    switch (command) {
    case 0x20: what = "RENAME Command"; break;
    case 0x21: what = "DELETE Command"; break;
    case 0x22:
    case 0x2a: what = "MKDIR Command"; break;
    case 0x25: what = "POINT Command"; break;
    case 0x26: what = "NOTE Command"; break;
    case 0x27: what = "Get File Length Command"; break;
    case 0x29:
    case 0x2c: what = "CD Command"; break;
    case 0x2b: what = "RMDIR Command"; break;
    case 0x2f: what = "Get Disk Information Command"; break;
    case 0x30: what = "To Absolute Path Command"; break;
    case 0xfe: what = "FORMAT Command"; break;
    default: break;
    }
    if (devbug && what) Aprint("%s", what);
    switch (command) {
    case 0x20:
    case 0x21:
    case 0x22:
    case 0x2a:
    case 0x29:
    case 0x2c:
    case 0x2b:
    case 0x30: return named_command(command);
    case 0x25: return point();
    case 0x26: return note();
    case 0x27: return file_length();
    case 0x28: return Device_H_Load(0);
    case 0x2f: return disk_information();
    case 0xfe: return set_status(168);
    default:
        if (devbug) Aprint("UNKNOWN Command %02X", command);
        return set_status(168);
    }
}

// ---- Binary loads through H: ----

// Open atari_filename (with the name stored after a prefix of `offset` characters) on a
// drive; null when it does not open; *status is set when the name itself is wrong.
static FILE *open_load_file(int drive, int offset, bool *bad_name) {
    int saved = h_devnum;
    h_devnum = drive;
    FILE *fp = nullptr;
    if (!Device_GetAtariPath(drive, offset))
        *bad_name = true;
    else if (form_host_path())
        fp = fopen(host_path, "rb");
    h_devnum = saved;
    return fp;
}

// The first file of the search path (h_exe_path) that opens, else the name alone.
static FILE *find_load_file(bool *bad_name) {
    const char *element = h_exe_path;
    while (*element) {
        const char *stop = strchr(element, ';');
        size_t len = stop ? (size_t)(stop - element) : strlen(element);
        int drive = h_devnum;
        if (len >= 3 && element[0] == 'H' && element[1] >= '1' && element[1] <= '4' && element[2] == ':') {
            drive = element[1] - '1';
            element += 3;
            len -= 3;
        }
        if (len < UTIL_PATH_SIZE - 2) {
            memcpy(atari_filename, element, len);
            if (len > 0 && !is_separator(element[len - 1])) atari_filename[len++] = '>';
            FILE *fp = open_load_file(drive, (int)len, bad_name);
            if (fp || *bad_name) return fp;
        }
        element += len;
        if (*element == ';') element++;
    }
    return open_load_file(h_devnum, 0, bad_name);
}

void Device_H_Load(int opt) {
    if (devbug) Aprint("LOAD Command");
    int text;
    if (!iocb_check() || !drive_check(&text)) return;
    bool bad_name = false;
    FILE *fp = find_load_file(&bad_name);
    if (bad_name) return; // the status of the resolution stands
    if (fp == nullptr) return set_status(170);
    uint8_t head[2];
    if (fread(head, 1, 2, fp) != 2 || head[0] != 0xff || head[1] != 0xff) {
        fclose(fp);
        Aprint("H: load: not valid BIN file");
        return set_status(180);
    }
    if (binf != nullptr) fclose(binf);
    binf = fp;
    if (opt) {
        int mode = memory[ICAX1Z];
        runBinFile = mode == 4 || mode == 5;
        initBinFile = mode == 4 || mode == 6;
    } else {
        runBinFile = (memory[ICAX2Z] & 0x80) == 0;
        initBinFile = 1;
    }
    start_binloading = 1;
    Device_H_BinLoaderCont();
}

static void close_binf(void) {
    if (binf != nullptr) fclose(binf);
    binf = nullptr;
}

// A load that does not start the program goes back to the caller of the device: after an
// initialisation routine the stack is as it was at the call, with the caller's address on it.
static void end_load_at_caller(void) {
    regPC = H_SPECIAL_RTS;
}

void Device_H_BinLoaderCont(void) {
    if (binf == nullptr) return;
    if (!start_binloading) BIN_ReturnFromInit();
    switch (BIN_ReadSegments(binf, runBinFile, initBinFile, devbug)) {
    case BIN_INIT_DUE: BIN_CallInit(Device_H_BinLoaderCont); return;
    case BIN_END_AT_HEADER:
        close_binf();
        if (start_binloading) {
            start_binloading = 0;
            Aprint("binload: not valid BIN file");
            end_load_at_caller();
            return set_status(180);
        }
        if (runBinFile)
            regPC = BIN_Word(RUNAD);
        else
            end_load_at_caller();
        return set_status(1);
    default:
        close_binf();
        if (runBinFile)
            regPC = BIN_Word(RUNAD);
        else
            end_load_at_caller();
        if (initBinFile && BIN_InitRequested()) {
            uint16_t back = (uint16_t)(regPC - 1);
            memory[0x100 + regS--] = back >> 8;
            memory[0x100 + regS--] = back & 0xff;
            regPC = BIN_Word(INITAD);
        }
        return set_status(1);
    }
}

// ---- Printer ----

// A print command may hold "%%" any number of times and "%s" (the spool file) at most once.
static bool print_command_is_safe(const char *command) {
    if (strlen(command) >= sizeof(print_command)) return false;
    int seen_s = 0;
    for (const char *p = command; *p; p++) {
        if (*p != '%') continue;
        p++;
        if (*p == 's') {
            if (seen_s++) return false;
        } else if (*p != '%') {
            return false;
        }
    }
    return true;
}

int Device_SetPrintCommand(const char *command) {
    if (!print_command_is_safe(command)) return 0;
    strcpy(print_command, command);
    return 1;
}

// The print command with the spool file's name in place of "%s" and "%" for "%%".
static std::string command_for(const char *name) {
    std::string out;
    for (const char *p = print_command; *p; p++) {
        if (*p == '%' && p[1] == 's') {
            out += name;
            p++;
        } else {
            out += *p;
            if (*p == '%' && p[1] == '%') p++;
        }
    }
    return out;
}

static void delete_spool_file(void) {
    if (unlink(spool_file) != 0) Aprint("%s: %s", spool_file, strerror(errno));
}

static void print_spool_file(void) {
    fclose(phf);
    phf = nullptr;
    // The command is checked again here, whatever set it: only one that passes runs.
    if (print_command_is_safe(print_command)) {
        std::string command = command_for(spool_file);
        if (system(command.c_str()) == -1) Aprint("%s: %s", command.c_str(), strerror(errno));
    } else {
        Aprint("Unsafe PRINT_COMMAND ignored");
    }
    delete_spool_file();
}

void Device_P_Open(void) {
    if (devbug) Aprint("PHOPEN");
    if (phf != nullptr) print_spool_file();
    phf = Util_uniqopen(spool_file, "w");
    set_status(phf ? 1 : 144);
}

void Device_P_Write(void) {
    if (devbug) Aprint("PHWRIT");
    // A byte for a spool file already printed through another IOCB has nowhere to go.
    if (phf == nullptr) return set_status(135);
    fputc(regA == EOL ? '\n' : regA, phf);
    set_status(1);
}

void Device_P_Close(void) {
    if (devbug) Aprint("PHCLOS");
    if (phf != nullptr) print_spool_file();
    set_status(1);
}

void Device_P_Status(void) {
    if (devbug) Aprint("PHSTAT");
}

void Device_P_Init(void) {
    if (devbug) Aprint("PHINIT");
    if (phf != nullptr) {
        fclose(phf);
        phf = nullptr;
        delete_spool_file();
    }
    set_status(1);
}

// ---- BASIC loading through E: ----

static const uint8_t ready_text[] = {EOL, 'R', 'E', 'A', 'D', 'Y', EOL};
static const uint8_t command_run_e[] = "RUN \"E:\"\x9b";
static const uint8_t command_enter_e[] = "ENTER \"E:\"\x9b";
static const uint8_t command_run[] = "RUN\x9b";

// Put back the unpatched bytes of an OS entry and forget its escape.
static void restore_os_entry(uint16_t addr, uint8_t code) {
    Zelmorix_RemoveEsc(code);
    int offset = addr - (machine_type == MACHINE_XLXE ? 0xc000 : 0xd800);
    for (int i = 0; i < 3; i++)
        if (offset + i >= 0 && offset + i < MEMORY_OS_SIZE)
            memory[(uint16_t)(addr + i)] = atari_os[offset + i];
}

void Device_RestoreEHOPEN(void) {
    restore_os_entry(ehopen_addr, ESC_EHOPEN);
}
void Device_RestoreEHCLOS(void) {
    restore_os_entry(ehclos_addr, ESC_EHCLOS);
}
void Device_RestoreEHREAD(void) {
    restore_os_entry(ehread_addr, ESC_EHREAD);
}
void Device_RestoreEHWRIT(void) {
    restore_os_entry(ehwrit_addr, ESC_EHWRIT);
}
void Device_InstallIgnoreReady(void) {
    Zelmorix_AddEscRts(ehwrit_addr, ESC_EHWRIT, Device_IgnoreReady);
}

void Device_IgnoreReady(void) {
    if (ready_ptr != nullptr && regA == *ready_ptr) {
        ready_ptr++;
        if (ready_ptr == ready_text + sizeof(ready_text)) {
            ready_ptr = nullptr;
            rts_handler = Device_RestoreEHWRIT;
            basic_command_ptr = loading_basic == 1   ? command_run_e
                                : loading_basic == 8 ? command_run
                                                     : command_enter_e;
            Zelmorix_AddEscRts(ehread_addr, ESC_EHREAD, Device_GetBasicCommand);
        }
        return set_status(1); // swallowed
    }
    if (loading_basic == 8) {
        ready_ptr = nullptr;
        loading_basic = 0;
    } else if (ready_ptr != nullptr) {
        ready_ptr = ready_text;
    }
    // The character goes to the OS's own routine, hooked again after its RTS.
    restore_os_entry(ehwrit_addr, ESC_EHWRIT);
    regPC = ehwrit_addr;
    rts_handler = Device_InstallIgnoreReady;
}

void Device_GetBasicCommand(void) {
    if (basic_command_ptr == nullptr) return;
    regA = *basic_command_ptr++;
    set_status(1);
    if (*basic_command_ptr == '\0') {
        if (loading_basic == 1 || loading_basic == 2)
            Zelmorix_AddEscRts(ehopen_addr, ESC_EHOPEN, Device_OpenBasicFile);
        basic_command_ptr = nullptr;
        rts_handler = Device_RestoreEHREAD;
    }
}

void Device_OpenBasicFile(void) {
    if (bin_file == nullptr) {
        // Nothing to read: E: opens as the OS does it.
        restore_os_entry(ehopen_addr, ESC_EHOPEN);
        regPC = ehopen_addr;
        return;
    }
    rewind(bin_file);
    Zelmorix_AddEscRts(ehclos_addr, ESC_EHCLOS, Device_CloseBasicFile);
    Zelmorix_AddEscRts(ehread_addr, ESC_EHREAD, Device_ReadBasicFile);
    set_status(1);
    rts_handler = Device_RestoreEHOPEN;
}

void Device_ReadBasicFile(void) {
    int c = bin_file ? fgetc(bin_file) : EOF;
    if (c == EOF) return set_status(136);
    switch (loading_basic) {
    case 2: // the first line end tells the kind of the listing
        if (c == '\r') {
            c = EOL;
            loading_basic = 7;
        } else if (c == EOL) {
            loading_basic = 3;
        } else if (c == '\n') {
            c = EOL;
            loading_basic = 5;
        }
        break;
    case 4:
        if (c == '\r') c = EOL;
        break;
    case 5:
        if (c == '\n') c = EOL;
        break;
    case 6:
    case 7:
        if (c == '\n') {
            if (loading_basic == 7) loading_basic = 6;
            c = fgetc(bin_file); // the LF of a CR LF
            if (c == EOF) return set_status(136);
        } else if (loading_basic == 7) {
            loading_basic = 4;
        }
        if (c == '\r') c = EOL;
        break;
    default: break; // saved programs and $9B listings as read
    }
    regA = (uint8_t)c;
    set_status(1);
}

void Device_CloseBasicFile(void) {
    if (bin_file != nullptr) fclose(bin_file);
    bin_file = nullptr;
    if (loading_basic <= 1) {
        loading_basic = 0;
    } else {
        // A listing has been entered: RUN is typed at the next READY.
        ready_ptr = ready_text;
        Zelmorix_AddEscRts(ehwrit_addr, ESC_EHWRIT, Device_IgnoreReady);
        loading_basic = 8;
    }
    Device_RestoreEHREAD();
    rts_handler = Device_RestoreEHCLOS;
    set_status(1);
}

// ---- Patches and HATABS ----

// Entry address of vector k of a handler table (the table holds each entry minus one).
static uint16_t handler_entry(uint16_t table, int k) {
    return (uint16_t)(BIN_Word((uint16_t)(table + 2 * k)) + 1);
}

static void patch_printer(uint16_t table) {
    Zelmorix_AddEscRts(handler_entry(table, 0), ESC_PHOPEN, Device_P_Open);
    Zelmorix_AddEscRts(handler_entry(table, 1), ESC_PHCLOS, Device_P_Close);
    Zelmorix_AddEscRts(handler_entry(table, 3), ESC_PHWRIT, Device_P_Write);
    Zelmorix_AddEscRts(handler_entry(table, 4), ESC_PHSTAT, Device_P_Status);
    Zelmorix_AddEscRts2((uint16_t)(table + 12), ESC_PHINIT, Device_P_Init);
}

static void hook_editor(uint16_t table) {
    ehopen_addr = handler_entry(table, 0);
    ehclos_addr = handler_entry(table, 1);
    ehread_addr = handler_entry(table, 2);
    ehwrit_addr = handler_entry(table, 3);
    ready_ptr = ready_text;
    Zelmorix_AddEscRts(ehwrit_addr, ESC_EHWRIT, Device_IgnoreReady);
}

int Device_PatchOS(void) {
    if (machine_type == MACHINE_5200) return 0;
    // The built-in OS fills only 0xE000-0xFFFF and keeps its list where the 400/800's OS does,
    // on both machine families.
    uint16_t list = machine_type == MACHINE_XLXE && !emuos_in_use ? HANDLER_LIST_XLXE : HANDLER_LIST_400800;
    int patched = 0;
    for (int i = 0; i < 5; i++) {
        uint16_t entry = (uint16_t)(list + 3 * i);
        uint16_t table = BIN_Word((uint16_t)(entry + 1));
        if (memory[entry] == 'E' && loading_basic) {
            hook_editor(table);
            patched = 1;
        } else if (memory[entry] == 'P') {
            if (enable_p_patch) {
                patch_printer(table);
                patched = 1;
            } else {
                for (uint8_t code : {ESC_PHOPEN, ESC_PHCLOS, ESC_PHWRIT, ESC_PHSTAT, ESC_PHINIT})
                    Zelmorix_RemoveEsc(code);
            }
        }
    }
    return patched;
}

// The six vectors of H:'s table (entry - 1) and the escapes at the entries.
static const uint8_t h_vectors[12] = {0x4f, 0xd1, 0x52, 0xd1, 0x55, 0xd1, 0x58, 0xd1, 0x5b, 0xd1, 0x5e, 0xd1};
static const EscFunctionType h_entries[6] = {Device_H_Open,  Device_H_Close,  Device_H_Read,
                                             Device_H_Write, Device_H_Status, Device_H_Special};

void Device_UpdatePatches(void) {
    if (enable_h_patch) {
        SetROM(H_TABLE, H_TABLE_END);
        memcpy(memory + H_TABLE, h_vectors, sizeof(h_vectors));
        for (int k = 0; k < 6; k++)
            Zelmorix_AddEscRts((uint16_t)(H_TABLE + 0x10 + 3 * k), (uint8_t)(ESC_HHOPEN + k), h_entries[k]);
        return;
    }
    uint8_t *e = memory + h_entry_address;
    if (h_entry_address && e[0] == 'H' && e[1] == (H_TABLE & 0xff) && e[2] == H_TABLE >> 8)
        e[0] = e[1] = e[2] = 0;
    for (int k = 0; k < 6; k++)
        Zelmorix_RemoveEsc((uint8_t)(ESC_HHOPEN + k));
    memset(memory + H_TABLE, 0xff, H_TABLE_END - H_TABLE + 1);
}

void Device_Frame(void) {
    if (!enable_h_patch) return;
    if (h_entry_address && memory[h_entry_address] == 'H') return;
    for (int i = 0; i < 5; i++)
        if (memory[HATABS + 3 * i] != OS_DEVICES[i]) return;
    for (uint16_t a = HATABS_FREE; a <= HATABS_LAST; a += 3) {
        if (memory[a] == 'H') {
            h_entry_address = a;
            return;
        }
    }
    for (uint16_t a = HATABS_FREE; a <= HATABS_LAST; a += 3) {
        if (memory[a] == 0) {
            memory[a] = 'H';
            memory[a + 1] = H_TABLE & 0xff;
            memory[a + 2] = H_TABLE >> 8;
            h_entry_address = a;
            return;
        }
    }
}

// ---- Options, open files ----

int Device_H_CountOpen(void) {
    int n = 0;
    for (FILE *fp : h_fp)
        n += fp != nullptr;
    return n;
}

void Device_H_CloseAll(void) {
    for (int i = 0; i < 8; i++)
        close_h_file(i);
}

static void help(void) {
    for (int d = 1; d <= 4; d++)
        Aprint("\t-H%d <path>       Set path for H%d: device", d, d);
    Aprint("\t-Hpath <path>    Set path for Atari executables on the H: device");
    Aprint("\t-hreadonly       Enable read-only mode for H: device");
    Aprint("\t-hreadwrite      Disable read-only mode for H: device");
    Aprint("\t-devbug          Debugging messages for H: and P: devices");
}

int Device_Initialise(int *argc, char *argv[]) {
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        const char *opt = argv[i];
        bool drive_opt = strlen(opt) == 3 && opt[0] == '-' && opt[1] == 'H' && opt[2] >= '1' && opt[2] <= '4';
        if (drive_opt || strcmp(opt, "-Hpath") == 0) {
            // An option without its value at the end of the list is dropped.
            if (i + 1 >= *argc) {
                Aprint("Missing argument for '%s'", opt);
                continue;
            }
            char *dest = drive_opt ? atari_h_dir[opt[2] - '1'] : h_exe_path;
            Util_strlcpy(dest, argv[++i], UTIL_PATH_SIZE);
        } else if (strcmp(opt, "-hreadonly") == 0) {
            h_read_only = 1;
        } else if (strcmp(opt, "-hreadwrite") == 0) {
            h_read_only = 0;
        } else if (strcmp(opt, "-devbug") == 0) {
            devbug = 1;
        } else {
            if (strcmp(opt, "-help") == 0) help();
            argv[j++] = argv[i];
        }
    }
    *argc = j;
    if (devbug) Aprint("HHINIT");
    for (char *dir : h_current_dir)
        dir[0] = '\0';
    Device_H_CloseAll();
    return 1;
}
