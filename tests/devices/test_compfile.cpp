// Compressed disk images: DCM archives built by hand with every record coding, over one and
// several passes and every density, each refusal with its message; gzip extraction; and
// compressed images mounted read-only from temporary files that vanish with the drive.
#include "devices/compfile.h"
#include "devices/sio.h"
#include "tests/devices/disk_images.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using namespace disk_test;

// A DCM archive under construction.
struct Dcm {
    // The archive bytes in file order. The calls append without checking anything, so a test can
    // also build an archive that the decoder must refuse.
    Bytes b;
    // Start a pass: archive type, pass number, density (0-2), last-pass flag, first sector.
    Dcm &pass(uint8_t type, int number, int density, bool last, int first) {
        // The second byte packs three fields: the pass number in bits 0-4, the density in bits 5-6
        // and the last-pass flag in bit 7. Pass 1 of double density, flagged last, gives 0x01 +
        // 0x20 + 0x80 = 0xa1. The first sector follows, low byte first.
        b.insert(b.end(), {type, (uint8_t)(number | (density << 5) | (last ? 0x80 : 0)), (uint8_t)first,
                           (uint8_t)(first >> 8)});
        return *this;
    }
    // A record: its coding and data; `next` is the sector of the following record, or 0 when it
    // is the next sector (type bit 7).
    Dcm &rec(uint8_t coding, const Bytes &data, int next = 0) {
        // Because 0 stands for "no jump", a record cannot name sector 0 as its successor.
        // rec(0x47, data, 700) writes 0x47, the data and then 0xbc 0x02, while rec(0x47, data)
        // writes 0xc7 and the data alone.
        b.push_back((uint8_t)(coding | (next ? 0 : 0x80)));
        b.insert(b.end(), data.begin(), data.end());
        if (next) b.insert(b.end(), {(uint8_t)next, (uint8_t)(next >> 8)});
        return *this;
    }
    // Closes the current pass with the marker 0x45, which has neither bit 7 nor a following
    // sector. It goes after the last record of every pass, before the next call of pass().
    Dcm &end() {
        b.push_back(0x45);
        return *this;
    }
};

Bytes repeat(int n, uint8_t v) {
    return Bytes(n, v);
}
Bytes counting(int n, int from = 0) {
    // Values wrap at 256, so a long buffer repeats every 256 bytes.
    Bytes b(n);
    for (int i = 0; i < n; i++)
        b[i] = (uint8_t)(from + i);
    return b;
}

// Fixture for both kinds of compression. Each test gets its own temporary directory, in which the
// archives and the converted images are plain files.
class Compressed : public ::testing::Test {
  protected:
    // Decode a DCM into an ATR; the result, the image and what was logged.
    struct Decoded {
        int ok;
        Bytes atr;
        std::string log;
    };
    // Each call reuses the same two file names and truncates both, so one test can decode many
    // archives in turn. It captures stderr itself, and the test library allows only one capture at
    // a time, so a caller must not have one open.
    Decoded Decode(const Bytes &dcm) {
        std::string in = home.Write("in.dcm", dcm), out = home.path("out.atr");
        FILE *inf = fopen(in.c_str(), "rb");
        FILE *outf = fopen(out.c_str(), "wb+");
        testing::internal::CaptureStderr();
        int ok = CompressedFile_DCMtoATR(inf, outf);
        std::string log = testing::internal::GetCapturedStderr();
        // Both files are closed before the image is read back, so that output still held in the
        // stream's buffer has reached the file.
        fclose(inf);
        fclose(outf);
        return {ok, support::ReadFile(out), log};
    }
    // Sector n (128 bytes for sectors 1-3) of an ATR image with `size`-byte sectors.
    static Bytes Sector(const Bytes &atr, int n, int size) {
        // The 16 bytes skipped are the ATR header. With 256-byte sectors, the three short ones
        // take 384 bytes, so sector 4 starts at 16 + 384 = 400.
        long at = 16 + data_offset(n, size, BOOT_LOGICAL);
        int len = sector_bytes(n, size);
        // A sector beyond the end of the image comes back empty, so a comparison with real data
        // fails instead of reading past the vector.
        if (at + len > (long)atr.size()) return {};
        return Bytes(atr.begin() + at, atr.begin() + at + len);
    }
    support::FreshMachine machine;
    support::TempHome home;
};

TEST_F(Compressed, EveryCodingChangesTheSectorBufferAsItSays) {
    Dcm d;
    // The records share one sector buffer, so their order matters: 0x41, 0x44 and 0x46 change only
    // part of it or nothing. In the 0x43 record, offsets and contents alternate: up to 3 the bytes
    // 1, 2, 3; up to 10 the fill 0xee; up to 12 the bytes 0x0a, 0x0b; then end offset 0, meaning
    // the end of the sector, with the fill 0x77.
    d.pass(0xfa, 1, 0, true, 1)
        .rec(0x47, counting(128))                                         // 1: a whole sector
        .rec(0x41, {2, 0xa1, 0xa2, 0xa3})                                 // 2: bytes into 2, 1, 0
        .rec(0x44, {120, 0xd0, 0xd1, 0xd2, 0xd3, 0xd4, 0xd5, 0xd6, 0xd7}) // 3: 120-127
        .rec(0x46, {})                                                    // 4: the same again
        .rec(0x42, {0x11, 0x22, 0x33, 0x44, 0x55}) // 5: 123-127, the rest the first of them
        .rec(0x43, {3, 1, 2, 3, 10, 0xee, 12, 0x0a, 0x0b, 0, 0x77}, 9) // 6: runs; next record: 9
        .rec(0x47, repeat(128, 0x99))                                  // 9
        .end();
    Decoded r = Decode(d.b);
    ASSERT_EQ(r.ok, 1) << r.log;
    // The archive stops at sector 9, yet the image is filled up to the 720 sectors of single
    // density. The header counts units of 16 bytes: 720 x 128 / 16 = 5760 = 0x1680.
    ASSERT_EQ(r.atr.size(), 16u + 720 * 128);
    EXPECT_EQ(Bytes(r.atr.begin(), r.atr.begin() + 16), atr_header(0x1680, 128));

    Bytes s1 = counting(128);
    // Sectors 2 and 3 are copied from their predecessors because their codings keep the bytes they
    // don't mention. Sectors 5 and 6 are built afresh, since 0x42 and 0x43 set all 128 bytes.
    Bytes s2 = s1;
    s2[0] = 0xa3, s2[1] = 0xa2, s2[2] = 0xa1;
    Bytes s3 = s2;
    for (int i = 0; i < 8; i++)
        s3[120 + i] = (uint8_t)(0xd0 + i);
    Bytes s5(128, 0x11);
    s5[123] = 0x11, s5[124] = 0x22, s5[125] = 0x33, s5[126] = 0x44, s5[127] = 0x55;
    Bytes s6(128, 0x77);
    s6[0] = 1, s6[1] = 2, s6[2] = 3;
    for (int i = 3; i < 10; i++)
        s6[i] = 0xee;
    s6[10] = 0x0a, s6[11] = 0x0b;
    // s3 appears twice because sector 4 repeats the buffer unchanged. Sectors 7 and 8 were jumped
    // over and must be zero, not copies of the buffer.
    const Bytes want[] = {s1, s2, s3, s3, s5, s6, Bytes(128, 0), Bytes(128, 0), repeat(128, 0x99)};
    for (int n = 1; n <= 9; n++)
        EXPECT_EQ(Sector(r.atr, n, 128), want[n - 1]) << "sector " << n;
    for (int n = 10; n <= 720; n++)
        ASSERT_EQ(Sector(r.atr, n, 128), Bytes(128, 0)) << "sector " << n;
}

TEST_F(Compressed, PassesContinueTheImageAndEachStartsFromAZeroBuffer) {
    for (uint8_t type : {0xfa, 0xf9}) {
        Dcm d;
        d.pass(type, 1, 0, false, 1).rec(0x47, repeat(128, 0x11)).rec(0x47, repeat(128, 0x22)).end();
        // The second pass starts at 5 although the first ended with sector 2, which leaves 3 and 4
        // unwritten. Its 0x44 record sets only bytes 100-127, so bytes 0-99 show what the buffer
        // held before: a buffer kept from the first pass would leave 0x22 there.
        d.pass(type, 2, 0, true, 5)
            .rec(0x44, {100, 1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                        15,  16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28})
            .end();
        Decoded r = Decode(d.b);
        ASSERT_EQ(r.ok, 1) << r.log;
        EXPECT_EQ(Sector(r.atr, 1, 128), repeat(128, 0x11));
        EXPECT_EQ(Sector(r.atr, 2, 128), repeat(128, 0x22));
        EXPECT_EQ(Sector(r.atr, 4, 128), Bytes(128, 0));
        Bytes s5(128, 0);
        for (int i = 0; i < 28; i++)
            s5[100 + i] = (uint8_t)(i + 1);
        EXPECT_EQ(Sector(r.atr, 5, 128), s5) << "the second pass's buffer started from zeros";
    }
}

TEST_F(Compressed, TheImageHasItsDensitysSizeOrTheSectorsWritten) {
    // `units` is the image size without its header, divided by 16. For double density that is (717
    // x 256 + 3 x 128) / 16 = 11496 = 0x2ce8; with 721 sectors the three short ones save 8 units
    // each, hence 721 x 16 - 24.
    struct Case {
        const char *what;
        int density, last_sector;
        size_t size;
        uint32_t units;
        int sector_size;
    } cases[] = {
        {"single density ending at 700", 0, 700, 16 + 720 * 128, 0x1680, 128},
        {"double density: three 128-byte boot sectors", 1, 4, 16 + 717 * 256 + 384, 0x2ce8, 256},
        {"enhanced density", 2, 1040, 16 + 1040 * 128, 0x2080, 128},
        {"single density with a sector 721", 0, 721, 16 + 721 * 128, 721 * 8, 128},
        {"double density with a sector 721", 1, 721, 16 + 718 * 256 + 384, 721 * 16 - 24, 256},
    };
    for (auto &c : cases) {
        int size = c.density == 1 ? 256 : 128;
        Dcm d;
        // The codings work on whole sectors of the density; sectors 1-3 keep their first half.
        d.pass(0xfa, 1, c.density, true, 1).rec(0x47, repeat(size, 0x5a), c.last_sector);
        d.rec(0x47, repeat(size, 0xa5)).end();
        Decoded r = Decode(d.b);
        ASSERT_EQ(r.ok, 1) << c.what << r.log;
        EXPECT_EQ(r.atr.size(), c.size) << c.what;
        EXPECT_EQ(Bytes(r.atr.begin(), r.atr.begin() + 16), atr_header(c.units, c.sector_size)) << c.what;
        EXPECT_EQ(Sector(r.atr, 1, size), repeat(128, 0x5a)) << c.what;
        EXPECT_EQ(Sector(r.atr, c.last_sector, size), repeat(sector_bytes(c.last_sector, size), 0xa5))
            << c.what;
        if (c.last_sector > 2) {
            EXPECT_EQ(Sector(r.atr, 2, size), Bytes(128, 0)) << c.what;
        }
    }
}

TEST_F(Compressed, BrokenArchivesAreRefusedWithTheirMessages) {
    Dcm two_then_eof, type_changes, density_changes, below, zero_first, bad_run, bad_offset;
    // The only pass is not flagged as the last, so the decoder looks for another one and meets the
    // end of the file.
    two_then_eof.pass(0xf9, 1, 0, false, 1).rec(0x46, {}).end();
    type_changes.pass(0xfa, 1, 0, false, 1).rec(0x46, {}).end().pass(0xf9, 2, 0, true, 2).end();
    density_changes.pass(0xfa, 1, 0, false, 1).rec(0x46, {}).end().pass(0xfa, 2, 1, true, 2).end();
    // Sector 3 is written and the current sector moves on to 4, so the jump back to 2 is refused.
    // Records may only go forward.
    below.pass(0xfa, 1, 0, true, 3).rec(0x46, {}, 2).rec(0x46, {}).end();
    zero_first.pass(0xfa, 1, 0, true, 0).rec(0x46, {}).end();
    // The first ten bytes are literal and end at offset 10; the run after them claims to end at 5,
    // which is already behind.
    bad_run.pass(0xfa, 1, 0, true, 1).rec(0x43, {10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 5, 0}).end();
    // Offsets in a 128-byte sector go from 0 to 127, so 128 is the first one out of range.
    bad_offset.pass(0xfa, 1, 0, true, 1).rec(0x44, {128, 1}).end();
    // The short archives are written out by hand with the layout that pass() uses: 0x82 is pass 2
    // flagged last, 0x02 the same pass without the flag, and 0xe1 is pass 1 with density 3. An
    // empty message list means that nothing at all may be logged.
    struct Case {
        const char *what;
        Bytes dcm;
        std::vector<std::string> messages;
    } cases[] = {
        {"not a DCM", {0x96, 0x02, 0x80, 0x16}, {"This is not a DCM image"}},
        {"pass 2 first", {0xfa, 0x82, 1, 0, 0x45}, {"Expected pass one first"}},
        {"pass 2 first in a multi-file archive",
         {0xf9, 0x02, 1, 0, 0x45},
         {"Expected pass one first",
          "It seems that DCMs of a multi-file archive have been combined in wrong order"}},
        {"density 3", {0xfa, 0xe1, 1, 0, 0x45}, {"Unrecognized density"}},
        {"an unknown coding", {0xfa, 0x81, 1, 0, 0x48}, {"Unrecognized sector coding type 0x48"}},
        {"a sector below the current one", below.b, {"Error: current sector is 4, next sector group at 2"}},
        {"sector 0", zero_first.b, {"Error: current sector is 1, next sector group at 0"}},
        {"one part of a multi-part archive",
         two_then_eof.b,
         {"Multi-part archive error.",
          "To process these files, you must first combine the files into a single file.",
          "cat file1.dcm file2.dcm file3.dcm >newfile.dcm from the shell"}},
        {"the archive type changes", type_changes.b, {}},
        {"the density changes", density_changes.b, {"Density changed inside DCM archive?"}},
        {"a run that ends before it starts", bad_run.b, {}},
        {"an end offset at the sector size", bad_offset.b, {}},
    };
    for (auto &c : cases) {
        Decoded r = Decode(c.dcm);
        EXPECT_EQ(r.ok, 0) << c.what;
        // Each search starts behind the previous hit, so the messages must come in the listed
        // order. One that is not found leaves the position alone, and the later ones are still
        // looked for.
        size_t at = 0;
        for (const std::string &m : c.messages) {
            size_t found = r.log.find(m, at);
            EXPECT_NE(found, std::string::npos) << c.what << ": \"" << m << "\" in order, log:\n" << r.log;
            if (found != std::string::npos) at = found + m.size();
        }
        if (c.messages.empty()) {
            EXPECT_EQ(r.log, "") << c.what;
        }
    }
    // Cut anywhere, a good archive fails without a message of its own.
    Dcm good;
    good.pass(0xfa, 1, 0, true, 1).rec(0x47, counting(128)).rec(0x43, {4, 1, 2, 3, 4, 0, 9}).end();
    // The archive has 142 bytes, so this tries every length from 1 to 141, cutting inside the
    // header, between records and within their data. The decode of the whole archive afterwards
    // shows that the cuts alone caused the failures.
    for (size_t n = 1; n < good.b.size(); n++) {
        Decoded r = Decode(Bytes(good.b.begin(), good.b.begin() + n));
        ASSERT_EQ(r.ok, 0) << "cut at " << n;
    }
    ASSERT_EQ(Decode(good.b).ok, 1);
}

TEST_F(Compressed, AFailedWriteFailsTheConversion) {
    Dcm d;
    d.pass(0xfa, 1, 0, true, 1).rec(0x47, counting(128)).end();
    std::string in = home.Write("in.dcm", d.b);
    FILE *inf = fopen(in.c_str(), "rb");
    // Opening /dev/full succeeds, but every write to it fails as if the disk were full. With a
    // buffered stream a small write could seem to succeed and fail only in fclose, whose result is
    // not looked at here.
    FILE *full = fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    setvbuf(full, nullptr, _IONBF, 0); // so that each write reaches the device
    EXPECT_EQ(CompressedFile_DCMtoATR(inf, full), 0);
    fclose(inf);
    fclose(full);
}

TEST_F(Compressed, GzipFilesAreExtractedWholeOrNotAtAll) {
    // The sizes test the edges of a copy in 32768-byte pieces: nothing at all, less than one
    // piece, two pieces with no remainder, and three pieces plus 1697 bytes.
    struct Case {
        const char *what;
        Bytes contents;
    } cases[] = {
        {"empty", {}},
        {"smaller than a piece", counting(1000)},
        {"exactly two pieces", counting(65536, 7)},
        {"several pieces", counting(100001, 3)},
    };
    for (auto &c : cases) {
        std::string gz = home.path("f.gz");
        write_gzip(gz, c.contents);
        std::string out = home.path("f.out");
        FILE *fp = fopen(out.c_str(), "wb");
        EXPECT_EQ(CompressedFile_ExtractGZ(gz.c_str(), fp), 1) << c.what;
        fclose(fp);
        EXPECT_EQ(support::ReadFile(out), c.contents) << c.what;
    }
    Bytes packed = gzip_bytes(counting(50000), home.path("p.gz"));
    Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
    Bytes bad_crc = packed;
    // A gzip file ends with a four-byte CRC and a four-byte length. The sixth byte from the end
    // lies in the CRC, so the data still unpacks completely and only the final check can find the
    // damage.
    bad_crc[bad_crc.size() - 6] ^= 0x40;
    for (const Bytes &b : {cut, bad_crc}) {
        std::string path = home.Write("bad.gz", b);
        FILE *fp = fopen(home.path("bad.out").c_str(), "wb");
        EXPECT_EQ(CompressedFile_ExtractGZ(path.c_str(), fp), 0);
        fclose(fp);
    }
    // The archive is intact this time, so the failure can come only from writing the output.
    FILE *full = fopen("/dev/full", "wb");
    setvbuf(full, nullptr, _IONBF, 0);
    EXPECT_EQ(CompressedFile_ExtractGZ(home.Write("ok.gz", packed).c_str(), full), 0);
    fclose(full);
    FILE *fp = fopen(home.path("x.out").c_str(), "wb");
    testing::internal::CaptureStderr();
    std::string missing = home.path("missing.gz");
    EXPECT_EQ(CompressedFile_ExtractGZ(missing.c_str(), fp), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ZLIB could not open file " + missing),
              std::string::npos);
    fclose(fp);
}

// Open file descriptors of the process.
int open_files() {
    // The count includes the entries . and .. and the descriptor that opendir itself holds, so
    // only the difference between two calls means anything.
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d) closedir(d);
    return n;
}
// Entries of a directory other than . and ..
int entries(const std::string &dir) {
    int n = 0;
    DIR *d = opendir(dir.c_str());
    // A directory that cannot be opened counts as empty. A test that expects 0 must therefore make
    // sure first that the directory exists.
    while (dirent *e = d ? readdir(d) : nullptr)
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") n++;
    if (d) closedir(d);
    return n;
}

TEST_F(Compressed, CompressedImagesMountReadOnlyFromFilesThatVanishWithTheDrive) {
    std::string tmp = home.path("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    TmpdirGuard in_tmp(tmp);

    Dcm dcm;
    dcm.pass(0xfa, 1, 0, true, 1).rec(0x47, counting(128)).rec(0x47, repeat(128, 0x42)).end();
    std::string atr_gz = home.path("d.atr.gz"), raw_gz = home.path("d.xfd.gz"),
                dcm_gz = home.path("d.dcm.gz");
    write_gzip(atr_gz, atr_image(720, 256));
    write_gzip(raw_gz, raw_image(1040, 128));
    write_gzip(dcm_gz, dcm.b);
    std::string dcm_path = home.Write("d.dcm", dcm.b);
    // Sector 2 is one of the three short sectors even in the image with 256-byte sectors, so 128
    // bytes are compared in every case.
    Bytes atr_sector2(128), raw_sector2(128);
    for (int i = 0; i < 128; i++)
        atr_sector2[i] = raw_sector2[i] = pattern(2, i);
    struct Case {
        const char *what;
        std::string path;
        int size, count;
        Bytes sector2;
    } cases[] = {
        {"gzip-compressed ATR", atr_gz, 256, 720, atr_sector2},
        {"gzip-compressed raw image", raw_gz, 128, 1040, raw_sector2},
        {"DCM", dcm_path, 128, 720, repeat(128, 0x42)},
        {"gzip-compressed DCM", dcm_gz, 128, 720, repeat(128, 0x42)},
    };
    // The baseline for all later checks, taken once the archives are written and closed. Any
    // lasting increase is a descriptor that a mount left open.
    int files_before = open_files();
    for (auto &c : cases) {
        // SIO_Mount and SIO_Dismount number the drives from 1, while the status arrays and the
        // sector calls count from 0: drive 1 is index 0.
        ASSERT_EQ(SIO_Mount(1, c.path.c_str(), 0), 1) << c.what;
        EXPECT_EQ(drive_status[0], DRIVE_READ_ONLY) << c.what;
        EXPECT_STREQ(sio_filename[0], c.path.c_str()) << c.what;
        EXPECT_EQ(sectorsize[0], c.size) << c.what;
        EXPECT_EQ(sectorcount[0], c.count) << c.what;
        uint8_t buffer[256];
        ASSERT_EQ(ReadSector(0, 2, buffer), SIO_COMPLETE) << c.what;
        EXPECT_EQ(Bytes(buffer, buffer + 128), c.sector2) << c.what;
        EXPECT_EQ(WriteSector(0, 2, buffer), SIO_ERROR) << c.what << ": the unpacked copy is read-only";
        EXPECT_EQ(entries(tmp), 0) << c.what << ": the unpacked copy has no name";
        // The one extra descriptor is all that keeps the unpacked copy alive: the system frees an
        // unlinked file when its last descriptor is closed.
        EXPECT_EQ(open_files(), files_before + 1) << c.what;
        SIO_Dismount(1);
        EXPECT_EQ(open_files(), files_before) << c.what << ": closed with the drive";
    }
    // The position in the table gives the drive number, so the four images sit in drives 1 to 4
    // together before SIO_Exit has to close them all.
    for (auto &c : cases)
        ASSERT_EQ(SIO_Mount(1 + (int)(&c - cases), c.path.c_str(), 0), 1);
    SIO_Exit();
    EXPECT_EQ(open_files(), files_before) << "closed at the end of the program";

    // Damaged archives mount nothing and leave nothing behind.
    Bytes packed = gzip_bytes(atr_image(720, 128), home.path("s.gz"));
    std::string cut = home.Write("cut.gz", Bytes(packed.begin(), packed.begin() + packed.size() / 2));
    // The header is valid and the decoder stops at the unknown coding 0x48, when the conversion
    // has already begun. The zeros bring the file to 17 bytes, more than the 16 of an ATR header.
    std::string bad_dcm =
        home.Write("bad.dcm", Bytes{0xfa, 0x81, 1, 0, 0x48, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // The capture only keeps the expected error messages out of the test output; its text is
    // thrown away.
    testing::internal::CaptureStderr();
    EXPECT_EQ(SIO_Mount(1, cut.c_str(), 0), 0);
    EXPECT_EQ(SIO_Mount(1, bad_dcm.c_str(), 0), 0);
    testing::internal::GetCapturedStderr();
    // A failed conversion must also close its temporary file and leave no name in the directory,
    // just as a dismounted drive does.
    EXPECT_EQ(open_files(), files_before);
    EXPECT_EQ(entries(tmp), 0);
}

} // namespace
