// The harness itself: a fresh machine starts from the program's start values with its chips
// and memory at power-on, and puts back what a test changed; a kept global comes back whole.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "frontend/psp_menu.h"
#include "sound/pokey.h"
#include "tests/support/machine.h"
#include "tests/support/restore.h"
#include "ui/ui.h"
#include "video/antic.h"
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

void some_routine(void) {}

bool all_zero(const uint8_t *bytes, size_t n) {
    for (size_t i = 0; i < n; i++)
        if (bytes[i] != 0) return false;
    return true;
}

// One setting of each kind: a number, a string buffer, a field of the front end's record, a
// hook and an entry of the escape table.
void change_settings(int mouse, const char *print, int limiter) {
    mouse_mode = mouse;
    strcpy(print_command, print);
    ATARI.atari_speed_limiter = limiter;
    psp_main_menu_test_hook = some_routine;
    esc_function[5] = some_routine;
}

TEST(FreshMachine, StartsFromTheStartValuesAndPutsBackWhatTheTestChanged) {
    support::FreshMachine outer; // this test's own changes go too
    change_settings(MOUSE_PEN, "cat %s", 7);
    {
        support::FreshMachine fresh(MACHINE_OSB, 48);
        EXPECT_EQ(machine_type, MACHINE_OSB);
        EXPECT_EQ(ram_size, 48);
        EXPECT_EQ(tv_mode, TV_PAL);
        EXPECT_EQ(mouse_mode, MOUSE_OFF);
        EXPECT_STREQ(print_command, "lpr %s");
        EXPECT_EQ(ATARI.atari_speed_limiter, 0) << "the record is filled by start-up, not before";
        EXPECT_EQ(psp_main_menu_test_hook, nullptr);
        EXPECT_EQ(esc_function[5], nullptr);
        change_settings(MOUSE_KOALA, "lp %s", 60);
        machine_type = MACHINE_5200;
    }
    EXPECT_EQ(machine_type, MACHINE_XLXE);
    EXPECT_EQ(ram_size, 64);
    EXPECT_EQ(mouse_mode, MOUSE_PEN);
    EXPECT_STREQ(print_command, "cat %s");
    EXPECT_EQ(ATARI.atari_speed_limiter, 7);
    EXPECT_EQ(psp_main_menu_test_hook, &some_routine);
    EXPECT_EQ(esc_function[5], &some_routine);
}

TEST(FreshMachine, PowersOnTheChipsAndTheMemoryImage) {
    struct Case {
        const char *what;
        int type, ram_kb;
        support::Image image;
        const char *os; // fixture of the OS image, null for a bare machine
        int os_size;
        uint16_t chip_page; // a page of the machine's chips
    } cases[] = {
        {"bare", MACHINE_XLXE, 64, support::Image::Bare, nullptr, 0, 0},
        {"XL/XE", MACHINE_XLXE, 64, support::Image::Os, "rom_xl", 16384, 0xd000},
        {"400/800", MACHINE_OSB, 48, support::Image::Os, "rom_osb", 10240, 0xd300},
        {"5200", MACHINE_5200, 16, support::Image::Os, "rom_5200", 2048, 0xeb00},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Leftovers of an earlier test in every part a fresh machine resets.
        IRQEN = 0xff;
        PORTA = 0x12;
        NMIEN = 0xc0;
        IRQ = 1;
        support::SetRegisters(0x1234, 1, 2, 3, 0x40, 0x00);
        memset(memory, 0x55, sizeof(memory));
        memset(attrib, ATTR_ROM, sizeof(attrib));
        // ... and in the ROM images, the RAM hidden below ROMs and cartridges, the expansion.
        for (uint8_t *buffer :
             {atari_os, atari_basic, under_atarixl_os, under_atari_basic, under_cartA0BF, under_cart809F})
            buffer[0] = buffer[100] = 0x55;
        atari_os[sizeof(atari_os) - 1] = under_atarixl_os[sizeof(under_atarixl_os) - 1] = 0x55;
        atarixe_memory_size = 0x4000;
        atarixe_memory = (uint8_t *)calloc(1, atarixe_memory_size);
        support::FreshMachine fresh(c.type, c.ram_kb, c.image);
        EXPECT_EQ(IRQEN, 0);
        EXPECT_EQ(IRQST, 0xff);
        EXPECT_EQ(PORTA, 0xff);
        EXPECT_EQ(NMIEN, 0);
        EXPECT_EQ(IRQ, 0);
        EXPECT_TRUE(all_zero(atari_basic, sizeof(atari_basic)));
        EXPECT_TRUE(all_zero(under_atarixl_os, sizeof(under_atarixl_os)));
        EXPECT_TRUE(all_zero(under_atari_basic, sizeof(under_atari_basic)));
        EXPECT_TRUE(all_zero(under_cartA0BF, sizeof(under_cartA0BF)));
        EXPECT_TRUE(all_zero(under_cart809F, sizeof(under_cart809F)));
        EXPECT_EQ(atarixe_memory, nullptr) << "no expansion on a machine of at most 64 KB";
        EXPECT_EQ(atarixe_memory_size, 0);
        if (c.os == nullptr) {
            EXPECT_EQ(regPC, 0);
            EXPECT_EQ(memory[0x4000], 0);
            EXPECT_EQ(memory[0xfffc], 0);
            EXPECT_EQ(attrib[0xd000], ATTR_RAM);
            EXPECT_TRUE(all_zero(atari_os, sizeof(atari_os)));
            continue;
        }
        // The image holds the OS and nothing after it; the cold start took its reset vector (its
        // last bytes but two) and set COLDST.
        std::vector<uint8_t> os = support::ReadFile(support::FixturePath(c.os));
        ASSERT_EQ((int)os.size(), c.os_size);
        EXPECT_EQ(memcmp(atari_os, os.data(), os.size()), 0);
        EXPECT_TRUE(all_zero(atari_os + os.size(), sizeof(atari_os) - os.size()));
        EXPECT_EQ(regPC, os[c.os_size - 4] | os[c.os_size - 3] << 8);
        EXPECT_EQ(memory[0x0244], 1);
        EXPECT_EQ(memory[0x4000], 0) << "RAM cleared";
        EXPECT_EQ(attrib[c.chip_page], ATTR_HARDWARE);
        EXPECT_EQ(attrib[0xfffc], ATTR_ROM);
    }
}

TEST(Restore, PutsAGlobalBackWholeAtScopeEnd) {
    support::FreshMachine machine;
    mouse_speed = 5;
    strcpy(ATARI.atari_home_dir, "/home/before");
    {
        support::Restore<int> speed(mouse_speed, 9);
        support::Restore<char[256]> home(ATARI.atari_home_dir);
        EXPECT_EQ(mouse_speed, 9);
        memset(ATARI.atari_home_dir, 'x', sizeof(ATARI.atari_home_dir));
        mouse_speed = 2;
    }
    EXPECT_EQ(mouse_speed, 5);
    EXPECT_STREQ(ATARI.atari_home_dir, "/home/before");
}

} // namespace
