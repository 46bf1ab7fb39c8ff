// State files keep their bytes: a copy of the section writers as they were before each module
// got one state function (field by field, with the encoders of the file format) is kept here
// only as a reference, and the state file of today must hold the very same uncompressed bytes
// for machines of every kind, with a cartridge and disks; those bytes read back restore a
// machine that writes them again unchanged, and so do those bytes as a version 3 file.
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
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using disk_test::Bytes;

// ---- The reference: the writers of version 4 as they were, into a byte buffer ----

struct OldWriter {
    Bytes out;
    void ubyte(const uint8_t *d, int n) { out.insert(out.end(), d, d + n); }
    void uword(uint16_t w) { out.insert(out.end(), {(uint8_t)w, (uint8_t)(w >> 8)}); }
    void int32(int v) {
        uint32_t m = (v < 0 ? 0u - (uint32_t)v : (uint32_t)v) & 0x7fffffff;
        out.insert(out.end(), {(uint8_t)m, (uint8_t)(m >> 8), (uint8_t)(m >> 16),
                               (uint8_t)((m >> 24) | (v < 0 ? 0x80 : 0))});
    }
    void fname(const char *s) {
        uint16_t n = (uint16_t)strlen(s);
        uword(n);
        ubyte((const uint8_t *)s, n);
    }

    void machine() {
        // The machine codes and system codes of each machine, as the format gives them.
        struct Code {
            int machine, ram, code, system;
        } codes[] = {
            {MACHINE_OSA, 16, 5, 1},   {MACHINE_OSA, 48, 0, 1},    {MACHINE_OSA, 52, 0, 1},
            {MACHINE_OSB, 16, 5, 2},   {MACHINE_OSB, 48, 0, 2},    {MACHINE_OSB, 52, 0, 2},
            {MACHINE_XLXE, 16, 6, 3},  {MACHINE_XLXE, 64, 1, 3},   {MACHINE_XLXE, 128, 2, 4},
            {MACHINE_XLXE, 192, 9, 8}, {MACHINE_XLXE, 320, 3, 5},  {MACHINE_XLXE, 321, 3, 5},
            {MACHINE_XLXE, 576, 7, 6}, {MACHINE_XLXE, 1088, 8, 7},
        };
        int code = 1, system = 3;
        if (machine_type == MACHINE_5200) code = 4, system = 6;
        for (const Code &c : codes)
            if (c.machine == machine_type && c.ram == ram_size) code = c.code, system = c.system;
        uint8_t b[2] = {(uint8_t)(tv_mode == TV_PAL ? 0 : 1), (uint8_t)code};
        ubyte(b, 2);
        int32(machine_type == MACHINE_OSA ? 1 : machine_type == MACHINE_OSB ? 2 : 0);
        int32(0);
        int32(tv_mode == TV_PAL ? 1 : 2);
        int32(system);
    }
    void cartridge() {
        int32(cart_type);
        if (cart_type != CART_NONE) fname(cart_filename);
    }
    void drives() {
        for (int i = 0; i < SIO_MAX_DRIVES; i++) {
            bool named = false;
            if (disk[i] != nullptr) {
                struct stat a, b;
                named = stat(sio_abspath[i], &a) == 0 && S_ISREG(a.st_mode) &&
                        (sio_unpacked[i] ||
                         (fstat(fileno(disk[i]), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino));
            }
            int32(disk[i] != nullptr && !named ? DRIVE_EMPTY : drive_status[i]);
            fname(named ? sio_abspath[i] : "");
        }
    }
    void antic() {
        const uint8_t *b[] = {&DMACTL, &CHACTL, &HSCROL,    &VSCROL, &PMBASE,   &CHBASE,  &NMIEN,
                              &NMIST,  &IR,     &anticmode, &dctr,   &lastline, &need_dl, &vscrol_off};
        for (const uint8_t *p : b)
            ubyte(p, 1);
        uword(dlist);
        uword(screenaddr);
        int32(xpos);
        int32(xpos_limit);
        int32(ypos);
    }
    void cpu(bool verbose) {
        CPU_GetStatus();
        const uint8_t r[] = {regA, regP, regS, regX, regY, IRQ};
        ubyte(r, 6);
        ubyte(memory, 65536);
        ubyte(attrib, 65536);
        if (machine_type == MACHINE_XLXE) {
            if (verbose) ubyte(atari_basic, 8192);
            ubyte(under_atari_basic, 8192);
            if (verbose) ubyte(atari_os, 16384);
            ubyte(under_atarixl_os, 16384);
        }
        if (ram_size > 64) {
            int size = (ram_size - 64) / 16 * 16384 + 16384;
            int have = atarixe_memory_size < size ? atarixe_memory_size : size;
            ubyte(atarixe_memory, have);
            out.insert(out.end(), size - have, 0);
            if (ram_size == 128) out.insert(out.end(), 768 * 256, 0);
        }
        uword(regPC);
    }
    void gtia() {
        ubyte(HPOSP, 4);
        ubyte(HPOSM, 4);
        for (int k = 0; k < 4; k++) {
            uint8_t acc = (uint8_t)cl_lookup[L_PF0 + 0x10 * k + L_COLL];
            ubyte(&acc, 1);
        }
        for (const uint8_t *c : {&M0PL, &M1PL, &M2PL, &M3PL, &P0PL, &P1PL, &P2PL, &P3PL})
            ubyte(c, 1);
        ubyte(SIZEP, 4);
        ubyte(&SIZEM, 1);
        ubyte(GRAFP, 4);
        ubyte(&GRAFM, 1);
        ubyte(COLPM, 4);
        ubyte(COLPF, 4);
        for (const uint8_t *p : {&COLBK, &PRIOR, &VDELAY, &GRACTL, &consol_mask})
            ubyte(p, 1);
        int32(atari_speaker);
        int32(7);
    }
    void pia() {
        for (const uint8_t *p : {&PACTL, &PBCTL, &PORTA, &PORTB})
            ubyte(p, 1);
        int32(xe_bank);
        int32(selftest_enabled);
        int32(ram_size == 320 ? 1 : ram_size == 321 ? 2 : 0);
        int32(cartA0BF_enabled);
        ubyte(&PORTA_mask, 1);
        ubyte(&PORTB_mask, 1);
    }
    void pokey() {
        for (const uint8_t *p : {&KBCODE, &IRQST, &IRQEN, &SKCTLS})
            ubyte(p, 1);
        for (int v : {0, 0, DELAYED_SERIN_IRQ, DELAYED_SEROUT_IRQ, DELAYED_XMTDONE_IRQ})
            int32(v);
        ubyte(AUDF, 4);
        ubyte(AUDC, 4);
        ubyte(AUDCTL, 1);
        for (int k = 0; k < 4; k++)
            int32(DivNIRQ[k]);
        for (int k = 0; k < 4; k++)
            int32(DivNMax[k]);
        int32(Base_mult[0]);
    }
    // The whole file, uncompressed.
    Bytes file(uint8_t verbose) {
        out.assign({'Z', 'E', 'L', 'M', 'O', 'R', 'I', 'X', 4, verbose});
        machine();
        cartridge();
        drives();
        antic();
        cpu(verbose != 0);
        gtia();
        pia();
        pokey();
        return out;
    }
};

size_t first_difference(const Bytes &a, const Bytes &b) {
    for (size_t i = 0; i < a.size() && i < b.size(); i++)
        if (a[i] != b[i]) return i;
    return a.size() == b.size() ? std::string::npos : std::min(a.size(), b.size());
}

// A standard 8 KB cartridge file with its CART header.
Bytes cart_file() {
    Bytes data(8192);
    uint32_t sum = 0;
    for (int i = 0; i < 8192; i++)
        sum += data[i] = (uint8_t)(i * 7 + 3);
    Bytes cart = {'C', 'A', 'R', 'T', 0, 0, 0, 1}; // type 1, a standard 8 KB cartridge
    for (int shift = 24; shift >= 0; shift -= 8)
        cart.push_back((uint8_t)(sum >> shift));
    cart.insert(cart.end(), 4, 0);
    cart.insert(cart.end(), data.begin(), data.end());
    return cart;
}

class StateBytes : public ::testing::Test {
  public:
    struct Kind {
        const char *what;
        int machine, ram, tv;
        bool cartridge, disks;
        int portb; // written to port B after start-up (-1: none), to switch a bank in
    };
    // Power the machine on from our own ROM images and let it run, so that every chip and the
    // processor stand somewhere in a frame; then write a few registers the OS leaves alone.
    void Start(const Kind &k) {
        Util_strlcpy(atari_osa_filename, support::FixturePath("rom_osb").c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_osb_filename, support::FixturePath("rom_osb").c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_xlxe_filename, support::FixturePath("rom_xl").c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_5200_filename, support::FixturePath("rom_5200").c_str(), UTIL_PATH_SIZE);
        Util_strlcpy(atari_basic_filename, support::FixturePath("rom_basic").c_str(), UTIL_PATH_SIZE);
        machine_type = k.machine;
        ram_size = k.ram;
        tv_mode = k.tv;
        ASSERT_EQ(Zelmorix_InitialiseMachine(), 1);
        if (k.cartridge) {
            std::string cart = home.Write("game.car", cart_file());
            ASSERT_EQ(CART_Insert(cart.c_str()), 0);
            CART_Start();
        }
        if (k.disks) {
            std::string a = home.Write("a.atr", disk_test::atr_image(720, 128));
            std::string b = home.Write("b.atr", disk_test::atr_image(720, 256));
            ASSERT_EQ(SIO_Mount(1, a.c_str(), 0), 1);
            ASSERT_EQ(SIO_Mount(3, b.c_str(), 1), 1);
            SIO_DisableDrive(5);
        }
        support::RunFrames(3);
        if (k.portb >= 0) PIA_PutByte(0xd303, 0x34), PIA_PutByte(0xd301, (uint8_t)k.portb);
        uint16_t gtia = k.machine == MACHINE_5200 ? 0xc000 : 0xd000;
        uint16_t pokey = k.machine == MACHINE_5200 ? 0xe800 : 0xd200;
        GTIA_PutByte((uint16_t)(gtia + GTIA_OFFSET_HPOSP0 + 2), 0x80);
        GTIA_PutByte((uint16_t)(gtia + GTIA_OFFSET_COLPF0 + 1), 0x46);
        POKEY_PutByte((uint16_t)(pokey + 2), 0x31); // AUDF2
        POKEY_PutByte((uint16_t)(pokey + 3), 0xa8); // AUDC2
        memory[0x0680] = 0x5a;
        if (atarixe_memory) atarixe_memory[atarixe_memory_size - 1] = 0xe7;
        support::RunFrames(1);
    }

  protected:
    Bytes Saved(const std::string &path, uint8_t verbose = 1) {
        EXPECT_EQ(SaveAtariState(path.c_str(), "wb", verbose), 1);
        return disk_test::gunzip_file(path);
    }
    support::FreshMachine machine;
    support::TempHome home;
};

const StateBytes::Kind kinds[] = {
    {"64 KB XL", MACHINE_XLXE, 64, TV_PAL, false, false, -1},
    {"64 KB XL with a cartridge and disks", MACHINE_XLXE, 64, TV_NTSC, true, true, -1},
    {"130XE with a bank switched in", MACHINE_XLXE, 128, TV_PAL, false, true, 0xe7},
    {"320 KB COMPY-SHOP with a bank in", MACHINE_XLXE, 321, TV_PAL, false, false, 0xa3},
    {"1088 KB", MACHINE_XLXE, 1088, TV_NTSC, true, false, 0x63},
    {"16 KB XL", MACHINE_XLXE, 16, TV_PAL, false, false, -1},
    {"400/800 OS B 48 KB", MACHINE_OSB, 48, TV_PAL, true, true, -1},
    {"400/800 OS A 52 KB", MACHINE_OSA, 52, TV_NTSC, false, false, -1},
    {"5200", MACHINE_5200, 16, TV_NTSC, false, false, -1},
};

TEST_F(StateBytes, TheFileHoldsTheBytesTheFormerWritersWrote) {
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        Start(k);
        for (uint8_t verbose : {1, 0}) {
            SCOPED_TRACE(verbose ? "with the ROM images" : "without the ROM images");
            Bytes now = Saved(home.path("now.sta"), verbose);
            Bytes before = OldWriter().file(verbose);
            // The configuration is what it says: the names and the bank are in the file.
            std::string text(before.begin(), before.end());
            EXPECT_EQ(text.find(home.path("game.car")) != std::string::npos, k.cartridge);
            EXPECT_EQ(text.find(home.path("b.atr")) != std::string::npos, k.disks);
            EXPECT_EQ(xe_bank != 0, k.portb >= 0);
            size_t at = first_difference(now, before);
            EXPECT_EQ(at, std::string::npos) << "first difference at byte " << at << " of " << before.size();
        }
        CART_Remove();
        for (int d = 1; d <= SIO_MAX_DRIVES; d++)
            SIO_Dismount(d);
    }
}

// The bytes the former writers wrote, read by today's reader, restore a machine that writes
// those bytes again.
TEST_F(StateBytes, TheFormerWritersBytesReadBackAndAreWrittenAgainUnchanged) {
    for (const Kind &k : kinds) {
        SCOPED_TRACE(k.what);
        Start(k);
        Bytes before = OldWriter().file(1);
        std::string path = home.path("old.sta");
        disk_test::write_gzip(path, before);
        // Another machine in between.
        Start({"other", k.machine == MACHINE_5200 ? MACHINE_XLXE : MACHINE_5200,
               k.machine == MACHINE_5200 ? 128 : 16, k.tv == TV_PAL ? TV_NTSC : TV_PAL, false, false, -1});
        ASSERT_EQ(ReadAtariState(path.c_str(), "rb"), 1);
        Bytes again = Saved(home.path("again.sta"));
        size_t at = first_difference(again, before);
        EXPECT_EQ(at, std::string::npos) << "first difference at byte " << at << " of " << before.size();
        CART_Remove();
        for (int d = 1; d <= SIO_MAX_DRIVES; d++)
            SIO_Dismount(d);
    }
}

// A version 3 file (the same bytes without the cartridge and disk sections) restores the same
// machine: saved again, it gives the version 4 bytes of the former writers.
TEST_F(StateBytes, AVersion3FileOfTheFormerWritersRestoresTheSameMachine) {
    for (const Kind &k : kinds) {
        if (k.cartridge || k.disks) continue; // version 3 leaves both as they are
        SCOPED_TRACE(k.what);
        Start(k);
        Bytes v4 = OldWriter().file(1);
        const size_t sections = 10 + 18, drives_end = sections + 4 + 8 * 6; // no names
        Bytes v3(v4.begin(), v4.begin() + sections);
        v3.insert(v3.end(), v4.begin() + drives_end, v4.end());
        v3[8] = 3;
        std::string path = home.path("v3.sta");
        disk_test::write_gzip(path, v3);
        Start({"other", k.machine == MACHINE_5200 ? MACHINE_XLXE : MACHINE_5200,
               k.machine == MACHINE_5200 ? 128 : 16, k.tv == TV_PAL ? TV_NTSC : TV_PAL, false, false, -1});
        ASSERT_EQ(ReadAtariState(path.c_str(), "rb"), 1);
        Bytes again = Saved(home.path("again.sta"));
        size_t at = first_difference(again, v4);
        EXPECT_EQ(at, std::string::npos) << "first difference at byte " << at << " of " << v4.size();
    }
}

} // namespace
