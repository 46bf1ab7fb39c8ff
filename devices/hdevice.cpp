// H: (host files): four host directories as drives H1: to H4: and again, in text mode, as H6: to
// H9:; each CIO call arrives through an escape code at H:'s entry points. Names are resolved
// and walked below the drive's directory through descriptors, never by the kernel's path lookup.
#include "devices/hdevice.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "devices/binload.h"
#include "devices/devices.h"
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

int h_textmode[8];
int h_wascr[8];
uint8_t h_write_error[8];
int h_written[8];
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
int runBinFile = 0;
int initBinFile = 0;
int scan_drive = 0;
char scan_atari_dir[UTIL_PATH_SIZE];

FILE *h_fp[8];
DIR *dp = nullptr;
FILE *binf = nullptr;

// The zero-page copy of the IOCB of the current call.
constexpr uint16_t ICDNOZ = 0x21;          // drive number
constexpr uint16_t ICCOMZ = 0x22;          // command
constexpr uint16_t ICBALZ = 0x24;          // address of the name (low, high)
constexpr uint16_t ICBLLZ = 0x28;          // buffer length, or a buffer address for $2F and $30
constexpr uint16_t ICAX1Z = 0x2a;          // open mode
constexpr uint16_t ICAX2Z = 0x2b;          // second auxiliary byte
constexpr uint16_t ICAX3 = 0x034c;         // auxiliary bytes 3-5 of IOCB 0 (IOCB n at + 16 n)
constexpr uint16_t BOOT_ADDRESS = 0x0700;  // holds $4D ('M') under DOS versions with directories
constexpr uint16_t H_SPECIAL_RTS = 0xd161; // the RTS after H:'s special-command escape

// ---- Checks ----

static int iocb_check(void) {
    if (regX & 0x8f) {
        Device_SetStatus(134);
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
        Device_SetStatus(160);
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
                Device_SetStatus(150);
                return 0;
            }
            p += *p == '<' ? 1 : (p[2] ? 3 : 2);
            continue;
        }
        if (is_separator(*p)) {
            Device_SetStatus(165); // an empty component
            return 0;
        }
        while (*p && !is_separator(*p)) {
            if (len >= UTIL_PATH_SIZE - 2) {
                Device_SetStatus(165);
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
            Device_SetStatus(165);
            return 0;
        }
    }
    int len = offset;
    for (;;) {
        uint8_t c = memory[addr];
        if (!is_name_char(c) && !is_separator(c) && c != '<') break;
        if (len >= UTIL_PATH_SIZE - 1) {
            Device_SetStatus(165);
            return 0;
        }
        atari_filename[len++] = (char)c;
        addr++;
    }
    atari_filename[len] = '\0';
    return resolve_path(drive) ? addr : 0;
}

// ---- Reaching host files below the drive's directory ----
// A name is followed one component at a time from a descriptor of the drive's directory: every
// directory on the way is opened with openat and O_NOFOLLOW, and ".." goes back only to the
// directory the walk came from, so the kernel never resolves a path and never follows a link.
// A symbolic link is read with readlinkat and its target walked in the same way: links that
// stay inside work, a target that climbs above the drive's directory or names an absolute place
// outside it is refused. A link swapped in after a component was looked at makes the next
// openat fail (O_NOFOLLOW), so no race can lead outside.

constexpr int MAX_LINKS = 32; // symbolic links followed in one name

// What the last component of a walk must be.
enum WalkEnd {
    WALK_DIRECTORY, // a directory, which is the result itself
    WALK_ENTRY,     // an entry of the resulting directory, taken as it is (a link stays a link)
    WALK_FILE,      // the same, but a last component that is a link is followed
};

// The directories a walk has entered, the drive's own first; closed when the walk ends.
struct DirChain {
    std::vector<int> fds;
    ~DirChain() {
        for (int fd : fds)
            close(fd);
    }
    int top() const { return fds.back(); }
    int release_top() {
        int fd = fds.back();
        fds.pop_back();
        return fd;
    }
};

static const char *drive_dir(int drive) {
    return atari_h_dir[drive][0] ? atari_h_dir[drive] : ".";
}

// Put the components of path (separated by "/", empty ones dropped) in front of the work list.
static void push_components(std::deque<std::string> &todo, const char *path) {
    std::vector<std::string> parts;
    std::string part;
    for (const char *p = path;; p++) {
        if (*p != '/' && *p != '\0') {
            part += *p;
            continue;
        }
        if (!part.empty()) parts.push_back(part);
        part.clear();
        if (*p == '\0') break;
    }
    todo.insert(todo.begin(), parts.begin(), parts.end());
}

// The target of the link `name` in dir. An absolute target must lie in the drive's directory
// and comes back relative to it, with *from_root set. False (errno set) otherwise.
static bool link_target(int drive, int dir, const char *name, std::string *target, bool *from_root) {
    char buf[UTIL_PATH_SIZE];
    ssize_t n = readlinkat(dir, name, buf, sizeof buf - 1);
    if (n < 0) return false;
    buf[n] = '\0';
    *from_root = buf[0] == '/';
    if (!*from_root) {
        *target = buf;
        return true;
    }
    char root[PATH_MAX];
    if (realpath(drive_dir(drive), root) == nullptr) return false;
    size_t len = strcmp(root, "/") == 0 ? 0 : strlen(root);
    if (strncmp(buf, root, len) != 0 || (buf[len] != '\0' && buf[len] != '/')) {
        errno = EXDEV;
        return false;
    }
    *target = buf + len;
    return true;
}

// Walk path (components separated by "/") below the drive's directory. The result is an open
// directory: the one the path names (WALK_DIRECTORY), or the one that holds *leaf, an entry
// that is not a link unless WALK_ENTRY kept it (*leaf is empty when the name turned out to end
// at a directory). -1 with errno set when the name leads nowhere or outside.
static int walk(int drive, const char *path, WalkEnd end, std::string *leaf) {
    DirChain chain;
    int root = open(drive_dir(drive), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return -1;
    chain.fds.push_back(root);
    std::deque<std::string> todo;
    push_components(todo, path);
    if (leaf) leaf->clear();
    int links = 0;
    while (!todo.empty()) {
        std::string name = todo.front();
        todo.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (chain.fds.size() == 1) {
                errno = EXDEV; // above the drive's directory
                return -1;
            }
            close(chain.release_top());
            continue;
        }
        bool last = todo.empty() && end != WALK_DIRECTORY;
        struct stat st;
        bool is_link =
            fstatat(chain.top(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        if (is_link && !(last && end == WALK_ENTRY)) {
            std::string target;
            bool from_root;
            if (++links > MAX_LINKS) {
                errno = ELOOP;
                return -1;
            }
            if (!link_target(drive, chain.top(), name.c_str(), &target, &from_root)) return -1;
            while (from_root && chain.fds.size() > 1)
                close(chain.release_top());
            push_components(todo, target.c_str());
            continue;
        }
        if (last) {
            *leaf = name;
            break;
        }
        int fd = openat(chain.top(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        chain.fds.push_back(fd);
    }
    return chain.release_top();
}

// Whether path below the drive's directory is a directory.
static bool is_directory_below(int drive, const char *path) {
    int fd = walk(drive, path, WALK_DIRECTORY, nullptr);
    if (fd < 0) return false;
    close(fd);
    return true;
}

// Open a regular file below the drive's directory with open(2) flags (O_CREAT, O_TRUNC,
// O_APPEND as needed) as a stream of that mode; null with errno set on failure. The file is
// opened without blocking, checked on its descriptor, and never through a link.
static FILE *open_below(int drive, const char *path, int flags, const char *mode) {
    std::string leaf;
    int dir = walk(drive, path, WALK_FILE, &leaf);
    if (dir < 0) return nullptr;
    int fd = -1;
    if (leaf.empty())
        errno = EISDIR;
    else
        fd = Util_OpenRegularAt(dir, leaf.c_str(), flags | O_NOFOLLOW);
    int err = errno;
    close(dir);
    FILE *fp = fd >= 0 ? fdopen(fd, mode) : nullptr;
    if (fp == nullptr && fd >= 0) {
        err = errno;
        close(fd);
    }
    if (fp == nullptr) errno = err;
    return fp;
}

// host_path from the drive's directory and atari_path (for messages and listings); false when
// it would be too long for the host.
static bool form_host_path(void) {
    host_path[0] = '\0';
    if (strlen(atari_h_dir[h_devnum]) + strlen(atari_path) + 2 > UTIL_PATH_SIZE) return false;
    Util_catpath(host_path, atari_h_dir[h_devnum], atari_path);
    return true;
}

// The checks and the name of a call with a name: IOCB, drive, resolution. 0 with the status
// set when one fails; *usable tells whether the name may be used on the host at all.
static uint16_t name_of_call(int *textmode, bool *usable) {
    if (!iocb_check() || !drive_check(textmode)) return 0;
    uint16_t end = Device_GetAtariPath(h_devnum, 0);
    if (end) *usable = form_host_path();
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

// Scan the directory of atari_path for its last component. A name that ends at a directory
// (the root, or a trailing separator) scans that directory itself, with "*.*" when whole_dir
// is set and not at all otherwise. The scan holds the directory open: what is found in it is
// looked at and changed relative to it.
static bool open_scan(bool whole_dir) {
    close_scan();
    const char *slash = strrchr(atari_path, '/');
    size_t dir_len = slash ? (size_t)(slash - atari_path) + 1 : 0;
    if (names_directory()) {
        if (!whole_dir) return false;
        Util_strlcpy(dir_path, host_path, UTIL_PATH_SIZE);
        size_t n = strlen(dir_path);
        while (n > 1 && dir_path[n - 1] == '/')
            dir_path[--n] = '\0';
        strcpy(filename_pattern, "*.*");
    } else {
        Util_splitpath(host_path, dir_path, nullptr);
        Util_strlcpy(filename_pattern, atari_path + dir_len, UTIL_PATH_SIZE);
    }
    memcpy(scan_atari_dir, atari_path, dir_len);
    scan_atari_dir[dir_len] = '\0';
    scan_drive = h_devnum;
    int fd = walk(scan_drive, scan_atari_dir, WALK_DIRECTORY, nullptr);
    if (fd < 0) return false;
    dp = fdopendir(fd);
    if (dp == nullptr) close(fd);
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

// What a scanned entry is: the entry itself, or for a symbolic link what it leads to, walked
// like any name; false for a link that leads outside or nowhere (such entries are not shown).
static bool entry_stat(const char *name, struct stat *st) {
    if (fstatat(dirfd(dp), name, st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISLNK(st->st_mode)) return true;
    std::string path = std::string(scan_atari_dir) + name, leaf;
    int dir = walk(scan_drive, path.c_str(), WALK_FILE, &leaf);
    if (dir < 0) return false;
    bool known =
        leaf.empty() ? fstat(dir, st) == 0 : fstatat(dir, leaf.c_str(), st, AT_SYMLINK_NOFOLLOW) == 0;
    close(dir);
    return known && !S_ISLNK(st->st_mode);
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
        struct stat st;
        if (!entry_stat(name, &st)) continue;
        if (fullpath) Util_catpath(fullpath, dir_path, name);
        if (filename) Util_strlcpy(filename, name, UTIL_PATH_SIZE);
        if (isdir) *isdir = S_ISDIR(st.st_mode);
        if (readonly) *readonly = !(st.st_mode & S_IWUSR);
        if (size) *size = (int)(st.st_size > INT_MAX ? INT_MAX : st.st_size);
        if (timetext) date_text(st.st_mtime, timetext);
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

static uint8_t open_listing(bool usable) {
    FILE *out = tmpfile();
    if (out == nullptr) return 144;
    if (!usable || !open_scan(true)) {
        fclose(out);
        return 144;
    }
    write_listing(out, (memory[ICAX2Z] & 0x80) != 0);
    rewind(out);
    h_fp[h_iocb] = out;
    h_textmode[h_iocb] = 1; // the listing's LF reads as $9B
    return 1;
}

// Close an IOCB's file; the status of the close: 1, or the status of a write that failed
// (earlier, or now while the last bytes go out). Written files are synced before the close.
static uint8_t close_h_file(int iocb) {
    FILE *fp = h_fp[iocb];
    if (fp == nullptr) return 1;
    uint8_t status = h_write_error[iocb];
    if (status == 0 && ferror(fp)) status = 144;
    if (status == 0 && h_written[iocb]) {
        if (fflush(fp) != 0)
            status = Device_WriteFailure(errno);
        else if (fsync(fileno(fp)) != 0 && errno != EINVAL && errno != EROFS)
            status = Device_WriteFailure(errno);
    }
    if (fclose(fp) != 0 && status == 0) status = Device_WriteFailure(errno);
    h_fp[iocb] = nullptr;
    h_write_error[iocb] = 0;
    h_written[iocb] = 0;
    return status ? status : 1;
}

// The host files of the write modes (text and binary alike on the host).
static FILE *open_for_write(int mode) {
    int drive = h_devnum;
    switch (mode) {
    case 8: return open_below(drive, atari_path, O_WRONLY | O_CREAT | O_TRUNC, "wb");
    case 9: return open_below(drive, atari_path, O_WRONLY | O_CREAT | O_APPEND, "ab");
    case 12: {
        FILE *fp = open_below(drive, atari_path, O_RDWR, "rb+");
        if (fp != nullptr || errno != ENOENT) return fp;
        return open_below(drive, atari_path, O_RDWR | O_CREAT | O_TRUNC, "wb+");
    }
    default: return open_below(drive, atari_path, O_RDWR | O_CREAT | O_APPEND, "ab+");
    }
}

void Device_H_Open(void) {
    if (devbug) Aprint("HHOPEN");
    int text;
    bool usable = false;
    if (!name_of_call(&text, &usable)) return; // the IOCB stays as it was
    close_h_file(h_iocb);
    h_lastop[h_iocb] = 'o';
    h_wascr[h_iocb] = 0;
    h_textmode[h_iocb] = text;
    uint8_t status = 1;
    int mode = memory[ICAX1Z];
    switch (mode) {
    case 4:
        h_fp[h_iocb] = usable ? open_below(h_devnum, atari_path, O_RDONLY, "rb") : nullptr;
        if (h_fp[h_iocb] == nullptr) status = 170;
        break;
    case 6:
    case 7: status = open_listing(usable); break;
    case 8:
    case 9:
    case 12:
    case 13:
        if (h_read_only) {
            status = 163;
            break;
        }
        h_fp[h_iocb] = usable ? open_for_write(mode) : nullptr;
        if (h_fp[h_iocb] == nullptr) status = 144;
        break;
    default: status = 168; break;
    }
    Device_SetStatus(status);
}

// ---- Bytes ----

// The host file changes direction only through a seek, which also sends out what was written:
// 1, or the status of a write that fails there.
static uint8_t turn_to(FILE *fp, char op) {
    char last = h_lastop[h_iocb];
    h_lastop[h_iocb] = op;
    if (last == op || last == 'o') return 1;
    if (fseek(fp, 0, SEEK_CUR) == 0) return 1;
    if (last != 'w') return 144;
    h_write_error[h_iocb] = Device_WriteFailure(errno);
    return h_write_error[h_iocb];
}

void Device_H_Read(void) {
    if (devbug) Aprint("HHREAD");
    if (!iocb_check()) return;
    FILE *fp = h_fp[h_iocb];
    if (fp == nullptr) {
        Device_SetStatus(136);
        return;
    }
    uint8_t turned = turn_to(fp, 'r');
    if (turned != 1) return Device_SetStatus(turned);
    int c = fgetc(fp);
    if (c == EOF) {
        Device_SetStatus(136);
        return;
    }
    if (h_textmode[h_iocb]) {
        if (c == '\r') {
            c = DEVICE_EOL;
            h_wascr[h_iocb] = 1;
        } else if (c == '\n' && !h_wascr[h_iocb]) {
            c = DEVICE_EOL;
        } else if (c == '\n') {
            // The LF of a CR LF: the line end was delivered with the CR.
            c = fgetc(fp);
            if (c == EOF) {
                Device_SetStatus(136);
                return;
            }
            if (c == '\r') {
                c = DEVICE_EOL;
            } else {
                if (c == '\n') c = DEVICE_EOL;
                h_wascr[h_iocb] = 0;
            }
        } else {
            h_wascr[h_iocb] = 0;
        }
    }
    regA = (uint8_t)c;
    Device_SetStatus(1);
}

// A byte goes into the stream's buffer; the host write happens when the buffer fills (or at
// a seek or the close), and its failure is the failure of the byte that filled it and of
// every byte after it.
void Device_H_Write(void) {
    if (devbug) Aprint("HHWRIT");
    if (!iocb_check()) return;
    FILE *fp = h_fp[h_iocb];
    if (fp == nullptr) {
        Device_SetStatus(135);
        return;
    }
    if (h_write_error[h_iocb]) return Device_SetStatus(h_write_error[h_iocb]);
    uint8_t turned = turn_to(fp, 'w');
    if (turned != 1) return Device_SetStatus(turned);
    int c = regA;
    if (h_textmode[h_iocb] && c == DEVICE_EOL) c = '\n';
    if (fputc(c, fp) == EOF) {
        h_write_error[h_iocb] = Device_WriteFailure(errno);
        return Device_SetStatus(h_write_error[h_iocb]);
    }
    h_written[h_iocb] = 1;
    Device_SetStatus(1);
}

void Device_H_Close(void) {
    if (devbug) Aprint("HHCLOS");
    if (!iocb_check()) return;
    Device_SetStatus(close_h_file(h_iocb));
}

void Device_H_Status(void) {
    if (devbug) Aprint("HHSTAT");
    Device_SetStatus(146);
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
    if (h_fp[h_iocb] == nullptr) return Device_SetStatus(130);
    long p = ftell(h_fp[h_iocb]);
    if (p < 0) return Device_SetStatus(144);
    set_aux_byte(3, (p >> 8) & 0xff);
    set_aux_byte(4, (p >> 16) & 0xff);
    set_aux_byte(5, p & 0xff);
    Device_SetStatus(1);
}

static void point(void) {
    if (!iocb_check()) return;
    if (h_fp[h_iocb] == nullptr) return Device_SetStatus(130);
    long p = aux_byte(3) * 256L + aux_byte(4) * 65536L + aux_byte(5);
    Device_SetStatus(fseek(h_fp[h_iocb], p, SEEK_SET) == 0 ? 1 : 166);
}

static void file_length(void) {
    if (!iocb_check()) return;
    FILE *fp = h_fp[h_iocb];
    if (fp == nullptr) return Device_H_Load(1);
    if (memory[BOOT_ADDRESS] == 0x4d) {
        // The IOCB's own file is loaded; it then counts as having no file.
        binf = fp;
        h_fp[h_iocb] = nullptr;
        h_write_error[h_iocb] = 0;
        h_written[h_iocb] = 0;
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
    Device_SetStatus(1);
}

// The entries of a scan of host_path that are not read-only (counted as locked), by name.

// The entries of a scan of atari_path that are not read-only (counted as locked), by name; the
// scanned directory, open, for the changes (-1 when it cannot be scanned).
static int collect_matches(std::vector<std::string> &names, int *locked) {
    if (!open_scan(false)) return -1;
    int dir = fcntl(dirfd(dp), F_DUPFD_CLOEXEC, 0);
    if (dir < 0) {
        close_scan();
        return -1;
    }
    char name[UTIL_PATH_SIZE];
    int isdir, readonly;
    while (Device_ReadDir(nullptr, name, &isdir, &readonly, nullptr, nullptr)) {
        if (readonly)
            (*locked)++;
        else
            names.push_back(name);
    }
    return dir;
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

// Rename within dir, never over another entry (a link there is replaced by nothing either).
static int rename_no_replace(int dir, const char *from, const char *to) {
#ifdef RENAME_NOREPLACE
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
#endif
    // A file system without the flag: the check and the rename are two steps, but both stay
    // inside the scanned directory.
    struct stat st;
    if (fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return renameat(dir, from, dir, to);
}

static void rename_files(uint16_t end) {
    if (!read_new_name(end)) return Device_SetStatus(165);
    std::vector<std::string> names;
    int renamed = 0, failed = 0, locked = 0;
    int dir = collect_matches(names, &locked);
    if (dir < 0) return Device_SetStatus(170);
    for (const std::string &old_name : names) {
        std::string to = overlay_name(old_name.c_str(), new_filename);
        // Never onto "." or "..": a name onto itself changes nothing.
        bool refused = to.empty() || to == "." || to == "..";
        if (!refused && (to == old_name || rename_no_replace(dir, old_name.c_str(), to.c_str()) == 0))
            renamed++;
        else
            failed++;
    }
    close(dir);
    if (devbug) Aprint("%d renamed, %d failed, %d locked", renamed, failed, locked);
    Device_SetStatus(result_of(renamed, failed, locked));
}

static void delete_files(void) {
    std::vector<std::string> names;
    int deleted = 0, failed = 0, locked = 0;
    int dir = collect_matches(names, &locked);
    if (dir < 0) return Device_SetStatus(170);
    for (const std::string &name : names) {
        if (unlinkat(dir, name.c_str(), 0) == 0)
            deleted++;
        else
            failed++;
    }
    close(dir);
    if (devbug) Aprint("%d deleted, %d failed, %d locked", deleted, failed, locked);
    Device_SetStatus(result_of(deleted, failed, locked));
}

static void change_directory(bool usable) {
    if (!usable || !is_directory_below(h_devnum, atari_path)) return Device_SetStatus(150);
    char *dir = h_current_dir[h_devnum];
    Util_strlcpy(dir, atari_path, UTIL_PATH_SIZE - 1);
    size_t n = strlen(dir);
    while (n > 0 && dir[n - 1] == '/')
        dir[--n] = '\0';
    if (n > 0) strcat(dir, "/");
    Device_SetStatus(1);
}

// MKDIR and RMDIR act on the last component itself, in the directory that holds it.
static void make_directory(bool usable) {
    std::string leaf;
    int dir = usable ? walk(h_devnum, atari_path, WALK_ENTRY, &leaf) : -1;
    if (dir < 0) return Device_SetStatus(144);
    bool made = !leaf.empty() && mkdirat(dir, leaf.c_str(), 0777) == 0;
    close(dir);
    Device_SetStatus(made ? 1 : 144);
}

static void remove_directory(bool usable) {
    // The drive's own directory is not removable through a name that resolves to it.
    std::string leaf;
    int dir = usable ? walk(h_devnum, atari_path, WALK_ENTRY, &leaf) : -1;
    if (dir < 0) return Device_SetStatus(150);
    int err = 0;
    if (leaf.empty())
        err = EBUSY;
    else if (unlinkat(dir, leaf.c_str(), AT_REMOVEDIR) != 0)
        err = errno;
    close(dir);
    if (err == 0) return Device_SetStatus(1);
    Device_SetStatus(err == ENOTEMPTY || err == EEXIST ? 167 : 150);
}

static void disk_information(void) {
    int text;
    if (!iocb_check() || !drive_check(&text)) return;
    const uint8_t info[16] = {0x20, 0x00, 0xff, 0xff,
                              0xff, 0xff, 'H',  'D',
                              'I',  'S',  'K',  (uint8_t)('1' + h_devnum),
                              ' ',  ' ',  0x01, (uint8_t)(h_devnum + 1)};
    CopyToMem(info, BIN_Word(ICBLLZ), 16);
    Device_SetStatus(1);
}

static void absolute_path(bool usable) {
    if (!usable || !is_directory_below(h_devnum, atari_path)) return Device_SetStatus(150);
    uint16_t addr = BIN_Word(ICBLLZ);
    size_t n = strlen(atari_path);
    if (n > 0 && atari_path[n - 1] == '/') n--;
    if (n > 0) MEMORY_PutByte(addr++, '>');
    for (size_t i = 0; i < n; i++)
        MEMORY_PutByte(addr++, atari_path[i] == '/' ? '>' : (uint8_t)atari_path[i]);
    MEMORY_PutByte(addr, 0);
    Device_SetStatus(1);
}

// The commands that take a name, after their checks.
static void named_command(uint8_t command) {
    bool changes =
        command == 0x20 || command == 0x21 || command == 0x22 || command == 0x2a || command == 0x2b;
    if (changes && h_read_only) return Device_SetStatus(163);
    int text;
    bool usable = false;
    uint16_t end = name_of_call(&text, &usable);
    if (!end) return;
    switch (command) {
    case 0x20:
        if (!usable) return Device_SetStatus(170);
        return rename_files(end);
    case 0x21:
        if (!usable) return Device_SetStatus(170);
        return delete_files();
    case 0x22:
    case 0x2a: return make_directory(usable);
    case 0x29:
    case 0x2c: return change_directory(usable);
    case 0x2b: return remove_directory(usable);
    default: return absolute_path(usable);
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
    case 0xfe: return Device_SetStatus(168);
    default:
        if (devbug) Aprint("UNKNOWN Command %02X", command);
        return Device_SetStatus(168);
    }
}

// ---- Binary loads through H: ----

// Open atari_filename (with the name stored after a prefix of `offset` characters) on a
// drive; null when it does not open; *bad_name is set when the name itself is wrong.
static FILE *open_load_file(int drive, int offset, bool *bad_name) {
    int saved = h_devnum;
    h_devnum = drive;
    FILE *fp = nullptr;
    if (!Device_GetAtariPath(drive, offset))
        *bad_name = true;
    else if (form_host_path())
        fp = open_below(drive, atari_path, O_RDONLY, "rb");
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
    if (fp == nullptr) return Device_SetStatus(170);
    uint8_t head[2];
    if (fread(head, 1, 2, fp) != 2 || head[0] != 0xff || head[1] != 0xff) {
        fclose(fp);
        Aprint("H: load: not valid BIN file");
        return Device_SetStatus(180);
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
            return Device_SetStatus(180);
        }
        if (runBinFile)
            regPC = BIN_Word(RUNAD);
        else
            end_load_at_caller();
        return Device_SetStatus(1);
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
        return Device_SetStatus(1);
    }
}

// ---- Open files ----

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
