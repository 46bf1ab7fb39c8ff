// Files that cannot start say why: a raw disk image is taken only at a real disk's size or
// under a disk image's name, a file too short for the kind its head names is refused with
// the reason, and the program's messages name it.
#include "core/atari.h"
#include "devices/cartridge.h"
#include "devices/sio.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes file_of(std::initializer_list<uint8_t> head, size_t length) {
    Bytes b(length, 0x01);
    size_t i = 0;
    for (uint8_t v : head)
        if (i < length) b[i++] = v;
    return b;
}

TEST(RecogniseRawDisks, ARawDiskNeedsARealDisksSizeOrAnImagesName) {
    struct Case {
        const char *name;
        size_t length;
        int type;
    } cases[] = {
        {"game.bin", 92160, FILETYPE_XFD},  // single density
        {"game.bin", 133120, FILETYPE_XFD}, // enhanced density
        {"game.bin", 183936, FILETYPE_XFD}, // double density, short boot sectors
        {"game.bin", 92160 + 128, FILETYPE_ERROR},
        {"game.bin", 3 * 1024 * 1024, FILETYPE_ERROR}, // a large file of any content
        {"game.xfd", 92160 + 128, FILETYPE_XFD},       // whole sectors under an image's name
        {"GAME.XFD", 2048, FILETYPE_XFD},
        {"game.xfd", 2047, FILETYPE_ERROR}, // not whole sectors
        {"game.txt", 1280, FILETYPE_ERROR},
    };
    support::TempHome home;
    for (const Case &c : cases) {
        std::string path = home.Write(c.name, file_of({0x01, 0x02}, c.length));
        EXPECT_EQ(Zelmorix_DetectFileType(path.c_str()), c.type) << c.name << ", " << c.length << " bytes";
    }
}

TEST(RecogniseMessages, FilesThatCannotStartNameTheReason) {
    support::FreshMachine machine(MACHINE_XLXE, 64, support::Image::Os);
    support::TempHome home;
    Bytes cut_cart = {'C', 'A', 'R', 'T', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    struct Case {
        const char *name;
        Bytes bytes;
        const char *message;
    } cases[] = {
        {"short.atr", file_of({0x96, 0x02, 0x80, 0x16}, 100), "too short for an ATR disk image"},
        {"short.xex", Bytes{0xff, 0xff, 0x00, 0x20, 0x00}, "too short for an executable"},
        {"short.car", cut_cart, "too short for a cartridge file"},
        {"tiny.bin", Bytes{0x01, 0x02}, "too short to be recognised"},
        {"odd.bin", file_of({0x01, 0x02}, 1000), "not a disk, cartridge, executable, tape or state file"},
    };
    for (const Case &c : cases) {
        std::string path = home.Write(c.name, c.bytes);
        testing::internal::CaptureStderr();
        EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 1), 0) << c.name;
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Cannot start \"" + path + "\": " + c.message), std::string::npos) << log;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(Zelmorix_OpenFile(home.dir().c_str(), 1, 1, 1), 0);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot open \"" + home.dir() + "\": is a directory"), std::string::npos) << log;
}

} // namespace
