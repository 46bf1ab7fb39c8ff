// The state stream: each field's encoding in both directions, counting that changes nothing,
// loading that stops where the bytes end, and every module's section counted to the size the
// file format gives it.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/statesav.h"
#include "devices/cartridge.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "tests/devices/disk_images.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "tests/support/tempdir.h"
#include "video/antic.h"
#include "video/gtia.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

TEST(StateStream, EachIntegerIsWrittenInItsEncodingAndReadBack) {
    struct Case {
        int value;
        Bytes int_bytes; // sign and magnitude, low byte first
    } cases[] = {
        {0, {0x00, 0x00, 0x00, 0x00}},          {1, {0x01, 0x00, 0x00, 0x00}},
        {-1, {0x01, 0x00, 0x00, 0x80}},         {300, {0x2c, 0x01, 0x00, 0x00}},
        {-300, {0x2c, 0x01, 0x00, 0x80}},       {0x12345678, {0x78, 0x56, 0x34, 0x12}},
        {2147483647, {0xff, 0xff, 0xff, 0x7f}}, {-2147483647, {0xff, 0xff, 0xff, 0xff}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Bytes out;
        int v = c.value;
        StateStream save(out);
        EXPECT_EQ(save.i32(v), c.value);
        EXPECT_EQ(out, c.int_bytes);
        int back = 12345;
        StateStream load(StateStream::LOAD, out.data(), out.size());
        EXPECT_EQ(load.i32(back), c.value);
        EXPECT_EQ(back, c.value);
        EXPECT_FALSE(load.failed());
    }
    // A word is low byte first, a byte is itself.
    Bytes out;
    uint16_t w = 0xbeef;
    uint8_t b = 0x5a;
    StateStream save(out);
    save.u16(w);
    save.u8(b);
    EXPECT_EQ(out, (Bytes{0xef, 0xbe, 0x5a}));
}

TEST(StateStream, CountingOverBytesGivesTheirValuesAndStoresNone) {
    const Bytes data = {0x07, 0x34, 0x12, 0x2c, 0x01, 0x00, 0x80, 0x03, 0x00, 'a', 'b', 'c', 0x99, 0x98};
    uint8_t b = 0xee, block[2] = {0xee, 0xee};
    uint16_t w = 0xeeee;
    int i = 77;
    char name[STATE_FNAME_MAX] = "kept";
    StateStream count(StateStream::COUNT, data.data(), data.size());
    EXPECT_TRUE(count.counting());
    EXPECT_TRUE(count.has_bytes());
    EXPECT_EQ(count.u8(b), 0x07);
    EXPECT_EQ(count.u16(w), 0x1234);
    EXPECT_EQ(count.i32(i), -300);
    count.fname(name);
    count.u8(block, 2);
    EXPECT_EQ(count.size(), data.size());
    EXPECT_FALSE(count.failed());
    EXPECT_EQ(b, 0xee);
    EXPECT_EQ(w, 0xeeee);
    EXPECT_EQ(i, 77);
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(block[0], 0xee);

    // The same fields loaded are stored.
    StateStream load(StateStream::LOAD, data.data(), data.size());
    load.u8(b);
    load.u16(w);
    load.i32(i);
    load.fname(name);
    load.u8(block, 2);
    EXPECT_EQ(b, 0x07);
    EXPECT_EQ(w, 0x1234);
    EXPECT_EQ(i, -300);
    EXPECT_STREQ(name, "abc");
    EXPECT_EQ(block[0], 0x99);
    EXPECT_EQ(block[1], 0x98);
}

TEST(StateStream, LoadingStopsWhereTheBytesEndAndChangesNothingAfter) {
    const Bytes data = {0x11, 0x22, 0x33};
    uint8_t a = 0, b = 0xee;
    int i = 5;
    StateStream load(StateStream::LOAD, data.data(), data.size());
    load.u8(a);
    load.i32(i); // needs four bytes, two are left
    load.u8(b);  // would fit, but the stream has failed
    EXPECT_TRUE(load.failed());
    EXPECT_EQ(load.error(), Z_BUF_ERROR);
    EXPECT_EQ(a, 0x11);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(b, 0xee);
    EXPECT_EQ(load.size(), 1u);

    // A name longer than it says there is fails the same way, and loads as empty.
    const Bytes short_name = {0x05, 0x00, 'a', 'b'};
    char name[STATE_FNAME_MAX] = "kept";
    StateStream names(StateStream::LOAD, short_name.data(), short_name.size());
    names.fname(name);
    EXPECT_TRUE(names.failed());
    EXPECT_STREQ(name, "");
}

TEST(StateStream, ANameTooLongIsSkippedWholeAndTheNextFieldReadInPlace) {
    Bytes data = {0x10, 0x27}; // 10000 characters
    data.insert(data.end(), 10000, 'x');
    data.push_back(0x42);
    for (StateStream::Mode mode : {StateStream::LOAD, StateStream::COUNT}) {
        char name[STATE_FNAME_MAX] = "kept";
        uint8_t after = 0;
        StateStream s(mode, data.data(), data.size());
        testing::internal::CaptureStderr();
        s.fname(name);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(s.u8(after), 0x42);
        EXPECT_FALSE(s.failed());
        EXPECT_EQ(s.size(), data.size());
        if (mode == StateStream::LOAD) {
            EXPECT_STREQ(name, "");
            EXPECT_NE(log.find("Filenames of 10000 characters not supported on this platform"),
                      std::string::npos);
        } else {
            EXPECT_STREQ(name, "kept");
            EXPECT_EQ(log, "") << "counting logs nothing";
        }
    }
}

TEST(StateStream, ZerosAreWrittenAsZerosAndPassedByOtherwise) {
    Bytes out = {0x01};
    StateStream save(out);
    save.zeros(700);
    ASSERT_EQ(out.size(), 701u);
    for (size_t i = 1; i < out.size(); i++)
        ASSERT_EQ(out[i], 0) << i;
    out[500] = 0x33; // whatever is there when loading
    uint8_t last = 0;
    out.push_back(0x44);
    StateStream load(StateStream::LOAD, out.data(), out.size());
    load.zeros(701);
    load.u8(last);
    EXPECT_EQ(last, 0x44);
    StateStream counting;
    counting.zeros(196608);
    EXPECT_EQ(counting.size(), 196608u);
}

// ---- The modules' sections counted ----

class StateSections : public ::testing::Test {
  protected:
    support::FreshMachine machine{MACHINE_XLXE, 128};
};

// Each section's size as the file format gives it, counted by running the module's function.
TEST_F(StateSections, EachSectionCountsToItsSize) {
    struct Case {
        const char *what;
        void (*section)(StateStream &);
        size_t bytes;
    } cases[] = {
        {"machine", [](StateStream &s) { MainState(s); }, 18},
        {"cartridge, none in", CARTState, 4},
        {"drives, no image", [](StateStream &s) { SIOState(s, nullptr); }, 8 * 6},
        {"ANTIC", AnticState, 30},
        {"GTIA", GTIAState, 51},
        {"PIA", PIAState, 22},
        {"POKEY", POKEYState, 69},
        {"memory of a 130XE with its ROM images", MemState, 131072 + 2 * (8192 + 16384) + 81920 + 196608},
        {"processor and memory", CpuState, 6 + 131072 + 2 * (8192 + 16384) + 81920 + 196608 + 2},
    };
    for (const Case &c : cases) {
        StateStream count;
        c.section(count);
        EXPECT_EQ(count.size(), c.bytes) << c.what;
        // Saving writes what counting counts.
        Bytes out;
        StateStream save(out);
        c.section(save);
        EXPECT_EQ(out.size(), c.bytes) << c.what;
    }
}

// The memory section follows the stream's machine, not the running one: the machine section
// over a file's bytes sets it.
TEST_F(StateSections, TheMemorySectionIsCountedForTheMachineTheBytesName) {
    struct Case {
        int machine, ram;
        uint8_t with_roms;
        size_t memory;
    } cases[] = {
        {MACHINE_OSB, 48, 1, 131072},
        {MACHINE_5200, 16, 1, 131072},
        {MACHINE_XLXE, 64, 1, 131072 + 2 * (8192 + 16384)},
        {MACHINE_XLXE, 64, 0, 131072 + 8192 + 16384},
        {MACHINE_XLXE, 1088, 1, 131072 + 2 * (8192 + 16384) + 1064960},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.machine << ", " << c.ram << " KB");
        int was_machine = machine_type, was_ram = ram_size;
        machine_type = c.machine;
        ram_size = c.ram;
        Bytes section;
        StateStream save(section);
        MainState(save);
        machine_type = was_machine;
        ram_size = was_ram;
        // The running 130XE counts the section for the machine it names.
        StateStream count(StateStream::COUNT, section.data(), section.size());
        MainState(count);
        EXPECT_EQ(count.machine, c.machine);
        EXPECT_EQ(count.ram, c.ram);
        EXPECT_EQ(machine_type, MACHINE_XLXE) << "counting changes nothing";
        EXPECT_EQ(ram_size, 128);
        StateStream memory_count;
        memory_count.machine = count.machine;
        memory_count.ram = count.ram;
        memory_count.with_roms = c.with_roms;
        MemState(memory_count);
        EXPECT_EQ(memory_count.size(), c.memory);
    }
}

// Counting the running machine counts what saving writes, names of the cartridge and the
// drives' images too.
TEST_F(StateSections, CountingTheMachineCountsItsNames) {
    support::TempHome home;
    std::string image = home.Write("disk.atr", disk_test::atr_image(720, 128));
    ASSERT_EQ(SIO_Mount(2, image.c_str(), 1), 1);
    Bytes rom(8192, 0xa5);
    std::string cart = home.Write("game.rom", rom);
    support::Restore<int> type_option(cart_type_option, CART_STD_8);
    ASSERT_EQ(CART_Load(cart.c_str()), 1);
    for (auto section :
         {+[](StateStream &s) { CARTState(s); }, +[](StateStream &s) { SIOState(s, nullptr); }}) {
        Bytes out;
        StateStream save(out);
        section(save);
        StateStream count;
        section(count);
        EXPECT_EQ(count.size(), out.size());
        EXPECT_NE(std::string(out.begin(), out.end()).find(home.dir()), std::string::npos)
            << "a name is there";
    }
}

// A whole machine saved section by section, then counted over its bytes while another machine
// runs: the count reaches exactly their end and changes nothing.
TEST_F(StateSections, CountingAWholeStateChangesNothing) {
    memory[0x0600] = 0x77;
    regA = 0x12;
    ANTIC_PutByte(0xd400, 0x22);
    auto sections = [](StateStream &s) {
        MainState(s);
        CARTState(s);
        SIOState(s, nullptr);
        AnticState(s);
        CpuState(s);
        GTIAState(s);
        PIAState(s);
        POKEYState(s);
    };
    Bytes file;
    StateStream save(file);
    sections(save);
    ASSERT_FALSE(save.failed());

    support::FreshMachine other(MACHINE_OSB, 48);
    memory[0x0600] = 0x01;
    regA = 0x34;
    const Bytes ram_before(memory, memory + 65536);
    StateStream count(StateStream::COUNT, file.data(), file.size());
    sections(count);
    EXPECT_FALSE(count.failed());
    EXPECT_EQ(count.size(), file.size());
    EXPECT_EQ(machine_type, MACHINE_OSB);
    EXPECT_EQ(ram_size, 48);
    EXPECT_EQ(regA, 0x34);
    EXPECT_EQ(DMACTL, 0);
    EXPECT_TRUE(Bytes(memory, memory + 65536) == ram_before);

    // One byte less is found short.
    StateStream shorter(StateStream::COUNT, file.data(), file.size() - 1);
    sections(shorter);
    EXPECT_TRUE(shorter.failed());
}

} // namespace
