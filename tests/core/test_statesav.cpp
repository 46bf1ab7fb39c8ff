// State files: the field encodings, every section in its place and size, the codes of each
// machine, a running machine saved, changed, restored and running on exactly as before (64 KB
// XL, 130XE with banks switched, 400/800, 5200), version 3 files, refused files that leave the
// machine as it was, and saves that fail without harming the previous file.
#include "core/statesav.h"
#include "core/atari.h"
#include "core/emuos.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/cartridge.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "tests/devices/disk_images.h"
#include "tests/support/machine.h"
#include "tests/support/open_counter.h"
#include "tests/support/restore.h"
#include "tests/support/tempdir.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using disk_test::Bytes;
using disk_test::gunzip_file;
using disk_test::gzip_bytes;
using disk_test::write_gzip;

int read_int(const Bytes &b, size_t at) {
    int m = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | ((b[at + 3] & 0x7f) << 24);
    return (b[at + 3] & 0x80) ? -m : m;
}

std::vector<std::string> directory(const std::string &dir) {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (dirent *e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') names.push_back(e->d_name);
    if (d) closedir(d);
    return names;
}

// A directory the user may not write to while it lives. As root, who may write anywhere, the
// process takes another user's identity for that time.
class DirectoryNotWritable {
  public:
    explicit DirectoryNotWritable(const std::string &dir) : dir_(dir) {
        EXPECT_EQ(chmod(dir.c_str(), 0555), 0);
        as_root_ = geteuid() == 0;
        if (as_root_) {
            EXPECT_EQ(seteuid(65534), 0);
        }
    }
    ~DirectoryNotWritable() {
        if (as_root_ && seteuid(0) != 0) ADD_FAILURE() << "cannot become root again";
        chmod(dir_.c_str(), 0700);
    }
    DirectoryNotWritable(const DirectoryNotWritable &) = delete;
    DirectoryNotWritable &operator=(const DirectoryNotWritable &) = delete;

  private:
    std::string dir_;
    bool as_root_ = false;
};

class States : public ::testing::Test {
  protected:
    // Our own ROM images in the slots, so that restoring a machine can load its OS.
    static void RomSlots() {
        std::string osb = support::FixturePath("rom_osb"), xl = support::FixturePath("rom_xl");
        Util_strlcpy(atari_osa_filename, osb.c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_osb_filename, osb.c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_xlxe_filename, xl.c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_5200_filename, support::FixturePath("rom_5200").c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_basic_filename, support::FixturePath("rom_basic").c_str(), UTIL_PATH_SIZE);
    }
    // A machine laid out without ROM images (their slots are empty): enough for the format.
    static void Bare(int machine, int ram, int tv = TV_PAL) {
        machine_type = machine;
        ram_size = ram;
        tv_mode = tv;
        MEMORY_InitialiseMachine();
    }
    // Save the machine; the uncompressed contents of the file.
    Bytes Saved(const std::string &name = "s.sta") {
        std::string path = home.path(name);
        EXPECT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
        return gunzip_file(path);
    }
    // Read a state file, the log captured.
    int Read(const std::string &path, std::string *log = nullptr) {
        testing::internal::CaptureStderr();
        int r = ReadAtariState(path.c_str(), "rb");
        std::string l = testing::internal::GetCapturedStderr();
        if (log) *log = l;
        return r;
    }
    support::FreshMachine machine;
    support::TempHome home;
};

TEST_F(States, TheFieldEncodersWriteTheirBytes) {
    std::string path = home.path("fields.bin");
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    int ints[] = {-1, 300, 0, 2147483647, -300};
    uint16_t word = 0x1234;
    uint8_t bytes[] = {0xde, 0xad};
    char ab[] = "ab", none[] = "";
    StateStream s(file);
    s.i32(ints, 5);
    s.u16(word);
    s.u8(bytes, 2);
    s.fname(ab);
    s.fname(none);
    EXPECT_EQ(s.error(), 0);
    EXPECT_EQ(s.size(), 30u);
    gzclose(file);
    const Bytes want = {0x01, 0x00, 0x00, 0x80, 0x2c, 0x01, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0xff, 0xff, 0xff, 0x7f, 0x2c, 0x01, 0x00, 0x80,
                        0x34, 0x12, 0xde, 0xad, 0x02, 0x00, 'a',  'b',  0x00, 0x00};
    EXPECT_EQ(gunzip_file(path), want);
    // Without an open file the stream writes nothing and fails nothing.
    StateStream nowhere(nullptr);
    nowhere.i32(ints, 1);
    EXPECT_EQ(nowhere.error(), 0);
}

// The example of a 130XE without cartridge or disk names, section by section.
TEST_F(States, ASaved130XEHoldsEverySectionInItsPlace) {
    Bare(MACHINE_XLXE, 128);
    regA = 0xa5;
    regX = 0x5a;
    regPC = 0x1234;
    memory[0x0000] = 0x11;
    memory[0xffff] = 0x22;
    atari_basic[0] = 0x66;
    atarixe_memory[0] = 0x33;
    atarixe_memory[atarixe_memory_size - 1] = 0x44;
    ANTIC_PutByte(0xd400, 0x22);
    GTIA_PutByte(0xd01a, 0x94);
    PACTL = 0x3c;
    KBCODE = 0x3f;
    Bytes b = Saved();
    ASSERT_EQ(b.size(), 459012u);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), "ZELMORIX");
    EXPECT_EQ(b[8], 4);  // version
    EXPECT_EQ(b[9], 1);  // ROM images included
    EXPECT_EQ(b[10], 0); // PAL
    EXPECT_EQ(b[11], 2); // machine code of the 130XE
    EXPECT_EQ(read_int(b, 12), 0);
    EXPECT_EQ(read_int(b, 16), 0);
    EXPECT_EQ(read_int(b, 20), 1); // PAL again
    EXPECT_EQ(read_int(b, 24), 4); // system code
    EXPECT_EQ(read_int(b, 28), 0); // no cartridge
    for (int d = 0; d < 8; d++) {
        EXPECT_EQ(read_int(b, 32 + 6 * d), DRIVE_OFF) << d;
        EXPECT_EQ(b[36 + 6 * d] | (b[37 + 6 * d] << 8), 0) << d << ": no name";
    }
    EXPECT_EQ(b[80], 0x22);  // ANTIC: DMACTL first
    EXPECT_EQ(b[110], 0xa5); // processor: A
    EXPECT_EQ(b[113], 0x5a); // X
    EXPECT_EQ(b[116], 0x11); // memory
    EXPECT_EQ(b[116 + 65535], 0x22);
    EXPECT_EQ(b[116 + 65536 + 0xd000], ATTR_HARDWARE); // attributes
    EXPECT_EQ(b[116 + 131072], 0x66);                  // the BASIC image
    const size_t block = 116 + 131072 + 8192 + 8192 + 16384 + 16384;
    EXPECT_EQ(b[block], 0x33);
    EXPECT_EQ(b[block + 81919], 0x44);
    for (size_t i = block + 81920; i < block + 81920 + 196608; i++)
        ASSERT_EQ(b[i], 0) << "padding at " << i;
    EXPECT_EQ(b[458868], 0x34); // program counter, low byte first
    EXPECT_EQ(b[458869], 0x12);
    EXPECT_EQ(b[458870 + 38], 0x94);        // GTIA: COLBK after 38 bytes
    EXPECT_EQ(read_int(b, 458870 + 47), 7); // GTIA's last INT
    EXPECT_EQ(b[458921], 0x3c);             // PIA: PACTL first
    EXPECT_EQ(b[458943], 0x3f);             // POKEY: KBCODE first
}

TEST_F(States, EachMachineIsWrittenWithItsCodesAndRestoredAsItself) {
    // Without an OS to load (not even the built-in one) the read leaves the saved memory as it
    // is, ROM areas too, which the cases below look at.
    emuos_h = nullptr;
    const int xl = 180224; // memory, attributes, ROM images and the RAM under them
    struct Case {
        int machine, ram, tv;
        uint8_t code;
        int os, system;
        int memory_section;
        int restored_ram;
    } cases[] = {
        {MACHINE_OSA, 16, TV_PAL, 5, 1, 1, 131072, 16},
        {MACHINE_OSA, 48, TV_NTSC, 0, 1, 1, 131072, 48},
        {MACHINE_OSB, 16, TV_PAL, 5, 2, 2, 131072, 16},
        {MACHINE_OSB, 52, TV_PAL, 0, 2, 2, 131072, 48},
        {MACHINE_XLXE, 16, TV_NTSC, 6, 0, 3, xl, 16},
        {MACHINE_XLXE, 64, TV_PAL, 1, 0, 3, xl, 64},
        {MACHINE_XLXE, 128, TV_PAL, 2, 0, 4, xl + 81920 + 196608, 128},
        {MACHINE_XLXE, 192, TV_PAL, 9, 0, 8, xl + 147456, 192},
        {MACHINE_XLXE, 320, TV_PAL, 3, 0, 5, xl + 278528, 320},
        {MACHINE_XLXE, 321, TV_PAL, 3, 0, 5, xl + 278528, 321},
        {MACHINE_XLXE, 576, TV_PAL, 7, 0, 6, xl + 540672, 576},
        {MACHINE_XLXE, 1088, TV_NTSC, 8, 0, 7, xl + 1064960, 1088},
        {MACHINE_5200, 16, TV_NTSC, 4, 0, 6, 131072, 16},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "machine " << c.machine << ", " << c.ram << " KB");
        Bare(c.machine, c.ram, c.tv);
        memory[0x3000] = 0x5e;
        memory[0xc000] = 0xc5; // RAM on a 52 KB 400/800
        uint8_t c000_attrib = attrib[0xc000];
        if (c.ram > 64) atarixe_memory[1] = 0x77;
        Bytes b = Saved();
        EXPECT_EQ(b.size(), 10u + 18 + 4 + 48 + 30 + 6 + c.memory_section + 2 + 51 + 22 + 69);
        EXPECT_EQ(b[10], c.tv == TV_PAL ? 0 : 1);
        EXPECT_EQ(b[11], c.code);
        EXPECT_EQ(read_int(b, 12), c.os);
        EXPECT_EQ(read_int(b, 20), c.tv == TV_PAL ? 1 : 2);
        EXPECT_EQ(read_int(b, 24), c.system);
        // Another machine runs; the state brings this one back.
        Bare(c.machine == MACHINE_5200 ? MACHINE_XLXE : MACHINE_5200, c.machine == MACHINE_5200 ? 128 : 16,
             c.tv == TV_PAL ? TV_NTSC : TV_PAL);
        ASSERT_EQ(Read(home.path("s.sta")), 1);
        EXPECT_EQ(machine_type, c.machine);
        EXPECT_EQ(ram_size, c.restored_ram);
        EXPECT_EQ(tv_mode, c.tv);
        EXPECT_EQ(memory[0x3000], 0x5e);
        EXPECT_EQ(memory[0xc000], 0xc5);
        EXPECT_EQ(attrib[0xc000], c000_attrib);
        if (c.ram > 64) {
            EXPECT_EQ(atarixe_memory_size, (c.ram - 64) / 16 * 16384 + 16384);
            EXPECT_EQ(atarixe_memory[1], 0x77);
        } else {
            EXPECT_EQ(atarixe_memory, nullptr);
        }
    }
}

TEST_F(States, AnUnknownMachineCodeRestoresAn800XL) {
    Bare(MACHINE_XLXE, 64);
    memory[0x0600] = 0x42;
    Bytes b = Saved();
    b[11] = 10;
    write_gzip(home.path("ten.sta"), b);
    Bare(MACHINE_OSB, 48);
    std::string log;
    ASSERT_EQ(Read(home.path("ten.sta"), &log), 1);
    EXPECT_NE(log.find("Warning: Bad machine type read in from state save, defaulting to 800 XL"),
              std::string::npos);
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_EQ(ram_size, 64);
    EXPECT_EQ(memory[0x0600], 0x42);
}

// ---- A running machine saved, changed, restored ----

struct Recording {
    std::vector<uint64_t> frames; // a hash of the screen after each frame
    Bytes memory, xe;
};

uint64_t hash_screen() {
    uint64_t h = 1469598103934665603ull;
    for (int i = 0; i < ATARI_WIDTH * ATARI_HEIGHT; i++)
        h = (h ^ atari_screen[i]) * 1099511628211ull;
    return h;
}

Recording run_frames(int n) {
    Recording r;
    for (int f = 0; f < n; f++) {
        support::RunFrames(1);
        r.frames.push_back(hash_screen());
    }
    r.memory.assign(memory, memory + 65536);
    if (atarixe_memory) r.xe.assign(atarixe_memory, atarixe_memory + atarixe_memory_size);
    return r;
}

size_t first_difference(const Bytes &a, const Bytes &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

class RunningStates : public States {
  protected:
    struct Kind {
        const char *what;
        int machine, ram;
        uint16_t gtia, pokey;
        bool xe;
        int other_machine, other_ram; // what runs between saving and restoring
    };
    // Power the machine on from our ROM images, let its OS start, then run the fixture.
    void Start(const Kind &k) {
        RomSlots();
        machine_type = k.machine;
        ram_size = k.ram;
        ASSERT_EQ(Zelmorix_InitialiseMachine(), 1);
        support::RunFrames(3);
        std::vector<uint8_t> code = support::ReadFile(support::FixturePath("state_run"));
        for (size_t i = 0; i < code.size(); i++)
            memory[0x2000 + i] = code[i];
        // Display list: 100 mode-E lines from 0x3000; on the 130XE 20 more from 0x4000,
        // which ANTIC reads from the bank the program leaves it on.
        std::vector<uint8_t> dl = {0x70, 0x70, 0x70, 0x4e, 0x00, 0x30};
        dl.insert(dl.end(), 99, 0x0e);
        if (k.xe) {
            dl.insert(dl.end(), {0x4e, 0x00, 0x40});
            dl.insert(dl.end(), 19, 0x0e);
        }
        dl.insert(dl.end(), {0x41, 0x00, 0x10});
        for (size_t i = 0; i < dl.size(); i++)
            memory[0x1000 + i] = dl[i];
        memory[0xb0] = (uint8_t)k.gtia, memory[0xb1] = (uint8_t)(k.gtia >> 8);
        memory[0xb2] = (uint8_t)k.pokey, memory[0xb3] = (uint8_t)(k.pokey >> 8);
        memory[0xb4] = k.xe ? 1 : 0;
        regPC = 0x2000;
    }
};

TEST_F(RunningStates, ARestoredMachineRunsOnAsIfNeverInterrupted) {
    const Kind kinds[] = {
        {"64 KB XL", MACHINE_XLXE, 64, 0xd000, 0xd200, false, MACHINE_5200, 16},
        {"130XE with banks switched in", MACHINE_XLXE, 128, 0xd000, 0xd200, true, MACHINE_OSB, 48},
        {"400/800", MACHINE_OSB, 48, 0xd000, 0xd200, false, MACHINE_XLXE, 128},
        {"5200", MACHINE_5200, 16, 0xc000, 0xe800, false, MACHINE_XLXE, 64},
    };
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        Start(k);
        support::RunFrames(6);
        std::string path = home.path("run.sta");
        ASSERT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
        Recording uninterrupted = run_frames(20);
        EXPECT_NE(uninterrupted.frames.front(), uninterrupted.frames.back()) << "the picture changes";

        // Something else runs in between: another machine, with other memory and chips.
        machine_type = k.other_machine;
        ram_size = k.other_ram;
        ASSERT_EQ(Zelmorix_InitialiseMachine(), 1);
        support::RunFrames(4);
        regA = regX = regY = 0x99;
        GTIA_PutByte((uint16_t)(k.gtia + GTIA_OFFSET_HITCLR), 0);    // collisions cleared
        POKEY_PutByte((uint16_t)(k.pokey + POKEY_OFFSET_STIMER), 0); // timers restarted

        ASSERT_EQ(Read(path), 1);
        EXPECT_EQ(machine_type, k.machine);
        EXPECT_EQ(ram_size, k.ram);
        Recording restored = run_frames(20);
        EXPECT_EQ(restored.frames, uninterrupted.frames);
        size_t at = first_difference(restored.memory, uninterrupted.memory);
        EXPECT_EQ(at, std::string::npos) << "memory differs at " << std::hex << at;
        at = first_difference(restored.xe, uninterrupted.xe);
        EXPECT_EQ(at, std::string::npos) << "the expansion banks differ at " << std::hex << at;
    }
}

// The escape routines follow the restored OS and today's patch settings, not the machine that
// ran before.
TEST_F(RunningStates, TheRestoredOsGetsTheCurrentPatches) {
    Start({"400/800", MACHINE_OSB, 48, 0xd000, 0xd200, false, 0, 0});
    std::string path = home.path("osb.sta");
    ASSERT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
    Start({"XL", MACHINE_XLXE, 64, 0xd000, 0xd200, false, 0, 0});
    EXPECT_EQ(esc_address[ESC_COPENLOAD], 0xfd13);
    enable_sio_patch = 0;
    ASSERT_EQ(Read(path), 1);
    EXPECT_EQ(memory[0xe459], 0x4c) << "the OS's own serial entry, unpatched";
    EXPECT_EQ(esc_function[ESC_SIOV], nullptr);
    enable_sio_patch = 1;
    ASSERT_EQ(Read(path), 1);
    EXPECT_EQ(memory[0xe459], ESC_OPCODE);
    EXPECT_EQ(esc_function[ESC_SIOV], &SIO);
    EXPECT_EQ(esc_address[ESC_COPENLOAD], 0xef74) << "the 400/800's cassette leader";
}

// The cartridge's section: its type and file, inserted again on reading.
TEST_F(States, TheCartridgeSectionInsertsTheSavedCartridgeAgain) {
    Bare(MACHINE_XLXE, 64);
    Bytes cart = {'C', 'A', 'R', 'T', 0, 0, 0, 1}; // a standard 8 KB cartridge
    Bytes data(8192);
    uint32_t sum = 0;
    for (int i = 0; i < 8192; i++)
        sum += data[i] = (uint8_t)(i * 13);
    cart.insert(cart.end(),
                {(uint8_t)(sum >> 24), (uint8_t)(sum >> 16), (uint8_t)(sum >> 8), (uint8_t)sum, 0, 0, 0, 0});
    cart.insert(cart.end(), data.begin(), data.end());
    // Known by its header alone (no cartridge extension), so the reader looks inside: the one
    // open that examines the file is the one it is inserted from.
    std::string path = home.Write("game.img", cart);
    ASSERT_EQ(CART_Insert(path.c_str()), 0);
    Bytes b = Saved("cart.sta");
    EXPECT_EQ(read_int(b, 28), CART_STD_8);
    EXPECT_EQ(std::string(b.begin() + 34, b.begin() + 34 + (b[32] | (b[33] << 8))), path);
    CART_Remove();
    {
        support::OpenCounter counter(path);
        ASSERT_EQ(Read(home.path("cart.sta")), 1);
        if (counter.active()) {
            EXPECT_EQ(counter.opens(), 1);
        }
    }
    EXPECT_EQ(cart_type, CART_STD_8);
    EXPECT_STREQ(cart_filename, path.c_str());

    // A state without cartridge takes out the one in the slot.
    CART_Remove();
    Saved("none.sta");
    ASSERT_EQ(CART_Insert(path.c_str()), 0);
    ASSERT_EQ(Read(home.path("none.sta")), 1);
    EXPECT_EQ(cart_type, CART_NONE);

    // A saved type that the image cannot hold is not given to it.
    b[28] = 42; // 1 MB Atarimax
    write_gzip(home.path("big.sta"), b);
    std::string log;
    ASSERT_EQ(Read(home.path("big.sta"), &log), 1);
    EXPECT_EQ(cart_type, CART_NONE) << log;
}

// A state names a cartridge file that is none of the user's cartridge images (a key, say, of
// a cartridge's size): it is never read into the machine. A raw image with a cartridge's
// extension still is.
TEST_F(States, ACartridgeNameThatIsNoCartridgeImageIsNotRead) {
    Bytes rom(8192, 0xa5);
    std::string raw = home.Write("game.rom", rom);
    support::Restore<int> type_option(cart_type_option, CART_STD_8);
    ASSERT_EQ(CART_Load(raw.c_str()), 1);
    Bytes b = Saved("raw.sta");
    // The same state naming another file of the same length in place of the image's path.
    const std::string secret = home.Write("id_rsa_k", rom);
    ASSERT_EQ(secret.size(), raw.size());
    std::string text(b.begin(), b.end());
    size_t at = text.find(raw);
    ASSERT_NE(at, std::string::npos);
    Bytes other = b;
    std::copy(secret.begin(), secret.end(), other.begin() + at);
    write_gzip(home.path("other.sta"), other);
    CART_Remove();
    std::string log;
    ASSERT_EQ(Read(home.path("other.sta"), &log), 1);
    EXPECT_EQ(cart_type, CART_NONE);
    EXPECT_EQ(cart_image, nullptr);
    EXPECT_NE(log.find("is not a cartridge image"), std::string::npos) << log;
    // The raw image itself comes back.
    ASSERT_EQ(Read(home.path("raw.sta")), 1);
    EXPECT_EQ(cart_type, CART_STD_8);
}

// ---- Other versions and refused files ----

TEST_F(States, AVersion3FileRestoresWithoutTouchingCartridgeAndDrives) {
    Bare(MACHINE_XLXE, 64);
    memory[0x0600] = 0x33;
    Bytes v4 = Saved();
    Bytes v3(v4.begin(), v4.begin() + 28);
    v3.insert(v3.end(), v4.begin() + 28 + 4 + 48, v4.end());
    v3[8] = 3;
    write_gzip(home.path("v3.sta"), v3);
    std::string image = home.Write("d.atr", disk_test::atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(2, image.c_str(), 0), 1);
    FILE *open_image = disk[1];
    memory[0x0600] = 0;
    ASSERT_EQ(Read(home.path("v3.sta")), 1);
    EXPECT_EQ(memory[0x0600], 0x33);
    EXPECT_EQ(disk[1], open_image);
    EXPECT_EQ(drive_status[1], DRIVE_READ_WRITE);
    EXPECT_STREQ(sio_filename[1], image.c_str());
}

// A machine with the second POKEY writes version 5, whose last section holds that chip's sound
// registers; reading it puts the chip back in, and a version 4 file takes it out again.
TEST_F(States, TheSecondPokeyIsSavedAndRestoredWithItsRegisters) {
    Bare(MACHINE_XLXE, 64);
    Bytes mono = Saved("mono.sta");
    EXPECT_EQ(mono[8], STATE_MONO_VERSION) << "one POKEY: the same version as before";
    stereo_enabled = 1;
    const uint8_t audf[4] = {0x11, 0x22, 0x33, 0x44}, audc[4] = {0xa1, 0xa2, 0xa3, 0xa4};
    for (int i = 0; i < 4; i++) {
        POKEY_PutByte((uint16_t)(0xd210 + 2 * i), audf[i]);
        POKEY_PutByte((uint16_t)(0xd211 + 2 * i), audc[i]);
    }
    POKEY_PutByte(0xd218, 0x41);
    POKEY_PutByte(0xd200, 0x99); // the first chip's AUDF1 stays its own
    Bytes stereo = Saved("stereo.sta");
    ASSERT_EQ(stereo[8], STATE_VERSION);
    ASSERT_EQ(stereo.size(), mono.size() + 10);
    EXPECT_EQ(Bytes(stereo.end() - 10, stereo.end()),
              (Bytes{1, 0x11, 0x22, 0x33, 0x44, 0xa1, 0xa2, 0xa3, 0xa4, 0x41}));

    stereo_enabled = 0;
    for (int i = 0; i < 8; i++)
        AUDF[i] = AUDC[i] = 0;
    AUDCTL[1] = 0;
    ASSERT_EQ(Read(home.path("stereo.sta")), 1);
    EXPECT_EQ(stereo_enabled, 1);
    EXPECT_EQ(AUDF[0], 0x99);
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(AUDF[4 + i], audf[i]) << i;
        EXPECT_EQ(AUDC[4 + i], audc[i]) << i;
    }
    EXPECT_EQ(AUDCTL[1], 0x41);
    ASSERT_EQ(Read(home.path("mono.sta")), 1);
    EXPECT_EQ(stereo_enabled, 1) << "a version 4 file leaves the setting to the user";
    Bytes cut(stereo.begin(), stereo.end() - 5);
    write_gzip(home.path("cut.sta"), cut);
    stereo_enabled = 0;
    EXPECT_EQ(Read(home.path("cut.sta")), 0) << "the second chip's registers cut short";
    EXPECT_EQ(stereo_enabled, 0) << "a refused file changes nothing";
}

TEST_F(States, ANameTooLongIsSkippedAndTheRestReadInPlace) {
    Bare(MACHINE_XLXE, 64);
    memory[0x0600] = 0x44;
    Bytes b = Saved();
    // Drive 1's name (after its status at 32) gets 5000 characters.
    b[36] = 5000 & 0xff, b[37] = 5000 >> 8;
    b.insert(b.begin() + 38, 5000, 'x');
    write_gzip(home.path("long.sta"), b);
    memory[0x0600] = 0;
    std::string log;
    ASSERT_EQ(Read(home.path("long.sta"), &log), 1);
    EXPECT_NE(log.find("Filenames of 5000 characters not supported on this platform"), std::string::npos);
    EXPECT_EQ(memory[0x0600], 0x44);
    EXPECT_EQ(drive_status[0], DRIVE_OFF);
}

// What a refused file must not change.
struct Machine {
    Bytes memory, attrib;
    int regs[6];
    int machine, ram, tv;
    int chips[8];
    int drives[8];
    std::string names;
    int xe_size;
    bool operator==(const Machine &o) const {
        return memory == o.memory && attrib == o.attrib && !memcmp(regs, o.regs, sizeof(regs)) &&
               machine == o.machine && ram == o.ram && tv == o.tv && !memcmp(chips, o.chips, sizeof(chips)) &&
               !memcmp(drives, o.drives, sizeof(drives)) && names == o.names && xe_size == o.xe_size;
    }
};

Machine take_machine() {
    Machine m;
    m.memory.assign(memory, memory + 65536);
    m.attrib.assign(attrib, attrib + 65536);
    int regs[6] = {regPC, regA, regX, regY, regS, regP};
    memcpy(m.regs, regs, sizeof(regs));
    m.machine = machine_type, m.ram = ram_size, m.tv = tv_mode;
    int chips[8] = {DMACTL, COLBK, COLPF[1], PORTB, PACTL, AUDF[0], AUDCTL[0], DivNMax[0]};
    memcpy(m.chips, chips, sizeof(chips));
    for (int d = 0; d < 8; d++) {
        m.drives[d] = drive_status[d];
        m.names += std::string(sio_filename[d]) + ";";
    }
    m.xe_size = atarixe_memory_size;
    return m;
}

TEST_F(States, FilesThatAreNotWholeStatesAreRefusedAndTheMachineStaysAsItWas) {
    Bare(MACHINE_XLXE, 128);
    Bytes state = Saved("xe.sta");
    Bytes packed = support::ReadFile(home.path("xe.sta"));

    // The running machine: a 400/800 with a disk, in a state of its own.
    Bare(MACHINE_OSB, 48, TV_NTSC);
    std::string image = home.Write("d.atr", disk_test::atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(1, image.c_str(), 0), 1);
    memory[0x2000] = 0x5a;
    regA = 0x11;
    ANTIC_PutByte(0xd400, 0x21);
    GTIA_PutByte(0xd01a, 0x36);
    POKEY_PutByte(0xd200, 0x40);
    Machine before = take_machine();

    Bytes wrong_magic = state, version6 = state, version2 = state;
    wrong_magic[7] = 'Y';
    version6[8] = STATE_VERSION + 1;
    version2[8] = 2;
    Bytes half(state.begin(), state.begin() + state.size() / 2);
    Bytes header_only(state.begin(), state.begin() + 28);
    Bytes short_by_one(state.begin(), state.end() - 1);
    struct Case {
        const char *what;
        std::string path;
        std::vector<std::string> messages;
    } cases[] = {
        {"another magic", home.path("magic.sta"), {"This is not an Zelmorix state save file."}},
        {"a newer version",
         home.path("v6.sta"),
         {"Cannot read this state file because it is an incompatible version."}},
        {"version 2",
         home.path("v2.sta"),
         {"Cannot read this state file because it is an incompatible version."}},
        {"the contents cut in half", home.path("half.sta"), {"Failed read from Atari state file."}},
        {"only the machine section", home.path("header.sta"), {"Failed read from Atari state file."}},
        {"one byte short", home.path("short.sta"), {"Failed read from Atari state file."}},
        {"the compressed file cut short",
         home.Write("cut.sta", Bytes(packed.begin(), packed.begin() + packed.size() / 2)),
         {"Failed read from Atari state file.",
          "ZLIB returned the following error:", "State file I/O failed."}},
        {"uncompressed and cut short",
         home.Write("plain.sta", Bytes(state.begin(), state.begin() + 100000)),
         {"Failed read from Atari state file."}},
        {"no file",
         home.path("missing.sta"),
         {"Could not open " + home.path("missing.sta") + " for state read."}},
    };
    write_gzip(cases[0].path, wrong_magic);
    write_gzip(cases[1].path, version6);
    write_gzip(cases[2].path, version2);
    write_gzip(cases[3].path, half);
    write_gzip(cases[4].path, header_only);
    write_gzip(cases[5].path, short_by_one);
    for (auto &c : cases) {
        std::string log;
        EXPECT_EQ(Read(c.path, &log), 0) << c.what;
        for (const std::string &m : c.messages)
            EXPECT_NE(log.find(m), std::string::npos) << c.what << ": \"" << m << "\" in\n" << log;
        EXPECT_TRUE(take_machine() == before) << c.what << ": the machine changed";
        EXPECT_EQ(StateFile, nullptr) << c.what;
    }
    // The whole file is read.
    ASSERT_EQ(Read(home.path("xe.sta")), 1);
    EXPECT_EQ(ram_size, 128);
}

// ---- Saving ----

TEST_F(States, AFailedSaveLeavesThePreviousFileAsItWas) {
    Bare(MACHINE_XLXE, 64);
    memory[0x0600] = 0x01;
    std::string path = home.path("slot.sta");
    ASSERT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
    const Bytes previous = support::ReadFile(path);
    memory[0x0600] = 0x02;

    // A full disk: the file system takes only the first 256 bytes of a new file.
    int full;
    std::string full_log;
    {
        disk_test::FullDisk disk(256);
        testing::internal::CaptureStderr();
        full = SaveAtariState(path.c_str(), "wb", 1);
        full_log = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(full, 0);
    EXPECT_NE(full_log.find("The following general file I/O error occurred:"), std::string::npos) << full_log;
    EXPECT_EQ(support::ReadFile(path), previous);
    EXPECT_EQ(directory(home.dir()), std::vector<std::string>{"slot.sta"}) << "nothing left beside it";

    // A directory the user may not write to (as root, the save runs as another user).
    int unwritable;
    std::string log;
    {
        DirectoryNotWritable locked(home.dir());
        testing::internal::CaptureStderr();
        unwritable = SaveAtariState(path.c_str(), "wb", 1);
        log = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(unwritable, 0);
    EXPECT_NE(log.find("Could not open " + path + " for state save."), std::string::npos) << log;
    EXPECT_EQ(support::ReadFile(path), previous);

    // A save that succeeds replaces the file whole, with the permissions it had.
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
    EXPECT_NE(support::ReadFile(path), previous);
    EXPECT_EQ(directory(home.dir()), std::vector<std::string>{"slot.sta"});
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    memory[0x0600] = 0;
    ASSERT_EQ(Read(path), 1);
    EXPECT_EQ(memory[0x0600], 0x02);
}

// A state file the user made read-only is kept as it is, also for root, and the message says
// why the save failed.
TEST_F(States, AReadOnlyStateFileIsRefusedAndKept) {
    Bare(MACHINE_XLXE, 64);
    memory[0x0600] = 0x01;
    std::string path = home.path("kept.sta");
    ASSERT_EQ(SaveAtariState(path.c_str(), "wb", 1), 1);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const Bytes previous = support::ReadFile(path);
    memory[0x0600] = 0x02;
    testing::internal::CaptureStderr();
    int r = SaveAtariState(path.c_str(), "wb", 1);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r, 0);
    EXPECT_NE(log.find("Could not open " + path + " for state save."), std::string::npos) << log;
    EXPECT_NE(log.find(strerror(EACCES)), std::string::npos) << log;
    EXPECT_EQ(support::ReadFile(path), previous);
    EXPECT_EQ(directory(home.dir()), std::vector<std::string>{"kept.sta"}) << "nothing left beside it";
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
}

} // namespace
