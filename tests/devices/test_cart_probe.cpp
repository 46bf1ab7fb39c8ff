// Probing raw cartridge images: every type's own image, as a CART file would hold it without its
// header (a header in the power-on bank, start code that touches its family's chips and switches
// banks the way the type does), is found as that type and starts on its machine; images whose
// code shows no switching are listed with the types that stay equally likely, and -cart-type
// still overrides.
#include "core/atari.h"
#include "core/memory.h"
#include "devices/cart_probe.h"
#include "devices/cartridge.h"
#include "tests/support/machine.h"
#include "tests/support/tempdir.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

enum Family { COMPUTER, CONSOLE };

// Switching code, written out as the type's programs do it.
const Bytes NO_SWITCH = {};
const Bytes VALUES = {0xa9, 0x01, 0x8d, 0x00, 0xd5, 0xa9, 0x02, 0x8d, 0x00, 0xd5};     // LDA #1 STA $D500 ...
const Bytes VALUES_OFF = {0xa9, 0x01, 0x8d, 0x00, 0xd5, 0xa9, 0x80, 0x8d, 0x00, 0xd5}; // ... LDA #$80
Bytes Addresses(uint8_t a, uint8_t b) {                                                // STA $D5aa, LDA $D5bb
    return {0x8d, a, 0xd5, 0xad, b, 0xd5};
}
const Bytes ONE_ACCESS = {0x8d, 0x00, 0xd5};                    // STA $D500
const Bytes BOUNTY_800 = {0xad, 0xf6, 0x8f, 0xad, 0xf7, 0x9f};  // LDA $8FF6, LDA $9FF7
const Bytes BOUNTY_5200 = {0xad, 0xf6, 0x4f, 0xad, 0xf7, 0x5f}; // LDA $4FF6, LDA $5FF7
const Bytes TWO_CHIP_JUMP = {0x4c, 0x00, 0x50};                 // JMP $5000 (the first chip)

// One type's image: where its power-on header is, the start address and where in the image the
// start code lies.
struct Shape {
    int type;
    Family family;
    int header; // image offset of the header (negative: from the end)
    uint16_t start;
    int code; // image offset of the code at start (negative: from the end)
    Bytes switching;
};

const Shape shapes[] = {
    {CART_STD_8, COMPUTER, 0x1ffa, 0xa010, 0x0010, NO_SWITCH},
    {CART_STD_16, COMPUTER, 0x3ffa, 0x8010, 0x0010, NO_SWITCH},
    {CART_OSS_034M, COMPUTER, 0x3ffa, 0xb010, 0x3010, Addresses(0x00, 0x03)},
    {CART_5200_32, CONSOLE, 0x7ffe, 0x4010, 0x0010, NO_SWITCH},
    {CART_DB_32, COMPUTER, 0x7ffa, 0xa010, 0x6010, Addresses(0x01, 0x03)},
    {CART_5200_TWO_CHIP_16, CONSOLE, 0x3ffe, 0xa010, 0x2010, TWO_CHIP_JUMP},
    {CART_5200_BOUNTY_BOB, CONSOLE, 0x9ffe, 0x8010, 0x8010, BOUNTY_5200},
    {CART_WILLIAMS_64, COMPUTER, 0x1ffa, 0xa010, 0x0010, Addresses(0x01, 0x03)},
    {CART_EXPRESS_64, COMPUTER, 0x1ffa, 0xa010, 0x0010, Addresses(0x71, 0x72)},
    {CART_DIAMOND_64, COMPUTER, 0x1ffa, 0xa010, 0x0010, Addresses(0xd1, 0xd2)},
    {CART_SDX_64, COMPUTER, 0x1ffa, 0xa010, 0x0010, Addresses(0xe1, 0xe2)},
    {CART_XEGS_32, COMPUTER, -6, 0xa010, -0x1ff0, VALUES},
    {CART_XEGS_64, COMPUTER, -6, 0xa010, -0x1ff0, VALUES},
    {CART_XEGS_128, COMPUTER, -6, 0xa010, -0x1ff0, VALUES},
    {CART_OSS_M091, COMPUTER, 0x0ffa, 0xb010, 0x0010, Addresses(0x00, 0x09)},
    {CART_5200_ONE_CHIP_16, CONSOLE, 0x3ffe, 0x8010, 0x0010, NO_SWITCH},
    {CART_ATRAX_128, COMPUTER, 0x1ffa, 0xa010, 0x0010, VALUES},
    {CART_BOUNTY_BOB, COMPUTER, 0x9ffa, 0xa010, 0x8010, BOUNTY_800},
    {CART_5200_8, CONSOLE, 0x1ffe, 0xa010, 0x0010, NO_SWITCH},
    {CART_5200_4, CONSOLE, 0x0ffe, 0xb010, 0x0010, NO_SWITCH},
    {CART_RIGHT_8, COMPUTER, 0x1ffa, 0x8010, 0x0010, NO_SWITCH},
    {CART_WILLIAMS_32, COMPUTER, 0x1ffa, 0xa010, 0x0010, Addresses(0x01, 0x03)},
    {CART_XEGS_256, COMPUTER, -6, 0xa010, -0x1ff0, VALUES},
    {CART_XEGS_512, COMPUTER, -6, 0xa010, -0x1ff0, VALUES},
    {CART_XEGS_1M, COMPUTER, -6, 0xa010, -0x1ff0, VALUES},
    {CART_MEGA_16, COMPUTER, 0x3ffa, 0x8010, 0x0010, VALUES},
    {CART_MEGA_32, COMPUTER, 0x3ffa, 0x8010, 0x0010, VALUES},
    {CART_MEGA_64, COMPUTER, 0x3ffa, 0x8010, 0x0010, VALUES},
    {CART_MEGA_128, COMPUTER, 0x3ffa, 0x8010, 0x0010, VALUES},
    {CART_MEGA_256, COMPUTER, 0x3ffa, 0x8010, 0x0010, VALUES},
    {CART_MEGA_512, COMPUTER, 0x3ffa, 0x8010, 0x0010, VALUES},
    {CART_MEGA_1M, COMPUTER, 0x3ffa, 0x8010, 0x0010, VALUES},
    {CART_SWXEGS_32, COMPUTER, -6, 0xa010, -0x1ff0, VALUES_OFF},
    {CART_SWXEGS_64, COMPUTER, -6, 0xa010, -0x1ff0, VALUES_OFF},
    {CART_SWXEGS_128, COMPUTER, -6, 0xa010, -0x1ff0, VALUES_OFF},
    {CART_SWXEGS_256, COMPUTER, -6, 0xa010, -0x1ff0, VALUES_OFF},
    {CART_SWXEGS_512, COMPUTER, -6, 0xa010, -0x1ff0, VALUES_OFF},
    {CART_SWXEGS_1M, COMPUTER, -6, 0xa010, -0x1ff0, VALUES_OFF},
    {CART_PHOENIX_8, COMPUTER, 0x1ffa, 0xa010, 0x0010, ONE_ACCESS},
    {CART_BLIZZARD_16, COMPUTER, 0x3ffa, 0x8010, 0x0010, ONE_ACCESS},
    {CART_ATARIMAX_128, COMPUTER, 0x1ffa, 0xa010, 0x0010, Addresses(0x01, 0x10)},
    {CART_ATARIMAX_1M, COMPUTER, -6, 0xa010, -0x1ff0, Addresses(0x01, 0x7f)},
};

// The image: zeros, the header, and at the start SEI, the switching, a colour stored in the
// family's GTIA (0xD01A on the computers, 0xC01A on the 5200), JMP to itself.
Bytes ImageOf(const Shape &s, bool with_switching = true) {
    Bytes img((size_t)cart_kb[s.type] * 1024, 0);
    const int size = (int)img.size();
    const int h = s.header < 0 ? size + s.header : s.header;
    const uint8_t lo = (uint8_t)s.start, hi = (uint8_t)(s.start >> 8);
    if (s.family == CONSOLE) {
        img[h] = lo;
        img[h + 1] = hi;
    } else {
        const uint8_t header[6] = {lo, hi, 0x00, 0x04, lo, hi}; // start, present, run, init
        std::copy(header, header + 6, img.begin() + h);
    }
    Bytes code = {0x78};
    if (with_switching) code.insert(code.end(), s.switching.begin(), s.switching.end());
    const Bytes colour = {0xa9, 0x46, 0x8d, 0x1a, (uint8_t)(s.family == CONSOLE ? 0xc0 : 0xd0)};
    code.insert(code.end(), colour.begin(), colour.end());
    uint16_t here = (uint16_t)(s.start + code.size());
    code.insert(code.end(), {0x4c, (uint8_t)here, (uint8_t)(here >> 8)});
    std::copy(code.begin(), code.end(), img.begin() + (s.code < 0 ? size + s.code : s.code));
    return img;
}

TEST(CartProbe, EveryTypesOwnImageIsFoundAsThatType) {
    ASSERT_EQ(sizeof shapes / sizeof shapes[0], (size_t)CART_LAST_SUPPORTED) << "a shape for every type";
    for (const Shape &s : shapes) {
        Bytes img = ImageOf(s);
        CartProbe p;
        int found = CARTPROBE_Probe(img.data(), (int)img.size(), PROBE_ANY, &p);
        if (cart_kb[s.type] == 4) continue; // one type of its size: nothing to probe
        EXPECT_EQ(found, s.type) << cart_name[s.type] << " found as " << (found ? cart_name[found] : "none")
                                 << " (" << p.reason << ", " << p.count << " left)";
        EXPECT_EQ(p.count, 1) << cart_name[s.type];
    }
}

// Without switching code the header narrows the types down; where several switch banks and no
// switch is seen they stay equally likely, and the standard type wins where it has the shape.
TEST(CartProbe, ImagesThatShowNoSwitchingLeaveTheTypesThatFitAlike) {
    struct Case {
        int type; // the shape the image has
        std::vector<int> left;
        const char *why;
    } cases[] = {
        {CART_OSS_034M, {CART_STD_16}, "the standard type wins among 16 KB shapes with no switch seen"},
        {CART_PHOENIX_8, {CART_STD_8}, "the standard 8 KB type"},
        {CART_WILLIAMS_64,
         {CART_WILLIAMS_64, CART_EXPRESS_64, CART_DIAMOND_64, CART_SDX_64},
         "64 KB with bank 0 at 0xA000: only the switch addresses tell these apart"},
        {CART_ATRAX_128, {CART_ATRAX_128, CART_ATARIMAX_128}, "128 KB with bank 0 at 0xA000"},
        {CART_XEGS_1M,
         {CART_XEGS_1M, CART_SWXEGS_1M, CART_ATARIMAX_1M},
         "1 MB with the header at the end: value or address switching unseen"},
        {CART_XEGS_32, {CART_DB_32, CART_XEGS_32, CART_SWXEGS_32}, "32 KB with the last bank fixed"},
        {CART_MEGA_64, {CART_MEGA_64}, "the header in the first 16 KB is the MegaCart's alone"},
    };
    for (const Case &c : cases) {
        const Shape *shape = nullptr;
        for (const Shape &s : shapes)
            if (s.type == c.type) shape = &s;
        ASSERT_NE(shape, nullptr);
        Bytes img = ImageOf(*shape, false);
        CartProbe p;
        int found = CARTPROBE_Probe(img.data(), (int)img.size(), PROBE_ANY, &p);
        std::vector<int> left(p.candidates, p.candidates + p.count);
        EXPECT_EQ(left, c.left) << c.why;
        EXPECT_EQ(found, c.left.size() == 1 ? c.left[0] : 0) << c.why;
    }
}

TEST(CartProbe, ImagesWithoutAValidHeaderAreNotTyped) {
    struct Case {
        const char *what;
        Bytes img;
    } cases[] = {
        {"zeros", Bytes(16384, 0)},
        {"all 0xFF", Bytes(32768, 0xff)},
        {"a header whose start lies outside the cartridge",
         [] {
             Bytes b(8192, 0);
             const uint8_t h[6] = {0x00, 0x20, 0x00, 0x04, 0x00, 0x20}; // start and init 0x2000
             std::copy(h, h + 6, b.begin() + 0x1ffa);
             return b;
         }()},
        {"a header whose start is no code",
         [] {
             Bytes b(8192, 0);
             const uint8_t h[6] = {0x10, 0xa0, 0x00, 0x04, 0x10, 0xa0}; // 0xA010 holds BRK
             std::copy(h, h + 6, b.begin() + 0x1ffa);
             return b;
         }()},
    };
    for (const Case &c : cases) {
        CartProbe p;
        EXPECT_EQ(CARTPROBE_Probe(c.img.data(), (int)c.img.size(), PROBE_ANY, &p), 0) << c.what;
        EXPECT_EQ(p.count, 0) << c.what;
    }
}

// Any bytes of any size a type has: the probe stays inside the image (the sanitizers watch) and
// names only a type of that size, or none with candidates of that size.
TEST(CartProbe, AnyBytesGiveATypeOfTheirSizeOrNone) {
    uint32_t seed = 12345;
    for (int kb : {8, 16, 32, 40, 64, 128, 256, 512, 1024})
        for (int round = 0; round < 3; round++) {
            Bytes img((size_t)kb * 1024);
            for (uint8_t &b : img)
                b = (uint8_t)((seed = seed * 1103515245u + 12345u) >> 24);
            CartProbe p;
            int found = CARTPROBE_Probe(img.data(), (int)img.size(), PROBE_ANY, &p);
            if (found != 0) {
                EXPECT_EQ(cart_kb[found], kb);
            }
            EXPECT_LE(p.count, PROBE_MAX_CANDIDATES);
            for (int i = 0; i < p.count; i++)
                EXPECT_EQ(cart_kb[p.candidates[i]], kb) << kb << " KB";
        }
}

// A family given to the probe keeps it to that family's types.
TEST(CartProbe, AGivenFamilyKeepsTheProbeToItsTypes) {
    const Shape *bb = nullptr;
    for (const Shape &s : shapes)
        if (s.type == CART_5200_BOUNTY_BOB) bb = &s;
    ASSERT_NE(bb, nullptr);
    Bytes img = ImageOf(*bb);
    CartProbe p;
    EXPECT_EQ(CARTPROBE_Probe(img.data(), (int)img.size(), PROBE_5200, &p), CART_5200_BOUNTY_BOB);
    EXPECT_EQ(CARTPROBE_Probe(img.data(), (int)img.size(), PROBE_COMPUTER, &p), 0)
        << "the computers' two-bank type has no header at 0x9FFA here";
}

// Through the file opener: the raw images start with their type on their machine, without
// -cart-type, and say what was chosen; a computer image takes a 5200 back to the computer.
class CartProbeOpen : public ::testing::Test {
  protected:
    support::FreshMachine machine{MACHINE_XLXE, 64, support::Image::Os};
    support::TempHome home;
};

TEST_F(CartProbeOpen, RawImagesStartWithTheirTypeOnTheirMachine) {
    Util_strlcpy(atari_5200_filename, support::FixturePath("rom_5200").c_str(), UTIL_PATH_SIZE);
    for (const Shape &s : shapes) {
        std::string path = home.Write("game.rom", ImageOf(s));
        testing::internal::CaptureStderr();
        int type = Zelmorix_OpenFile(path.c_str(), 1, 1, 1);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(type, FILETYPE_ROM) << cart_name[s.type] << "\n" << log;
        EXPECT_EQ(cart_type, s.type) << cart_name[s.type] << "\n" << log;
        EXPECT_EQ(machine_type, s.family == CONSOLE ? MACHINE_5200 : MACHINE_XLXE) << cart_name[s.type];
        EXPECT_EQ(machine_powered_off, 0) << cart_name[s.type];
        if (cart_kb[s.type] != 4) {
            std::string said = "Cartridge type " + std::to_string(s.type) + " (" + cart_name[s.type] + ")";
            EXPECT_NE(log.find(said), std::string::npos) << log;
        }
    }
}

TEST_F(CartProbeOpen, TheTypeOptionStillOverridesTheProbe) {
    cart_type_option = CART_PHOENIX_8;
    std::string path = home.Write("game.rom", ImageOf(shapes[0])); // a standard 8 KB image
    EXPECT_EQ(Zelmorix_OpenFile(path.c_str(), 1, 1, 1), FILETYPE_ROM);
    EXPECT_EQ(cart_type, CART_PHOENIX_8);
}

} // namespace
