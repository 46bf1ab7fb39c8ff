// The disk images a state file names: only disk images are remounted (anything else, also a
// FIFO or a device, leaves the drive empty and the file untouched), read-write only when they
// lie in the state file's own directory (by real path) or the user mounted them read-write,
// read-only otherwise; saved names are absolute.
#include "core/statesav.h"
#include "devices/sio.h"
#include "tests/devices/disk_images.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace disk_test;

constexpr size_t DISK_SECTION = 32;          // after the header, machine section and cartridge type
constexpr size_t EMPTY_DISK_SECTION = 8 * 6; // eight statuses with empty names

void put_int(Bytes &b, int v) {
    for (int i = 0; i < 4; i++)
        b.push_back((uint8_t)(v >> (8 * i)));
}

// The process is killed (and the test fails) if a load does not return within a few seconds.
class Deadline {
  public:
    Deadline() { alarm(10); }
    ~Deadline() { alarm(0); }
};

struct Drive {
    int status;
    std::string name;
};

class StateNames : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(mkdir(state_dir.c_str(), 0700), 0);
        ASSERT_EQ(mkdir(elsewhere.c_str(), 0700), 0);
    }
    // A state file in state_dir whose disk section names the given drives (the rest off).
    std::string State(const std::vector<Drive> &drives) {
        std::string path = state_dir + "/named.sta";
        EXPECT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1); // every drive off, no cartridge
        Bytes b = gunzip_file(path);
        EXPECT_EQ(b[28], 0) << "no cartridge";
        Bytes section;
        for (size_t i = 0; i < SIO_MAX_DRIVES; i++) {
            put_int(section, i < drives.size() ? drives[i].status : DRIVE_OFF);
            std::string name = i < drives.size() ? drives[i].name : "";
            section.push_back((uint8_t)name.size());
            section.push_back((uint8_t)(name.size() >> 8));
            section.insert(section.end(), name.begin(), name.end());
        }
        b.erase(b.begin() + DISK_SECTION, b.begin() + DISK_SECTION + EMPTY_DISK_SECTION);
        b.insert(b.begin() + DISK_SECTION, section.begin(), section.end());
        write_gzip(path, b);
        return path;
    }
    // Load a state; its log.
    std::string Load(const std::string &path) {
        testing::internal::CaptureStderr(); // also the machine section's missing ROM images
        int ok;
        {
            Deadline bounded;
            ok = ReadAtariState(path.c_str(), "rb");
        }
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(ok, 1) << log;
        return log;
    }
    // What a program does to drive 1: write sector 1, then format.
    static void WriteAndFormat(int *write, int *format) {
        uint8_t data[256];
        memset(data, 0xa5, sizeof(data));
        *write = WriteSector(0, 1, data);
        *format = FormatDisk(0, data, 128, 720);
    }
    support::FreshMachine machine;
    support::TempHome home;
    std::string state_dir = home.path("state"), elsewhere = home.path("elsewhere");
};

TEST_F(StateNames, WhatIsNoDiskImageIsSkippedAndLeftUntouched) {
    std::string text(200, 'x');
    text.replace(0, 22, "export PATH=/usr/bin\n#");
    Bytes text_bytes(text.begin(), text.end());
    Bytes huge = atr_header(0xfffffff8u, 128); // 536,870,911 sectors in a file of 400 bytes
    huge.resize(400, 0);
    Bytes wide = atr_image(720, 128);
    wide[4] = 0x00, wide[5] = 0x02; // 512-byte sectors
    Bytes no_sectors = atr_header(0, 128);
    no_sectors.resize(400, 0);
    Bytes raw_text(92160, 'y'); // the size of a disk, but no image's name

    std::string pipe = state_dir + "/pipe.atr";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string dir = state_dir + "/folder.atr";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    std::string outside = elsewhere + "/bashrc";
    home.Write("elsewhere/bashrc", text_bytes);
    std::string link = state_dir + "/link.atr";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    struct Case {
        const char *what;
        std::string path;
        Bytes contents; // empty: not a regular file made here
    } cases[] = {
        {"a text file", home.Write("state/notes.txt", text_bytes), text_bytes},
        {"a text file with an image's extension", home.Write("state/notes.atr", text_bytes), text_bytes},
        {"a disk's size without an image's extension", home.Write("state/profile", raw_text), raw_text},
        {"an ATR header claiming 536,870,911 sectors", home.Write("state/huge.atr", huge), huge},
        {"an ATR header with 512-byte sectors", home.Write("state/wide.atr", wide), wide},
        {"an ATR header with no sectors", home.Write("state/none.atr", no_sectors), no_sectors},
        {"a link beside the state to a text file elsewhere", link, text_bytes},
        {"a FIFO", pipe, {}},
        {"a directory", dir, {}},
        {"a device that reads as nothing", "/dev/null", {}},
        {"a device that reads as zeros without end", "/dev/zero", {}},
        {"a file that is not there", state_dir + "/gone.atr", {}},
    };
    for (auto &c : cases) {
        std::string log = Load(State({{DRIVE_READ_WRITE, c.path}}));
        EXPECT_EQ(drive_status[0], DRIVE_EMPTY) << c.what;
        EXPECT_EQ(disk[0], nullptr) << c.what;
        EXPECT_NE(log.find(c.path), std::string::npos) << c.what << ": the message names it\n" << log;
        int write, format;
        WriteAndFormat(&write, &format);
        EXPECT_EQ(write, SIO_NAK) << c.what;
        EXPECT_EQ(format, SIO_NAK) << c.what;
        if (!c.contents.empty()) {
            EXPECT_EQ(support::ReadFile(c.path), c.contents) << c.what << ": byte for byte as it was";
        }
    }
    EXPECT_EQ(support::ReadFile(outside), text_bytes);
}

TEST_F(StateNames, ImagesBesideTheStateRemountWithTheirStatusAndRunOn) {
    Bytes gz_contents = atr_image(720, 128);
    std::string gz = state_dir + "/packed.atr.gz";
    write_gzip(gz, gz_contents);
    struct Case {
        const char *what;
        std::string path;
        int saved, status;
    } cases[] = {
        {"an ATR", home.Write("state/game.atr", atr_image(720, 128)), DRIVE_READ_WRITE, DRIVE_READ_WRITE},
        {"a raw single-density image, upper case", home.Write("state/GAME.XFD", raw_image(720, 128)),
         DRIVE_READ_WRITE, DRIVE_READ_WRITE},
        {"a raw double-density image", home.Write("state/dd.xfd", raw_image(720, 256, BOOT_LOGICAL)),
         DRIVE_READ_WRITE, DRIVE_READ_WRITE},
        {"an ATR saved read-only", home.Write("state/ro.atr", atr_image(720, 128)), DRIVE_READ_ONLY,
         DRIVE_READ_ONLY},
        {"a compressed image: always a read-only copy", gz, DRIVE_READ_WRITE, DRIVE_READ_ONLY},
    };
    for (auto &c : cases) {
        Load(State({{c.saved, c.path}}));
        EXPECT_STREQ(sio_filename[0], c.path.c_str()) << c.what;
        ASSERT_EQ(drive_status[0], c.status) << c.what;
        EXPECT_EQ(sio_untrusted[0], 0) << c.what;
        if (c.status != DRIVE_READ_WRITE) continue;
        // The program runs on: its write lands in the image at sector 5's place.
        Bytes before = support::ReadFile(c.path);
        uint8_t data[256];
        memset(data, 0x3c, sizeof(data));
        ASSERT_EQ(WriteSector(0, 5, data), SIO_COMPLETE) << c.what;
        Bytes after = support::ReadFile(c.path);
        long at = header_size[0] + data_offset(5, sectorsize[0], boot_sectors_type[0]);
        put_bytes(before, at, data, sectorsize[0]);
        EXPECT_EQ(after, before) << c.what;
    }
}

TEST_F(StateNames, ImagesFromElsewhereAreMountedReadOnly) {
    const Bytes image = atr_image(720, 128);
    std::string outside = home.Write("elsewhere/disk.atr", image);
    std::string link = state_dir + "/linked.atr";
    ASSERT_EQ(symlink(outside.c_str(), link.c_str()), 0);
    std::string second = home.Write("elsewhere/second.atr", image);
    std::string hard = state_dir + "/hard.atr";
    ASSERT_EQ(::link(second.c_str(), hard.c_str()), 0);
    struct Case {
        const char *what;
        std::string path, file;
    } cases[] = {
        {"an image in another directory", outside, outside},
        {"a symbolic link beside the state to an image elsewhere", link, outside},
        {"a second name beside the state of an image elsewhere", hard, second},
    };
    for (auto &c : cases) {
        std::string log = Load(State({{DRIVE_READ_WRITE, c.path}}));
        EXPECT_EQ(drive_status[0], DRIVE_READ_ONLY) << c.what;
        EXPECT_EQ(sio_untrusted[0], 1) << c.what;
        EXPECT_NE(log.find(c.path + " lies outside the state file's directory: mounted read-only"),
                  std::string::npos)
            << c.what << "\n"
            << log;
        uint8_t sector[128];
        EXPECT_EQ(ReadSector(0, 2, sector), SIO_COMPLETE) << c.what;
        EXPECT_EQ(sector[9], pattern(2, 9)) << c.what;
        int write, format;
        WriteAndFormat(&write, &format);
        EXPECT_EQ(write, SIO_ERROR) << c.what;
        EXPECT_EQ(format, SIO_ERROR) << c.what;
        EXPECT_EQ(support::ReadFile(c.file), image) << c.what;
    }
    // Rotating the drives keeps such an image read-only wherever it goes.
    std::string mine = home.Write("state/mine.atr", image);
    Load(State({{DRIVE_READ_WRITE, mine}, {DRIVE_READ_WRITE, outside}}));
    ASSERT_EQ(drive_status[0], DRIVE_READ_WRITE);
    ASSERT_EQ(drive_status[1], DRIVE_READ_ONLY);
    EXPECT_EQ(Rotate_Disks(), 1);
    EXPECT_STREQ(sio_filename[0], outside.c_str());
    EXPECT_EQ(drive_status[0], DRIVE_READ_ONLY);
    EXPECT_EQ(sio_untrusted[0], 1);
    EXPECT_STREQ(sio_filename[1], mine.c_str());
    EXPECT_EQ(drive_status[1], DRIVE_READ_WRITE);
}

// The user's own images remount read-write from a state anywhere, by the absolute names saved.
TEST_F(StateNames, ImagesTheUserMountedRemountReadWriteFromAbsoluteNames) {
    std::string outside = home.Write("elsewhere/disk.atr", atr_image(720, 128));
    home.Write("elsewhere/near.atr", atr_image(720, 128));
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    ASSERT_EQ(chdir(elsewhere.c_str()), 0);
    int relative = SIO_Mount(2, "./near.atr", 0);
    ASSERT_EQ(chdir(cwd), 0);
    ASSERT_EQ(relative, 1);
    ASSERT_EQ(SIO_Mount(1, outside.c_str(), 0), 1);
    std::string state = state_dir + "/mine.sta";
    ASSERT_EQ(SaveAtariState(state.c_str(), "wb", 1), 1);
    Bytes b = gunzip_file(state);
    size_t name_at = DISK_SECTION + 4 + 2 + outside.size() + 4;
    std::string near(b.begin() + name_at + 2, b.begin() + name_at + 2 + (b[name_at] | (b[name_at + 1] << 8)));
    EXPECT_EQ(near, elsewhere + "/near.atr") << "saved as an absolute name";

    SIO_Exit();
    Load(state);
    EXPECT_EQ(drive_status[0], DRIVE_READ_WRITE);
    EXPECT_EQ(drive_status[1], DRIVE_READ_WRITE);
    EXPECT_STREQ(sio_filename[1], (elsewhere + "/near.atr").c_str());
    // Since start-up: a program started afresh knows none of them.
    SIO_Exit();
    SIO_Initialise(nullptr, nullptr);
    Load(state);
    EXPECT_EQ(drive_status[0], DRIVE_READ_ONLY);
    EXPECT_EQ(drive_status[1], DRIVE_READ_ONLY);
}

} // namespace
