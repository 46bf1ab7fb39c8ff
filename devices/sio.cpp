// Disk drives on the serial bus: the drive table, mounting ATR, raw and compressed images, the
// sector access shared by both paths, the patched serial I/O entry (disks and cassette), the
// byte-by-byte serial path with a drive's delays, and the drives' state-file section.
// Images are read and written in place; every sector write is flushed to the host file at
// once, so a written disk survives however the program ends. An image is opened once, only as a
// regular file, and from then on used through that open file alone (a format truncates and
// rewrites it; its name is not opened again). Geometries are bounded by the bus's 16-bit
// sector numbers and, for a header that claims more than its file holds, by the largest real
// floppy. A state file's names are untrusted: only disk images are remounted, and read-write
// only when they lie in the state file's own directory or the user mounted them read-write.
#include "devices/sio.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/statesav.h"
#include "devices/binload.h"
#include "devices/cassette.h"
#include "devices/compfile.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

char sio_filename[SIO_MAX_DRIVES][UTIL_PATH_SIZE];
int drive_status[SIO_MAX_DRIVES];
int header_size[SIO_MAX_DRIVES];
int sectorsize[SIO_MAX_DRIVES];
int sectorcount[SIO_MAX_DRIVES];
int boot_sectors_type[SIO_MAX_DRIVES];
int format_sectorsize[SIO_MAX_DRIVES];
int format_sectorcount[SIO_MAX_DRIVES];
int io_success[SIO_MAX_DRIVES];
int TransferStatus = XFER_IDLE;
uint8_t CommandFrame[5];
int CommandIndex = 0;
uint8_t DataBuffer[256 + 3];
int DataIndex = 0;
int ExpectedBytes = 0;
int delay_counter = 0;
int last_ypos = 0;
int sio_last_op = 0;
int sio_last_op_time = 0;
int sio_last_drive = 0;
int sio_last_sector = 0;
char sio_status[256];
char sio_abspath[SIO_MAX_DRIVES][UTIL_PATH_SIZE];
int sio_unpacked[SIO_MAX_DRIVES];
int sio_untrusted[SIO_MAX_DRIVES];
char sio_user_paths[SIO_USER_PATHS][UTIL_PATH_SIZE];
int sio_user_path_count = 0;
FILE *disk[SIO_MAX_DRIVES];

constexpr int ATR_HEADER_SIZE = 16;    // bytes before the first sector of an ATR image
constexpr uint8_t ATR_MAGIC_LO = 0x96; // the ATR magic $0296, low byte first
constexpr uint8_t ATR_MAGIC_HI = 0x02;
constexpr int ATR_WRITE_PROTECT = 15;   // header byte: nonzero = write-protected
constexpr long RAW_SINGLE_MAX = 133120; // largest raw image with 128-byte sectors (1040 sectors)
constexpr long BOOT_PROBE_AT = 400;     // where the 384 bytes after three boot sectors lie in an ATR
constexpr int BOOT_PROBE_SIZE = 384;    // three 128-byte sectors' worth
constexpr int DEFAULT_SECTORS = 720;    // format geometry after start-up
constexpr int ENHANCED_SECTORS = 1040;  // sectors of an enhanced-density disk
constexpr int SECTOR1_DELAY = 3200;     // scanlines between two reads of sector 1

// Device control block of the OS's serial I/O call.
constexpr uint16_t DDEVIC = 0x0300;       // device bus ID
constexpr uint16_t DUNIT = 0x0301;        // unit number
constexpr uint16_t DCOMND = 0x0302;       // command
constexpr uint16_t DSTATS = 0x0303;       // result status
constexpr uint16_t DBUFLO = 0x0304;       // buffer address (word)
constexpr uint16_t DBYTLO = 0x0308;       // buffer length (word)
constexpr uint16_t DAUX1 = 0x030a;        // sector number low / cassette options
constexpr uint16_t DAUX2 = 0x030b;        // sector number high / cassette gap type
constexpr uint16_t CRITIC = 0x0042;       // the OS's critical-section flag
constexpr uint8_t DEVICE_DISK = 0x31;     // bus ID of drive 1 (drives 1-8: $31-$38)
constexpr uint8_t DEVICE_CASSETTE = 0x60; // bus ID of the cassette
// Error codes the OS expects in DSTATS and Y.
constexpr uint8_t STATUS_OK = 1;        // success
constexpr uint8_t STATUS_TIMEOUT = 138; // the device did not answer
constexpr uint8_t STATUS_NAK = 144;     // the device refused the command
constexpr uint8_t STATUS_ERROR = 146;   // the device reported an error

// Serial-path delays in scanlines.
constexpr int ACK_LINES = 44;        // command or data frame received -> first answer byte
constexpr int FRAME_START_LINES = 8; // acknowledgement -> data frame, first -> second frame byte
constexpr int READ_START_LINES = 32; // acknowledgement of a sector read -> its data frame
constexpr int LIGHT_FRAMES = 10;     // drawn frames the light shows a serial-path transfer

// Drive commands.
constexpr uint8_t CMD_FORMAT = '!';         // format with the drive's geometry
constexpr uint8_t CMD_FORMAT_HS = 0xa1;     // the same at high speed
constexpr uint8_t CMD_FORMAT_ENH = '"';     // format enhanced density
constexpr uint8_t CMD_FORMAT_ENH_HS = 0xa2; // the same at high speed
constexpr uint8_t CMD_READ_CONFIG = 'N';    // read the configuration block
constexpr uint8_t CMD_WRITE_CONFIG = 'O';   // write the configuration block
constexpr uint8_t CMD_PUT = 'P';            // write a sector without verify
constexpr uint8_t CMD_PUT_HS = 0xd0;        // the same at high speed
constexpr uint8_t CMD_READ = 'R';           // read a sector
constexpr uint8_t CMD_READ_HS = 0xd2;       // the same at high speed
constexpr uint8_t CMD_STATUS = 'S';         // read the drive status
constexpr uint8_t CMD_WRITE = 'W';          // write a sector with verify
constexpr uint8_t CMD_WRITE_HS = 0xd7;      // the same at high speed
constexpr int CONFIG_SIZE = 12;             // bytes of the configuration block
constexpr int STATUS_SIZE = 4;              // bytes of the drive status

static bool is_read(uint8_t cmd) {
    return cmd == CMD_READ || cmd == CMD_READ_HS;
}
static bool is_write(uint8_t cmd) {
    return cmd == CMD_WRITE || cmd == CMD_PUT || cmd == CMD_WRITE_HS || cmd == CMD_PUT_HS;
}
static bool is_format(uint8_t cmd) {
    return cmd == CMD_FORMAT || cmd == CMD_FORMAT_HS;
}
static bool is_format_enhanced(uint8_t cmd) {
    return cmd == CMD_FORMAT_ENH || cmd == CMD_FORMAT_ENH_HS;
}

// ---- Drive table ----

static void set_name(int unit, const char *name) {
    Util_strlcpy(sio_filename[unit], name, UTIL_PATH_SIZE);
}

// Close a drive's image (an unpacked copy vanishes with it: it was unlinked when made).
static void close_image(int unit) {
    if (disk[unit] != nullptr) {
        fclose(disk[unit]);
        disk[unit] = nullptr;
    }
    sio_abspath[unit][0] = '\0';
    sio_unpacked[unit] = 0;
    sio_untrusted[unit] = 0;
}

int SIO_Initialise(int *, char *[]) {
    for (int i = 0; i < SIO_MAX_DRIVES; i++) {
        close_image(i);
        set_name(i, "Off");
        drive_status[i] = DRIVE_OFF;
        header_size[i] = 0;
        sectorsize[i] = 128;
        sectorcount[i] = 0;
        boot_sectors_type[i] = BOOT_LOGICAL;
        format_sectorsize[i] = 128;
        format_sectorcount[i] = DEFAULT_SECTORS;
        io_success[i] = 0;
    }
    TransferStatus = XFER_IDLE;
    CommandIndex = DataIndex = ExpectedBytes = 0;
    delay_counter = 0;
    last_ypos = 0;
    sio_user_path_count = 0;
    return 1;
}

void SIO_Dismount(int diskno) {
    if (diskno < 1 || diskno > SIO_MAX_DRIVES) return;
    close_image(diskno - 1);
    drive_status[diskno - 1] = DRIVE_EMPTY;
    set_name(diskno - 1, "Empty");
}

void SIO_DisableDrive(int diskno) {
    if (diskno < 1 || diskno > SIO_MAX_DRIVES) return;
    close_image(diskno - 1);
    drive_status[diskno - 1] = DRIVE_OFF;
    set_name(diskno - 1, "Off");
}

void SIO_Exit(void) {
    for (int d = 1; d <= SIO_MAX_DRIVES; d++)
        SIO_Dismount(d);
}

// ---- Mounting ----

// An anonymous temporary file for an unpacked image, made in TMPDIR (or /tmp) and unlinked at
// once: it takes no name in the file system and disappears when the drive closes it, also when
// the program ends in any way.
static FILE *unpack_file(void) {
    const char *dir = getenv("TMPDIR");
    if (dir == nullptr || dir[0] == '\0') dir = "/tmp";
    char name[UTIL_PATH_SIZE];
    if (snprintf(name, sizeof(name), "%s/zelmorix_disk_XXXXXX", dir) >= (int)sizeof(name)) return nullptr;
    int fd = mkstemp(name);
    if (fd < 0) return nullptr;
    unlink(name);
    FILE *fp = fdopen(fd, "w+b");
    if (fp == nullptr) close(fd);
    return fp;
}

static bool read_header(FILE *fp, uint8_t *header) {
    rewind(fp);
    return fread(header, 1, ATR_HEADER_SIZE, fp) == ATR_HEADER_SIZE;
}

static bool is_gzip(const uint8_t *h) {
    return h[0] == 0x1f && h[1] == 0x8b;
}
static bool is_dcm(const uint8_t *h) {
    return h[0] == 0xf9 || h[0] == 0xfa;
}
static bool is_atr(const uint8_t *h) {
    return h[0] == ATR_MAGIC_LO && h[1] == ATR_MAGIC_HI;
}

// The image size an ATR header gives, in 128-byte units.
static int64_t atr_units128(const uint8_t *h) {
    uint32_t units = (uint32_t)h[2] | ((uint32_t)h[3] << 8) | ((uint32_t)h[6] << 16) | ((uint32_t)h[7] << 24);
    return units / 8;
}

// The sector count an ATR header claims; not bounded.
static int64_t atr_claimed_count(const uint8_t *h, int sector_size) {
    int64_t n = atr_units128(h);
    if (sector_size == 128) return n;
    return (n & 1) ? (n + 3) / 2 : n / 2; // odd: three boot sectors of 128 bytes
}

// Whole sectors that `bytes` bytes of sector data hold in the given layout.
static int64_t sectors_held(int64_t bytes, int size, int boot_type) {
    if (bytes <= 0) return 0;
    if (size == 128) return bytes / 128;
    int64_t boot_area = boot_type == BOOT_LOGICAL ? 384 : 768;
    if (bytes < boot_area) {
        int64_t n = bytes / (boot_type == BOOT_PHYSICAL ? 256 : 128);
        return n < 3 ? n : 3;
    }
    return 3 + (bytes - boot_area) / size;
}

// A disk's sector count, bounded: never more than the bus can address, and a header that claims
// more sectors than its file holds is believed only up to the largest real floppy (or what the
// file holds, when that is more). Sectors beyond the end of a short image read as zeros, and a
// format cannot grow a small file beyond a real disk.
static int bounded_count(int64_t claimed, int64_t held) {
    int64_t n = claimed;
    if (n > held) n = std::min(n, std::max(held, (int64_t)SIO_FLOPPY_MAX_SECTORS));
    return (int)std::min(n, (int64_t)SIO_MAX_SECTORS);
}

// The geometry of an image from its header or its length; false for an image that cannot be
// mounted.
struct Geometry {
    int header_size, sectorsize, sectorcount, boot_type;
    bool write_protected;
};

static bool atr_geometry(FILE *fp, const uint8_t *h, Geometry *g) {
    g->header_size = ATR_HEADER_SIZE;
    g->sectorsize = h[4] | (h[5] << 8);
    if (g->sectorsize != 128 && g->sectorsize != 256) return false;
    g->write_protected = h[ATR_WRITE_PROTECT] != 0;
    int64_t claimed = atr_claimed_count(h, g->sectorsize);
    g->boot_type = BOOT_LOGICAL;
    if (g->sectorsize == 256 && (atr_units128(h) & 1) == 0) { // even: the boot sectors' layout is probed
        uint8_t probe[BOOT_PROBE_SIZE];
        if (fseek(fp, BOOT_PROBE_AT, SEEK_SET) != 0 ||
            fread(probe, 1, BOOT_PROBE_SIZE, fp) != BOOT_PROBE_SIZE)
            return false;
        bool zero = true;
        for (uint8_t b : probe)
            zero = zero && b == 0;
        g->boot_type = zero ? BOOT_PADDED : BOOT_PHYSICAL;
    }
    int64_t held = sectors_held(Util_flen(fp) - ATR_HEADER_SIZE, g->sectorsize, g->boot_type);
    g->sectorcount = bounded_count(claimed, held);
    return true;
}

static void raw_geometry(FILE *fp, Geometry *g) {
    int64_t s = Util_flen(fp);
    g->header_size = 0;
    g->write_protected = false;
    g->boot_type = BOOT_LOGICAL;
    int64_t count;
    if (s > RAW_SINGLE_MAX) {
        g->sectorsize = 256;
        if (s % 256) {
            count = (s + BOOT_PROBE_SIZE) / 256;
        } else {
            g->boot_type = BOOT_PHYSICAL;
            count = s / 256;
        }
    } else {
        g->sectorsize = 128;
        count = s / 128;
    }
    g->sectorcount = bounded_count(count, count);
}

// The geometry of an open image whose first 16 bytes are header: ATR or raw.
static bool image_geometry(FILE *fp, const uint8_t *header, Geometry *g) {
    if (is_atr(header)) return atr_geometry(fp, header, g);
    raw_geometry(fp, g);
    return true;
}

// Replace an open gzip or DCM image by an unpacked copy (read-only from then on); false when
// it cannot be unpacked (fp is closed then). Only the open file is read, never its name again.
static bool unpack(FILE **fp, const char *filename, uint8_t *header, bool *read_only) {
    if (is_gzip(header)) {
        FILE *copy = unpack_file();
        bool ok = copy != nullptr && CompressedFile_ExtractGZFile(*fp, filename, copy);
        fclose(*fp);
        *fp = copy;
        if (!ok || !read_header(copy, header)) {
            if (copy != nullptr) fclose(copy);
            return false;
        }
        *read_only = true;
    }
    if (is_dcm(header)) {
        FILE *atr = unpack_file();
        if (atr == nullptr) {
            fclose(*fp);
            return false;
        }
        rewind(*fp);
        bool ok = CompressedFile_DCMtoATR(*fp, atr) != 0;
        fclose(*fp);
        *fp = atr;
        if (!ok || !read_header(atr, header)) {
            fclose(atr);
            return false;
        }
        *read_only = true;
    }
    return true;
}

// The path made absolute against the current directory (links are not resolved: the name stays
// the one the user gave; without a current directory it stays as given); false when it does
// not fit.
static bool absolute_path(const char *path, char *result) {
    char cwd[UTIL_PATH_SIZE];
    if (path[0] == '/' || getcwd(cwd, sizeof(cwd)) == nullptr) {
        Util_strlcpy(result, path, UTIL_PATH_SIZE);
        return true;
    }
    while (path[0] == '.' && path[1] == '/')
        path += 2;
    return snprintf(result, UTIL_PATH_SIZE, "%s%s%s", cwd, strcmp(cwd, "/") ? "/" : "", path) <
           UTIL_PATH_SIZE;
}

static bool same_file(FILE *a, FILE *b) {
    struct stat sa, sb;
    return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// The real path (every link resolved) of the file open as fp under the name path; false when
// the name no longer leads to that file.
static bool real_path_of(FILE *fp, const char *path, char *real) {
    char *r = realpath(path, nullptr);
    if (r == nullptr) return false;
    struct stat named, open;
    bool same = strlen(r) < (size_t)UTIL_PATH_SIZE && stat(r, &named) == 0 && fstat(fileno(fp), &open) == 0 &&
                named.st_dev == open.st_dev && named.st_ino == open.st_ino;
    if (same) Util_strlcpy(real, r, UTIL_PATH_SIZE);
    free(r);
    return same;
}

static bool user_mounted(const char *real) {
    for (int i = 0; i < sio_user_path_count; i++)
        if (strcmp(sio_user_paths[i], real) == 0) return true;
    return false;
}

static void remember_user_path(const char *real) {
    if (user_mounted(real)) return;
    if (sio_user_path_count == SIO_USER_PATHS) { // the oldest goes
        memmove(sio_user_paths[0], sio_user_paths[1], sizeof(sio_user_paths[0]) * (SIO_USER_PATHS - 1));
        sio_user_path_count--;
    }
    Util_strlcpy(sio_user_paths[sio_user_path_count++], real, UTIL_PATH_SIZE);
}

// Extensions of disk image files, in either case.
static bool has_image_extension(const char *path) {
    static const char *const extensions[] = {"atr", "xfd", "dcm", "atz", "xfz", "gz"};
    const char *dot = strrchr(path, '.');
    if (dot == nullptr || strchr(dot, '/') != nullptr) return false;
    for (const char *e : extensions)
        if (strcasecmp(dot + 1, e) == 0) return true;
    return false;
}

// Sizes of raw images of real disks.
static constexpr int64_t raw_disk_sizes[] = {
    92160,  // 720 x 128: single density
    133120, // 1040 x 128: enhanced density
    183936, // 720 x 256, boot sectors of 128 bytes: double density
    184320, // 720 x 256 in whole slots (also 1440 x 128)
    368256, // 1440 x 256, boot sectors of 128 bytes: double-sided double density
    368640, // 1440 x 256 in whole slots
    736896, // 2880 x 256, boot sectors of 128 bytes: 80 tracks, two sides
    737280, // 2880 x 256 in whole slots
};

int SIO_HasImageExtension(const char *path) {
    return has_image_extension(path);
}

int SIO_IsRawDiskSize(int64_t length) {
    for (int64_t s : raw_disk_sizes)
        if (length == s) return 1;
    return 0;
}

// Whether a file a state names is a disk image: a compressed image, an ATR whose header has the
// magic, a sector size of 128 or 256 and 1 to 65535 sectors, or a raw image with an image's
// extension and the size of a real disk.
static bool is_disk_image(FILE *fp, const uint8_t *h, const char *path) {
    if (is_gzip(h) || is_dcm(h)) return true;
    if (is_atr(h)) {
        int size = h[4] | (h[5] << 8);
        if (size != 128 && size != 256) return false;
        int64_t count = atr_claimed_count(h, size);
        return count >= 1 && count <= SIO_MAX_SECTORS;
    }
    return has_image_extension(path) && SIO_IsRawDiskSize(Util_flen(fp));
}

// The image lies in dir itself (the directory of its real path) and has no other name: a hard
// link may be a file from anywhere.
static bool lies_in(FILE *fp, const char *real, const char *dir) {
    struct stat st;
    if (dir == nullptr || fstat(fileno(fp), &st) != 0 || st.st_nlink != 1) return false;
    char image_dir[UTIL_PATH_SIZE];
    Util_splitpath(real, image_dir, nullptr);
    return strcmp(image_dir, dir) == 0;
}

// Open an image a state file names: read-only, and only when it is a disk image; read-write
// (through a second descriptor that must be the same file) only when it lies in the state's
// directory or the user mounted it read-write. Null when it is skipped (with the message).
static FILE *open_for_state(const char *filename, const char *state_dir, bool *read_only, bool *untrusted) {
    FILE *fp = Util_fopenRegular(filename, "rb");
    if (fp == nullptr) {
        Aprint("Disk image %s of the state file not mounted: %s", filename, Util_OpenError(errno));
        return nullptr;
    }
    uint8_t h[ATR_HEADER_SIZE];
    if (!read_header(fp, h) || !is_disk_image(fp, h, filename)) {
        Aprint("%s of the state file is not a disk image: not mounted", filename);
        fclose(fp);
        return nullptr;
    }
    if (*read_only || is_gzip(h) || is_dcm(h)) return fp; // compressed: a read-only copy anyway
    char real[UTIL_PATH_SIZE];
    if (!real_path_of(fp, filename, real) || !(user_mounted(real) || lies_in(fp, real, state_dir))) {
        Aprint("%s lies outside the state file's directory: mounted read-only", filename);
        *read_only = *untrusted = true;
        return fp;
    }
    FILE *rw = Util_fopenRegular(real, "rb+");
    if (rw != nullptr && same_file(rw, fp)) {
        fclose(fp);
        return rw;
    }
    if (rw != nullptr) fclose(rw);
    *read_only = true; // cannot be written, as for any mount
    return fp;
}

// How a mount came about: the user's (command line, menus, disk sets), the drives' own
// (rotating, which keeps each image's protection) or a state file's.
enum class Origin { User, Drives, State };

// Mount filename in the drive; `given`, when not null, is the file already open under that
// name (read-only when read_only is set), which is taken in place of opening the name and is
// kept or closed.
static int mount(int diskno, const char *filename, bool read_only, Origin origin, const char *state_dir,
                 FILE *given = nullptr) {
    char abs[UTIL_PATH_SIZE];
    bool usable = diskno >= 1 && diskno <= SIO_MAX_DRIVES && strlen(filename) < (size_t)UTIL_PATH_SIZE;
    if (usable && disk[diskno - 1] != nullptr) SIO_Dismount(diskno);
    if (!usable || !absolute_path(filename, abs)) {
        if (given != nullptr) fclose(given);
        return 0;
    }
    int unit = diskno - 1;

    bool untrusted = false;
    FILE *fp = nullptr;
    if (given != nullptr) {
        fp = given;
    } else if (origin == Origin::State) {
        fp = open_for_state(filename, state_dir, &read_only, &untrusted);
    } else {
        fp = read_only ? nullptr : Util_fopenRegular(filename, "rb+");
        if (fp == nullptr) {
            fp = Util_fopenRegular(filename, "rb");
            read_only = true;
        }
    }
    if (fp == nullptr) return 0;
    uint8_t header[ATR_HEADER_SIZE];
    if (!read_header(fp, header)) {
        fclose(fp);
        return 0;
    }
    bool packed = is_gzip(header) || is_dcm(header);
    if (!unpack(&fp, filename, header, &read_only)) return 0;
    Geometry g;
    if (!image_geometry(fp, header, &g)) {
        fclose(fp);
        return 0;
    }
    disk[unit] = fp;
    header_size[unit] = g.header_size;
    sectorsize[unit] = g.sectorsize;
    sectorcount[unit] = g.sectorcount;
    boot_sectors_type[unit] = g.boot_type;
    format_sectorsize[unit] = g.sectorsize;
    format_sectorcount[unit] = g.sectorcount;
    drive_status[unit] = read_only || g.write_protected ? DRIVE_READ_ONLY : DRIVE_READ_WRITE;
    set_name(unit, filename);
    Util_strlcpy(sio_abspath[unit], abs, UTIL_PATH_SIZE);
    sio_unpacked[unit] = packed;
    sio_untrusted[unit] = untrusted;
    char real[UTIL_PATH_SIZE];
    if (origin == Origin::User && drive_status[unit] == DRIVE_READ_WRITE && real_path_of(fp, filename, real))
        remember_user_path(real);
    return 1;
}

int SIO_Mount(int diskno, const char *filename, int b_open_readonly) {
    return mount(diskno, filename, b_open_readonly != 0, Origin::User, nullptr);
}

int SIO_MountFile(int diskno, FILE *fp, const char *filename, int read_only) {
    if (fp == nullptr) return 0;
    return mount(diskno, filename, read_only != 0, Origin::User, nullptr, fp);
}

// A name that stands for an image (not one of the names of a drive without one).
static bool names_image(const char *name) {
    return strcmp(name, "None") != 0 && strcmp(name, "Off") != 0 && strcmp(name, "Empty") != 0;
}

// Mount an image moved by the rotation: read-write if possible, except that an image a state
// file named from elsewhere stays read-only (and untrusted) wherever it goes.
static int remount_moved(int diskno, const char *name, bool untrusted) {
    if (!mount(diskno, name, untrusted, Origin::Drives, nullptr)) return 0;
    sio_untrusted[diskno - 1] = untrusted;
    return 1;
}

int Rotate_Disks(void) {
    static_assert(sizeof(sio_filename[0]) == UTIL_PATH_SIZE, "names are copied whole");
    char names[SIO_MAX_DRIVES][UTIL_PATH_SIZE];
    bool untrusted[SIO_MAX_DRIVES];
    for (int i = 0; i < SIO_MAX_DRIVES; i++) {
        memcpy(names[i], sio_filename[i], UTIL_PATH_SIZE);
        untrusted[i] = disk[i] != nullptr && sio_untrusted[i];
        if (disk[i] != nullptr) SIO_Dismount(i + 1);
    }
    int ok = 1, highest = 0;
    for (int i = 1; i < SIO_MAX_DRIVES; i++) {
        if (!names_image(names[i])) continue;
        if (!remount_moved(i, names[i], untrusted[i])) ok = 0; // drive i + 1's image into drive i
        highest = i + 1;
    }
    // Drive 1's image goes to the highest drive that had one (back to drive 1 when none did).
    // A drive 1 without an image leaves that drive empty; the rotation then counts as failed.
    int target = highest ? highest : 1;
    if (names_image(names[0])) {
        if (!remount_moved(target, names[0], untrusted[0])) ok = 0;
    } else if (highest) {
        ok = 0;
    }
    return ok;
}

// ---- Sector access ----

// Bytes of a sector: the boot sectors 1-3 are always 128 bytes.
static int sector_length(int unit, int sector) {
    return sector <= 3 ? 128 : sectorsize[unit];
}

static int64_t sector_position(int unit, int sector) {
    int64_t h = header_size[unit];
    int type = boot_sectors_type[unit];
    if (sector <= 3) return h + (int64_t)(sector - 1) * (type == BOOT_PHYSICAL ? 256 : 128);
    int64_t boot_area = type == BOOT_LOGICAL ? 384 : 768;
    return h + (int64_t)(sector - 4) * sectorsize[unit] + boot_area;
}

static bool seek_sector(int unit, int sector) {
    int64_t pos = sector_position(unit, sector);
    if (pos > (int64_t)std::numeric_limits<off_t>::max()) return false;
    return fseeko(disk[unit], (off_t)pos, SEEK_SET) == 0;
}

static void record_operation(int op, int unit, int sector) {
    sio_last_op_time = 1;
    sio_last_op = op;
    sio_last_drive = unit + 1;
    sio_last_sector = sector;
    snprintf(sio_status, sizeof(sio_status), "%d: %d", unit + 1, sector);
}

int ReadSector(int unit, int sector, uint8_t *buffer) {
    if (start_binloading) return BIN_loader_start(buffer);
    io_success[unit] = -1;
    if (drive_status[unit] == DRIVE_OFF) return SIO_NO_RESPONSE;
    if (disk[unit] == nullptr) return SIO_NAK;
    if (sector < 1 || sector > sectorcount[unit]) return SIO_ERROR;
    record_operation(0, unit, sector);
    int len = sector_length(unit, sector);
    // A sector that lies beyond the end of a short image reads as zeros.
    memset(buffer, 0, len);
    if (seek_sector(unit, sector)) {
        size_t got = fread(buffer, 1, len, disk[unit]);
        (void)got;
    }
    io_success[unit] = 0;
    return SIO_COMPLETE;
}

int WriteSector(int unit, int sector, const uint8_t *buffer) {
    io_success[unit] = -1;
    if (drive_status[unit] == DRIVE_OFF) return SIO_NO_RESPONSE;
    if (disk[unit] == nullptr) return SIO_NAK;
    if (sector < 1 || drive_status[unit] != DRIVE_READ_WRITE || sector > sectorcount[unit]) return SIO_ERROR;
    record_operation(1, unit, sector);
    int len = sector_length(unit, sector);
    // A write the host file did not take (a full disk) is an error, not a completed write.
    if (!seek_sector(unit, sector) || fwrite(buffer, 1, len, disk[unit]) != (size_t)len ||
        fflush(disk[unit]) != 0)
        return SIO_ERROR;
    io_success[unit] = 0;
    return SIO_COMPLETE;
}

int SIO_WriteAtrHeader(FILE *fp, uint32_t size_units, int sector_size) {
    uint8_t h[ATR_HEADER_SIZE] = {ATR_MAGIC_LO,
                                  ATR_MAGIC_HI,
                                  (uint8_t)size_units,
                                  (uint8_t)(size_units >> 8),
                                  (uint8_t)sector_size,
                                  (uint8_t)(sector_size >> 8),
                                  (uint8_t)(size_units >> 16),
                                  (uint8_t)(size_units >> 24)};
    return fwrite(h, 1, ATR_HEADER_SIZE, fp) == ATR_HEADER_SIZE;
}

static constexpr uint8_t zero_sector[256] = {}; // what a fresh format writes

static bool write_zeros(FILE *fp, int64_t count, int length) {
    for (int64_t i = 0; i < count; i++)
        if (fwrite(zero_sector, 1, length, fp) != (size_t)length) return false;
    return true;
}

int FormatDisk(int unit, uint8_t *buffer, int sectsize, int sectcount) {
    io_success[unit] = -1;
    if (drive_status[unit] == DRIVE_OFF) return SIO_NO_RESPONSE;
    if (disk[unit] == nullptr) return SIO_NAK;
    if (drive_status[unit] != DRIVE_READ_WRITE) return SIO_ERROR;
    sectcount = std::max(0, std::min(sectcount, SIO_MAX_SECTORS));
    int boot_type = boot_sectors_type[unit];
    bool atr = header_size[unit] != 0;
    int boot_length = sectsize == 256 && boot_type != BOOT_LOGICAL ? 256 : 128;
    // The open image itself is cut and written: its name may lead elsewhere by now.
    FILE *fp = disk[unit];
    bool ok = fflush(fp) == 0 && ftruncate(fileno(fp), 0) == 0;
    rewind(fp);
    int64_t boot = sectcount < 3 ? sectcount : 3;
    if (ok && atr) {
        int64_t bytes = (sectcount - boot) * sectsize + boot * boot_length;
        ok = SIO_WriteAtrHeader(fp, (uint32_t)(bytes / 16), sectsize) != 0;
    }
    ok = ok && write_zeros(fp, boot, boot_length) && write_zeros(fp, sectcount - boot, sectsize);
    ok = fflush(fp) == 0 && ok;
    // The drive takes the new geometry as a mount reads it; an image that cannot be read back
    // leaves the drive without a disk.
    uint8_t header[ATR_HEADER_SIZE];
    Geometry g;
    if (!read_header(fp, header) || !image_geometry(fp, header, &g)) {
        SIO_Dismount(unit + 1);
        return SIO_ERROR;
    }
    header_size[unit] = g.header_size;
    sectorsize[unit] = format_sectorsize[unit] = g.sectorsize;
    sectorcount[unit] = format_sectorcount[unit] = g.sectorcount;
    boot_sectors_type[unit] = boot_length == 256 ? boot_type : g.boot_type;
    // A format the host file did not take is reported as an error.
    if (!ok) return SIO_ERROR;
    memset(buffer, 0xff, sectsize);
    io_success[unit] = 0;
    return SIO_COMPLETE;
}

uint8_t SIO_ChkSum(const uint8_t *buffer, int length) {
    int sum = 0;
    for (int i = 0; i < length; i++) {
        sum += buffer[i];
        if (sum > 0xff) sum = (sum & 0xff) + 1; // end-around carry
    }
    return (uint8_t)sum;
}

// ---- Drive status and configuration ----

// The 4 status bytes into b; a result code (the bytes stay as they were for a drive that is off).
static int status_bytes(int unit, uint8_t *b) {
    if (start_binloading) { // the executable loader's drive
        b[0] = 0x18;
        b[1] = 0xff;
        b[2] = 0x01;
        b[3] = 0x00;
        return SIO_COMPLETE;
    }
    if (drive_status[unit] == DRIVE_OFF) return SIO_NO_RESPONSE;
    uint8_t s = 0x10;                                            // motor on
    if (io_success[unit] != 0) s |= 0x04;                        // the last operation failed
    if (drive_status[unit] == DRIVE_READ_ONLY) s |= 0x08;        // write-protected
    if (format_sectorsize[unit] == 256) s |= 0x20;               // double density
    if (format_sectorcount[unit] == ENHANCED_SECTORS) s |= 0x80; // enhanced density
    b[0] = s;
    b[1] = disk[unit] != nullptr ? 0xff : 0x7f; // controller status: no disk
    b[2] = 0x01;                                // format timeout
    b[3] = 0x00;
    return SIO_COMPLETE;
}

// The 12-byte configuration block from the image's geometry.
static void config_block(int unit, uint8_t *b) {
    int c = sectorcount[unit];
    int tracks = 1, per_track = c, two_sides = 0;
    if (c % 40 == 0) {
        int q = c / 40;
        tracks = 40;
        per_track = q;
        if (q > 26 && q % 2 == 0) {
            int h = q / 2;
            two_sides = 1;
            per_track = h;
            if (h > 26 && h % 2 == 0) {
                tracks = 80;
                per_track = h / 2;
            }
        }
    }
    b[0] = (uint8_t)tracks;
    b[1] = 1; // step rate
    b[2] = (uint8_t)(per_track >> 8);
    b[3] = (uint8_t)per_track;
    b[4] = (uint8_t)two_sides;
    b[5] = sectorsize[unit] == 128 && c <= DEFAULT_SECTORS ? 0 : 4; // FM or MFM
    b[6] = (uint8_t)(sectorsize[unit] >> 8);
    b[7] = (uint8_t)sectorsize[unit];
    b[8] = 1;    // drive present
    b[9] = 0xc0; // drive type bits
    b[10] = b[11] = 0;
}

// Take the format geometry from a configuration block.
static void write_config(int unit, const uint8_t *b) {
    int bytes = b[6] * 256 + b[7];
    if (bytes == 128 || bytes == 256) format_sectorsize[unit] = bytes;
    int64_t count = (int64_t)b[0] * (b[4] + 1) * (b[2] * 256 + b[3]);
    format_sectorcount[unit] = count == 0 || count > 65535 ? DEFAULT_SECTORS : (int)count;
}

// ---- Patch path ----

// Error code and flags the OS expects after its serial I/O call.
static void sio_result(int result) {
    uint8_t code;
    switch (result) {
    case SIO_COMPLETE:
    case SIO_ACK: code = STATUS_OK; break;
    case SIO_NO_RESPONSE: code = STATUS_TIMEOUT; break;
    case SIO_NAK: code = STATUS_NAK; break;
    default: code = STATUS_ERROR; break;
    }
    memory[DSTATS] = code;
    regY = code;
    if (code == STATUS_OK)
        regP &= (uint8_t)~N_FLAG;
    else
        regP |= N_FLAG;
    regP |= C_FLAG;
    regA = 0;
    memory[CRITIC] = 0;
}

// Sector 1 read again before its delay has passed: false, and the processor is sent back into
// the patched entry to try again (counting down once per new scanline).
static bool sector1_ready(int sector) {
    if (sector != 1) {
        delay_counter = 0;
        return true;
    }
    if (delay_counter <= 0) {
        delay_counter = SECTOR1_DELAY;
        return true;
    }
    if (ypos != last_ypos) delay_counter--;
    last_ypos = ypos;
    regPC = esc_address[ESC_SIOV];
    return false;
}

// Bytes a read or write command moves: 128 for the boot sectors and the loader's boot sector.
static int transfer_length(int unit, int sector) {
    return start_binloading ? 128 : sector_length(unit, sector);
}

// One disk command of the patch path: a result code, or -1 when the call is to be repeated.
// An unknown command is refused (SIO_NAK) and a buffer length that does not fit is an error.
static int disk_command(int unit, uint8_t cmd, uint16_t dbuf, int dbyt, int sector) {
    if (cmd == CMD_STATUS) {
        if (dbyt != STATUS_SIZE) return SIO_ERROR;
        int r = status_bytes(unit, DataBuffer);
        CopyToMem(DataBuffer, dbuf, STATUS_SIZE);
        return r;
    }
    if (cmd == CMD_READ_CONFIG) {
        if (dbyt != CONFIG_SIZE) return SIO_ERROR;
        if (drive_status[unit] == DRIVE_OFF) return SIO_NO_RESPONSE;
        config_block(unit, DataBuffer);
        CopyToMem(DataBuffer, dbuf, CONFIG_SIZE);
        return SIO_COMPLETE;
    }
    if (cmd == CMD_WRITE_CONFIG) {
        if (dbyt != CONFIG_SIZE) return SIO_ERROR;
        CopyFromMem(dbuf, DataBuffer, CONFIG_SIZE);
        if (drive_status[unit] == DRIVE_OFF) return SIO_NO_RESPONSE;
        write_config(unit, DataBuffer);
        return SIO_COMPLETE;
    }
    if (is_read(cmd)) {
        if (!sector1_ready(sector)) return -1;
        int len = transfer_length(unit, sector);
        if (dbyt != len) return SIO_ERROR;
        int r = ReadSector(unit, sector, DataBuffer);
        if (r == SIO_COMPLETE) CopyToMem(DataBuffer, dbuf, len);
        return r;
    }
    if (is_write(cmd)) {
        int len = transfer_length(unit, sector);
        if (dbyt != len) return SIO_ERROR;
        CopyFromMem(dbuf, DataBuffer, len);
        return WriteSector(unit, sector, DataBuffer);
    }
    if (is_format(cmd) || is_format_enhanced(cmd)) {
        int size = is_format(cmd) ? format_sectorsize[unit] : 128;
        int count = is_format(cmd) ? format_sectorcount[unit] : ENHANCED_SECTORS;
        // A wrong buffer length is reported, but the disk is formatted all the same.
        int r = FormatDisk(unit, DataBuffer, size, count);
        if (dbyt != size) return SIO_ERROR;
        if (r == SIO_COMPLETE) CopyToMem(DataBuffer, dbuf, size);
        return r;
    }
    return SIO_NAK;
}

// One cassette command of the patch path: a record read or written whole, with its checksum.
static int cassette_command(uint8_t cmd, uint16_t dbuf, int dbyt, int aux2) {
    if (cmd == CMD_READ) {
        CASSETTE_AddGap(aux2 ? 160 : 2000);
        int n = CASSETTE_Read();
        if (n != dbyt + 1 || SIO_ChkSum(cassette_buffer, dbyt) != cassette_buffer[dbyt]) return SIO_ERROR;
        CopyToMem(cassette_buffer, dbuf, dbyt);
        return SIO_COMPLETE;
    }
    if (cmd == CMD_WRITE) {
        if (dbyt + 1 > (int)sizeof(cassette_buffer)) return SIO_ERROR; // no room for the record
        CopyFromMem(dbuf, cassette_buffer, dbyt);
        cassette_buffer[dbyt] = SIO_ChkSum(cassette_buffer, dbyt);
        CASSETTE_AddGap(aux2 ? 260 : 3000);
        return CASSETTE_Write(dbyt + 1) == dbyt + 1 ? SIO_COMPLETE : SIO_ERROR;
    }
    return SIO_NAK;
}

void SIO(void) {
    uint8_t device = memory[DDEVIC];
    int unit = memory[DUNIT] - 1;
    uint8_t cmd = memory[DCOMND];
    uint16_t dbuf = (uint16_t)(memory[DBUFLO] | (memory[DBUFLO + 1] << 8));
    int dbyt = memory[DBYTLO] | (memory[DBYTLO + 1] << 8);
    int sector = memory[DAUX1] | (memory[DAUX2] << 8);
    int result = SIO_NO_RESPONSE; // any other device: nothing answers
    if (device == DEVICE_DISK && unit >= 0 && unit < SIO_MAX_DRIVES) {
        result = disk_command(unit, cmd, dbuf, dbyt, sector);
        if (result < 0) return; // sector 1 again too soon: the call repeats
    } else if (device == DEVICE_CASSETTE) {
        result = cassette_command(cmd, dbuf, dbyt, memory[DAUX2]);
    }
    sio_result(result);
}

// ---- Serial path ----

static void end_transfer(void) {
    TransferStatus = XFER_IDLE;
}

// Send `length` bytes of DataBuffer as a frame, the first after `delay` scanlines.
static void start_frame(int state, int length, int delay) {
    TransferStatus = state;
    ExpectedBytes = length;
    DataIndex = 0;
    DELAYED_SERIN_IRQ = delay;
}

void SwitchCommandFrame(int onoff) {
    if (onoff) {
        if (TransferStatus != XFER_IDLE) Aprint("Unexpected command frame at state %x.", TransferStatus);
        CommandIndex = DataIndex = 0;
        TransferStatus = XFER_COMMAND;
        return;
    }
    switch (TransferStatus) {
    case XFER_IDLE:
    case XFER_ACK:
    case XFER_READ: CommandIndex = 0; break;
    case XFER_COMMAND:
        if (CommandIndex == 0) { // the line fell before any byte: nothing was sent
            end_transfer();
            break;
        }
        [[fallthrough]];
    default:
        Aprint("Command frame %02x unfinished.", TransferStatus);
        end_transfer();
        break;
    }
}

// A complete data frame of a write command: check it, carry it out, answer.
static void finish_data_frame(void) {
    int n = ExpectedBytes - 1;
    if (SIO_ChkSum(DataBuffer, n) != DataBuffer[n]) {
        DataBuffer[0] = SIO_ERROR;
        start_frame(XFER_FINAL, 1, ACK_LINES);
        return;
    }
    int unit = CommandFrame[0] - DEVICE_DISK;
    int sector = CommandFrame[2] | (CommandFrame[3] << 8);
    int result = SIO_ERROR;
    if (is_write(CommandFrame[1])) {
        result = WriteSector(unit, sector, DataBuffer);
    } else if (CommandFrame[1] == CMD_WRITE_CONFIG) {
        result = SIO_NO_RESPONSE;
        if (drive_status[unit] != DRIVE_OFF) {
            write_config(unit, DataBuffer);
            result = SIO_COMPLETE;
        }
    }
    if (result == SIO_NO_RESPONSE) {
        end_transfer();
        return;
    }
    DataBuffer[0] = SIO_ACK;
    DataBuffer[1] = (uint8_t)result;
    start_frame(XFER_FINAL, 2, ACK_LINES);
}

void SIO_PutByte(int byte) {
    switch (TransferStatus) {
    case XFER_COMMAND:
        if (CommandIndex >= (int)sizeof(CommandFrame)) {
            Aprint("Invalid command frame!");
            end_transfer();
            break;
        }
        CommandFrame[CommandIndex++] = (uint8_t)byte;
        if (CommandIndex == (int)sizeof(CommandFrame)) {
            if (CommandFrame[0] >= DEVICE_DISK && CommandFrame[0] < DEVICE_DISK + SIO_MAX_DRIVES) {
                TransferStatus = XFER_ACK;
                DELAYED_SERIN_IRQ = ACK_LINES;
            } else {
                end_transfer(); // another device: no drive answers
            }
        }
        break;
    case XFER_WRITE:
        if (DataIndex >= ExpectedBytes) {
            Aprint("Invalid data frame!");
            end_transfer();
            break;
        }
        DataBuffer[DataIndex++] = (uint8_t)byte;
        if (DataIndex == ExpectedBytes) finish_data_frame();
        break;
    default: break;
    }
    DELAYED_SEROUT_IRQ = SEROUT_IRQ_LINES;
}

// Carry out the command of a complete command frame: its acknowledgement, with the answer
// frame (or the wait for a data frame) set up behind it.
static int execute_command(void) {
    int unit = CommandFrame[0] - DEVICE_DISK;
    uint8_t cmd = CommandFrame[1];
    int sector = CommandFrame[2] | (CommandFrame[3] << 8);
    if (cmd == CMD_STATUS) {
        DataBuffer[0] = (uint8_t)status_bytes(unit, DataBuffer + 1);
        DataBuffer[1 + STATUS_SIZE] = SIO_ChkSum(DataBuffer + 1, STATUS_SIZE);
        start_frame(XFER_READ, STATUS_SIZE + 2, FRAME_START_LINES);
    } else if (cmd == CMD_READ_CONFIG) {
        DataBuffer[0] = drive_status[unit] == DRIVE_OFF ? SIO_NO_RESPONSE : SIO_COMPLETE;
        config_block(unit, DataBuffer + 1);
        DataBuffer[1 + CONFIG_SIZE] = SIO_ChkSum(DataBuffer + 1, CONFIG_SIZE);
        start_frame(XFER_READ, CONFIG_SIZE + 2, FRAME_START_LINES);
    } else if (is_read(cmd)) {
        int len = transfer_length(unit, sector);
        DataBuffer[0] = (uint8_t)ReadSector(unit, sector, DataBuffer + 1);
        DataBuffer[1 + len] = SIO_ChkSum(DataBuffer + 1, len);
        sio_last_op = 0;
        sio_last_op_time = LIGHT_FRAMES;
        sio_last_drive = unit + 1;
        int delay = READ_START_LINES;
        if (sector == 1) { // a repeated boot sector comes only after the drive's delay
            delay += delay_counter;
            delay_counter = SECTOR1_DELAY;
        } else {
            delay_counter = 0;
        }
        start_frame(XFER_READ, len + 2, delay);
    } else if (is_write(cmd)) {
        start_frame(XFER_WRITE, transfer_length(unit, sector) + 1, 0);
        sio_last_op = 1;
        sio_last_op_time = LIGHT_FRAMES;
        sio_last_drive = unit + 1;
    } else if (cmd == CMD_WRITE_CONFIG) {
        start_frame(XFER_WRITE, CONFIG_SIZE + 1, 0);
    } else if (is_format(cmd) || is_format_enhanced(cmd)) {
        int size = is_format(cmd) ? format_sectorsize[unit] : 128;
        int count = is_format(cmd) ? format_sectorcount[unit] : ENHANCED_SECTORS;
        DataBuffer[0] = (uint8_t)FormatDisk(unit, DataBuffer + 1, size, count);
        DataBuffer[1 + size] = SIO_ChkSum(DataBuffer + 1, size);
        start_frame(XFER_FORMAT, size + 2, FRAME_START_LINES);
    } else {
        end_transfer();
        return SIO_ERROR;
    }
    return SIO_ACK;
}

// Scanlines between two bytes of a data frame at the rate the program set (8 at 19200 baud).
static int byte_lines(void) {
    return (AUDF[2] * 8 - 1) / 40 + 1;
}

static int next_frame_byte(void) {
    if (DataIndex >= ExpectedBytes) {
        Aprint("Invalid read frame!");
        end_transfer();
        return 0;
    }
    int byte = DataBuffer[DataIndex++];
    if (DataIndex == ExpectedBytes)
        end_transfer(); // the last byte: nothing more is scheduled
    else if (TransferStatus == XFER_FINAL || DataIndex == 1)
        DELAYED_SERIN_IRQ = FRAME_START_LINES;
    else
        DELAYED_SERIN_IRQ = byte_lines();
    return byte;
}

int SIO_GetByte(void) {
    switch (TransferStatus) {
    case XFER_ACK: return execute_command();
    case XFER_FORMAT: TransferStatus = XFER_READ; return next_frame_byte();
    case XFER_READ:
    case XFER_FINAL: return next_frame_byte();
    case XFER_TAPE: {
        int byte = CASSETTE_GetByte();
        DELAYED_SERIN_IRQ = CASSETTE_GetInputIRQDelay();
        return byte;
    }
    default: return 0;
    }
}

void SIO_TapeMotor(int onoff) {
    if (enable_sio_patch) return; // the patched OS reads the tape itself
    if (onoff) {
        bool idle = TransferStatus == XFER_IDLE;
        if (idle) TransferStatus = XFER_TAPE;
        CASSETTE_TapeMotor(1);
        if (idle) DELAYED_SERIN_IRQ = CASSETTE_GetInputIRQDelay();
    } else {
        CASSETTE_TapeMotor(0);
        DELAYED_SERIN_IRQ = 0;
        if (TransferStatus == XFER_TAPE) end_transfer();
    }
}

// ---- State file ----

// The drive's image is still at its path: the same file, or for an unpacked copy a regular
// file still there. A name that has gone, or now leads to another file, is not saved.
static bool image_at_path(int unit) {
    struct stat named, open;
    if (stat(sio_abspath[unit], &named) != 0 || !S_ISREG(named.st_mode)) return false;
    if (sio_unpacked[unit]) return true;
    return fstat(fileno(disk[unit]), &open) == 0 && named.st_dev == open.st_dev &&
           named.st_ino == open.st_ino;
}

// The real directory of a state file into dir; false when it cannot be told (then no image
// counts as lying in it).
static bool state_directory(const char *state_file, char *dir) {
    if (state_file == nullptr) return false;
    char *real = realpath(state_file, nullptr);
    if (real == nullptr) return false;
    bool fits = strlen(real) < (size_t)UTIL_PATH_SIZE;
    if (fits) Util_splitpath(real, dir, nullptr);
    free(real);
    return fits;
}

// Mount again what a state names for drive unit (0-7); dir is the state file's directory,
// or null.
static void restore_drive(int unit, int status, const char *name, const char *dir) {
    if (status < DRIVE_OFF || status > DRIVE_READ_WRITE) return; // no drive is in that state
    if (status == DRIVE_OFF) {
        SIO_DisableDrive(unit + 1);
        return;
    }
    // An image that is not one, or cannot be mounted again, leaves the drive without a disk.
    if (status == DRIVE_EMPTY || name[0] == '\0' ||
        !mount(unit + 1, name, status == DRIVE_READ_ONLY, Origin::State, dir))
        SIO_Dismount(unit + 1);
}

void SIOState(StateStream &s, const char *state_file) {
    char dir[UTIL_PATH_SIZE];
    bool has_dir = s.loading() && state_directory(state_file, dir);
    for (int i = 0; i < SIO_MAX_DRIVES; i++) {
        int status = drive_status[i];
        char name[UTIL_PATH_SIZE] = "";
        if (!s.has_bytes()) {
            // A drive whose file has gone is saved empty: no later state names a vanished file.
            bool named = disk[i] != nullptr && image_at_path(i);
            if (disk[i] != nullptr && !named) status = DRIVE_EMPTY;
            if (named) Util_strlcpy(name, sio_abspath[i], sizeof(name));
        }
        s.i32(status);
        s.fname(name);
        if (s.loading()) restore_drive(i, status, name, has_dir ? dir : nullptr);
    }
}
