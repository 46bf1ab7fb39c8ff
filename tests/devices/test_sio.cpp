// The disk drives: mounting every kind of image with its geometry, sector positions, reads and
// writes, rotating and closing drives, the patched serial I/O entry called from 6502 code
// (status, configuration, reads, writes, formats, errors, the repeated boot sector), the
// serial path byte by byte (from the bus and from a 6502 program that talks to POKEY), the
// disk-light record and the state-file section.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/statesav.h"
#include "devices/binload.h"
#include "devices/cassette.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "tests/devices/disk_images.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "tests/support/tempdir.h"
#include "video/antic.h"
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

using namespace disk_test;

// Opens the host file afresh by its path, so a test sees what has reached the file, not what may
// still wait in a drive's own stream buffer.
Bytes file_bytes(const std::string &path) {
    return support::ReadFile(path);
}

// A fresh machine (every drive off) and a directory for the images.
class Drives : public ::testing::Test {
  protected:
    // Writes the bytes into the test's directory and gives back the path. Tests reuse a name from
    // case to case, which replaces the former contents.
    std::string Image(const std::string &name, const Bytes &b) { return home.Write(name, b); }
    // Members go in reverse order of declaration: the directory first, then the saved loader flag,
    // then the machine. The status test sets start_binloading to 1 and does not clear it, so it
    // relies on keep_loader.
    support::FreshMachine machine;
    support::Restore<int> keep_loader{start_binloading};
    support::TempHome home;
};

// ---- Mounting ----

TEST_F(Drives, MountTakesTheGeometryFromTheHeaderOrTheLength) {
    // The lengths decide the geometry. A 183952-byte ATR holds 183936 bytes after its header, 1437
    // units of 128: an odd number, which only three 128-byte boot sectors plus 717 sectors of 256
    // can give. For the raw file of 133121 bytes, three 128-byte boot sectors leave 132737 bytes,
    // room for 518 whole sectors of 256, so 521 in all.
    struct Case {
        const char *what;
        Bytes image;
        int header, size, count, layout, status;
    } cases[] = {
        {"ATR of 92176 bytes", atr_image(720, 128), 16, 128, 720, BOOT_LOGICAL, DRIVE_READ_WRITE},
        {"ATR of 133136 bytes", atr_image(1040, 128), 16, 128, 1040, BOOT_LOGICAL, DRIVE_READ_WRITE},
        {"ATR of 183952 bytes: odd in 128-byte units", atr_image(720, 256, BOOT_LOGICAL), 16, 256, 720,
         BOOT_LOGICAL, DRIVE_READ_WRITE},
        {"ATR with boot sectors in 256-byte slots", atr_image(720, 256, BOOT_PHYSICAL), 16, 256, 720,
         BOOT_PHYSICAL, DRIVE_READ_WRITE},
        {"ATR with 384 zero bytes after the boot sectors", atr_image(720, 256, BOOT_PADDED), 16, 256, 720,
         BOOT_PADDED, DRIVE_READ_WRITE},
        {"write-protected ATR", atr_image(720, 128, BOOT_LOGICAL, 1), 16, 128, 720, BOOT_LOGICAL,
         DRIVE_READ_ONLY},
        {"raw 92160 bytes", raw_image(720, 128), 0, 128, 720, BOOT_LOGICAL, DRIVE_READ_WRITE},
        {"raw 133120 bytes is still single density", raw_image(1040, 128), 0, 128, 1040, BOOT_LOGICAL,
         DRIVE_READ_WRITE},
        {"raw 133121 bytes has 256-byte sectors", Bytes(133121, 0x11), 0, 256, 521, BOOT_LOGICAL,
         DRIVE_READ_WRITE},
        {"raw 720 x 256 in whole slots", raw_image(720, 256, BOOT_PHYSICAL), 0, 256, 720, BOOT_PHYSICAL,
         DRIVE_READ_WRITE},
        {"raw 720 x 256 with 128-byte boot sectors", raw_image(720, 256, BOOT_LOGICAL), 0, 256, 720,
         BOOT_LOGICAL, DRIVE_READ_WRITE},
    };
    // SIO_Mount and SIO_Dismount take the drive number from 1, while the arrays are indexed from
    // 0: drive 2 is element 1 throughout.
    for (auto &c : cases) {
        std::string path = Image("disk.img", c.image);
        ASSERT_EQ(SIO_Mount(2, path.c_str(), 0), 1) << c.what;
        EXPECT_EQ(header_size[1], c.header) << c.what;
        EXPECT_EQ(sectorsize[1], c.size) << c.what;
        EXPECT_EQ(sectorcount[1], c.count) << c.what;
        // The layout says how the three short boot sectors are stored among 256-byte ones, so the
        // single-density cases leave it unchecked.
        if (c.size == 256) {
            EXPECT_EQ(boot_sectors_type[1], c.layout) << c.what;
        }
        EXPECT_EQ(drive_status[1], c.status) << c.what;
        // A mount also presets the geometry of the next format, so a format without a
        // configuration command before it recreates the disk in the same shape.
        EXPECT_EQ(format_sectorsize[1], c.size) << c.what;
        EXPECT_EQ(format_sectorcount[1], c.count) << c.what;
        EXPECT_STREQ(sio_filename[1], path.c_str()) << c.what;
        // Dismounting gives DRIVE_EMPTY, not DRIVE_OFF. The difference shows on the bus: an empty
        // drive still answers, one that is off does not.
        SIO_Dismount(2);
        EXPECT_EQ(drive_status[1], DRIVE_EMPTY);
        EXPECT_STREQ(sio_filename[1], "Empty");
    }
}

TEST_F(Drives, ImagesThatCannotBeMountedAreRefused) {
    // 0x40 units of 16 bytes are 1024 bytes, eight units of 128, so the length alone does not tell
    // the layout. Offset 400 is the 16-byte header plus three boot sectors of 128 bytes; a file of
    // 500 bytes has just 100 left there.
    Bytes probe_short = atr_header(0x40, 256); // even in 128-byte units: the probe at 400 is missing
    probe_short.resize(500, 0);
    struct Case {
        const char *what;
        Bytes image;
    } cases[] = {
        {"ATR with 512-byte sectors", atr_image(720, 128)},
        {"ATR too short for the boot-sector probe", probe_short},
        {"15 bytes", Bytes(15, 0x96)},
    };
    // Bytes 4 and 5 of the header hold the sector size, low byte first: 0x00, 0x02 is 512. The
    // rest of the image is a good one, so the size alone causes the refusal.
    cases[0].image[4] = 0x00, cases[0].image[5] = 0x02;
    for (auto &c : cases) {
        std::string path = Image("bad.img", c.image);
        EXPECT_EQ(SIO_Mount(1, path.c_str(), 0), 0) << c.what;
        EXPECT_EQ(drive_status[0], DRIVE_OFF) << c.what << ": a drive without image stays as it was";
    }
    EXPECT_EQ(SIO_Mount(1, home.path("missing.atr").c_str(), 0), 0);
    // UTIL_PATH_SIZE characters plus the terminating zero need one place more than that size.
    std::string overlong(UTIL_PATH_SIZE, 'a');
    EXPECT_EQ(SIO_Mount(1, overlong.c_str(), 0), 0);
    // A failed mount over an image leaves the drive without one.
    std::string good = Image("good.atr", atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(1, good.c_str(), 0), 1);
    // The old image is given up even though the new one cannot be opened: the drive ends up empty
    // with a null stream, and does not fall back to the former disk.
    EXPECT_EQ(SIO_Mount(1, home.path("missing.atr").c_str(), 0), 0);
    EXPECT_EQ(drive_status[0], DRIVE_EMPTY);
    EXPECT_EQ(disk[0], nullptr);
    // Asked for read-only, a writable image is mounted read-only.
    ASSERT_EQ(SIO_Mount(1, good.c_str(), 1), 1);
    EXPECT_EQ(drive_status[0], DRIVE_READ_ONLY);
}

// Only a regular file is opened, without waiting: a FIFO with no writer or a device would hold
// the program or feed it without end.
TEST_F(Drives, OnlyRegularFilesAreMounted) {
    // Opening a FIFO for reading normally waits until a writer appears, and no writer ever comes
    // here.
    std::string pipe = home.path("pipe.atr");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string dir = home.path("folder.atr");
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    // A directory can often be opened as a stream and fails only when read, /dev/zero never
    // reaches an end, and /dev/null has no contents, so success in opening a path says nothing
    // about whether it is a disk.
    for (const std::string &path : {pipe, dir, std::string("/dev/zero"), std::string("/dev/null")}) {
        // SIGALRM is not handled here, so its default action ends the process after ten seconds;
        // alarm(0) cancels it once the mount has returned.
        alarm(10); // a mount that blocks kills the test
        int r = SIO_Mount(1, path.c_str(), 0);
        alarm(0);
        EXPECT_EQ(r, 0) << path;
        EXPECT_EQ(disk[0], nullptr) << path;
    }
}

// A header is believed only as far as the bus and a real floppy allow: a small file that
// claims an enormous disk cannot make a format write more than the largest real disk.
TEST_F(Drives, GeometryIsBoundedByTheBusAndByWhatTheFileHolds) {
    // The header counts units of 16 bytes: 0xfffffff8 / 8 gives the 536,870,911 sectors. The size
    // in bytes, units times 16, does not fit in 32 bits, so the claim also tests the width of the
    // arithmetic.
    Bytes huge = atr_header(0xfffffff8u, 128); // 536,870,911 sectors
    huge.resize(400, 0);
    // 0xfffffff0 / 16 gives 268,435,455 sectors of 256 bytes. The file is 1200 bytes long, past 16
    // + 768 = 784 where three 256-byte boot slots end, so the layout probe has its bytes.
    Bytes huge_dd = atr_header(0xfffffff0u, 256); // even: the boot layout is probed
    huge_dd.resize(1200, 0);
    Bytes short_sd = atr_header(720 * 8, 128); // header only: sectors beyond read as zeros
    // 80000 units are 1,280,000 bytes or 10000 sectors, against 640,000 bytes really present.
    Bytes big = atr_header(5000 * 8 * 2, 128); // claims 10000 sectors, holds 5000
    big.resize(16 + 5000 * 128, 0);
    struct Case {
        const char *what;
        Bytes image;
        int size, count;
    } cases[] = {
        {"400 bytes claiming 536,870,911 sectors", huge, 128, SIO_FLOPPY_MAX_SECTORS},
        {"1200 bytes claiming 268,435,455 sectors of 256 bytes", huge_dd, 256, SIO_FLOPPY_MAX_SECTORS},
        {"a header of 720 sectors without them", short_sd, 128, 720},
        {"a file holding more than a floppy: what it holds", big, 128, 5000},
    };
    // The expected counts follow one rule: the claim is cut to SIO_FLOPPY_MAX_SECTORS or to what
    // the file holds, whichever is larger. A claim of 720 stands although the file has none of the
    // sectors; a claim of 10000 falls to the 5000 that are there.
    for (auto &c : cases) {
        std::string path = Image("claims.atr", c.image);
        ASSERT_EQ(SIO_Mount(1, path.c_str(), 0), 1) << c.what;
        EXPECT_EQ(sectorsize[0], c.size) << c.what;
        EXPECT_EQ(sectorcount[0], c.count) << c.what;
        EXPECT_EQ(format_sectorcount[0], c.count) << c.what;
        uint8_t buffer[256];
        // The filler differs from the expected zero, so a read that reports success but leaves the
        // buffer alone is caught.
        memset(buffer, 0xee, sizeof(buffer));
        ASSERT_EQ(ReadSector(0, c.count, buffer), SIO_COMPLETE) << c.what;
        EXPECT_EQ(buffer[0], 0) << c.what << ": beyond the end of the file, zeros";
        int r;
        {
            FullDisk guard(64 << 20); // should the bound fail, the format fails instead of filling the disk
            r = FormatDisk(0, buffer, format_sectorsize[0], format_sectorcount[0]);
        }
        ASSERT_EQ(r, SIO_COMPLETE) << c.what;
        // A format keeps the boot layout of the mounted image: three slots of 256 bytes take 768
        // bytes, three of 128 take 384. For 256-byte sectors the file is therefore header + boot +
        // (count - 3) * 256.
        long boot = c.size == 256 && boot_sectors_type[0] != BOOT_LOGICAL ? 768 : 384;
        long want = c.size == 128 ? 16 + (long)c.count * 128 : 16 + boot + (long)(c.count - 3) * 256;
        EXPECT_EQ((long)file_bytes(path).size(), want) << c.what;
        EXPECT_EQ(sectorcount[0], c.count) << c.what;
        SIO_Dismount(1);
    }
    // A raw file is bounded by the bus: no more than 65535 sectors, whatever its length.
    std::string raw = home.path("long.xfd");
    FILE *fp = fopen(raw.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // The file is given its length without writing data, 17,920,000 bytes that read as zeros.
    // 70000 sectors are more than a two-byte sector number can name.
    ASSERT_EQ(ftruncate(fileno(fp), (off_t)70000 * 256), 0);
    fclose(fp);
    ASSERT_EQ(SIO_Mount(1, raw.c_str(), 1), 1);
    EXPECT_EQ(sectorcount[0], SIO_MAX_SECTORS);
}

// A format cuts and rewrites the image the drive has open, never the file its name now leads to.
TEST_F(Drives, AFormatRewritesTheOpenImageNotWhatItsNameLeadsToNow) {
    std::string path = Image("game.atr", atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(1, path.c_str(), 0), 1);
    std::string moved = home.path("moved.atr");
    // The drive's open stream follows the file, not the name. After the rename, a format that
    // reopened sio_filename would miss the disk and destroy the new file put under the old name
    // below.
    ASSERT_EQ(rename(path.c_str(), moved.c_str()), 0);
    const std::string other_text = "a file that took the image's name\n";
    home.Write("game.atr", other_text);
    uint8_t buffer[128];
    // FormatDisk takes the drive from 0 and its geometry as arguments, so 1040 sectors replace the
    // mounted 720. The header value 0x2080 is 8320, which is 1040 * 128 / 16.
    ASSERT_EQ(FormatDisk(0, buffer, 128, 1040), SIO_COMPLETE);
    Bytes want = atr_header(0x2080, 128);
    want.resize(16 + 1040 * 128, 0);
    EXPECT_EQ(file_bytes(moved), want);
    EXPECT_EQ(file_bytes(path), Bytes(other_text.begin(), other_text.end()));
    EXPECT_EQ(sectorcount[0], 1040);
    EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE);
    // The drive goes on with the formatted image.
    uint8_t data[128];
    memset(data, 0x77, sizeof(data));
    ASSERT_EQ(WriteSector(0, 1040, data), SIO_COMPLETE);
    // Sector 1040 begins 1039 sectors after the 16-byte header, because sectors are numbered from
    // 1.
    EXPECT_EQ(file_bytes(moved)[16 + 1039 * 128], 0x77);
    EXPECT_EQ(file_bytes(path), Bytes(other_text.begin(), other_text.end()));
}

// No compressed image unpacks to more than the largest disk with its header.
TEST_F(Drives, CompressedImagesLargerThanAnyDiskAreRefused) {
    std::string tmp = home.path("tmp");
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    TmpdirGuard in_tmp(tmp);
    std::string largest = home.path("largest.xfd.gz"), beyond = home.path("beyond.atr.gz");
    // 65535 * 256 is 16,776,960 bytes, the largest raw disk. With a 16-byte header that makes
    // 16,776,976, the limit named in the message below; the second file unpacks to one byte more.
    write_gzip(largest, Bytes((size_t)SIO_MAX_SECTORS * 256, 0));
    write_gzip(beyond, Bytes((size_t)SIO_MAX_IMAGE_SIZE + 1, 0));
    ASSERT_EQ(SIO_Mount(1, largest.c_str(), 0), 1);
    EXPECT_EQ(sectorcount[0], SIO_MAX_SECTORS);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SIO_Mount(2, beyond.c_str(), 0), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find(beyond + " unpacks to more than 16776976 bytes"), std::string::npos) << log;
    EXPECT_EQ(disk[1], nullptr);

    // A DCM archive whose records run past sector 65535.
    Bytes dcm = {0xfa, 0x81, 0xff, 0xff, 0xc7};
    // These 128 bytes belong to sector 65535, the last one allowed, so the archive is acceptable
    // until the record after them.
    dcm.insert(dcm.end(), 128, 0x11);
    dcm.push_back(0xc6); // sector 65536: the same again
    dcm.push_back(0x45);
    std::string dcm_path = Image("long.dcm", dcm);
    testing::internal::CaptureStderr();
    EXPECT_EQ(SIO_Mount(3, dcm_path.c_str(), 0), 0);
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("DCM image has more than 65535 sectors"), std::string::npos) << log;
}

TEST_F(Drives, SectorsAreReadFromTheirPlacesInEveryLayout) {
    // The raw double-density images have 720 sectors because a raw file has no header to state its
    // sector size. Twenty sectors of 256 bytes would be 5120 bytes, far below 133121, and would be
    // taken as single density. An ATR may be as small as 20 sectors.
    struct Case {
        const char *what;
        Bytes image;
        int size, layout, count;
    } cases[] = {
        {"ATR single density", atr_image(20, 128), 128, BOOT_LOGICAL, 20},
        {"ATR 256, logical boot sectors", atr_image(20, 256, BOOT_LOGICAL), 256, BOOT_LOGICAL, 20},
        {"ATR 256, physical boot sectors", atr_image(20, 256, BOOT_PHYSICAL), 256, BOOT_PHYSICAL, 20},
        {"ATR 256, padded boot sectors", atr_image(20, 256, BOOT_PADDED), 256, BOOT_PADDED, 20},
        {"raw single density", raw_image(720, 128), 128, BOOT_LOGICAL, 720},
        {"raw 256, logical", raw_image(720, 256, BOOT_LOGICAL), 256, BOOT_LOGICAL, 720},
        {"raw 256, physical", raw_image(720, 256, BOOT_PHYSICAL), 256, BOOT_PHYSICAL, 720},
    };
    for (auto &c : cases) {
        std::string path = Image("disk.img", c.image);
        ASSERT_EQ(SIO_Mount(1, path.c_str(), 1), 1) << c.what;
        ASSERT_EQ(sectorcount[0], c.count) << c.what;
        // Sectors 1 to 3 are the boot sectors, 4 is the first of full size, 5 shows the step from
        // one sector to the next, and the last one shows the far end.
        for (int n : {1, 2, 3, 4, 5, c.count}) {
            uint8_t buffer[256];
            memset(buffer, 0xee, sizeof(buffer));
            ASSERT_EQ(ReadSector(0, n, buffer), SIO_COMPLETE) << c.what << " sector " << n;
            // In a 256-byte image the boot sectors carry 128 bytes, so the comparison goes as far
            // as the sector's own length. The pattern depends on both sector and byte, which
            // exposes a read from a wrong place.
            for (int i = 0; i < sector_bytes(n, c.size); i++)
                ASSERT_EQ(buffer[i], pattern(n, i)) << c.what << " sector " << n << " byte " << i;
        }
        uint8_t buffer[256];
        EXPECT_EQ(ReadSector(0, 0, buffer), SIO_ERROR) << c.what;
        EXPECT_EQ(ReadSector(0, c.count + 1, buffer), SIO_ERROR) << c.what;
    }
    uint8_t buffer[256];
    // Three kinds of refusal are kept apart: a bad sector number is SIO_ERROR, a drive that is off
    // is SIO_NO_RESPONSE, and a drive switched on without a disk is SIO_NAK. SIO_Dismount turns
    // the drive from off to empty.
    EXPECT_EQ(ReadSector(1, 1, buffer), SIO_NO_RESPONSE) << "drive 2 is off";
    SIO_Dismount(2);
    EXPECT_EQ(ReadSector(1, 1, buffer), SIO_NAK) << "drive 2 has no disk";
}

TEST_F(Drives, WritesLandAtTheSectorsPlaceAndOnlyThere) {
    // With physical boot sectors each of the first three fills a slot of 256 bytes although 128
    // are used. The write to sector 2 must leave the other half of its slot as it was, which the
    // comparison of whole files shows.
    Bytes before = atr_image(20, 256, BOOT_PHYSICAL);
    std::string path = Image("dd.atr", before);
    ASSERT_EQ(SIO_Mount(1, path.c_str(), 0), 1);
    uint8_t data[256];
    for (int i = 0; i < 256; i++)
        data[i] = (uint8_t)(0xa0 ^ i);
    EXPECT_EQ(WriteSector(0, 2, data), SIO_COMPLETE);
    EXPECT_EQ(WriteSector(0, 7, data), SIO_COMPLETE);
    EXPECT_EQ(WriteSector(0, 0, data), SIO_ERROR);
    EXPECT_EQ(WriteSector(0, 21, data), SIO_ERROR);
    // Written through to the host file at once, before the drive is closed.
    Bytes after = file_bytes(path);
    Bytes want = before;
    put_bytes(want, 16 + data_offset(2, 256, BOOT_PHYSICAL), data, 128);
    put_bytes(want, 16 + data_offset(7, 256, BOOT_PHYSICAL), data, 256);
    EXPECT_EQ(after, want);
    // The record keeps the last write that was carried out. Sectors 0 and 21 were refused after
    // sector 7 was written, and neither took its place.
    EXPECT_EQ(sio_last_op, 1);
    EXPECT_EQ(sio_last_sector, 7);

    // Here the protection comes from the flag in the ATR header: the mount itself asks for a
    // writable drive.
    std::string protected_path = Image("ro.atr", atr_image(20, 128, BOOT_LOGICAL, 1));
    ASSERT_EQ(SIO_Mount(2, protected_path.c_str(), 0), 1);
    EXPECT_EQ(WriteSector(1, 5, data), SIO_ERROR);
    EXPECT_EQ(file_bytes(protected_path), atr_image(20, 128, BOOT_LOGICAL, 1));
}

// A host file that cannot grow (a full disk) makes the write an error, not a completed write.
TEST_F(Drives, AWriteTheHostFileRefusesIsAnError) {
    std::string path = Image("short.atr", atr_header(720 * 8, 128)); // header only: sectors lie beyond
    ASSERT_EQ(SIO_Mount(1, path.c_str(), 0), 1);
    uint8_t data[128] = {1, 2, 3};
    int near, far;
    {
        FullDisk full(1024);
        near = WriteSector(0, 2, data);  // ends at byte 400: room
        // Sector 100 begins at 16 + 99 * 128 = 12688, beyond the limit of 1024 bytes.
        far = WriteSector(0, 100, data); // beyond 1024 bytes
    }
    EXPECT_EQ(near, SIO_COMPLETE);
    EXPECT_EQ(far, SIO_ERROR);
    // The failure is also kept per drive, so it outlasts the call's return value.
    EXPECT_EQ(io_success[0], -1);
}

TEST_F(Drives, AWrittenImageHoldsExactlyTheWrittenSectorsAfterTheProgramEnds) {
    Bytes before = atr_image(720, 128);
    std::string path = Image("keep.atr", before);
    ASSERT_EQ(SIO_Mount(1, path.c_str(), 0), 1);
    uint8_t data[128];
    memset(data, 0x5c, sizeof(data));
    ASSERT_EQ(WriteSector(0, 1, data), SIO_COMPLETE);
    ASSERT_EQ(WriteSector(0, 720, data), SIO_COMPLETE);
    // No explicit dismount comes before this: the file must be complete and the drive closed
    // through the exit path alone.
    EXPECT_EQ(Zelmorix_Exit(0), 0); // the program's end closes every drive
    EXPECT_EQ(disk[0], nullptr);
    EXPECT_EQ(drive_status[0], DRIVE_EMPTY);
    Bytes want = before;
    put_bytes(want, 16, data, 128);
    // Sector 720 is the last one, 719 sectors after the header. The first and last sectors are
    // used so that a change in length or a shift at either end would show.
    put_bytes(want, 16 + 719 * 128, data, 128);
    EXPECT_EQ(file_bytes(path), want);
}

TEST_F(Drives, RotatingMovesEveryImageDownAndTheFirstToTheTop) {
    std::string a = Image("a.atr", atr_image(720, 128)), b = Image("b.atr", atr_image(720, 128)),
                c = Image("c.atr", atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(1, a.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(2, b.c_str(), 0), 1);
    SIO_Dismount(3);
    ASSERT_EQ(SIO_Mount(4, c.c_str(), 0), 1);
    // Drives 1 to 4 hold a, b, nothing, c. Each takes what the next one held, giving b, nothing,
    // c, and the image from drive 1 goes to drive 4, the highest that had an image, not to drive
    // 8.
    EXPECT_EQ(Rotate_Disks(), 1);
    EXPECT_STREQ(sio_filename[0], b.c_str());
    EXPECT_EQ(drive_status[1], DRIVE_EMPTY);
    EXPECT_STREQ(sio_filename[2], c.c_str());
    EXPECT_EQ(drive_status[2], DRIVE_READ_WRITE) << "the drive that was empty takes an image";
    EXPECT_STREQ(sio_filename[3], a.c_str());
    EXPECT_EQ(drive_status[4], DRIVE_OFF) << "drives without image keep their state";

    // Drive 1 without image: the rotation moves the others and reports the gap.
    SIO_Exit();
    SIO_Initialise(nullptr, nullptr);
    ASSERT_EQ(SIO_Mount(2, b.c_str(), 0), 1);
    // The result 0 reports that drive 1 had no image to pass on, not that the rotation failed: b
    // still moves from drive 2 to drive 1.
    EXPECT_EQ(Rotate_Disks(), 0);
    EXPECT_STREQ(sio_filename[0], b.c_str());
    EXPECT_EQ(drive_status[1], DRIVE_EMPTY);

    SIO_DisableDrive(1);
    EXPECT_EQ(drive_status[0], DRIVE_OFF);
    EXPECT_STREQ(sio_filename[0], "Off");
    EXPECT_EQ(disk[0], nullptr);
}

// The header a blank disk or a format gets, read back by a mount: the size in 16-byte units
// spread over bytes 2-3 and 6-7, the sector size in bytes 4-5, the rest zero.
TEST_F(Drives, TheAtrHeaderWrittenHereIsTheOneAMountReads) {
    // The units are bytes divided by 16: 720 * 128 / 16 is 5760, and the double-density disk has
    // (384 + 183552) / 16 = 11496. The latter is an odd number of 128-byte units, so a mount
    // recognises the short boot sectors.
    struct Case {
        const char *what;
        uint32_t units;
        int size, count;
    } cases[] = {
        {"720 single-density sectors", 720 * 128 / 16, 128, 720},
        {"1040 enhanced-density sectors", 1040 * 128 / 16, 128, 1040},
        {"720 double-density sectors, 128-byte boot sectors", (3 * 128 + 717 * 256) / 16, 256, 720},
    };
    for (const Case &c : cases) {
        std::string path = home.path("blank.atr");
        FILE *fp = fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        // Writing the header leaves the stream open at the caller's charge; it must be closed
        // before the file is read back, or the 16 bytes might still be in its buffer.
        EXPECT_EQ(SIO_WriteAtrHeader(fp, c.units, c.size), 1) << c.what;
        fclose(fp);
        Bytes h = file_bytes(path);
        ASSERT_EQ(h.size(), 16u) << c.what;
        EXPECT_EQ(h, atr_header(c.units, c.size)) << c.what;
        // The image the header describes mounts with that geometry.
        Bytes image = h;
        Bytes sectors(c.units * 16, 0);
        image.insert(image.end(), sectors.begin(), sectors.end());
        ASSERT_EQ(SIO_Mount(1, Image("blank.atr", image).c_str(), 0), 1) << c.what;
        EXPECT_EQ(sectorsize[0], c.size) << c.what;
        EXPECT_EQ(sectorcount[0], c.count) << c.what;
        SIO_Dismount(1);
    }
    // Sizes beyond 16 bits go to bytes 6 and 7.
    FILE *fp = fopen(home.path("big.atr").c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // The low half 0x5678 belongs in bytes 2 and 3, the high half 0x1234 in bytes 6 and 7. A
    // header that stored only 16 bits would lose the 0x1234.
    EXPECT_EQ(SIO_WriteAtrHeader(fp, 0x12345678, 256), 1);
    fclose(fp);
    EXPECT_EQ(file_bytes(home.path("big.atr")), atr_header(0x12345678, 256));
    // A stream that takes no writes reports the failure.
    fp = fopen(home.path("big.atr").c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(SIO_WriteAtrHeader(fp, 5760, 128), 0);
    fclose(fp);
}

TEST_F(Drives, AnImageAlreadyOpenIsMountedThroughItsStream) {
    std::string path = Image("d.atr", atr_image(720, 128));
    FILE *fp = fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(unlink(path.c_str()), 0); // the name leads nowhere now: only the stream can be read
    // The stream passes to the drive with this call. The test does not close it after a success,
    // since SIO_Dismount does, nor after the refusal for drive 9 below, since the call has closed
    // it already.
    ASSERT_EQ(SIO_MountFile(2, fp, path.c_str(), 1), 1);
    EXPECT_EQ(disk[1], fp);
    EXPECT_EQ(drive_status[1], DRIVE_READ_ONLY);
    EXPECT_STREQ(sio_filename[1], path.c_str());
    uint8_t sector[128];
    ASSERT_EQ(ReadSector(1, 5, sector), SIO_COMPLETE);
    EXPECT_EQ(sector[0], pattern(5, 0));
    EXPECT_EQ(sector[100], pattern(5, 100));
    SIO_Dismount(2);
    // A null stream is accepted as an argument and refused as a mount, so the result of fopen can
    // be passed on without a check.
    EXPECT_EQ(SIO_MountFile(2, nullptr, path.c_str(), 1), 0) << "a file that could not be opened";
    EXPECT_EQ(drive_status[1], DRIVE_EMPTY);
    fp = fopen(Image("e.atr", atr_image(720, 128)).c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    EXPECT_EQ(SIO_MountFile(9, fp, "e.atr", 1), 0) << "no drive 9: the stream is closed";
}

// Drive and computer use the same sum. The second case is the frame of a status command to drive
// 1: 0x31 + 0x53 + 0 + 0 = 0x84, the byte that SerialSio::Command would send as the fifth.
TEST_F(Drives, TheChecksumAddsWithEndAroundCarry) {
    struct Case {
        Bytes bytes;
        uint8_t sum;
    } cases[] = {
        {{}, 0x00},
        {{0x31, 0x53, 0x00, 0x00}, 0x84},
        {{0xff, 0x01}, 0x01},       // 0x100 -> 0x00 + 1
        {{0xff, 0xff}, 0xff},       // 0x1fe -> 0xfe + 1
        {{0x80, 0x80, 0x80}, 0x81}, // 0x100 -> 0x01, + 0x80
    };
    for (auto &c : cases)
        EXPECT_EQ(SIO_ChkSum(c.bytes.data(), (int)c.bytes.size()), c.sum);
}

// ---- The patched serial I/O entry, called from 6502 code ----

constexpr uint16_t TABLE = 0x3000;   // the fixture's control blocks
// Four bytes per call. From TABLE up to here there is room for 170 blocks of 12 bytes and the
// closing zero, and from here up to BUF for 512 results; longer lists would run into the next
// area.
constexpr uint16_t RESULTS = 0x3800; // Y, A, P, CRITIC after each call
constexpr uint16_t BUF = 0x4000;     // transfer buffers

// The parameters of one call. Run spreads them over the 12 bytes of the OS device control block,
// words low byte first, and sets the status, timeout and unused bytes to 0.
struct Dcb {
    uint8_t device, unit, command;
    uint16_t buffer, length, aux;
};
// The first four bytes were recorded by the 6502 program after the call. dstats is different: it
// is read from 0x0303 when the result is fetched.
struct Result {
    uint8_t y, a, p, critic;
    uint8_t dstats;
};

// Runs a 6502 program that makes the calls, so the tests cover the patched entry together with the
// registers and flags that real code sees. The program sits at 0x2000, takes its blocks from
// TABLE, leaves results at RESULTS and counts the finished calls in 0x80.
class PatchedSio : public Drives {
  protected:
    void SetUp() override {
        machine_type = MACHINE_OSB;
        Zelmorix_PatchOS(); // the serial I/O entry at 0xE459
        // The escape opcode at the entry shows that the patch is in place. Without it the calls
        // would run whatever else is at that address, and the failures further on would be hard to
        // read.
        ASSERT_EQ(memory[0xe459], ESC_OPCODE);
        std::vector<uint8_t> code = support::ReadFile(support::FixturePath("sio_calls"));
        for (size_t i = 0; i < code.size(); i++)
            memory[0x2000 + i] = code[i];
        regPC = 0x2000;
    }
    // Queue the calls and run frames until all have returned (or max_frames passed); returns
    // the frame after which each call had returned.
    std::vector<int> Run(const std::vector<Dcb> &calls, int max_frames = 3) {
        // Run resets neither the counter at 0x80 nor the program counter. A second run in the same
        // test has to set both first, as Call does, or the old count would pass for finished
        // calls.
        uint16_t at = TABLE;
        for (const Dcb &d : calls) {
            const uint8_t block[12] = {d.device,
                                       d.unit,
                                       d.command,
                                       0,
                                       (uint8_t)d.buffer,
                                       (uint8_t)(d.buffer >> 8),
                                       0,
                                       0,
                                       (uint8_t)d.length,
                                       (uint8_t)(d.length >> 8),
                                       (uint8_t)d.aux,
                                       (uint8_t)(d.aux >> 8)};
            memcpy(memory + at, block, 12);
            at += 12;
        }
        // A zero in place of the next device code closes the list, so a block for device 0 cannot
        // be queued.
        memory[at] = 0;
        std::vector<int> done_after;
        for (int f = 1; f <= max_frames && done_after.size() < calls.size(); f++) {
            ANTIC_Frame(0);
            // Several calls may return within one frame, and each of them gets that frame's
            // number: four quick calls give 1, 1, 1, 1. Fewer entries than calls mean that
            // max_frames ran out.
            while (done_after.size() < memory[0x80])
                done_after.push_back(f);
        }
        return done_after;
    }
    static Result ResultOf(int n) {
        const uint8_t *r = memory + RESULTS + 4 * n;
        // DSTATS exists once and holds the status of the last call, so for an earlier call of a
        // list the dstats field does not belong to result n.
        return {r[0], r[1], r[2], r[3], memory[0x0303]};
    }
    // One call; its result (DSTATS as the call left it).
    Result Call(const Dcb &d) {
        // Starts the program from its beginning with an empty count, which lets a test make one
        // call after another.
        memory[0x80] = 0;
        regPC = 0x2000;
        std::vector<int> done = Run({d});
        EXPECT_EQ(done.size(), 1u) << "the call did not return";
        return ResultOf(0);
    }
    // Success is 1 and the errors used here are 128 or more, so bit 7 of the code agrees with N:
    // 138 is 0x8a. Y and DSTATS must carry the same code, while carry is set and A is 0 whether or
    // not the call succeeded.
    static void ExpectStatus(const Result &r, uint8_t code, const std::string &what) {
        EXPECT_EQ(r.y, code) << what;
        EXPECT_EQ(r.dstats, code) << what;
        EXPECT_EQ(r.a, 0) << what;
        EXPECT_EQ(r.p & C_FLAG, C_FLAG) << what << ": carry set";
        EXPECT_EQ(r.p & N_FLAG, code == 1 ? 0 : N_FLAG) << what << ": N flags the error";
        EXPECT_EQ(r.critic, 0) << what << ": CRITIC cleared";
    }
};

TEST_F(PatchedSio, StatusReportsTheDriveAndItsDisk) {
    std::string sd = Image("sd.atr", atr_image(720, 128)), ro = Image("ro.atr", atr_image(720, 128, 0, 1)),
                dd = Image("dd.atr", atr_image(720, 256)), ed = Image("ed.atr", atr_image(1040, 128));
    ASSERT_EQ(SIO_Mount(1, sd.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(2, ro.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(3, dd.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(4, ed.c_str(), 0), 1);
    SIO_Dismount(5);
    // The first byte is built from bits. 0x10 is common to all five cases; write protection adds
    // 0x08, 256-byte sectors 0x20, and 1040 sectors 0x80. A missing disk shows in the second byte,
    // 0x7f for 0xff, and the call itself still succeeds.
    struct Case {
        const char *what;
        int unit;
        uint8_t code;
        uint8_t bytes[4];
    } cases[] = {
        {"single density", 1, 1, {0x10, 0xff, 0x01, 0x00}},
        {"write-protected", 2, 1, {0x18, 0xff, 0x01, 0x00}},
        {"double density", 3, 1, {0x30, 0xff, 0x01, 0x00}},
        {"enhanced density", 4, 1, {0x90, 0xff, 0x01, 0x00}},
        {"no disk", 5, 1, {0x10, 0x7f, 0x01, 0x00}},
    };
    for (auto &c : cases) {
        memset(memory + BUF, 0xee, 4);
        ExpectStatus(Call({0x31, (uint8_t)c.unit, 'S', BUF, 4, 0}), c.code, c.what);
        for (int i = 0; i < 4; i++)
            EXPECT_EQ(memory[BUF + i], c.bytes[i]) << c.what << " byte " << i;
    }
    // A failed operation shows in the status.
    uint8_t buf[128];
    // Sector 999 of 720 fails, and the next status reports it as bit 0x04: 0x10 becomes 0x14.
    EXPECT_EQ(ReadSector(0, 999, buf), SIO_ERROR);
    Call({0x31, 1, 'S', BUF, 4, 0});
    EXPECT_EQ(memory[BUF], 0x14);
    ExpectStatus(Call({0x31, 6, 'S', BUF, 4, 0}), 138, "drive off: timeout");
    ExpectStatus(Call({0x31, 1, 'S', BUF, 5, 0}), 146, "a buffer that is not 4 bytes");
    // The executable loader's drive answers for itself.
    start_binloading = 1;
    // Drive 6 is off and gave a timeout a few calls earlier. With the loader active the same call
    // succeeds, before the state of the drive is considered.
    ExpectStatus(Call({0x31, 6, 'S', BUF, 4, 0}), 1, "loader");
    EXPECT_EQ(memory[BUF], 0x18);
    EXPECT_EQ(memory[BUF + 1], 0xff);
    EXPECT_EQ(memory[BUF + 2], 0x01);
    EXPECT_EQ(memory[BUF + 3], 0x00);
}

TEST_F(PatchedSio, ReadsAndWritesMoveSectorsBetweenMemoryAndTheImage) {
    std::string dd = Image("dd.atr", atr_image(20, 256, BOOT_PADDED));
    ASSERT_EQ(SIO_Mount(1, dd.c_str(), 0), 1);
    for (int i = 0; i < 256; i++)
        memory[BUF + i] = (uint8_t)(i ^ 0x3c);
    ExpectStatus(Call({0x31, 1, 'W', BUF, 256, 9}), 1, "write sector 9");
    // 'P' and 'W' both write. For a boot sector the call must give a length of 128, even on a disk
    // with 256-byte sectors.
    ExpectStatus(Call({0x31, 1, 'P', BUF, 128, 2}), 1, "put sector 2 (a boot sector: 128 bytes)");
    // The reads go to other buffers than the writes, cleared first, so the data found there must
    // have come from the image.
    memset(memory + BUF + 0x100, 0, 256);
    ExpectStatus(Call({0x31, 1, 0x52, BUF + 0x100, 256, 9}), 1, "read sector 9");
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(memory[BUF + 0x100 + i], (uint8_t)(i ^ 0x3c)) << i;
    // 0xd2 is 'R' (0x52) with bit 7 set, the form used for high speed. The format commands below
    // follow the same pattern: 0xa1 for '!' and 0xa2 for '"'.
    ExpectStatus(Call({0x31, 1, 0xd2, BUF + 0x200, 128, 3}), 1, "read sector 3 at high speed");
    for (int i = 0; i < 128; i++)
        ASSERT_EQ(memory[BUF + 0x200 + i], pattern(3, i)) << i;
    Bytes image = file_bytes(dd);
    EXPECT_EQ(image[16 + data_offset(9, 256, BOOT_PADDED) + 5], 5 ^ 0x3c);
    EXPECT_EQ(image[16 + data_offset(2, 256, BOOT_PADDED) + 127], 127 ^ 0x3c);
    EXPECT_EQ(image[16 + data_offset(3, 256, BOOT_PADDED)], 3) << "sector 3 untouched";
    // The disk-light record describes the latest operation: 0 for a read, the drive counted from
    // 1, and the sector. The text joins the last two as "1: 3".
    EXPECT_EQ(sio_last_op, 0);
    EXPECT_EQ(sio_last_drive, 1);
    EXPECT_EQ(sio_last_sector, 3);
    EXPECT_EQ(sio_last_op_time, 1);
    EXPECT_STREQ(sio_status, "1: 3");
}

TEST_F(PatchedSio, RefusedCallsGiveTheOsErrorCodes) {
    std::string sd = Image("sd.atr", atr_image(720, 128)), ro = Image("ro.atr", atr_image(720, 128, 0, 1));
    ASSERT_EQ(SIO_Mount(1, sd.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(2, ro.c_str(), 0), 1);
    SIO_Dismount(3);
    // The codes fall into three groups. 138 means that nobody answered: a drive that is off, a
    // unit outside 1 to 8, another device. 144 means that the device refused: no disk or an
    // unknown command. 146 covers requests that do not fit the disk or buffer: sector, length, or
    // a write to a protected disk.
    struct Case {
        const char *what;
        Dcb dcb;
        uint8_t code;
    } cases[] = {
        {"sector 0", {0x31, 1, 'R', BUF, 128, 0}, 146},
        {"sector count + 1", {0x31, 1, 'R', BUF, 128, 721}, 146},
        {"a length that is not the sector's", {0x31, 1, 'R', BUF, 256, 10}, 146},
        {"a write to a write-protected disk", {0x31, 2, 'W', BUF, 128, 10}, 146},
        {"a write of the wrong length", {0x31, 1, 'W', BUF, 100, 10}, 146},
        {"a drive without disk", {0x31, 3, 'R', BUF, 128, 10}, 144},
        {"a drive that is off", {0x31, 4, 'R', BUF, 128, 10}, 138},
        {"an unknown command", {0x31, 1, 'X', BUF, 128, 10}, 144},
        {"unit 9", {0x31, 9, 'S', BUF, 4, 0}, 138},
        {"unit 0", {0x31, 0, 'S', BUF, 4, 0}, 138},
        {"another device", {0x40, 1, 'S', BUF, 4, 0}, 138},
        {"an unknown cassette command", {0x60, 0, 'S', BUF, 4, 0}, 144},
        {"a cassette record longer than the recorder holds", {0x60, 0, 'W', BUF, 5000, 0}, 146},
    };
    for (auto &c : cases)
        ExpectStatus(Call(c.dcb), c.code, c.what);
    EXPECT_EQ(file_bytes(ro), atr_image(720, 128, 0, 1));
}

TEST_F(PatchedSio, TheConfigurationBlockDescribesTheImageAndSetsTheNextFormat) {
    // Byte 0 is the number of tracks, bytes 2 and 3 the sectors per track with the high byte
    // first, byte 4 the sides less one, bytes 6 and 7 the sector size, again high byte first. So
    // 40 * 26 = 1040 and 80 * 18 * 2 = 2880. 300 is not a multiple of 40 and is described as one
    // track of 1 * 256 + 44 sectors.
    struct Case {
        const char *what;
        Bytes image;
        uint8_t block[12];
    } cases[] = {
        {"720 x 128", raw_image(720, 128), {40, 1, 0, 18, 0, 0, 0, 128, 1, 0xc0, 0, 0}},
        {"1040 x 128", raw_image(1040, 128), {40, 1, 0, 26, 0, 4, 0, 128, 1, 0xc0, 0, 0}},
        {"720 x 256", atr_image(720, 256), {40, 1, 0, 18, 0, 4, 1, 0, 1, 0xc0, 0, 0}},
        {"1440 x 256: two sides", atr_image(1440, 256), {40, 1, 0, 18, 1, 4, 1, 0, 1, 0xc0, 0, 0}},
        {"2880 x 256: 80 tracks", atr_image(2880, 256), {80, 1, 0, 18, 1, 4, 1, 0, 1, 0xc0, 0, 0}},
        {"1000 x 128: 25 per track", atr_image(1000, 128), {40, 1, 0, 25, 0, 4, 0, 128, 1, 0xc0, 0, 0}},
        {"300 x 128: one track", atr_image(300, 128), {1, 1, 1, 44, 0, 0, 0, 128, 1, 0xc0, 0, 0}},
    };
    for (auto &c : cases) {
        ASSERT_EQ(SIO_Mount(1, Image("c.img", c.image).c_str(), 0), 1) << c.what;
        ExpectStatus(Call({0x31, 1, 'N', BUF, 12, 0}), 1, c.what);
        for (int i = 0; i < 12; i++)
            EXPECT_EQ(memory[BUF + i], c.block[i]) << c.what << " byte " << i;
    }
    ExpectStatus(Call({0x31, 2, 'N', BUF, 12, 0}), 138, "drive off");
    ExpectStatus(Call({0x31, 1, 'N', BUF, 11, 0}), 146, "not 12 bytes");

    // The count is tracks * sectors per track * sides. The fourth block asks for 255 * 256 * 2 =
    // 130560 sectors, more than a disk may have, and like a count of zero it becomes 720. In the
    // last, 512 bytes per sector are not taken over, while 40 * 26 = 1040 still is.
    struct Written {
        const char *what;
        uint8_t block[12];
        int size, count;
    } written[] = {
        {"40 x 18 x 256", {40, 1, 0, 18, 0, 4, 1, 0, 1, 0xc0, 0, 0}, 256, 720},
        {"80 x 2 sides x 18", {80, 1, 0, 18, 1, 4, 1, 0, 1, 0xc0, 0, 0}, 256, 2880},
        {"no sectors: 720", {40, 1, 0, 0, 0, 4, 0, 128, 1, 0xc0, 0, 0}, 128, 720},
        {"beyond 65535: 720", {255, 1, 1, 0, 1, 4, 0, 128, 1, 0xc0, 0, 0}, 128, 720},
        {"512 bytes per sector keep the size", {40, 1, 0, 26, 0, 4, 2, 0, 1, 0xc0, 0, 0}, 128, 1040},
    };
    for (auto &w : written) {
        // An earlier block leaves 256 here. Setting 128 again gives the 512-byte case a known size
        // to keep.
        format_sectorsize[0] = 128;
        memcpy(memory + BUF, w.block, 12);
        ExpectStatus(Call({0x31, 1, 'O', BUF, 12, 0}), 1, w.what);
        EXPECT_EQ(format_sectorsize[0], w.size) << w.what;
        EXPECT_EQ(format_sectorcount[0], w.count) << w.what;
    }
}

TEST_F(PatchedSio, FormattingRecreatesTheImageWithTheFormatGeometry) {
    std::string atr = Image("f.atr", atr_image(720, 128)), raw = Image("f.xfd", raw_image(720, 128));
    ASSERT_EQ(SIO_Mount(1, atr.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(2, raw.c_str(), 0), 1);
    // Cleared so that the 0xff bytes checked next can only come from the format's answer.
    memset(memory + BUF, 0, 256);
    ExpectStatus(Call({0x31, 1, '!', BUF, 128, 0}), 1, "format");
    for (int i = 0; i < 128; i++)
        ASSERT_EQ(memory[BUF + i], 0xff) << "no bad sectors, byte " << i;
    Bytes want = atr_header(0x1680, 128);
    want.resize(16 + 720 * 128, 0);
    EXPECT_EQ(file_bytes(atr), want);
    EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE);

    // A wrong buffer length is reported, and the disk is formatted all the same.
    std::string again = Image("g.atr", atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(3, again.c_str(), 0), 1);
    // The order matters to callers: the image is already wiped when the length is found wrong, so
    // error 146 from a format does not mean that the old data is still there.
    ExpectStatus(Call({0x31, 3, 0xa1, BUF, 256, 0}), 146, "format with the wrong length");
    EXPECT_EQ(file_bytes(again), want);

    // Double density from the configuration: three 128-byte boot sectors in the ATR.
    const uint8_t dd[12] = {40, 1, 0, 18, 0, 4, 1, 0, 1, 0xc0, 0, 0};
    memcpy(memory + BUF, dd, 12);
    // 'O' changes only the geometry for the next format; the mounted disk takes it on with the '!'
    // that follows, whose buffer must then be 256 bytes long.
    Call({0x31, 1, 'O', BUF, 12, 0});
    ExpectStatus(Call({0x31, 1, '!', BUF, 256, 0}), 1, "double-density format");
    // 0x2ce8 is 11496 units of 16 bytes, or 183936 bytes: 384 for the boot sectors and 717 * 256
    // for the others.
    Bytes dd_want = atr_header(0x2ce8, 256);
    dd_want.resize(16 + 717 * 256 + 384, 0);
    EXPECT_EQ(file_bytes(atr), dd_want);
    EXPECT_EQ(sectorsize[0], 256);

    // This command sets its own geometry, 1040 sectors of 128 bytes, although the disk had 720.
    // The raw image stays without a header.
    ExpectStatus(Call({0x31, 2, '"', BUF, 128, 0}), 1, "enhanced format of a raw image");
    EXPECT_EQ(file_bytes(raw), Bytes(1040 * 128, 0));
    EXPECT_EQ(sectorcount[1], 1040);
    ExpectStatus(Call({0x31, 2, 0xa2, BUF, 256, 0}), 146, "enhanced format: 128-byte buffer only");

    std::string ro = Image("ro.atr", atr_image(720, 128, 0, 1));
    ASSERT_EQ(SIO_Mount(4, ro.c_str(), 0), 1);
    ExpectStatus(Call({0x31, 4, '!', BUF, 128, 0}), 146, "write-protected");
    EXPECT_EQ(file_bytes(ro), atr_image(720, 128, 0, 1));
}

TEST_F(PatchedSio, SectorOneReadAgainComesOnlyAfterTheDrivesDelay) {
    ASSERT_EQ(SIO_Mount(1, Image("boot.atr", atr_image(720, 128)).c_str(), 1), 1);
    // Sector 1 twice in a row: 3200 scanlines, ten PAL frames and a quarter, lie between.
    std::vector<int> done = Run({{0x31, 1, 'R', BUF, 128, 1}, {0x31, 1, 'R', BUF, 128, 1}}, 20);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0], 1);
    // The delay is counted in scanlines: 3200 / 312 is about 10.26 frames, so whether it ends
    // after 10 or 11 depends on where in the frame the first read took place.
    EXPECT_GE(done[1] - done[0], 10);
    EXPECT_LE(done[1] - done[0], 11);
    ExpectStatus(ResultOf(1), 1, "the repeated read");
    // A read of another sector in between ends the wait.
    memory[0x80] = 0;
    regPC = 0x2000;
    // The list begins with sector 4 because the run above ended with sector 1; starting with
    // sector 1 would meet the delay at once.
    done = Run({{0x31, 1, 'R', BUF, 128, 4},
                {0x31, 1, 'R', BUF, 128, 1},
                {0x31, 1, 'R', BUF, 128, 4},
                {0x31, 1, 'R', BUF, 128, 1}});
    EXPECT_EQ(done, (std::vector<int>{1, 1, 1, 1}));
}

// ---- The serial path ----

class SerialSio : public Drives {
  protected:
    // These tests play the part of POKEY: they call the byte functions directly and run no 6502
    // code. The two counters start at 0 so that a value found in them later was set by the drive.
    void SetUp() override {
        enable_sio_patch = 0;
        AUDF[2] = 0x28; // 19200 baud
        DELAYED_SERIN_IRQ = DELAYED_SEROUT_IRQ = 0;
    }
    // Send a command frame as the program does.
    static void Command(uint8_t device, uint8_t command, int sector) {
        // The frame has five bytes: device, command, the sector with its low byte first, and the
        // checksum of those four. SwitchCommandFrame brackets it as the command line does, and the
        // bytes count as a command only between the two calls.
        uint8_t frame[4] = {device, command, (uint8_t)sector, (uint8_t)(sector >> 8)};
        SwitchCommandFrame(1);
        for (uint8_t b : frame)
            SIO_PutByte(b);
        SIO_PutByte(SIO_ChkSum(frame, 4));
        SwitchCommandFrame(0);
    }
    // The drive's next byte and the scanlines until the one after it (0: none scheduled).
    struct Answer {
        int byte, next;
    };
    // The counter is cleared before the byte is taken, so next holds what this byte scheduled and
    // not a leftover; 0 then marks the end of the answer.
    static Answer Next() {
        DELAYED_SERIN_IRQ = 0;
        int byte = SIO_GetByte();
        return {byte, DELAYED_SERIN_IRQ};
    }
};

TEST_F(SerialSio, AStatusCommandIsAcknowledgedAndAnsweredWithTheDrivesTiming) {
    ASSERT_EQ(SIO_Mount(1, Image("s.atr", atr_image(720, 256)).c_str(), 0), 1);
    Command(0x31, 'S', 0);
    EXPECT_EQ(TransferStatus, XFER_ACK);
    EXPECT_EQ(DELAYED_SERIN_IRQ, 44) << "the acknowledgement comes 44 scanlines after the frame";
    EXPECT_EQ(DELAYED_SEROUT_IRQ, 8);
    // The last byte is the checksum of the four status bytes, without the 'C': 0x30 + 0xff =
    // 0x12f, which folds to 0x30, and adding 0x01 and 0x00 gives 0x31.
    const Answer want[] = {{'A', 8}, {'C', 8}, {0x30, 8}, {0xff, 8}, {0x01, 8}, {0x00, 8}, {0x31, 0}};
    for (auto &w : want) {
        Answer a = Next();
        EXPECT_EQ(a.byte, w.byte);
        EXPECT_EQ(a.next, w.next);
    }
    EXPECT_EQ(TransferStatus, XFER_IDLE);
    EXPECT_EQ(Next().byte, 0) << "an idle bus answers 0";
}

TEST_F(SerialSio, SectorDataFollowsAtTheRateOfChannelThree) {
    ASSERT_EQ(SIO_Mount(1, Image("r.atr", atr_image(720, 128)).c_str(), 0), 1);
    struct Case {
        uint8_t audf3;
        int lines;
    } rates[] = {{0x28, 8}, {0x10, 4}, {0x0a, 2}, {0x08, 2}};
    for (auto &r : rates) {
        AUDF[2] = r.audf3;
        Command(0x31, 'R', 5);
        Answer ack = Next();
        EXPECT_EQ(ack.byte, 'A');
        EXPECT_EQ(ack.next, 32) << "a sector's frame starts 32 scanlines after the acknowledgement";
        Answer status = Next();
        EXPECT_EQ(status.byte, 'C');
        // The gap after the 'C' stays at 8 lines for the faster settings too; the rate in AUDF3
        // shows from the first data byte on.
        EXPECT_EQ(status.next, 8);
        uint8_t data[128];
        for (int i = 0; i < 128; i++) {
            Answer a = Next();
            data[i] = (uint8_t)a.byte;
            ASSERT_EQ(a.byte, pattern(5, i)) << i;
            ASSERT_EQ(a.next, r.lines) << "AUDF3 " << (int)r.audf3;
        }
        Answer sum = Next();
        EXPECT_EQ(sum.byte, SIO_ChkSum(data, 128));
        EXPECT_EQ(sum.next, 0);
        EXPECT_EQ(sio_last_op_time, 10);
    }
    // Sector 1 twice: the second frame waits the drive's 3200 scanlines more.
    Command(0x31, 'R', 1);
    EXPECT_EQ(Next().next, 32);
    // 130 bytes remain after the acknowledgement: 'C', 128 of data and the checksum. They must be
    // taken before the next command, which would otherwise interrupt a frame.
    for (int i = 0; i < 130; i++)
        Next();
    Command(0x31, 'R', 1);
    // The first read of sector 1 followed sector 5 and had the usual 32 lines. The repeat gets 32
    // + 3200 = 3232, the same delay that the patched path keeps.
    EXPECT_EQ(Next().next, 32 + 3200);
}

TEST_F(SerialSio, WritesTakeADataFrameAndAnswerWithTheResult) {
    std::string path = Image("w.atr", atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(1, path.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(2, Image("ro.atr", atr_image(720, 128, 0, 1)).c_str(), 0), 1);
    uint8_t data[129];
    for (int i = 0; i < 128; i++)
        data[i] = (uint8_t)(0x80 + i);
    data[128] = SIO_ChkSum(data, 128);
    // The answers tell two stages apart. 'A' says that the data frame arrived intact, and 'C' or
    // 'E' then gives the result of the write. A bad checksum gets a lone 'E', since there is
    // nothing to write; a protected disk accepts the frame and fails afterwards.
    struct Case {
        const char *what;
        uint8_t device;
        uint8_t bad_checksum;
        std::vector<int> answer;
    } cases[] = {
        {"a good frame", 0x31, 0, {'A', 'C'}},
        {"a bad checksum", 0x31, 1, {'E'}},
        {"a write-protected disk", 0x32, 0, {'A', 'E'}},
    };
    for (auto &c : cases) {
        Command(c.device, 'W', 10);
        EXPECT_EQ(Next().byte, 'A') << c.what;
        EXPECT_EQ(TransferStatus, XFER_WRITE) << c.what;
        for (int i = 0; i < 128; i++)
            SIO_PutByte(data[i]);
        // The 129th byte completes the frame and sets off the write. The exclusive or with 1
        // changes one bit of the checksum and leaves the data good.
        SIO_PutByte(data[128] ^ c.bad_checksum);
        EXPECT_EQ(DELAYED_SERIN_IRQ, 44) << c.what;
        for (size_t i = 0; i < c.answer.size(); i++) {
            Answer a = Next();
            EXPECT_EQ(a.byte, c.answer[i]) << c.what;
            EXPECT_EQ(a.next, i + 1 < c.answer.size() ? 8 : 0) << c.what;
        }
        EXPECT_EQ(TransferStatus, XFER_IDLE) << c.what;
    }
    Bytes image = file_bytes(path);
    for (int i = 0; i < 128; i++)
        ASSERT_EQ(image[16 + 9 * 128 + i], data[i]) << i;
    // A drive that is off never answers a write.
    Command(0x33, 'W', 10);
    // Whatever is returned is ignored here. What counts is that the data frame sent next neither
    // leaves the bus busy nor schedules an answer.
    Next();
    for (int i = 0; i < 129; i++)
        SIO_PutByte(data[i]);
    EXPECT_EQ(TransferStatus, XFER_IDLE);
    EXPECT_EQ(DELAYED_SERIN_IRQ, 0);
}

TEST_F(SerialSio, OtherDevicesAndBrokenFramesEndTheTransfer) {
    Command(0x40, 'S', 0); // a printer, say: no drive answers
    EXPECT_EQ(TransferStatus, XFER_IDLE);
    EXPECT_EQ(DELAYED_SERIN_IRQ, 0);

    testing::internal::CaptureStderr();
    SwitchCommandFrame(1);
    SIO_PutByte(0x31);
    SIO_PutByte('S');
    SwitchCommandFrame(0); // two bytes of five
    EXPECT_EQ(TransferStatus, XFER_IDLE);
    // The command is complete and its 'A' has been taken, so the drive is in the middle of its
    // answer when the line is switched again.
    Command(0x31, 'S', 0);
    Next();
    SwitchCommandFrame(1); // a new frame while the status frame is still being sent
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Command frame 01 unfinished."), std::string::npos) << log;
    EXPECT_NE(log.find("Unexpected command frame at state 3."), std::string::npos) << log;
    // The interrupted answer is dropped and the new frame is accepted, so a program can recover by
    // simply sending its command again.
    EXPECT_EQ(TransferStatus, XFER_COMMAND);

    Command(0x31, 'X', 0);
    EXPECT_EQ(Next().byte, 'E') << "an unknown command";
    EXPECT_EQ(TransferStatus, XFER_IDLE);
}

TEST_F(SerialSio, TheCassetteMotorRunsTheTapeOnlyOnTheUnpatchedPath) {
    SIO_TapeMotor(1);
    EXPECT_EQ(TransferStatus, XFER_TAPE);
    // Stands for a tape byte that is due in 7 scanlines. Stopping the motor has to cancel it, or
    // an interrupt would arrive with the bus idle.
    DELAYED_SERIN_IRQ = 7;
    SIO_TapeMotor(0);
    EXPECT_EQ(TransferStatus, XFER_IDLE);
    EXPECT_EQ(DELAYED_SERIN_IRQ, 0) << "no tape byte is left scheduled";
    enable_sio_patch = 1;
    SIO_TapeMotor(1);
    EXPECT_EQ(TransferStatus, XFER_IDLE);
}

// A 6502 program talking to POKEY with the patch off: command frame, acknowledgement, data
// frame and checksum, byte by byte through SEROUT and SERIN.
class SerialProgram : public Drives {
  protected:
    // Without this the program's accesses to these two pages would not reach POKEY, which carries
    // the bytes, and the PIA, which drives the command line.
    void SetUp() override {
        SetHARDWARE(0xd200, 0xd3ff); // POKEY and the PIA
        machine_type = MACHINE_OSB;
        enable_sio_patch = 0;
        std::vector<uint8_t> code = support::ReadFile(support::FixturePath("sio_serial"));
        for (size_t i = 0; i < code.size(); i++)
            memory[0x2000 + i] = code[i];
    }
    // Run the program for one command; false if it did not finish.
    bool Talk(uint8_t device, uint8_t command, int sector, int send, int receive) {
        // The program takes its parameters from page zero: device and command at 0x90, the sector
        // at 0x92, the number of bytes to send at 0xa0 and to receive at 0xa2, words low byte
        // first.
        memory[0x90] = device, memory[0x91] = command;
        memory[0x92] = (uint8_t)sector, memory[0x93] = (uint8_t)(sector >> 8);
        memory[0xa0] = (uint8_t)send, memory[0xa1] = (uint8_t)(send >> 8);
        memory[0xa2] = (uint8_t)receive, memory[0xa3] = (uint8_t)(receive >> 8);
        memory[0xa8] = 0x28;
        // 0xb4 and 0xbf keep the outcome of the previous command. If they were not cleared, the
        // loop below would end at once and report the old success.
        memory[0xb4] = memory[0xbf] = 0;
        regPC = 0x2000;
        // Ten frames are the limit for one command, so a program waiting for a byte that does not
        // come fails the test and does not hang it.
        for (int f = 0; f < 10 && memory[0xbf] == 0; f++)
            ANTIC_Frame(0);
        return memory[0xbf] == 1;
    }
};

TEST_F(SerialProgram, ReadsWritesAndStatusTravelByteByByte) {
    std::string path = Image("p.atr", atr_image(720, 256));
    ASSERT_EQ(SIO_Mount(1, path.c_str(), 0), 1);

    // 258 bytes follow the acknowledgement: 'C', the 256 of the sector and the checksum. The
    // acknowledgement goes to 0xb0, the rest to 0x3400, so the data begins at 0x3401.
    ASSERT_TRUE(Talk(0x31, 'R', 6, 0, 258));
    EXPECT_EQ(memory[0xb0], 'A');
    EXPECT_EQ(memory[0x3400], 'C');
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(memory[0x3401 + i], pattern(6, i)) << i;
    EXPECT_EQ(memory[0xb4], 1) << "the frame's checksum matches its data";

    for (int i = 0; i < 256; i++)
        memory[0x3000 + i] = (uint8_t)(i * 5);
    // A write brings three answers: the command accepted in 0xb0, the data frame accepted in 0xb1,
    // and the write completed in 0xb2. Nothing more is to be received, hence the 0.
    ASSERT_TRUE(Talk(0x31, 'W', 8, 256, 0));
    EXPECT_EQ(memory[0xb0], 'A');
    EXPECT_EQ(memory[0xb1], 'A');
    EXPECT_EQ(memory[0xb2], 'C');
    Bytes image = file_bytes(path);
    for (int i = 0; i < 256; i++)
        ASSERT_EQ(image[16 + data_offset(8, 256, BOOT_LOGICAL) + i], (uint8_t)(i * 5)) << i;

    ASSERT_TRUE(Talk(0x31, 'S', 0, 0, 6));
    EXPECT_EQ(memory[0x3400], 'C');
    EXPECT_EQ(memory[0x3401], 0x30);
    EXPECT_EQ(memory[0x3402], 0xff);
    EXPECT_EQ(memory[0xb4], 1);
    EXPECT_EQ(TransferStatus, XFER_IDLE);
}

// ---- State-file section ----

TEST_F(Drives, TheStateSectionRemountsImagesWithTheirStatus) {
    // Both images are writable. The second is made read-only by the mount alone, so its status
    // after loading has to come from the state file and cannot be worked out from the image.
    std::string rw = Image("rw.atr", atr_image(720, 128)), ro = Image("ro.atr", atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(1, rw.c_str(), 0), 1);
    ASSERT_EQ(SIO_Mount(2, ro.c_str(), 1), 1);
    SIO_Dismount(3);
    std::string state = home.path("drives.sta");
    ASSERT_EQ(SaveAtariState(state.c_str(), "wb", 1), 1);
    // Closes the images and turns the drives off, so the names and states checked below are those
    // brought back by the load.
    SIO_Exit();
    SIO_Initialise(nullptr, nullptr);
    testing::internal::CaptureStderr(); // no ROM images: the machine section says so
    ASSERT_EQ(ReadAtariState(state.c_str(), "rb"), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(sio_filename[0], rw.c_str());
    EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE);
    EXPECT_STREQ(sio_filename[1], ro.c_str());
    EXPECT_EQ(drive_status[1], DRIVE_READ_ONLY);
    EXPECT_EQ(drive_status[2], DRIVE_EMPTY);
    EXPECT_EQ(drive_status[3], DRIVE_OFF);
    // An image that has gone leaves its drive without a disk.
    remove(rw.c_str());
    // The drives are closed first because an open stream would outlive the removal of its file;
    // now the load has to open the image by name.
    SIO_Exit();
    testing::internal::CaptureStderr();
    // A missing image does not make the load fail: the result is still 1, and the drive is left
    // empty.
    ASSERT_EQ(ReadAtariState(state.c_str(), "rb"), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(drive_status[0], DRIVE_EMPTY);
    EXPECT_EQ(disk[0], nullptr);
}

} // namespace
