// Disk drives on the serial bus: the drive table, mounting ATR, raw and compressed images, the
// sector access shared by both paths, the patched serial I/O entry (disks and cassette), the
// byte-by-byte serial path with a drive's delays, and the drives' state-file section.
// Images are read and written in place; every sector write is flushed to the host file at
// once, so a written disk survives however the program ends.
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
#include <cstdlib>
#include <cstring>
#include <limits>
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

// The geometry of an image from its header or its length; false for an image that cannot be
// mounted.
struct Geometry {
    int header_size, sectorsize, sectorcount, boot_type;
    bool write_protected;
};

static int clamp_count(int64_t n) {
    return n > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : (int)n;
}

static bool atr_geometry(FILE *fp, const uint8_t *h, Geometry *g) {
    g->header_size = ATR_HEADER_SIZE;
    g->sectorsize = h[4] | (h[5] << 8);
    if (g->sectorsize != 128 && g->sectorsize != 256) return false;
    g->write_protected = h[ATR_WRITE_PROTECT] != 0;
    uint32_t units = (uint32_t)h[2] | ((uint32_t)h[3] << 8) | ((uint32_t)h[6] << 16) | ((uint32_t)h[7] << 24);
    int64_t n = units / 8; // 128-byte units
    g->boot_type = BOOT_LOGICAL;
    if (g->sectorsize == 128) {
        g->sectorcount = clamp_count(n);
    } else if (n & 1) {
        g->sectorcount = clamp_count((n + 3) / 2); // three boot sectors of 128 bytes
    } else {
        uint8_t probe[BOOT_PROBE_SIZE];
        if (fseek(fp, BOOT_PROBE_AT, SEEK_SET) != 0 ||
            fread(probe, 1, BOOT_PROBE_SIZE, fp) != BOOT_PROBE_SIZE)
            return false;
        bool zero = true;
        for (uint8_t b : probe)
            zero = zero && b == 0;
        g->boot_type = zero ? BOOT_PADDED : BOOT_PHYSICAL;
        g->sectorcount = clamp_count(n / 2);
    }
    return true;
}

static void raw_geometry(FILE *fp, Geometry *g) {
    int64_t s = Util_flen(fp);
    g->header_size = 0;
    g->write_protected = false;
    g->boot_type = BOOT_LOGICAL;
    if (s > RAW_SINGLE_MAX) {
        g->sectorsize = 256;
        if (s % 256) {
            g->sectorcount = clamp_count((s + BOOT_PROBE_SIZE) / 256);
        } else {
            g->boot_type = BOOT_PHYSICAL;
            g->sectorcount = clamp_count(s / 256);
        }
    } else {
        g->sectorsize = 128;
        g->sectorcount = clamp_count(s / 128);
    }
}

// Replace an open gzip or DCM image by an unpacked copy (read-only from then on); false when
// it cannot be unpacked (fp is closed then).
static bool unpack(FILE **fp, const char *filename, uint8_t *header, bool *read_only) {
    if (header[0] == 0x1f && header[1] == 0x8b) { // gzip
        fclose(*fp);
        *fp = unpack_file();
        if (*fp == nullptr) return false;
        if (!CompressedFile_ExtractGZ(filename, *fp) || !read_header(*fp, header)) {
            fclose(*fp);
            return false;
        }
        *read_only = true;
    }
    if (header[0] == 0xf9 || header[0] == 0xfa) { // DCM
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

int SIO_Mount(int diskno, const char *filename, int b_open_readonly) {
    if (diskno < 1 || diskno > SIO_MAX_DRIVES) return 0;
    if (strlen(filename) >= (size_t)UTIL_PATH_SIZE) return 0;
    int unit = diskno - 1;
    if (disk[unit] != nullptr) SIO_Dismount(diskno);

    bool read_only = false;
    FILE *fp = b_open_readonly ? nullptr : fopen(filename, "rb+");
    if (fp == nullptr) {
        fp = fopen(filename, "rb");
        read_only = true;
    }
    if (fp == nullptr) return 0;
    uint8_t header[ATR_HEADER_SIZE];
    if (fread(header, 1, ATR_HEADER_SIZE, fp) != ATR_HEADER_SIZE) {
        fclose(fp);
        return 0;
    }
    if (!unpack(&fp, filename, header, &read_only)) return 0;

    Geometry g;
    if (header[0] == ATR_MAGIC_LO && header[1] == ATR_MAGIC_HI) {
        if (!atr_geometry(fp, header, &g)) {
            fclose(fp);
            return 0;
        }
    } else {
        raw_geometry(fp, &g);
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
    return 1;
}

// A name that stands for an image (not one of the names of a drive without one).
static bool names_image(const char *name) {
    return strcmp(name, "None") != 0 && strcmp(name, "Off") != 0 && strcmp(name, "Empty") != 0;
}

int Rotate_Disks(void) {
    char names[SIO_MAX_DRIVES][UTIL_PATH_SIZE];
    for (int i = 0; i < SIO_MAX_DRIVES; i++) {
        memcpy(names[i], sio_filename[i], UTIL_PATH_SIZE);
        if (disk[i] != nullptr) SIO_Dismount(i + 1);
    }
    int ok = 1, highest = 0;
    for (int i = 1; i < SIO_MAX_DRIVES; i++) {
        if (!names_image(names[i])) continue;
        if (!SIO_Mount(i, names[i], 0)) ok = 0; // drive i + 1's image into drive i
        highest = i + 1;
    }
    // Drive 1's image goes to the highest drive that had one (back to drive 1 when none did).
    // A drive 1 without an image leaves that drive empty; the rotation then counts as failed.
    int target = highest ? highest : 1;
    if (names_image(names[0])) {
        if (!SIO_Mount(target, names[0], 0)) ok = 0;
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
    char path[UTIL_PATH_SIZE];
    memcpy(path, sio_filename[unit], UTIL_PATH_SIZE);
    int boot_type = boot_sectors_type[unit];
    bool atr = header_size[unit] != 0;
    int boot_length = sectsize == 256 && boot_type != BOOT_LOGICAL ? 256 : 128;
    SIO_Dismount(unit + 1);
    FILE *fp = fopen(path, "wb");
    if (fp == nullptr) {
        Aprint("FormatDisk: failed to open %s for writing", path);
        return SIO_ERROR;
    }
    int64_t boot = sectcount < 3 ? sectcount : 3;
    bool ok = true;
    if (atr) {
        int64_t bytes = (sectcount - boot) * sectsize + boot * boot_length;
        ok = SIO_WriteAtrHeader(fp, (uint32_t)(bytes / 16), sectsize) != 0;
    }
    ok = ok && write_zeros(fp, boot, boot_length) && write_zeros(fp, sectcount - boot, sectsize);
    ok = fclose(fp) == 0 && ok;
    ok = SIO_Mount(unit + 1, path, 0) && ok;
    if (boot_length == 256) boot_sectors_type[unit] = boot_type;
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

void SIOStateSave(void) {
    for (int i = 0; i < SIO_MAX_DRIVES; i++) {
        SaveINT(&drive_status[i], 1);
        SaveFNAME(disk[i] != nullptr ? sio_filename[i] : ""); // only an image has a path
    }
}

void SIOStateRead(void) {
    for (int i = 0; i < SIO_MAX_DRIVES; i++) {
        int status;
        char name[UTIL_PATH_SIZE];
        ReadINT(&status, 1);
        ReadFNAME(name);
        if (status < DRIVE_OFF || status > DRIVE_READ_WRITE) continue; // no drive is in that state
        drive_status[i] = status;
        if (name[0] == '\0' || (status != DRIVE_READ_ONLY && status != DRIVE_READ_WRITE)) continue;
        // An image that cannot be mounted again leaves the drive without a disk.
        if (!SIO_Mount(i + 1, name, status == DRIVE_READ_ONLY)) SIO_Dismount(i + 1);
    }
}
