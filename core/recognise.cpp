// Recognising and opening software files: the file is opened once, its head read once, and the
// table below decides its kind; the open stream then goes to the loader of that kind. Not
// recognised here: ZIP archives (the front end unpacks them first). Of the file's name only
// whether it ends in a disk image's extension counts: a raw disk image has no header, so it is
// taken only at a real disk's size or under such a name.
#include "core/recognise.h"
#include "core/atari.h"
#include "core/log.h"
#include "core/statesav.h"
#include "core/util.h"
#include "devices/binload.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/sio.h"
#include "video/gtia.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

constexpr uint8_t STATE_MAGIC_HEAD[4] = {'Z', 'E', 'L', 'M'}; // first four bytes of the state-file magic
constexpr uint8_t CONSOL_NONE = 0x0f;                         // no console key held

// ---- Reading the head ----

// The first bytes of a gzip file's contents, read through zlib from a duplicate of the open
// descriptor (the duplicate shares the file position, which is put back to the start).
static int read_gzip_contents(int fd, uint8_t *inner) {
    int copy = dup(fd);
    if (copy < 0) return 0;
    gzFile gz = lseek(copy, 0, SEEK_SET) == 0 ? gzdopen(copy, "rb") : nullptr;
    if (gz == nullptr) {
        close(copy);
        return 0;
    }
    int got = gzread(gz, inner, FILE_INNER_HEAD_SIZE);
    gzclose(gz);
    lseek(fd, 0, SEEK_SET);
    return got > 0 ? got : 0;
}

static bool is_gzip(const FileHead &h) {
    return h.count >= 2 && h.bytes[0] == 0x1f && h.bytes[1] == 0x8b;
}

bool Zelmorix_ReadFileHead(FILE *fp, FileHead *head) {
    memset(head, 0, sizeof *head);
    const int fd = fileno(fp);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) return false;
    ssize_t got = pread(fd, head->bytes, FILE_HEAD_SIZE, 0);
    if (got < 0) return false;
    head->count = (int)got;
    head->length = st.st_size;
    if (is_gzip(*head)) head->inner_count = read_gzip_contents(fd, head->inner);
    return true;
}

// ---- The rules ----

static bool short_head(const FileHead &h) {
    return h.count < 4;
}
static bool basic_program(const FileHead &h) {
    const uint8_t *b = h.bytes;
    return b[0] == 0x00 && b[1] == 0x00 && !(b[2] == 0x00 && b[3] == 0x00);
}
static bool gzip_unreadable(const FileHead &h) {
    return is_gzip(h) && h.inner_count < 4;
}
static bool gzip_atr(const FileHead &h) {
    return is_gzip(h) && h.inner[0] == 0x96 && h.inner[1] == 0x02;
}
static bool gzip_state(const FileHead &h) {
    return is_gzip(h) && memcmp(h.inner, STATE_MAGIC_HEAD, 4) == 0;
}
static bool is_digit(uint8_t c) {
    return c >= '0' && c <= '9';
}
static bool basic_listing(const FileHead &h) {
    return is_digit(h.bytes[0]) && (is_digit(h.bytes[1]) || h.bytes[1] == ' ');
}
static bool state_file(const FileHead &h) {
    return memcmp(h.bytes, STATE_MAGIC_HEAD, 4) == 0;
}
static bool cart_header(const FileHead &h) {
    return memcmp(h.bytes, "CART", 4) == 0;
}
static bool cassette(const FileHead &h) {
    return memcmp(h.bytes, "FUJI", 4) == 0;
}
static bool atr_header(const FileHead &h) {
    return h.bytes[0] == 0x96 && h.bytes[1] == 0x02;
}
static bool dcm_archive(const FileHead &h) {
    return h.bytes[0] == 0xf9 || h.bytes[0] == 0xfa;
}
static bool executable(const FileHead &h) {
    const uint8_t *b = h.bytes;
    return b[0] == 0xff && b[1] == 0xff && !(b[2] == 0xff && b[3] == 0xff);
}
static bool rom_length(const FileHead &h) {
    const int64_t len = h.length;
    const bool power_of_two = len > 0 && (len & (len - 1)) == 0;
    return len >= 4096 && len <= 1048576 && (power_of_two || len == 40960);
}
static bool boot_length(const FileHead &h) {
    return h.length == 128 * (int64_t)h.bytes[1];
}
// A raw disk image: the exact size of a real disk, or whole sectors under an image's name.
static bool raw_disk(const FileHead &h) {
    return SIO_IsRawDiskSize(h.length) || (h.image_extension && h.length > 0 && h.length % 128 == 0);
}

struct RecognitionRule {
    bool (*matches)(const FileHead &);
    int type;
};

// The rules in the order they apply: the first that matches gives the kind.
static constexpr RecognitionRule recognition_rules[] = {
    {short_head, FILETYPE_ERROR},      // fewer than four bytes: nothing to go by
    {basic_program, FILETYPE_BAS},     // 00 00, not four zeros: a tokenised BASIC program
    {gzip_unreadable, FILETYPE_ERROR}, // gzip whose contents give fewer than four bytes
    {gzip_atr, FILETYPE_ATR_GZ},       // gzip of an ATR image (96 02)
    {gzip_state, FILETYPE_STATE_GZ},   // gzip of a state file
    {is_gzip, FILETYPE_XFD_GZ},        // gzip of anything else: a raw disk image
    {basic_listing, FILETYPE_LST},     // a digit, then a digit or a blank: a listed program
    {state_file, FILETYPE_STATE},      // the state-file magic
    {cart_header, FILETYPE_CART},      // "CART": a cartridge file with its header
    {cassette, FILETYPE_CAS},          // "FUJI": a cassette image
    {atr_header, FILETYPE_ATR},        // 96 02: an ATR disk image
    {dcm_archive, FILETYPE_DCM},       // F9 or FA: a DCM archive
    {executable, FILETYPE_XEX},        // FF FF, not four FF: a binary-load file
    {rom_length, FILETYPE_ROM},        // 4 KB to 1 MB, a power of two or 40 KB: a raw cartridge
    {boot_length, FILETYPE_BOOT},      // 128 x the second byte long: a raw boot file
    {raw_disk, FILETYPE_XFD},          // a real disk's size, or whole sectors named as an image
};

int Zelmorix_RecogniseHead(const FileHead *head) {
    for (const RecognitionRule &rule : recognition_rules)
        if (rule.matches(*head)) return rule.type;
    return FILETYPE_ERROR;
}

// The least a file of each kind holds: the header and something after it.
struct LeastLength {
    int type;
    int64_t bytes;
    const char *problem;
};
static constexpr LeastLength least_lengths[] = {
    {FILETYPE_ATR, 16 + 128, "too short for an ATR disk image (a header and no whole sector)"},
    {FILETYPE_XEX, 7, "too short for an executable (no whole segment)"},
    {FILETYPE_CART, CART_HEADER_SIZE + 1, "too short for a cartridge file (a header and no image)"},
    {FILETYPE_CAS, 8, "too short for a tape image (no whole block header)"},
    {FILETYPE_STATE, 9, "too short for a state file"},
};

const char *Zelmorix_FileProblem(const FileHead *head, int type) {
    if (type == FILETYPE_ERROR)
        return head->count < 4 ? "too short to be recognised (fewer than four bytes)"
                               : "not a disk, cartridge, executable, tape or state file";
    for (const LeastLength &l : least_lengths)
        if (l.type == type && head->length < l.bytes) return l.problem;
    return nullptr;
}

// ---- Opening and handing on ----

bool Zelmorix_OpenLoadFile(const char *path, int readonly, LoadFile *file) {
    file->name = path;
    file->type = FILETYPE_ERROR;
    file->problem = nullptr;
    file->read_only = readonly != 0;
    file->fp = readonly ? nullptr : Util_fopenRegular(path, "rb+");
    if (file->fp == nullptr) {
        // A file that cannot be written is opened for reading only (a failed open holds nothing).
        file->fp = Util_fopenRegular(path, "rb");
        file->read_only = true;
    }
    if (file->fp == nullptr) return false;
    if (!Zelmorix_ReadFileHead(file->fp, &file->head)) {
        file->problem = "cannot be read";
        return true;
    }
    file->head.image_extension = SIO_HasImageExtension(path);
    file->type = Zelmorix_RecogniseHead(&file->head);
    file->problem = Zelmorix_FileProblem(&file->head, file->type);
    if (file->problem != nullptr) file->type = FILETYPE_ERROR;
    return true;
}

void Zelmorix_CloseLoadFile(LoadFile *file) {
    if (file->fp != nullptr) fclose(file->fp);
    file->fp = nullptr;
}

// The state reader works on a descriptor (through zlib): a duplicate of the open file's.
static int read_state(LoadFile *file) {
    int fd = dup(fileno(file->fp));
    Zelmorix_CloseLoadFile(file);
    if (fd >= 0 && lseek(fd, 0, SEEK_SET) != 0) {
        close(fd);
        fd = -1;
    }
    return ReadAtariStateFile(fd, file->name, "rb");
}

// The loader of the file's kind takes the stream; 1 when it loaded it.
static int hand_to_loader(LoadFile *file, int diskno) {
    FILE *fp = file->fp;
    file->fp = nullptr;
    rewind(fp);
    switch (file->type) {
    case FILETYPE_ATR:
    case FILETYPE_XFD:
    case FILETYPE_ATR_GZ:
    case FILETYPE_XFD_GZ:
    case FILETYPE_DCM: return SIO_MountFile(diskno, fp, file->name, file->read_only);
    case FILETYPE_XEX:
    case FILETYPE_BAS:
    case FILETYPE_LST: return BIN_LoadFile(fp, file->name);
    // A CART file with a bad checksum is in and running like a good one; an image of several
    // types needs -cart-type, else it is refused rather than started as a guessed type.
    case FILETYPE_CART:
    case FILETYPE_ROM: return CART_LoadFile(fp, file->name);
    case FILETYPE_CAS:
    case FILETYPE_BOOT: return CASSETTE_InsertFile(fp, file->name);
    default: fclose(fp); return 0;
    }
}

int Zelmorix_LoadFile(LoadFile *file, int reboot, int diskno) {
    const int type = file->type;
    if (type == FILETYPE_STATE || type == FILETYPE_STATE_GZ) {
        if (!read_state(file)) return 0;
        // No console key reads as held after a restored state.
        consol_table[1] = consol_table[2] = CONSOL_NONE;
        return type;
    }
    if (type == FILETYPE_ERROR) {
        Zelmorix_CloseLoadFile(file);
        return 0;
    }
    // A disk, executable or tape runs on a computer: a 5200 goes back to one.
    if (type != FILETYPE_CART && type != FILETYPE_ROM && CART_SwitchMachineFor(0)) CART_Remove();
    if (!hand_to_loader(file, diskno)) return 0;
    if (!reboot) return type;
    switch (type) {
    case FILETYPE_XEX:
    case FILETYPE_BAS:
    case FILETYPE_LST: break; // the executable loader has cold-started the machine itself
    case FILETYPE_CAS:
    case FILETYPE_BOOT:
        hold_start = 1; // the operating system boots from the tape
        Coldstart();
        break;
    default: Coldstart(); break;
    }
    return type;
}

int Zelmorix_DetectFileType(const char *filename) {
    LoadFile file;
    if (!Zelmorix_OpenLoadFile(filename, 1, &file)) return FILETYPE_ERROR;
    Zelmorix_CloseLoadFile(&file);
    return file.type;
}

int Zelmorix_OpenFile(const char *filename, int reboot, int diskno, int readonly) {
    LoadFile file;
    if (!Zelmorix_OpenLoadFile(filename, readonly, &file)) {
        Aprint("Cannot open \"%s\": %s", filename, Util_OpenError(errno));
        return 0;
    }
    if (file.problem != nullptr) Aprint("Cannot start \"%s\": %s", filename, file.problem);
    return Zelmorix_LoadFile(&file, reboot, diskno);
}
