#include "tests/support/machine.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "tests/support/args.h"
#include "tests/support/settings.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace support {

static bool exists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A missing file records a test failure but does not stop the test: the path is still returned,
// and ReadFile then fails too and gives an empty vector.
std::string FixturePath(const std::string &name) {
    std::string path = std::string(ZELMORIX_FIXTURE_DIR) + "/" + name + ".bin";
    EXPECT_TRUE(exists(path)) << "fixture not assembled: " << path;
    return path;
}

std::string TestdataPath(const std::string &relative) {
    std::string path = std::string(ZELMORIX_TESTDATA_DIR) + "/" + relative;
    EXPECT_TRUE(exists(path)) << "shared test data missing: " << path
                              << " (expected ../shared/testdata beside the project root)";
    return path;
}

std::vector<uint8_t> ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> XexAt2000(const std::vector<uint8_t> &code) {
    const uint16_t end = (uint16_t)(0x2000 + code.size() - 1);
    std::vector<uint8_t> xex;
    for (int b : {0xff, 0xff, 0x00, 0x20, end & 0xff, end >> 8})
        xex.push_back((uint8_t)b);
    xex.insert(xex.end(), code.begin(), code.end());
    for (uint8_t b : {0xe0, 0x02, 0xe1, 0x02, 0x00, 0x20}) // RUNAD = 0x2000
        xex.push_back(b);
    return xex;
}

// Our own OS image for a machine type.
static const char *os_fixture(int type) {
    switch (type) {
    case MACHINE_XLXE: return "rom_xl";
    case MACHINE_5200: return "rom_5200";
    default: return "rom_osb";
    }
}

// The ROM images, the RAM the ROMs and cartridges hide and the expansion banks as the program
// starts with them: empty. An earlier test's OS image would otherwise come back with a state
// file that carries the images, and its hidden RAM with the next bank or ROM switch.
static void clear_images_and_hidden_ram() {
    memset(atari_os, 0, sizeof(atari_os));
    memset(atari_basic, 0, sizeof(atari_basic));
    memset(under_atarixl_os, 0, sizeof(under_atarixl_os));
    memset(under_atari_basic, 0, sizeof(under_atari_basic));
    memset(under_cartA0BF, 0, sizeof(under_cartA0BF));
    memset(under_cart809F, 0, sizeof(under_cart809F));
    free(atarixe_memory);
    atarixe_memory = nullptr;
    atarixe_memory_size = 0;
}

FreshMachine::FreshMachine(int type, int ram_kb, Image image) : settings_before_(SaveSettings()) {
    ResetSettings();
    clear_images_and_hidden_ram();
    machine_type = type;
    ram_size = ram_kb;
    // The chips in the order of start-up, each with an argument vector of no options.
    Args none;
    Screen_Initialise(&none.argc, none.argv());
    ANTIC_Initialise(&none.argc, none.argv());
    GTIA_Initialise(&none.argc, none.argv());
    PIA_Initialise(&none.argc, none.argv());
    POKEY_Initialise(&none.argc, none.argv());
    SIO_Initialise(&none.argc, none.argv());      // every drive off, the bus idle
    Device_Initialise(&none.argc, none.argv());   // no H: file open, every drive at its top
    CASSETTE_Initialise(&none.argc, none.argv()); // no tape
    ANTIC_Reset();
    CART_Remove();
    PowerOnBare();
    if (image == Image::Os) {
        std::vector<uint8_t> os = ReadFile(FixturePath(os_fixture(type)));
        EXPECT_LE(os.size(), sizeof(atari_os));
        memcpy(atari_os, os.data(), std::min(os.size(), sizeof(atari_os)));
        MEMORY_InitialiseMachine();
    }
}

FreshMachine::~FreshMachine() {
    CART_Remove();
    SIO_Exit(); // images the test mounted are closed
    Device_H_CloseAll();
    CASSETTE_Remove();
    // With nested machines, this gives back the settings the outer test was using.
    RestoreSettings(settings_before_);
}

void PowerOnBare() {
    memset(memory, 0, sizeof(memory));
    memset(attrib, ATTR_RAM, sizeof(attrib));
    // No bank, self-test ROM or cartridge window mapped in, and ANTIC sees main RAM.
    xe_bank = 0;
    selftest_enabled = 0;
    cartA0BF_enabled = cart809F_enabled = 0;
    antic_xe_ptr = nullptr;
    regPC = 0;
    regA = regX = regY = 0;
    regS = 0xff;
    regP = 0x34;
    CPU_PutStatus();
    IRQ = 0;
    xpos = 0;
    xpos_limit = 0;
    ypos = 0;
    screenline_cpu_clock = 0;
    wsync_halt = 0;
    delayed_wsync = 0;
    cur_screen_pos = NOT_DRAWING;
    break_addr = 0xd000;
    break_ypos = 999;
    break_step = break_brk = break_ret = 0;
    ret_nesting = 0;
    crash_code = -1;
    rts_handler = nullptr;
}

void PowerOnImage(const std::vector<uint8_t> &image, uint16_t addr) {
    PowerOnBare();
    // The cast wraps the address at 64K: four bytes loaded at 0xfffe end at 0x0001.
    for (size_t i = 0; i < image.size(); i++)
        memory[(uint16_t)(addr + i)] = image[i];
}

void PowerOnFixture(const std::string &name, uint16_t addr, uint16_t start) {
    PowerOnImage(ReadFile(FixturePath(name)), addr);
    // The reset vector goes in after the image and replaces any image bytes there, low byte first:
    // 0x2000 is stored as 00 20.
    memory[0xfffc] = start & 0xff;
    memory[0xfffd] = start >> 8;
    regPC = start;
}

void SetRegisters(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p) {
    regPC = pc;
    regA = a;
    regX = x;
    regY = y;
    regS = s;
    // Bits 4 and 5 are forced on, so 0x81 becomes 0xb1.
    regP = p | 0x30;
    CPU_PutStatus();
}

uint8_t Status() {
    // The flags are kept apart from regP while running, so they are gathered before it is read.
    CPU_GetStatus();
    return regP;
}

void RunFrames(int n) {
    for (int i = 0; i < n; i++) {
        key_code = KC_NONE;
        Zelmorix_Frame();
    }
}

int StepInstruction() {
    xpos = 0;
    GO(1);
    return xpos;
}

// A trap is an instruction that leaves regPC unchanged, such as a jump to itself. It is counted
// too: two NOPs and that jump return 3. A result equal to max_instr may mean the limit was reached
// without a trap.
long RunUntilTrap(long max_instr) {
    long count = 0;
    while (count < max_instr) {
        uint16_t before = regPC;
        StepInstruction();
        count++;
        if (regPC == before) break;
    }
    return count;
}

} // namespace support
