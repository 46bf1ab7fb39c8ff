// The file requester, the ZIP reader and starting software.
#include "frontend/psp_fmgr.h"
#include "core/atari.h"
#include "core/log.h"
#include "core/util.h"
#include "devices/binload.h"
#include "devices/sio.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "frontend/psp_sdl.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zlib.h>

fmgr_entry files[FMGR_MAX_ENTRY];
int sortfiles[FMGR_MAX_ENTRY];
int nfiles = 0;
int sel = 0;
int user_file_format = FMGR_FORMAT_ROM;
char user_filedir_rom[FMGR_PATH_MAX];
char user_filedir_kbd[FMGR_PATH_MAX];
char user_filedir_set[FMGR_PATH_MAX];
int fmgr_dirs_set = 0;
zip_info_t zip_info;
uint8_t *pbGPBuffer = nullptr;
int atari_program_fd = -1;
char atari_program_name[FMGR_PATH_MAX];

// Software by extension: every kind of file the emulator recognises by its contents.
const char *const fmgr_software_extensions[] = {
    ".atr",  ".xfd", ".atz", ".xfz", ".dcm",  ".gz",  // disk images, compressed ones too
    ".rom",  ".bin", ".a52", ".car", ".cart",         // cartridges
    ".xex",  ".com", ".exe", ".obx", ".bas",  ".lst", // executables and BASIC programs
    ".cas",                                           // tapes
    nullptr,
};

static const char TOP_DIR[] = "./";
static const char DIRS_FILE[] = "set/requester.dirs"; // the requesters' directories, in the home directory
constexpr int FMGR_SCROLL_ROW = 3;      // going back up, the directory left shows on the fourth row
constexpr int FMGR_PAGE = 10;           // LEFT / RIGHT move the selection this far
constexpr size_t FMGR_DIR_COLUMNS = 52; // characters of the directory line at the top

// ---- Kinds ----

static int has_extension(const char *name, const char *ext) {
    const size_t n = strlen(name), e = strlen(ext);
    return n >= e && strcasecmp(name + n - e, ext) == 0;
}

int psp_fmgr_getExtId(const char *name) {
    const char *dot = strrchr(name, '.');
    if (dot == nullptr) return FMGR_FORMAT_NONE;
    for (const char *const *ext = fmgr_software_extensions; *ext; ext++)
        if (strcasecmp(dot, *ext) == 0) return FMGR_FORMAT_ROM;
    if (strcasecmp(dot, ".sta") == 0) return FMGR_FORMAT_STA;
    if (strcasecmp(dot, ".kbd") == 0) return FMGR_FORMAT_KBD;
    if (strcasecmp(dot, ".zip") == 0) return FMGR_FORMAT_ZIP;
    if (strcasecmp(dot, ".set") == 0) return FMGR_FORMAT_SET;
    return FMGR_FORMAT_NONE;
}

// Whether a file of this kind is listed by the requester for `format`: its own kind, state
// files beside software, and archives everywhere but among mapping files.
static int listed(int kind, int format) {
    if (kind == FMGR_FORMAT_NONE) return 0;
    if (kind == format) return 1;
    if (format == FMGR_FORMAT_ROM && kind == FMGR_FORMAT_STA) return 1;
    return kind == FMGR_FORMAT_ZIP && format != FMGR_FORMAT_KBD;
}

// ---- Listing ----

// ASCII letters in upper case; a Shift-JIS lead byte and its follower are kept as they are.
static void fold_name(const char *name, char *out, size_t size) {
    size_t i = 0;
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p && i + 1 < size; p++) {
        const unsigned char c = *p;
        if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xEF)) {
            out[i++] = (char)c;
            if (p[1] && i + 1 < size) out[i++] = (char)*++p;
            continue;
        }
        out[i++] = (char)((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
    }
    out[i] = '\0';
}

// Byte by byte as signed characters, like strcmp on a signed-char platform.
static int compare_signed(const char *a, const char *b) {
    for (;; a++, b++) {
        const signed char ca = (signed char)*a, cb = (signed char)*b;
        if (ca != cb) return ca < cb ? -1 : 1;
        if (ca == 0) return 0;
    }
}

// Directories before files; names ignoring the case of ASCII letters; names that differ only
// in case by their bytes, so the order never depends on the order read.
static int compare_entries(const fmgr_entry &a, const fmgr_entry &b) {
    if (a.is_dir != b.is_dir) return a.is_dir ? -1 : 1;
    char fa[FMGR_NAME_MAX], fb[FMGR_NAME_MAX];
    fold_name(a.name, fa, sizeof fa);
    fold_name(b.name, fb, sizeof fb);
    const int folded = compare_signed(fa, fb);
    return folded != 0 ? folded : compare_signed(a.name, b.name);
}

static int compare_sorted(const void *a, const void *b) {
    return compare_entries(files[*static_cast<const int *>(a)], files[*static_cast<const int *>(b)]);
}

// Whether an entry of dir is a directory or a regular file; 0 for neither (or when it cannot
// be told). Links are followed.
static int entry_type(const char *dir, const struct dirent *e, int *is_dir) {
#ifdef DT_DIR
    if (e->d_type == DT_DIR || e->d_type == DT_REG) {
        *is_dir = e->d_type == DT_DIR;
        return 1;
    }
#endif
    char path[FMGR_PATH_MAX + FMGR_NAME_MAX];
    snprintf(path, sizeof path, "%s%s", dir, e->d_name);
    struct stat st;
    if (stat(path, &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) return 0;
    *is_dir = S_ISDIR(st.st_mode);
    return 1;
}

static void add_entry(int is_dir, const char *name) {
    files[nfiles].is_dir = is_dir;
    snprintf(files[nfiles].name, FMGR_NAME_MAX, "%s%s", name, is_dir ? "/" : "");
    sortfiles[nfiles] = nfiles;
    nfiles++;
}

// The directory the requester never leaves upwards: the handheld's "./" (its software lives
// below the program's directory), the desktop's root.
static int at_top(const char *dir) {
#ifdef ZELMORIX_HANDHELD
    return strcmp(dir, TOP_DIR) == 0;
#else
    return strcmp(dir, "/") == 0;
#endif
}

// The entries of dir (ending in "/") that the requester for `format` lists ("dirs_only": only
// subdirectories, and no ".."), sorted; ".." stays first.
static void getDir(const char *dir, int format, int dirs_only) {
    nfiles = 0;
    if (!dirs_only && !at_top(dir)) add_entry(1, "..");
    const int first_sorted = nfiles;
    DIR *d = opendir(dir);
    if (d == nullptr) return;
    while (const struct dirent *e = readdir(d)) {
        if (nfiles >= FMGR_MAX_ENTRY) break;
        if (e->d_name[0] == '.' || strlen(e->d_name) + 2 > FMGR_NAME_MAX) continue;
        int is_dir;
        if (!entry_type(dir, e, &is_dir)) continue;
        if (is_dir || (!dirs_only && listed(psp_fmgr_getExtId(e->d_name), format)))
            add_entry(is_dir, e->d_name);
    }
    closedir(d);
    qsort(sortfiles + first_sorted, (size_t)(nfiles - first_sorted), sizeof sortfiles[0], compare_sorted);
}

int psp_fmgr_get_dir_list(const char *dir, int max, char **names) {
    char path[FMGR_PATH_MAX];
    const size_t n = strlen(dir);
    snprintf(path, sizeof path, "%s%s", dir, n > 0 && dir[n - 1] == '/' ? "" : "/");
    getDir(path, FMGR_FORMAT_NONE, 1);
    int count = 0;
    for (int i = 0; i < nfiles && count < max; i++)
        names[count++] = Util_strdup(files[sortfiles[i]].name);
    nfiles = 0;
    return count;
}

// ---- The requester ----

static const fmgr_entry &entry(int i) {
    return files[sortfiles[i]];
}

// What the buttons (on a desktop: the PC keys) do, shown beside the list.
#ifdef ZELMORIX_HANDHELD
static const char *const fmgr_hints[] = {"B  open / start", "Y  parent directory", "A  back",
                                         "R  delete file"};
#else
static const char *const fmgr_hints[] = {"Return  open/start", "Backspace  up",  "Home  home dir",
                                         "Escape  back",       "Delete  delete", "F9  exit"};
#endif
constexpr int FMGR_HINTS = sizeof fmgr_hints / sizeof fmgr_hints[0];

static void display_screen_requester(const char *dir, int top) {
    psp_sdl_blit_background();
    psp_sdl_back2_rectangle(0, 15, 190, 200);
    for (int row = 0; row < FMGR_ROWS && top + row < nfiles; row++) {
        const int i = top + row, y = 15 + 10 * row;
        const uint16_t color = i == sel ? psp_sdl_rgb(63, 22, 240) : psp_sdl_rgb(22, 225, 164);
        if (i == sel) psp_menu_bar(0, FMGR_COLUMNS * psp_font_width, y);
        psp_menu_print_padded(0, y, entry(i).name, FMGR_COLUMNS, color, i == sel);
    }
    for (int i = 0; i < FMGR_HINTS; i++)
        psp_sdl_back2_print(200, 170 - 10 * (FMGR_HINTS - i), fmgr_hints[i], psp_sdl_rgb(150, 160, 200));
    // Where the requester is, its end kept when it is long.
    const size_t n = strlen(dir);
    psp_sdl_back2_print(0, 2, dir + (n > FMGR_DIR_COLUMNS ? n - FMGR_DIR_COLUMNS : 0),
                        psp_sdl_rgb(255, 255, 255));
}

#ifndef ZELMORIX_HANDHELD
// dir (FMGR_PATH_MAX bytes) as its absolute name ending in "/"; 0 when it has none that fits.
static int absolute_dir(char *dir) {
    char real[PATH_MAX];
    if (realpath(dir, real) == nullptr) return 0;
    const size_t n = strlen(real);
    if (n + 2 > (size_t)FMGR_PATH_MAX) return 0;
    snprintf(dir, FMGR_PATH_MAX, "%s%s", real, real[n - 1] == '/' ? "" : "/");
    return 1;
}
#endif

// The window's first line: the selection stays visible.
static int scroll(int top) {
    if (sel < top) top = sel;
    if (sel > top + FMGR_ROWS - 1) top = sel - (FMGR_ROWS - 1);
    if (top > nfiles - FMGR_ROWS) top = nfiles - FMGR_ROWS;
    return top < 0 ? 0 : top;
}

// The parent of dir ("./a/b/" becomes "./a/"); the name of the directory left ("b/") goes to
// left. 0 at the top.
static int go_up(char *dir, char *left, size_t left_size) {
#ifndef ZELMORIX_HANDHELD
    // Above "./" the desktop goes on by the directory's absolute name.
    if (strcmp(dir, TOP_DIR) == 0 && !absolute_dir(dir)) return 0;
#endif
    const size_t n = strlen(dir);
    if (at_top(dir) || n < 2) return 0;
    size_t cut = n - 1; // dir ends in "/"
    while (cut > 0 && dir[cut - 1] != '/')
        cut--;
    snprintf(left, left_size, "%s", dir + cut);
    dir[cut] = '\0';
    return 1;
}

#ifndef ZELMORIX_HANDHELD
// The home directory ($HOME), when it is one.
static void enter_home(char *dir, int format, int *top) {
    const char *home = getenv("HOME");
    char path[FMGR_PATH_MAX];
    if (home == nullptr || home[0] != '/') return;
    const size_t n = strlen(home);
    const int written = snprintf(path, sizeof path, "%s%s", home, home[n - 1] == '/' ? "" : "/");
    struct stat st;
    if (written < 0 || (size_t)written >= sizeof path || stat(path, &st) != 0 || !S_ISDIR(st.st_mode)) return;
    strcpy(dir, path);
    getDir(dir, format, 0);
    sel = 0;
    *top = 0;
}
#endif

static void enter_parent(char *dir, int format, int *top) {
    char left[FMGR_NAME_MAX];
    if (!go_up(dir, left, sizeof left)) return;
    getDir(dir, format, 0);
    sel = 0;
    for (int i = 0; i < nfiles; i++)
        if (entry(i).is_dir && strcmp(entry(i).name, left) == 0) sel = i;
    *top = sel - FMGR_SCROLL_ROW;
}

static void enter_dir(char *dir, const char *name, int format, int *top) {
    if (strlen(dir) + strlen(name) + 1 > FMGR_PATH_MAX) return; // too deep to name
    strcat(dir, name);
    getDir(dir, format, 0);
    sel = 0;
    *top = 0;
}

// "Delete a file": X removes the selected file; any other button keeps it.
// The requester as it is while it asks to confirm.
static const char *asking_dir = nullptr;
static int asking_top = 0;
static void display_asking(void) {
    display_screen_requester(asking_dir, asking_top);
}

static void delete_file(const char *dir, int top) {
    asking_dir = dir;
    asking_top = top;
    if (psp_menu_confirm(display_asking, 170, 70, "Delete the file ?")) {
        char path[FMGR_PATH_MAX + FMGR_NAME_MAX];
        snprintf(path, sizeof path, "%s%s", dir, entry(sel).name);
        remove(path); // a failed delete is silent; the entry is gone until the directory is read again
        memmove(&sortfiles[sel], &sortfiles[sel + 1], (size_t)(nfiles - sel - 1) * sizeof sortfiles[0]);
        nfiles--;
    }
}

int psp_file_request(char *result, size_t result_size, char *dir) {
    const int outer_menu = psp_menu_open;
    psp_menu_open = PSP_MENU_FILES;
    const int format = user_file_format;
    getDir(dir, format, 0);
    if (sel < 0 || sel >= nfiles) sel = 0;
    int top = 0, chosen = 0;
    psp_menu_repeat guard = {0, 0};
    for (int done = 0; !done;) {
        top = scroll(top);
        display_screen_requester(dir, top);
        psp_sdl_flip();
        gp2xCtrlData c;
        gp2xCtrlReadBufferPositive(&c, 1);
        if (!psp_menu_accept(&guard, c, PSP_MENU_REPEAT_US)) continue;
        const uint32_t b = c.buttons;
        if (b & (GP2X_CTRL_B | GP2X_CTRL_X)) {
            if (nfiles == 0) continue;
            const fmgr_entry &e = entry(sel);
            if (!e.is_dir) {
                const int n = snprintf(result, result_size, "%s%s", dir, e.name);
                chosen = done = n >= 0 && (size_t)n < result_size;
            } else if (strcmp(e.name, "../") == 0) {
                enter_parent(dir, format, &top);
            } else {
                enter_dir(dir, e.name, format, &top);
            }
        } else if (b & GP2X_CTRL_Y) {
            enter_parent(dir, format, &top);
        } else if (b & (GP2X_CTRL_A | GP2X_CTRL_SELECT)) {
            done = 1;
        } else if (b & GP2X_CTRL_UP) {
            sel--;
        } else if (b & GP2X_CTRL_DOWN) {
            sel++;
        } else if (b & GP2X_CTRL_LEFT) {
            sel -= FMGR_PAGE;
        } else if (b & GP2X_CTRL_RIGHT) {
            sel += FMGR_PAGE;
        } else if ((b & GP2X_CTRL_RTRIGGER) && nfiles > 0 && !entry(sel).is_dir) {
            delete_file(dir, top);
#ifndef ZELMORIX_HANDHELD
        } else if (b & GP2X_CTRL_LTRIGGER) {
            enter_home(dir, format, &top);
#endif
        }
        if (sel >= nfiles) sel = nfiles - 1;
        if (sel < 0) sel = 0;
    }
    psp_menu_open = outer_menu;
    return chosen;
}

// ---- The remembered directories ----

// Each kind's directory in the file of the requesters' directories: "rom=", "kbd=", "set=".
struct RememberedDir {
    const char *key;
    char *dir;
};
static const RememberedDir remembered_dirs[] = {
    {"rom=", user_filedir_rom},
    {"kbd=", user_filedir_kbd},
    {"set=", user_filedir_set},
};

static void dirs_file_path(char *path, size_t size) {
    snprintf(path, size, "%s/%s", ATARI.atari_home_dir, DIRS_FILE);
}

// A line of the file names a kind's directory when the name fits, ends in "/" and is a
// directory now; other lines change nothing.
static void read_dirs_line(const char *line) {
    for (const RememberedDir &r : remembered_dirs) {
        const size_t k = strlen(r.key), n = strlen(line);
        if (strncmp(line, r.key, k) != 0 || n == k || n - k + 1 > (size_t)FMGR_PATH_MAX || line[n - 1] != '/')
            continue;
        struct stat st;
        if (stat(line + k, &st) == 0 && S_ISDIR(st.st_mode)) strcpy(r.dir, line + k);
    }
}

static void read_dirs_file(void) {
    char path[FMGR_PATH_MAX + 32], line[FMGR_PATH_MAX + 8];
    dirs_file_path(path, sizeof path);
    FILE *fp = Util_fopenRegular(path, "r");
    if (fp == nullptr) return;
    for (int lines = 0; lines < 16 && fgets(line, sizeof line, fp); lines++) {
        const size_t n = strcspn(line, "\r\n");
        if (line[n] == '\0' && !feof(fp)) break; // longer than any name kept
        line[n] = '\0';
        read_dirs_line(line);
    }
    fclose(fp);
}

// Written whole after a file was chosen, so the next run starts where this one ended.
static void write_dirs_file(void) {
    char path[FMGR_PATH_MAX + 32], set_dir[FMGR_PATH_MAX + 8];
    snprintf(set_dir, sizeof set_dir, "%s/set", ATARI.atari_home_dir);
    mkdir(set_dir, 0777); // the directory may exist already
    dirs_file_path(path, sizeof path);
    Util_SafeFile f;
    if (!Util_SafeBegin(&f, path)) return;
    bool ok = true;
    for (const RememberedDir &r : remembered_dirs)
        ok = ok && fprintf(f.fp, "%s%s\n", r.key, r.dir) >= 0;
    Util_SafeCommit(&f, ok); // a failed write keeps the file of before
}

static void set_start_dirs(void) {
    snprintf(user_filedir_rom, FMGR_PATH_MAX, "%s/roms/", ATARI.atari_home_dir);
    snprintf(user_filedir_kbd, FMGR_PATH_MAX, "%s/kbd/", ATARI.atari_home_dir);
    snprintf(user_filedir_set, FMGR_PATH_MAX, "%s/set/", ATARI.atari_home_dir);
    read_dirs_file();
    fmgr_dirs_set = 1;
}

// What a chosen file of this kind is handed to; the loader's 0 means it was used.
static int load_chosen(const char *path, int format) {
    switch (psp_fmgr_getExtId(path)) {
    case FMGR_FORMAT_ROM: return atari_load_rom(path, 0);
    case FMGR_FORMAT_STA: return atari_load_state(path);
    case FMGR_FORMAT_KBD: return psp_kbd_load_mapping(path);
    case FMGR_FORMAT_ZIP: return format == FMGR_FORMAT_ROM ? atari_load_rom(path, 1) : 0;
    case FMGR_FORMAT_SET: return atari_load_file_settings(path);
    default: return 1;
    }
}

int psp_fmgr_menu(int format) {
    if (!fmgr_dirs_set) set_start_dirs();
    psp_kbd_wait_no_button();
    char *dir = format == FMGR_FORMAT_KBD   ? user_filedir_kbd
                : format == FMGR_FORMAT_SET ? user_filedir_set
                                            : user_filedir_rom;
    user_file_format = format == FMGR_FORMAT_KBD || format == FMGR_FORMAT_SET ? format : FMGR_FORMAT_ROM;
    char path[FMGR_PATH_MAX + FMGR_NAME_MAX];
    int result = 0;
    if (psp_file_request(path, sizeof path, dir)) {
        write_dirs_file();
        struct stat st;
        if (stat(path, &st) != 0)
            result = -1;
        else
            result = load_chosen(path, user_file_format) == 0 ? 1 : -1;
    }
    psp_kbd_wait_no_button();
    return result;
}

// ---- ZIP archives ----

constexpr uint32_t ZIP_END_SIG = 0x06054b50;     // "PK\5\6": end of the central directory
constexpr uint32_t ZIP_CENTRAL_SIG = 0x02014b50; // "PK\1\2": a central-directory header
constexpr uint32_t ZIP_LOCAL_SIG = 0x04034b50;   // "PK\3\4": a member's local header
constexpr int ZIP_END_SIZE = 22;
constexpr int ZIP_CENTRAL_SIZE = 46;
constexpr int ZIP_LOCAL_SIZE = 30;
constexpr int ZIP_COMMENT_MAX = 65535;
constexpr uint16_t ZIP_FLAG_ENCRYPTED = 0x0001;
constexpr uint16_t ZIP_FLAG_DESCRIPTOR = 0x0008; // sizes and checksum follow the data
constexpr uint16_t ZIP_STORED = 0, ZIP_DEFLATED = 8;
constexpr uint32_t ZIP_SIZE_ZIP64 = 0xFFFFFFFF; // the size is in a ZIP64 record: not read
constexpr int ZIP_EXT_MAX = 8;                  // characters of the temporary file's extension

static uint16_t get16(const uint8_t *p) {
    return (uint16_t)(p[0] | p[1] << 8);
}
static uint32_t get32(const uint8_t *p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

static void allocate_buffer(void) {
    if (pbGPBuffer == nullptr) pbGPBuffer = static_cast<uint8_t *>(Util_malloc(ZIP_BUFFER_SIZE));
}

static int read_at(FILE *fp, int64_t offset, uint8_t *buffer, size_t size) {
    return fseeko(fp, (off_t)offset, SEEK_SET) == 0 && fread(buffer, 1, size, fp) == size;
}

// The central directory as the end record states it.
struct zip_directory {
    uint32_t offset; // where it starts in the archive
    uint32_t size;   // its bytes
    int entries;     // its headers
};

// Find the end record (the last one whose central directory lies wholly before it) within the
// archive's last 64 KiB and read the central directory into pbGPBuffer; 0 when there is none.
static int read_central_directory(FILE *fp, int64_t length, zip_directory *cd) {
    const int64_t tail = length < ZIP_END_SIZE + ZIP_COMMENT_MAX ? length : ZIP_END_SIZE + ZIP_COMMENT_MAX;
    if (tail < ZIP_END_SIZE || !read_at(fp, length - tail, pbGPBuffer, (size_t)tail)) return 0;
    for (int64_t pos = tail - ZIP_END_SIZE; pos >= 0; pos--) {
        const uint8_t *end = pbGPBuffer + pos;
        if (get32(end) != ZIP_END_SIG) continue;
        const int64_t end_at = length - tail + pos;
        cd->entries = get16(end + 10);
        cd->size = get32(end + 12);
        cd->offset = get32(end + 16);
        if (cd->entries == 0 || cd->size < ZIP_CENTRAL_SIZE || cd->size > (uint32_t)ZIP_BUFFER_SIZE ||
            cd->offset > end_at || cd->size > end_at - cd->offset)
            continue; // not a usable record: look further back
        return read_at(fp, cd->offset, pbGPBuffer, cd->size);
    }
    return 0;
}

// A member as its central-directory header describes it.
struct zip_member {
    const uint8_t *name;
    uint16_t name_length;
    uint16_t flags;
    uint16_t method;
    uint32_t crc;
    uint32_t compressed;
    uint32_t size;
    uint32_t local_offset;
};

// The header at *pos of the central directory in pbGPBuffer; *pos moves to the next one.
// 0 when the header has no signature or does not fit the directory.
static int central_member(const zip_directory &cd, uint32_t *pos, zip_member *m) {
    if (cd.size - *pos < (uint32_t)ZIP_CENTRAL_SIZE) return 0;
    const uint8_t *h = pbGPBuffer + *pos;
    if (get32(h) != ZIP_CENTRAL_SIG) return 0;
    const uint32_t total = ZIP_CENTRAL_SIZE + (uint32_t)get16(h + 28) + get16(h + 30) + get16(h + 32);
    if (cd.size - *pos < total) return 0;
    m->flags = get16(h + 8);
    m->method = get16(h + 10);
    m->crc = get32(h + 16);
    m->compressed = get32(h + 20);
    m->size = get32(h + 24);
    m->name_length = get16(h + 28);
    m->local_offset = get32(h + 42);
    m->name = h + ZIP_CENTRAL_SIZE;
    *pos += total;
    return 1;
}

static int accepted(const char *name, const char *const *extensions) {
    for (const char *const *ext = extensions; ext && *ext; ext++)
        if (has_extension(name, *ext)) return 1;
    return 0;
}

int zip_dir(zip_info_t *info) {
    FILE *fp = Util_fopenRegular(info->archive, "rb");
    if (fp == nullptr) return ZIP_ERR_OPEN;
    allocate_buffer();
    zip_directory cd;
    const int64_t length = Util_flen(fp);
    const int found = length > 0 && read_central_directory(fp, length, &cd);
    fclose(fp);
    if (!found) return ZIP_ERR_DIR;
    free(info->members);
    info->members = static_cast<uint8_t *>(Util_malloc(cd.size));
    info->members_size = 0;
    info->count = 0;
    uint32_t pos = 0;
    for (int i = 0; i < cd.entries; i++) {
        zip_member m;
        if (!central_member(cd, &pos, &m)) return ZIP_ERR_DIR;
        char name[FMGR_NAME_MAX];
        if (m.name_length >= sizeof name || memchr(m.name, 0, m.name_length))
            continue; // not a name we can use
        memcpy(name, m.name, m.name_length);
        name[m.name_length] = '\0';
        if (!accepted(name, info->extensions)) continue;
        uint8_t *at = info->members + info->members_size; // name, 0, offset: at most the header's size
        memcpy(at, name, m.name_length + 1u);
        at += m.name_length + 1u;
        for (int b = 0; b < 4; b++)
            at[b] = (uint8_t)(m.local_offset >> (8 * b));
        info->members_size += m.name_length + 5u;
        info->count++;
    }
    return info->count > 0 ? ZIP_OK : ZIP_ERR_NONE;
}

// The central-directory description of the member whose local header is at offset.
static int find_member(FILE *fp, int64_t length, uint32_t offset, zip_member *m) {
    zip_directory cd;
    if (!read_central_directory(fp, length, &cd)) return 0;
    uint32_t pos = 0;
    for (int i = 0; i < cd.entries; i++) {
        if (!central_member(cd, &pos, m)) return 0;
        if (m->local_offset == offset) return 1;
    }
    return 0;
}

// Bytes free for an unprivileged writer where the temporary file goes.
static uint64_t free_space(void) {
    struct statvfs vfs;
    if (statvfs(ATARI.atari_home_dir, &vfs) != 0) return 0;
    return (uint64_t)vfs.f_bavail * vfs.f_frsize;
}

// Whether the member can be extracted as its central header states it, and where its data
// starts: its local header agrees, its data lies within the archive, its method is known and
// its size fits the temporary directory.
static int check_member(FILE *fp, int64_t length, const zip_member &m, int64_t *data) {
    if ((m.flags & ZIP_FLAG_ENCRYPTED) || (m.method != ZIP_STORED && m.method != ZIP_DEFLATED)) return 0;
    if (m.compressed == ZIP_SIZE_ZIP64 || m.size == ZIP_SIZE_ZIP64 || m.size > ZIP_MEMBER_MAX) return 0;
    if (m.method == ZIP_STORED && m.compressed != m.size) return 0;
    if (m.size > free_space()) return 0;
    uint8_t h[ZIP_LOCAL_SIZE];
    if ((int64_t)m.local_offset + ZIP_LOCAL_SIZE > length || !read_at(fp, m.local_offset, h, sizeof h))
        return 0;
    if (get32(h) != ZIP_LOCAL_SIG || get16(h + 8) != m.method) return 0;
    const int sizes_follow = (get16(h + 6) & ZIP_FLAG_DESCRIPTOR) != 0;
    if (!sizes_follow && (get32(h + 14) != m.crc || get32(h + 18) != m.compressed || get32(h + 22) != m.size))
        return 0; // the two headers disagree
    *data = (int64_t)m.local_offset + ZIP_LOCAL_SIZE + get16(h + 26) + get16(h + 28);
    return *data + m.compressed <= length;
}

// Where extracted bytes go: counted against the member's stated size and summed.
struct zip_output {
    FILE *fp;
    uint32_t limit;   // the stated size
    uint32_t written; // bytes written so far
    uLong crc;        // their checksum
};

static int put(zip_output *o, const uint8_t *bytes, uInt n) {
    if (n > o->limit - o->written) return 0; // more than stated: the header lies
    o->written += n;
    o->crc = crc32(o->crc, bytes, n);
    return fwrite(bytes, 1, n, o->fp) == n;
}

static uInt piece_of(uint32_t left) {
    return left < (uint32_t)ZIP_PIECE ? (uInt)left : (uInt)ZIP_PIECE;
}

static int copy_stored(FILE *fp, uint32_t left, zip_output *o) {
    while (left > 0) {
        const uInt piece = piece_of(left);
        if (fread(pbGPBuffer, 1, piece, fp) != piece || !put(o, pbGPBuffer, piece)) return 0;
        left -= piece;
    }
    return 1;
}

// Raw deflate data, read in pieces into the first half of the buffer and inflated into the
// second half; 1 when the stream ended within the compressed size.
static int inflate_member(FILE *fp, uint32_t left, zip_output *o) {
    z_stream s;
    memset(&s, 0, sizeof s);
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK) return 0;
    uint8_t *in = pbGPBuffer, *out = pbGPBuffer + ZIP_BUFFER_SIZE / 2;
    int ret = Z_OK, ok = 1;
    while (ok && ret != Z_STREAM_END && left > 0) {
        const uInt piece = piece_of(left);
        if (fread(in, 1, piece, fp) != piece) break;
        left -= piece;
        s.next_in = in;
        s.avail_in = piece;
        do {
            s.next_out = out;
            s.avail_out = ZIP_PIECE;
            ret = inflate(&s, Z_NO_FLUSH);
            ok = (ret == Z_OK || ret == Z_STREAM_END || ret == Z_BUF_ERROR) &&
                 put(o, out, ZIP_PIECE - s.avail_out);
        } while (ok && s.avail_out == 0 && ret != Z_STREAM_END);
    }
    inflateEnd(&s);
    return ok && ret == Z_STREAM_END;
}

// Copy or inflate the member's data from fp into out; 1 when exactly its stated size with its
// stated checksum came out.
static int extract_data(FILE *fp, const zip_member &m, FILE *out) {
    zip_output o = {out, m.size, 0, crc32(0, Z_NULL, 0)};
    const int ok =
        m.method == ZIP_STORED ? copy_stored(fp, m.compressed, &o) : inflate_member(fp, m.compressed, &o);
    return ok && o.written == m.size && o.crc == m.crc;
}

// Create path anew for writing: a file or link of that name is removed first, and a link put
// there meanwhile is not followed.
static FILE *create_new(const char *path) {
    unlink(path);
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    FILE *fp = fdopen(fd, "wb");
    if (fp == nullptr) close(fd);
    return fp;
}

static int plain_extension(const char *ext) {
    const size_t n = strlen(ext);
    if (n == 0 || n > (size_t)ZIP_EXT_MAX) return 0;
    for (size_t i = 0; i < n; i++)
        if (!((ext[i] >= 'a' && ext[i] <= 'z') || (ext[i] >= 'A' && ext[i] <= 'Z') ||
              (ext[i] >= '0' && ext[i] <= '9')))
            return 0;
    return 1;
}

int zip_extract(const char *archive, char *result, size_t result_size, uint32_t offset, const char *ext) {
    if (!plain_extension(ext)) return ZIP_ERR_EXTRACT;
    const int n = snprintf(result, result_size, "%s/unzip.%s", ATARI.atari_home_dir, ext);
    if (n < 0 || (size_t)n >= result_size) return ZIP_ERR_EXTRACT;
    FILE *fp = Util_fopenRegular(archive, "rb");
    if (fp == nullptr) return ZIP_ERR_EXTRACT;
    allocate_buffer();
    const int64_t length = Util_flen(fp);
    zip_member m;
    int64_t data = 0;
    int ok = length > 0 && find_member(fp, length, offset, &m) && check_member(fp, length, m, &data) &&
             fseeko(fp, (off_t)data, SEEK_SET) == 0;
    if (ok) {
        FILE *out = create_new(result);
        ok = out != nullptr && extract_data(fp, m, out);
        if (out != nullptr && fclose(out) != 0) ok = 0;
        if (out != nullptr && !ok) unlink(result);
    }
    fclose(fp);
    return ok ? ZIP_OK : ZIP_ERR_EXTRACT;
}

// ---- Starting software ----

void atari_forget_program(void) {
    if (atari_program_fd >= 0) close(atari_program_fd);
    atari_program_fd = -1;
}

void atari_keep_program(const char *name) {
    atari_forget_program();
    if (bin_file == nullptr) return; // not an executable or BASIC program
    atari_program_fd = fcntl(fileno(bin_file), F_DUPFD_CLOEXEC, 0);
    Util_strlcpy(atari_program_name, name, sizeof atari_program_name);
}

int atari_arm_program(void) {
    if (atari_program_fd < 0 || (drive_status[0] != DRIVE_OFF && drive_status[0] != DRIVE_EMPTY)) return 0;
    const int fd = fcntl(atari_program_fd, F_DUPFD_CLOEXEC, 0);
    FILE *fp = fd < 0 ? nullptr : fdopen(fd, "rb");
    if (fp == nullptr) {
        if (fd >= 0) close(fd);
        return 0;
    }
    return BIN_ArmFile(fp, atari_program_name);
}

static bool is_disk_type(int type) {
    return type == FILETYPE_ATR || type == FILETYPE_XFD || type == FILETYPE_ATR_GZ ||
           type == FILETYPE_XFD_GZ || type == FILETYPE_DCM;
}

// The first software member of the archive, extracted, opened and removed again; 0 on success.
static int load_from_archive(const char *path) {
    Util_strlcpy(zip_info.archive, path, sizeof zip_info.archive);
    zip_info.extensions = fmgr_software_extensions;
    if (zip_dir(&zip_info) != ZIP_OK) return 1;
    const uint8_t *at = zip_info.members;
    for (int i = 0; i < zip_info.count; i++) {
        const char *name = reinterpret_cast<const char *>(at);
        at += strlen(name) + 1;
        const uint32_t offset = get32(at);
        at += 4;
        if (psp_fmgr_getExtId(name) != FMGR_FORMAT_ROM) continue;
        zip_info.offset = offset;
        char temp[FMGR_PATH_MAX];
        if (zip_extract(path, temp, sizeof temp, offset, strrchr(name, '.') + 1) != ZIP_OK) return 1;
        // A disk is mounted read-only: its file is a copy that is removed at once, so nothing
        // written to it could be kept (and no state file names it).
        const int type = Zelmorix_OpenFile(temp, 1, 1, 1);
        unlink(temp); // an image the drive mounted stays readable through its open file
        if (type == 0) return 1;
        if (is_disk_type(type))
            Aprint("%s from a ZIP archive is mounted read-only: changes are not kept", name);
        atari_keep_program(name);
        atari_save_name_of_file(name);
        return 0;
    }
    return 1;
}

// The game's own mapping and settings files, each only when it exists.
static void load_game_files(void) {
    atari_kbd_load();
    atari_load_settings();
}

int atari_load_rom(const char *path, int archive) {
    if (archive) {
        if (load_from_archive(path) != 0) return 1;
        load_game_files();
        return 0;
    }
    LoadFile file;
    if (!Zelmorix_OpenLoadFile(path, 0, &file)) return 1;
    return atari_load_open_rom(&file);
}

int atari_load_open_rom(LoadFile *file) {
    if (Zelmorix_LoadFile(file, 1, 1) == 0) return 1;
    atari_keep_program(file->name);
    atari_save_name_of_file(file->name);
    load_game_files();
    return 0;
}
