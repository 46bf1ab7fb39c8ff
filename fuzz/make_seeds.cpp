// Makes the seed corpora of the fuzz targets, one directory per target below the directory
// given: disk images built from hand-made headers (ATR of both densities, raw, DCM, gzip),
// cartridge inputs of several types, a small executable, BASIC and boot files, CAS tapes with
// FUJI and data chunks, state files that the emulator itself saves, a small ZIP archive, a
// configuration, settings and key-mapping file that the emulator writes, monitor commands
// and H: calls with "..", "<" and wildcards.
#include "core/atari.h"
#include "core/statesav.h"
#include "core/util.h"
#include "devices/cartridge.h"
#include "devices/sio.h"
#include "frontend/psp_kbd.h"
#include "frontend/psp_menu.h"
#include "frontend/psp_menu_set.h"
#include "fuzz/fuzz_support.h"
#include "video/colours.h"
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>
#include <zlib.h>

using Bytes = std::vector<uint8_t>;

// The absolute path of the seed directory. main resolves it before Fuzz_Start, because Fuzz_Start
// changes the current directory to the work directory and a relative path would then point below
// that.
static std::string out_dir;

// Creates only the last path component, so out_dir must exist already. The result of mkdir is
// ignored because the directory often exists from an earlier call; a real failure shows up when
// seed cannot open its file. The path has no trailing slash.
static std::string dir_of(const char *target) {
    std::string d = out_dir + "/" + target;
    mkdir(d.c_str(), 0755);
    return d;
}

// An existing seed of the same name is overwritten, and empty bytes give an empty file. The target
// lies outside the work directory, so the guard must be disarmed here. A failed open, write or
// close ends the program with status 1; fclose is checked too because buffered data may only fail
// to reach the disk there.
static void seed(const char *target, const char *name, const Bytes &bytes) {
    std::string path = dir_of(target) + "/" + name;
    FILE *fp = fopen(path.c_str(), "wb");
    if (fp == nullptr || (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), fp) != bytes.size()) ||
        fclose(fp) != 0) {
        perror(path.c_str());
        exit(1);
    }
}

// Copies up to the terminating NUL and leaves it out, so text cannot carry zero bytes.
static Bytes text(const char *s) {
    return Bytes(s, s + strlen(s));
}

// The two arguments must be different vectors: inserting a vector's own range into itself is
// undefined.
static void append(Bytes &to, const Bytes &more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Low byte first, as the 6502 and the file formats built here expect: 0x0607 becomes 07 06. Bits
// above the sixteenth are dropped.
static void put16(Bytes &b, unsigned v) {
    b.push_back((uint8_t)v);
    b.push_back((uint8_t)(v >> 8));
}
// Low half first, so the ZIP signature 0x04034b50 comes out as 50 4b 03 04, which starts with
// "PK".
static void put32(Bytes &b, uint32_t v) {
    put16(b, v & 0xffff);
    put16(b, v >> 16);
}

// ---- Disk images ----

// A boot sector that loads one sector at 0x0700 and returns with the carry clear.
static Bytes boot_sector(int size) {
    Bytes s(size, 0);
    // Flags, sector count 1, load address 0x0700 and initialisation address 0x0706, then CLC and
    // RTS. The code sits at offset 6, which is 0x0706 once loaded, so the address and the layout
    // must change together. The size must be at least these 8 bytes.
    const uint8_t head[] = {0x00, 0x01, 0x00, 0x07, 0x06, 0x07, 0x18, 0x60};
    memcpy(s.data(), head, sizeof head);
    return s;
}

// The sectors of an image: 128-byte boot sectors, then sectors of `size` bytes.
static Bytes sectors(int count, int size) {
    Bytes b = boot_sector(128);
    for (int i = 2; i <= count; i++) {
        // Sectors 2 and 3 are boot sectors too and keep 128 bytes whatever the density; each
        // sector is filled with its own number, so misplaced data can be recognised. For 20
        // sectors of 256 bytes the image has 3 * 128 + 17 * 256 = 4736 bytes.
        Bytes s(i <= 3 ? 128 : size, (uint8_t)i);
        append(b, s);
    }
    return b;
}

static Bytes atr(int count, int size) {
    Bytes body = sectors(count, size);
    // The ATR header gives the size in units of 16 bytes, with the low 16 bits before the sector
    // size and the high byte after it. 40 sectors of 128 bytes are 5120 bytes, or 320 units,
    // stored as 40 01. Sector sizes are multiples of 128, so nothing is lost in the division.
    uint32_t paragraphs = (uint32_t)body.size() / 16;
    Bytes b = {0x96, 0x02};
    put16(b, paragraphs & 0xffff);
    put16(b, (unsigned)size);
    b.push_back((uint8_t)(paragraphs >> 16));
    b.resize(16, 0);
    append(b, body);
    return b;
}

// A DCM archive: one pass using every coding, then a second pass.
static Bytes dcm(void) {
    Bytes b = {0xfa, 0x01, 0x01, 0x00, 0xc7};
    for (int i = 0; i < 128; i++)
        b.push_back((uint8_t)i);
    append(b, {0xc1, 3, 9, 8, 7, 6, 0xc4, 100});
    // The 28 bytes added here and the 100 just before them make 128, the size of one sector.
    // Changing one without the other would shift the codes that follow.
    b.insert(b.end(), 28, 0x44);
    append(b, {0xc6, 0xc2, 1, 2, 3, 4, 5, 0x43, 4, 1, 2, 3, 4, 10, 0x55, 0, 0x66, 0x20, 0x00, 0x46, 0x45});
    append(b, {0xfa, 0x82, 0x30, 0x00, 0xc7});
    b.insert(b.end(), 128, 0x99);
    b.push_back(0x45);
    return b;
}

// Goes through a scratch file in the work directory, overwritten by each call. The file must be
// closed before it is read back, since gzclose writes the remaining data and the trailer.
static Bytes gzip(const Bytes &data) {
    std::string path = Fuzz_WorkDir() + "/seed.gz";
    gzFile gz = gzopen(path.c_str(), "wb9");
    if (gz == nullptr || gzwrite(gz, data.data(), (unsigned)data.size()) != (int)data.size() ||
        gzclose(gz) != Z_OK)
        exit(1);
    return Fuzz_ReadFile(path);
}

// A file that cannot be opened gives an empty result, and a read error ends the loop with the
// bytes decoded so far. zlib passes a file without a gzip header through unchanged.
static Bytes gunzip(const std::string &path) {
    gzFile gz = gzopen(path.c_str(), "rb");
    Bytes b;
    uint8_t buf[4096];
    int n;
    while (gz && (n = gzread(gz, buf, sizeof buf)) > 0)
        b.insert(b.end(), buf, buf + n);
    if (gz) gzclose(gz);
    return b;
}

static void disk_seeds(const char *target) {
    seed(target, "single.atr", atr(40, 128));
    seed(target, "double.atr", atr(20, 256));
    Bytes formats = atr(8, 256); // a header that promises more sectors than the file holds
    // The low size byte goes from 0x68 (104 units, the real 1664 bytes) to 0xff, so the header
    // claims 255 units, or 4080 bytes.
    formats[2] = 0xff;
    seed(target, "short.atr", formats);
    seed(target, "raw.xfd", sectors(24, 128));
    seed(target, "image.dcm", dcm());
    seed(target, "single.atr.gz", gzip(atr(40, 128)));
    seed(target, "dcm.gz", gzip(dcm()));
}

// ---- Software ----

static Bytes xex(void) {
    Bytes b = {0xff, 0xff};
    put16(b, 0x0600);
    // Segment end addresses are inclusive: 0x0600 to 0x0607 is 8 bytes, exactly the code below.
    // The jump at 0x0605 targets itself, so the program never returns.
    put16(b, 0x0607);
    append(b, {0xa9, 0x22, 0x8d, 0xc8, 0x02, 0x4c, 0x05, 0x06}); // LDA #$22, STA COLOR4, JMP *
    put16(b, 0x0608);
    put16(b, 0x0608);
    b.push_back(0x60);                               // RTS: the initialisation routine
    // A loader calls the INITAD routine as soon as this segment is in, so the RTS at 0x0608 has to
    // be loaded before it. RUNAD is used once the file ends, which starts the code at 0x0600.
    append(b, {0xe2, 0x02, 0xe3, 0x02, 0x08, 0x06}); // INITAD
    append(b, {0xe0, 0x02, 0xe1, 0x02, 0x00, 0x06}); // RUNAD
    return b;
}

// A saved BASIC program: the header's seven pointers, the variable tables and one line.
static Bytes basic(void) {
    Bytes b;
    for (unsigned v : {0x0000u, 0x0100u, 0x0101u, 0x0102u, 0x0102u, 0x010bu, 0x010bu})
        put16(b, v);
    append(b, {0x00, 0x00});                                           // the variable name and value tables
    append(b, {0x0a, 0x00, 0x09, 0x09, 0x15, 0x0e, 0x40, 0x01, 0x16}); // 10 END
    append(b, {0x00, 0x80, 0x03});                                     // the direct line
    return b;
}

// The whole file is one 128-byte sector, which agrees with the sector count of 1 in its second
// byte.
static Bytes boot_file(void) {
    Bytes b = boot_sector(128);
    b[1] = 1;
    return b;
}

// A CAS tape: FUJI, baud and data chunks (a record, then the end-of-file record).
static Bytes cas(bool two_records) {
    Bytes b = text("FUJI");
    const char desc[] = "seed tape";
    // Each chunk is a four-letter name, a 16-bit length, a 16-bit auxiliary value and then the
    // data. The length here is 9, without the NUL that sizeof counts, to match what text appends.
    put16(b, sizeof desc - 1);
    put16(b, 0);
    append(b, text(desc));
    append(b, text("baud"));
    put16(b, 0);
    put16(b, 600);
    for (int r = 0; r < (two_records ? 2 : 1); r++) {
        // Two sync bytes, then the record type: 0xfc for a full record, 0xfe for end of file. With
        // 128 data bytes and a checksum over the 131 bytes before it, the chunk holds 132 bytes. A
        // tape with one record stops without an end-of-file record.
        Bytes rec = {0x55, 0x55, (uint8_t)(r == 0 ? 0xfc : 0xfe)};
        for (int i = 0; i < 128; i++)
            rec.push_back(r == 0 ? (uint8_t)i : 0);
        rec.push_back(SIO_ChkSum(rec.data(), (int)rec.size()));
        append(b, text("data"));
        put16(b, (unsigned)rec.size());
        // The auxiliary value of a data chunk is the gap before the record in milliseconds: a long
        // leader first, then a short pause.
        put16(b, r == 0 ? 3000 : 250);
        append(b, rec);
    }
    return b;
}

// The cartridge target's input: type, flags, then the start of the image and its switches.
static Bytes cart_input(int type, uint8_t flags) {
    Bytes b = {(uint8_t)type, flags};
    // Control-page writes to banks 0-3, reads, window accesses and a frame.
    append(b,
           {0x00, 0x00, 0x00, 0x01, 0x01, 0x02, 0x40, 0x10, 0x80, 0x00, 0x81, 0x40, 0xc0, 0x00, 0x02, 0x03});
    return b;
}

// ---- ZIP ----

struct ZipMember {
    std::string name;
    Bytes data;
    bool deflate;
};

// ZIP members hold bare deflate data, hence the negative window bits, which leave out the zlib
// header and trailer. All output must fit in one call: the 64 spare bytes cover the slight growth
// of small data that does not compress. The buffer is then cut to what was produced.
static Bytes deflate_raw(const Bytes &in) {
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes out(in.size() + 64);
    z.next_in = const_cast<uint8_t *>(in.data());
    z.avail_in = (uInt)in.size();
    z.next_out = out.data();
    z.avail_out = (uInt)out.size();
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Builds the local entries and the central directory side by side, then joins them and adds the
// end record. The CRC and the second size describe the uncompressed data, even for a deflated
// member.
static Bytes zip(const std::vector<ZipMember> &members) {
    Bytes file, central;
    for (const ZipMember &m : members) {
        Bytes stored = m.deflate ? deflate_raw(m.data) : m.data;
        uint32_t crc = (uint32_t)crc32(0, m.data.data(), (uInt)m.data.size());
        // Taken before the local header is written, because the central entry must point at that
        // header. In software.zip the first member takes 30 + 10 + 16 bytes for header, name and
        // data, so the second starts at 56.
        uint32_t offset = (uint32_t)file.size();
        // These 26 bytes are identical in both headers; one writer for both keeps the local and
        // central copies in agreement.
        auto common = [&](Bytes &b) {
            put16(b, 20);                // version needed
            put16(b, 0);                 // flags
            put16(b, m.deflate ? 8 : 0); // method
            put32(b, 0);                 // time and date
            put32(b, crc);
            put32(b, (uint32_t)stored.size());
            put32(b, (uint32_t)m.data.size());
            put16(b, (unsigned)m.name.size());
            put16(b, 0); // extra field
        };
        put32(file, 0x04034b50);
        common(file);
        append(file, text(m.name.c_str()));
        append(file, stored);
        put32(central, 0x02014b50);
        put16(central, 20); // version made by
        common(central);
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, offset);
        append(central, text(m.name.c_str()));
    }
    // Must be read before the directory is appended, while the file's size still equals the
    // directory's start.
    uint32_t cd_offset = (uint32_t)file.size();
    append(file, central);
    put32(file, 0x06054b50);
    put16(file, 0);
    put16(file, 0);
    put16(file, (unsigned)members.size());
    put16(file, (unsigned)members.size());
    put32(file, (uint32_t)central.size());
    put32(file, cd_offset);
    put16(file, 0);
    return file;
}

// ---- H: calls ----

static Bytes call(uint8_t op, uint8_t drive, uint8_t aux1, uint8_t aux2, const char *name) {
    // Four fixed bytes, then the name, ended by 0x9b, the ATASCII end of line.
    Bytes b = {op, drive, aux1, aux2};
    append(b, text(name));
    b.push_back(0x9b);
    return b;
}

// Joins the calls with no count or separator. A bare {0x11} in a list is a vector holding that one
// byte, not 17 zero bytes, so it stands for a call without parameters.
static Bytes calls(std::initializer_list<Bytes> list) {
    Bytes b;
    for (const Bytes &c : list)
        append(b, c);
    return b;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_make_seeds DIRECTORY\n");
        return 2;
    }
    mkdir(argv[1], 0755);
    char resolved[PATH_MAX];
    if (realpath(argv[1], resolved) == nullptr) {
        perror(argv[1]);
        return 1;
    }
    out_dir = resolved;
    // With a count of 0, Fuzz_Start has no arguments to rewrite and adds no artifact prefix. It
    // also registers the removal of the work directory, which therefore happens on a return from
    // main and on an exit in a helper.
    int no_argc = 0;
    char **no_argv = nullptr;
    Fuzz_Start(&no_argc, &no_argv);
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    // Fuzz_FreshMachine leaves the guard armed, and the seeds go outside the work directory, so it
    // has to be disarmed again after every such call.
    Fuzz_Guard(false);

    disk_seeds("disk_read");
    disk_seeds("disk_write");
    seed("xex", "program.xex", xex());
    seed("boot", "program.bas", basic());
    seed("boot", "program.lst", text("10 PRINT \"HELLO\"\n20 GOTO 10\n"));
    seed("boot", "boot.bin", boot_file());
    seed("boot", "program.xex", xex());
    seed("cassette", "two.cas", cas(true));
    seed("cassette", "one.cas", cas(false));
    seed("cassette", "raw.dat", Bytes(300, 0x41));

    // Cartridges: each kind of bank switching, in CART files and as raw images.
    const int types[] = {CART_STD_8,      CART_STD_16,          CART_OSS_034M,    CART_5200_32,
                         CART_DB_32,      CART_5200_BOUNTY_BOB, CART_WILLIAMS_64, CART_EXPRESS_64,
                         CART_SDX_64,     CART_XEGS_32,         CART_OSS_M091,    CART_ATRAX_128,
                         CART_BOUNTY_BOB, CART_RIGHT_8,         CART_MEGA_16,     CART_SWXEGS_32,
                         CART_PHOENIX_8,  CART_BLIZZARD_16,     CART_ATARIMAX_128};
    for (int t : types) {
        char name[32];
        snprintf(name, sizeof name, "type%02d.car", t);
        seed("cart", name, cart_input(t, 0));
        snprintf(name, sizeof name, "type%02d.rom", t);
        seed("cart", name, cart_input(t, 1));
    }
    // Two leading bytes for the cartridge target's type and flags, then a 16-byte CART header with
    // type 1, then 8192 bytes of image: 18 + 8192 in all. The recognition seed further down skips
    // the first two bytes to get a plain CART file.
    Bytes std8 = {0, 0, 'C', 'A', 'R', 'T', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    std8.resize(18 + 8192, 0xea);
    seed("cart", "whole_file.car", std8);

    // State files saved by the emulator itself, compressed and plain.
    struct {
        int type, ram;
        const char *name;
    } machines[] = {{MACHINE_XLXE, 64, "xl64"},
                    {MACHINE_XLXE, 128, "xe128"},
                    {MACHINE_OSB, 48, "osb48"},
                    {MACHINE_5200, 16, "5200"}};
    for (auto &m : machines) {
        Fuzz_FreshMachine(m.type, m.ram);
        Fuzz_Guard(false);
        // A few frames first, so the saved state is that of a machine already running.
        Fuzz_RunFrames(3);
        std::string path = Fuzz_WorkDir() + "/seed.sta";
        if (SaveAtariState(path.c_str(), "wb", 1) != 1) return 1;
        seed("state", (std::string(m.name) + ".sta").c_str(), Fuzz_ReadFile(path));
        // The same state unpacked, so the compressed and the plain seed differ only in their
        // wrapping.
        seed("state", (std::string(m.name) + "_plain.sta").c_str(), gunzip(path));
        if (m.type == MACHINE_XLXE && m.ram == 64) seed("detect", "state.sta", Fuzz_ReadFile(path));
    }
    // The last machine above was a 5200; this brings the XL/XE and the start settings back before
    // the configuration and settings are written.
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    Fuzz_Guard(false);

    Bytes small_atr = atr(12, 128);
    seed("zip", "software.zip",
         zip({{"README.TXT", text("a small archive\n"), false},
              {"GAME.ATR", small_atr, false},
              {"PROG.XEX", xex(), true}}));
    seed("zip", "deflated.zip", zip({{"DISK.ATR", small_atr, true}}));

    // Every kind of file for the recognition.
    seed("detect", "single.atr", atr(40, 128));
    seed("detect", "image.dcm", dcm());
    seed("detect", "single.atr.gz", gzip(atr(40, 128)));
    seed("detect", "program.xex", xex());
    seed("detect", "program.bas", basic());
    seed("detect", "program.lst", text("10 PRINT 1\n"));
    seed("detect", "boot.bin", boot_file());
    seed("detect", "tape.cas", cas(true));
    seed("detect", "std8.car", Bytes(std8.begin() + 2, std8.end()));
    seed("detect", "raw.rom", Bytes(8192, 0x60));

    // The configuration, settings and key-mapping files as the emulator writes them.
    std::string cfg = dir_of("config") + "/written.cfg";
    Util_strlcpy(rtconfig_filename, cfg.c_str(), sizeof rtconfig_filename);
    if (!Zelmorix_WriteConfig()) return 1;
    seed("config", "odd.cfg",
         text("Zelmorix 2.0.2\nMACHINE_TYPE=Atari XL/XE\nRAM_SIZE=128\nDEFAULT_TV_MODE=NTSC\n"
              "H1_DIR=.\nPRINT_COMMAND=lpr %s\nBAD LINE\nRAM_SIZE=\n=1\n"));
    Util_strlcpy(ATARI.atari_home_dir, out_dir.c_str(), sizeof ATARI.atari_home_dir);
    Util_strlcpy(ATARI.atari_save_name, "written", sizeof ATARI.atari_save_name);
    // Made beforehand because atari_save_settings takes no path and works from the home directory
    // and save name set above.
    dir_of("set");
    if (atari_save_settings() != 0) return 1;
    seed("set", "odd.set", text("atari_snd_enable=1\nbogus=3\natari_speed_limiter=-5\n  = \nno equals\n"));
    // Resetting first makes the saved file hold the default mapping.
    psp_kbd_reset_mapping();
    if (psp_kbd_save_mapping((dir_of("kbd") + "/written.kbd").c_str()) != 0) return 1;
    seed("kbd", "odd.kbd", text("JOY_UP=-1\nJOY_A=999\nUNKNOWN=1\n=\n\n"));

    // Palettes: 768 bytes of the generated one, with and without options before them.
    Palette_Generate(0, 255, 0);
    // Three bytes per entry in red, green, blue order: 0x123456 becomes 12 34 56. 256 entries give
    // the 768 bytes.
    Bytes pal;
    for (int i = 0; i < 256; i++)
        for (int shift : {16, 8, 0})
            pal.push_back((uint8_t)(colortable[i] >> shift));
    Bytes with_options = text("-black 16 -white 240 -colors 80\n");
    append(with_options, pal);
    seed("palette", "options.act", with_options);
    seed("palette", "plain.act", Bytes(pal.begin(), pal.end()));
    // 300 bytes are 100 whole colours, too few for a full palette.
    seed("palette", "short.act", Bytes(pal.begin(), pal.begin() + 300));
    seed("palette", "options_only", text("-- -genpal -colshift 30 -black 0 -white 255\n"));

    // One command per line, and the order matters: WRITE creates out.bin before READ asks for it.
    seed("monitor", "tour.txt",
         text("SHOW\nD E000\nM 0600\nF 0600 0700 AA\nS 0600 0700 AA\nA 0600\nLDA #$01\nSTA $D01A\n"
              "JMP $0600\n\nBPC 0600\nSHOW\nLABELS\nWRITE out.bin 0600 0610\nREAD out.bin 0700 10\n"
              "DLIST\nANTIC\nGTIA\nPIA\nPOKEY\nHISTORY\nSTACK\nSUM 0600 0700\nSETA 12\nSETN 1\n"
              "C 0600 01 02\nROM 0600 0700\nRAM 0600 0700\nHARDWARE D000 D0FF\nLOOP 0600\nJUMPS\n"
              "HELP\nCONT\nSHOW\nG\nR\nQUIT\n"));
    seed("monitor", "labels.txt",
         text("LABELS LOAD out.lab\nLABELS ADD START 0600\nLABELS LIST\nD START\n"
              "M SAVMSC\n\nSETPC START\nBBRK ON\nBLINE 100\nO\nCONT\n"));

    // H: calls: read, write, listing, rename, delete, directories and names that try to leave.
    seed("hdevice", "read_write.bin",
         calls({call(0x10, 1, 4, 0, "H1:A.TXT"),
                {0x11},
                {0x13},
                call(0x20, 6, 8, 0, "H6:NEW.TXT"),
                {0x22},
                {0x23},
                call(0x30, 1, 9, 0, "H1:NEW.TXT"),
                {0x32},
                {0x33},
                {0x14}}));
    seed("hdevice", "directories.bin",
         calls({call(0x10, 1, 6, 0, "H1:*.*"),
                {0x11},
                {0x13},
                call(0x15, 1, 0x2a, 0, "H1:NEWDIR"),
                call(0x15, 1, 0x29, 0, "H1:SUB"),
                call(0x10, 1, 4, 0, "H1:C.DAT"),
                {0x11},
                {0x13},
                call(0x15, 1, 0x29, 0, "H1:<"),
                call(0x15, 1, 0x2b, 0, "H1:NEWDIR"),
                call(0x15, 1, 0x30, 0, "H1:SUB>..>A.TXT"),
                call(0x15, 2, 0x2f, 0, "H2:")}));
    // In the first name each doubled backslash is a single one in the seed.
    seed("hdevice", "names.bin",
         calls({call(0x10, 1, 4, 0, "H1:..\\..\\ETC\\PASSWD"),
                call(0x10, 1, 8, 0, "H1:<<X"),
                call(0x10, 2, 8, 0, "H2:<A.TXT"),
                call(0x10, 1, 6, 0x80, "H1:*.T?T"),
                call(0x15, 1, 0x20, 0, "H1:A.TXT,B.TXT"),
                call(0x15, 1, 0x21, 0, "H1:B.*"),
                call(0x15, 1, 0x27, 0, "H1:B.COM"),
                call(0x10, 9, 12, 0, "H9:SUB/C.DAT"),
                {0x12},
                {0x13}}));
    return 0;
}
