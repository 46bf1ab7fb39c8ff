// Compressed disk images: gzip extraction through zlib, and the DCM decoder. A DCM archive is
// a sequence of passes; each pass codes a run of sectors as records, each record changing a
// 256-byte sector buffer that is then written as the next sector of an ATR image. Sectors the
// archive skips are written as zeros, and the image is padded to its density's size.
#include "devices/compfile.h"
#include "core/log.h"
#include "devices/sio.h"
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

constexpr int GZ_CHUNK = 32768; // bytes read from a gzip file at a time
static uint8_t gz_buffer[GZ_CHUNK];

// Inflate an open gzip stream into outfp, at most SIO_MAX_IMAGE_SIZE bytes: a stream that
// inflates to more is no disk image (a small file must not fill the host's disk).
static int extract_gz(gzFile gz, const char *name, FILE *outfp) {
    int ok = 1;
    int64_t total = 0;
    for (;;) {
        int got = gzread(gz, gz_buffer, GZ_CHUNK);
        if (got < 0) {
            ok = 0;
            break;
        }
        total += got;
        if (total > SIO_MAX_IMAGE_SIZE) {
            Aprint("%s unpacks to more than %lld bytes: larger than any disk", name,
                   (long long)SIO_MAX_IMAGE_SIZE);
            ok = 0;
            break;
        }
        if (got > 0 && fwrite(gz_buffer, 1, got, outfp) != (size_t)got) {
            ok = 0;
            break;
        }
        if (got < GZ_CHUNK) {
            // The end: a stream cut short or damaged is not a complete image.
            int err = Z_OK;
            gzerror(gz, &err);
            if (err != Z_OK && err != Z_STREAM_END) ok = 0;
            break;
        }
    }
    if (gzclose(gz) != Z_OK) ok = 0;
    return ok;
}

int CompressedFile_ExtractGZ(const char *filename, FILE *outfp) {
    int fd = Util_OpenRegular(filename, O_RDONLY);
    gzFile gz = fd >= 0 ? gzdopen(fd, "rb") : nullptr;
    if (gz == nullptr) {
        if (fd >= 0) close(fd);
        Aprint("ZLIB could not open file %s", filename);
        return 0;
    }
    return extract_gz(gz, filename, outfp);
}

int CompressedFile_ExtractGZFile(FILE *infp, const char *name, FILE *outfp) {
    // zlib closes the descriptor it is given: it gets a copy, and infp stays open.
    int fd = dup(fileno(infp));
    gzFile gz = fd >= 0 && lseek(fd, 0, SEEK_SET) == 0 ? gzdopen(fd, "rb") : nullptr;
    if (gz == nullptr) {
        if (fd >= 0) close(fd);
        Aprint("ZLIB could not open file %s", name);
        return 0;
    }
    return extract_gz(gz, name, outfp);
}

// ---- DCM ----

constexpr int DCM_MULTI_FILE = 0xf9;  // archive type: one file of a multi-file archive
constexpr int DCM_SINGLE_FILE = 0xfa; // archive type: a one-file archive
constexpr int DCM_PASS_NUMBER = 0x1f; // pass information: the pass number
constexpr int DCM_LAST_PASS = 0x80;   // pass information: the last pass
constexpr int DCM_NEXT_SECTOR = 0x80; // record type: the next record is for the next sector
constexpr int DCM_CODING = 0x7f;      // record type: the coding
constexpr int DCM_END_OF_PASS = 0x45; // coding "E"

// Record codings.
constexpr int DCM_CHANGE_BEGIN = 0x41; // "A": the beginning of the sector changes
constexpr int DCM_DOS_SECTOR = 0x42;   // "B": the last 5 bytes, the rest one byte
constexpr int DCM_COMPRESSED = 0x43;   // "C": literal runs and fills
constexpr int DCM_CHANGE_END = 0x44;   // "D": the end of the sector changes
constexpr int DCM_SAME_AS_LAST = 0x46; // "F": the buffer repeats
constexpr int DCM_UNCOMPRESSED = 0x47; // "G": a whole sector

// The densities of the pass information's bits 5-6.
struct DcmDensity {
    int sectors;        // sectors of the disk
    int sector_size;    // bytes per sector (sectors 1-3 are always 128)
    uint32_t atr_units; // ATR image size in 16-byte units
};
static constexpr DcmDensity dcm_densities[3] = {
    {720, 128, 0x1680},  // single density
    {720, 256, 0x2ce8},  // double density
    {1040, 128, 0x2080}, // enhanced density
};

static constexpr uint8_t dcm_zero_sector[256] = {};

// The decoder: its input, its output and the sector buffer of the current pass. The codings
// work on whole sectors of the density (256 bytes in double density, also for sectors 1-3, of
// which the first 128 bytes are written).
struct DcmDecoder {
    FILE *in, *out;
    int sector_size;
    int current; // the next sector to be written
    uint8_t buffer[256];
};

static bool dcm_read(DcmDecoder &d, uint8_t *to, int n) {
    return n <= 0 || fread(to, 1, n, d.in) == (size_t)n;
}

// Write one sector (128 bytes for sectors 1-3) and move on to the next.
static bool dcm_write_sector(DcmDecoder &d, const uint8_t *data) {
    if (d.current > SIO_MAX_SECTORS) { // sector numbers of the bus are 16 bits
        Aprint("DCM image has more than %d sectors: larger than any disk", SIO_MAX_SECTORS);
        return false;
    }
    int len = d.current <= 3 ? 128 : d.sector_size;
    d.current++;
    return fwrite(data, 1, len, d.out) == (size_t)len;
}

// Zero sectors from the current one up to sector n - 1.
static bool dcm_zeros_until(DcmDecoder &d, int n) {
    while (d.current < n)
        if (!dcm_write_sector(d, dcm_zero_sector)) return false;
    return true;
}

// An offset byte of a "C" record: 0 stands for 256.
static int dcm_offset(DcmDecoder &d) {
    int v = getc(d.in);
    return v == 0 ? 256 : v;
}

// Runs of a "C" record: literals, then a fill, until the end of the sector.
static bool dcm_runs(DcmDecoder &d) {
    uint8_t *b = d.buffer;
    int p = 0;
    for (;;) {
        int e = dcm_offset(d);
        if (e < p) return false; // also the end of the input (-1)
        if (!dcm_read(d, b + p, e - p)) return false;
        if (e >= d.sector_size) return true;
        int f = dcm_offset(d);
        int fill = getc(d.in);
        if (f < e || fill < 0) return false;
        memset(b + e, fill, f - e);
        if (f >= d.sector_size) return true;
        p = f;
    }
}

// Apply one record's coding to the sector buffer; false on a short read or a bad offset.
static bool dcm_decode(DcmDecoder &d, int coding) {
    uint8_t *b = d.buffer;
    switch (coding) {
    case DCM_CHANGE_BEGIN: { // c + 1 bytes into positions c down to 0
        int c = getc(d.in);
        if (c < 0) return false;
        for (int i = c; i >= 0; i--) {
            int v = getc(d.in);
            if (v < 0) return false;
            b[i] = (uint8_t)v;
        }
        return true;
    }
    case DCM_DOS_SECTOR: // 5 bytes into 123-127, then 0-122 filled with the first of them
        if (!dcm_read(d, b + 123, 5)) return false;
        memset(b, b[123], 123);
        return true;
    case DCM_COMPRESSED: return dcm_runs(d);
    case DCM_CHANGE_END: { // an offset, then the bytes from there to the end
        int o = getc(d.in);
        if (o < 0 || o >= d.sector_size) return false;
        return dcm_read(d, b + o, d.sector_size - o);
    }
    case DCM_SAME_AS_LAST: return true;
    case DCM_UNCOMPRESSED: return dcm_read(d, b, d.sector_size);
    default: return false;
    }
}

static bool dcm_known_coding(int coding) {
    return coding == DCM_CHANGE_BEGIN || coding == DCM_DOS_SECTOR || coding == DCM_COMPRESSED ||
           coding == DCM_CHANGE_END || coding == DCM_SAME_AS_LAST || coding == DCM_UNCOMPRESSED;
}

static bool dcm_word(DcmDecoder &d, int *value) {
    uint8_t w[2];
    if (!dcm_read(d, w, 2)) return false;
    *value = w[0] | (w[1] << 8);
    return true;
}

// The records of one pass, up to its "E".
static bool dcm_pass(DcmDecoder &d) {
    memset(d.buffer, 0, sizeof(d.buffer));
    int sector;
    if (!dcm_word(d, &sector)) return false;
    int type = getc(d.in);
    while (type >= 0 && (type & DCM_CODING) != DCM_END_OF_PASS) {
        if (sector < d.current) {
            Aprint("Error: current sector is %d, next sector group at %d", d.current, sector);
            return false;
        }
        if (!dcm_known_coding(type & DCM_CODING)) {
            Aprint("Unrecognized sector coding type 0x%02X", type);
            return false;
        }
        if (!dcm_zeros_until(d, sector) || !dcm_decode(d, type & DCM_CODING) ||
            !dcm_write_sector(d, d.buffer))
            return false;
        if (type & DCM_NEXT_SECTOR)
            sector++;
        else if (!dcm_word(d, &sector))
            return false;
        type = getc(d.in);
    }
    return type >= 0;
}

// The archive type and pass information that open every pass after the first.
static bool dcm_next_pass(DcmDecoder &d, int archive_type, int density, int *pass_info) {
    int next_type = getc(d.in);
    if (next_type != archive_type) {
        if (archive_type == DCM_MULTI_FILE && next_type == EOF) {
            Aprint("Multi-part archive error.");
            Aprint("To process these files, you must first combine the files into a single file.");
            Aprint("cat file1.dcm file2.dcm file3.dcm >newfile.dcm from the shell");
        }
        return false;
    }
    *pass_info = getc(d.in);
    if (*pass_info < 0) return false;
    if (((*pass_info >> 5) & 3) != density) {
        Aprint("Density changed inside DCM archive?");
        return false;
    }
    return true;
}

int CompressedFile_DCMtoATR(FILE *inf, FILE *outfp) {
    int archive_type = getc(inf);
    if (archive_type != DCM_MULTI_FILE && archive_type != DCM_SINGLE_FILE) {
        Aprint("This is not a DCM image");
        return 0;
    }
    int pass_info = getc(inf);
    if (pass_info < 0) return 0;
    if ((pass_info & DCM_PASS_NUMBER) != 1) {
        Aprint("Expected pass one first");
        if (archive_type == DCM_MULTI_FILE)
            Aprint("It seems that DCMs of a multi-file archive have been combined in wrong order");
        return 0;
    }
    int density = (pass_info >> 5) & 3;
    if (density == 3) {
        Aprint("Unrecognized density");
        return 0;
    }
    const DcmDensity &dens = dcm_densities[density];
    long start = ftell(outfp);
    if (start < 0 || !SIO_WriteAtrHeader(outfp, dens.atr_units, dens.sector_size)) return 0;

    DcmDecoder d{inf, outfp, dens.sector_size, 1, {}};
    for (;;) {
        if (!dcm_pass(d)) return 0;
        if (pass_info & DCM_LAST_PASS) break;
        if (!dcm_next_pass(d, archive_type, density, &pass_info)) return 0;
    }

    int written = d.current - 1;
    if (written > dens.sectors) { // more sectors than the density has: the header says so
        uint32_t units =
            dens.sector_size == 256 && written > 3 ? (uint32_t)written * 16 - 24 : (uint32_t)written * 8;
        if (fseek(outfp, start, SEEK_SET) != 0) return 0;
        return SIO_WriteAtrHeader(outfp, units, dens.sector_size);
    }
    return dcm_zeros_until(d, dens.sectors + 1) ? 1 : 0;
}
