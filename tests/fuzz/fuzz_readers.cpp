// A seeded random-mutation fuzzer over the readers of outside files: disk images (ATR, raw,
// DCM, gzip) handed to the drives and then read, written and formatted, and state files handed
// to the state reader and then run. Bits are flipped, bytes set to edge values, files cut short
// or grown, in the headers above all. Nothing may crash or touch memory outside the emulated
// machine; the sanitizer build checks that. The work is bounded for CI: ZELMORIX_FUZZ_ITERATIONS
// (a factor on the default counts) and ZELMORIX_FUZZ_SEED run it longer or from another seed.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/statesav.h"
#include "devices/compfile.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "tests/devices/disk_images.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "ui/ui.h"
#include "video/screen.h"
#include <cstdlib>
#include <dirent.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace disk_test;

int scaled(int count) {
    const char *e = getenv("ZELMORIX_FUZZ_ITERATIONS");
    int factor = e ? atoi(e) : 1;
    return count * (factor > 0 ? factor : 1);
}

unsigned fuzz_seed() {
    const char *e = getenv("ZELMORIX_FUZZ_SEED");
    return e ? (unsigned)strtoul(e, nullptr, 10) : 20240611u;
}

static constexpr uint8_t edges[] = {0x00, 0x01, 0x02, 0x03, 0x7f, 0x80, 0x81, 0xfe, 0xff, 0x10, 0x40};

// One to four changes: a flipped bit, an edge value, a cut, growth, a filled stretch; `hot`
// bytes at the start (and, for state files, at the end) get most of them.
Bytes mutate(const Bytes &in, std::mt19937 &rng, size_t hot_head, size_t hot_tail) {
    Bytes b = in;
    auto pick = [&](void) -> size_t {
        if (b.empty()) return 0;
        switch (rng() % 4) {
        case 0: return rng() % std::min(b.size(), hot_head);
        case 1: return b.size() - 1 - rng() % std::min(b.size(), hot_tail);
        default: return rng() % b.size();
        }
    };
    int changes = 1 + (int)(rng() % 4);
    for (int k = 0; k < changes; k++) {
        switch (rng() % 7) {
        case 0:
        case 1:
            if (!b.empty()) b[pick()] ^= (uint8_t)(1 << (rng() % 8));
            break;
        case 2:
            if (!b.empty()) b[pick()] = edges[rng() % sizeof(edges)];
            break;
        case 3:
            if (!b.empty()) b[pick()] = (uint8_t)rng();
            break;
        case 4: b.resize(rng() % (b.size() + 1)); break;
        case 5:
            for (size_t n = rng() % 3000; n > 0; n--)
                b.push_back((uint8_t)rng());
            break;
        default:
            if (!b.empty()) {
                size_t at = pick(), len = std::min<size_t>(rng() % 600, b.size() - at);
                std::fill(b.begin() + at, b.begin() + at + len, (uint8_t)(rng() & 1 ? 0xff : 0x00));
            }
            break;
        }
    }
    return b;
}

int open_files() {
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (d && readdir(d))
        n++;
    if (d) closedir(d);
    return n;
}

// A restored state may well run into an opcode that halts the processor: the crash dialog's
// place is taken by "Continue After CIM", so that no dialog waits for a key nobody presses.
void continue_after_crash() {
    crash_code = -1;
    regPC = crash_afterCIM;
}

class Fuzz : public ::testing::Test {
  protected:
    support::FreshMachine machine;
    support::TempHome home{true}; // also the current directory: any relative name lands here
    TmpdirGuard in_home{home.dir()};
    void SetUp() override { host.crash = continue_after_crash; }
};

// A DCM archive using every coding and two passes.
Bytes dcm_seed() {
    Bytes b = {0xfa, 0x01, 0x01, 0x00, 0xc7};
    for (int i = 0; i < 128; i++)
        b.push_back((uint8_t)i);
    b.insert(b.end(), {0xc1, 3, 9, 8, 7, 6, 0xc4, 100});
    b.insert(b.end(), 28, 0x44);
    b.insert(b.end(),
             {0xc6, 0xc2, 1, 2, 3, 4, 5, 0x43, 4, 1, 2, 3, 4, 10, 0x55, 0, 0x66, 0x20, 0x00, 0x46, 0x45});
    b.insert(b.end(), {0xfa, 0x82, 0x30, 0x00, 0xc7});
    b.insert(b.end(), 128, 0x99);
    b.push_back(0x45);
    return b;
}

// Read, write, format and ask the status of whatever was mounted in drive index unit.
void exercise_drive(int unit, std::mt19937 &rng) {
    uint8_t buffer[256 + 3];
    int count = sectorcount[unit];
    for (int sector : {0, 1, 2, 3, 4, 5, count, count + 1, (int)(rng() % 65536)})
        ReadSector(unit, sector, buffer);
    for (int sector : {1, 4, count})
        WriteSector(unit, sector, buffer);
    // The serial path's answers, frame by frame.
    const uint8_t commands[] = {'S', 'N', 'R', 0xd2};
    for (uint8_t cmd : commands) {
        uint8_t frame[4] = {(uint8_t)(0x31 + unit), cmd, (uint8_t)rng(), (uint8_t)(rng() & 3)};
        SwitchCommandFrame(1);
        for (uint8_t b : frame)
            SIO_PutByte(b);
        SIO_PutByte(SIO_ChkSum(frame, 4));
        SwitchCommandFrame(0);
        for (int i = 0; i < 300 && TransferStatus != XFER_IDLE; i++)
            SIO_GetByte();
    }
    if (count <= 2048) FormatDisk(unit, buffer, format_sectorsize[unit], format_sectorcount[unit]);
}

TEST_F(Fuzz, DiskImagesOfAnyShapeMountOrAreRefusedAndReadSafely) {
    std::vector<Bytes> seeds = {
        atr_image(40, 128),
        atr_image(40, 256, BOOT_PHYSICAL),
        atr_image(40, 256, BOOT_PADDED),
        atr_image(40, 256, BOOT_LOGICAL, 1),
        raw_image(720, 256, BOOT_LOGICAL),
        atr_header(0x7fffffff, 256), // a header that promises far more than the file holds
        dcm_seed(),
        gzip_bytes(atr_image(40, 128), home.path("seed.gz")),
        gzip_bytes(dcm_seed(), home.path("seed2.gz")),
    };
    std::mt19937 rng(fuzz_seed());
    int files_before = open_files(), mounted = 0, refused = 0;
    const int rounds = scaled(400);
    testing::internal::CaptureStderr(); // refusals log their reasons
    for (int it = 0; it < rounds; it++) {
        Bytes image = mutate(seeds[it % seeds.size()], rng, 32, 16);
        if (rng() % 5 == 0) image = gzip_bytes(image, home.path("inner.gz")); // damaged inside a good gzip
        std::string path = home.Write("fuzz.img", image);
        int diskno = 1 + it % SIO_MAX_DRIVES;
        if (SIO_Mount(diskno, path.c_str(), (int)(rng() & 1))) {
            mounted++;
            exercise_drive(diskno - 1, rng);
        } else {
            refused++;
        }
        if (it % 50 == 49) Rotate_Disks();
    }
    SIO_Exit();
    testing::internal::GetCapturedStderr();
    EXPECT_GT(mounted, 0);
    EXPECT_GT(refused, 0);
    EXPECT_EQ(open_files(), files_before) << "every image and unpacked copy was closed";
}

TEST_F(Fuzz, StateFilesOfAnyShapeAreRefusedOrRestoredSafely) {
    struct Seed {
        int machine, ram;
    } machines[] = {
        {MACHINE_XLXE, 64}, {MACHINE_XLXE, 128}, {MACHINE_OSB, 48}, {MACHINE_5200, 16}, {MACHINE_XLXE, 320}};
    std::vector<Bytes> seeds;
    testing::internal::CaptureStderr();
    for (auto &m : machines) {
        machine_type = m.machine;
        ram_size = m.ram;
        MEMORY_InitialiseMachine();
        support::RunFrames(1);
        std::string path = home.path("seed.sta");
        ASSERT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
        seeds.push_back(gunzip_file(path));
    }
    std::mt19937 rng(fuzz_seed());
    int restored = 0, refused = 0;
    const int rounds = scaled(120);
    for (int it = 0; it < rounds; it++) {
        const Bytes &seed = seeds[it % seeds.size()];
        Bytes file;
        switch (rng() % 4) {
        case 0: file = mutate(gzip_bytes(seed, home.path("z.gz")), rng, 64, 64); break; // damaged stream
        case 1: file = mutate(seed, rng, 160, 160); break;                              // uncompressed
        default: file = gzip_bytes(mutate(seed, rng, 160, 160), home.path("z.gz")); break;
        }
        std::string path = home.Write("fuzz.sta", file);
        if (ReadAtariState(path.c_str(), "rb")) {
            restored++;
            support::RunFrames(2); // the restored values drive the chips and the processor
        } else {
            refused++;
        }
        ASSERT_EQ(StateFile, nullptr);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_GT(restored, 0);
    EXPECT_GT(refused, 0);
}

} // namespace
