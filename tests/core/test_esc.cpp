// Escape codes: installing them, the dispatch from the processor with its crash path, the OS
// patches on our own OS images (and their absence on images without the expected bytes), and
// re-patching after a change of settings or of the XL/XE banking.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/sio.h"
#include "tests/support/machine.h"
#include "ui/ui.h"
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

int routine_calls = 0;
uint16_t pc_in_routine = 0;
uint16_t pc_at_dialog = 0;

void routine(void) {
    routine_calls++;
    pc_in_routine = regPC;
    regA = 0x42; // the routine works on the processor's registers
}

class Esc : public ::testing::Test {
  protected:
    void SetUp() override {
        routine_calls = 0;
        host.crash = [] { pc_at_dialog = regPC; };
    }
    support::FreshMachine machine;
};

TEST_F(Esc, InstallingWritesTheOpcodesEvenIntoRom) {
    SetROM(0xe000, 0xffff);
    Zelmorix_AddEsc(0xe100, 5, routine);
    Zelmorix_AddEscRts(0xe200, 6, routine);
    Zelmorix_AddEscRts2(0xe300, 7, routine);
    const uint8_t want[3][3] = {{0xf2, 5, 0x00}, {0xf2, 6, 0x60}, {0xd2, 7, 0x00}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            EXPECT_EQ(memory[0xe100 + 0x100 * i + j], want[i][j]) << i << "," << j;
    EXPECT_EQ(esc_address[6], 0xe200);
    EXPECT_EQ(esc_function[7], &routine);
    // Addresses wrap at 0xFFFF.
    Zelmorix_AddEscRts(0xffff, 8, routine);
    EXPECT_EQ(memory[0xffff], 0xf2);
    EXPECT_EQ(memory[0x0000], 8);
    EXPECT_EQ(memory[0x0001], 0x60);
    // Removing forgets the routine but leaves the bytes.
    Zelmorix_RemoveEsc(6);
    EXPECT_EQ(esc_function[6], nullptr);
    EXPECT_EQ(memory[0xe200], 0xf2);
    Zelmorix_ClearAllEsc();
    for (int c = 0; c < 256; c++)
        ASSERT_EQ(esc_function[c], nullptr) << c;
}

TEST_F(Esc, AnEscapeRunsItsRoutineAndGoesOnAfterTheCode) {
    Zelmorix_AddEsc(0x3000, 9, routine);
    memory[0x3002] = 0xea;
    support::SetRegisters(0x3000, 0, 0, 0, 0xff, 0x30);
    support::StepInstruction();
    EXPECT_EQ(routine_calls, 1);
    EXPECT_EQ(pc_in_routine, 0x3002); // the routine sees PC past the code byte
    EXPECT_EQ(regPC, 0x3002);
    EXPECT_EQ(regA, 0x42);
}

TEST_F(Esc, PatchedEntriesReturnToTheirCaller) {
    // JSR $E459 (three-byte escape + RTS) and JSR $E500 (ESCRTS), then STA $80 / STX $81.
    const uint8_t prog[] = {0x20, 0x59, 0xe4, 0x85, 0x80, 0x20, 0x00, 0xe5, 0x85, 0x81, 0x4c, 0x0a, 0x20};
    for (size_t i = 0; i < sizeof(prog); i++)
        memory[0x2000 + i] = prog[i];
    Zelmorix_AddEscRts(0xe459, ESC_SIOV, routine);
    Zelmorix_AddEscRts2(0xe500, 20, routine);
    support::SetRegisters(0x2000, 0, 0, 0, 0xff, 0x30);
    support::RunUntilTrap(100);
    EXPECT_EQ(routine_calls, 2);
    EXPECT_EQ(memory[0x80], 0x42);
    EXPECT_EQ(memory[0x81], 0x42);
    EXPECT_EQ(regPC, 0x200a);
    EXPECT_EQ(regS, 0xff);
}

TEST_F(Esc, AnEscapeAwayFromItsPlaceOrWithoutRoutineIsACrash) {
    struct Case {
        const char *what;
        uint8_t opcode, code;
        bool registered_here, removed;
    } cases[] = {
        {"code 0 away from 0xE459", 0xf2, ESC_SIOV, false, false},
        {"routine removed", 0xf2, 30, true, true},
        {"never registered", 0xf2, 31, false, false},
        {"ESCRTS away from its place", 0xd2, 32, false, false},
    };
    for (auto &c : cases) {
        Zelmorix_ClearAllEsc();
        routine_calls = 0;
        crash_code = -1;
        pc_at_dialog = 0;
        Zelmorix_AddEscRts(0xe459, ESC_SIOV, routine);
        if (c.registered_here) Zelmorix_AddEsc(0x4000, c.code, routine);
        if (c.removed) Zelmorix_RemoveEsc(c.code);
        memory[0x4000] = c.opcode;
        memory[0x4001] = c.code;
        memory[0x01fe] = 0x10; // a return address for ESCRTS
        memory[0x01ff] = 0x50;
        support::SetRegisters(0x4000, 0, 0, 0, 0xfd, 0x30);
        support::StepInstruction();
        EXPECT_EQ(routine_calls, 0) << c.what;
        EXPECT_EQ(crash_code, c.opcode) << c.what;
        EXPECT_EQ(crash_address, 0x4000) << c.what;
        EXPECT_EQ(crash_afterCIM, 0x4002) << c.what;
        EXPECT_EQ(pc_at_dialog, 0x4000) << c.what << ": the dialog sees PC at the escape";
        // Both resume at the escape, with the stack as it was (ESCRTS ends in an RTS).
        EXPECT_EQ(regPC, 0x4000) << c.what;
        EXPECT_EQ(regS, 0xfd) << c.what;
    }
}

// Where the device patches find a printer in our OS images: the OS's list of its handlers,
// the printer's handler table, and its open routine (the first of six three-byte routines).
struct PrinterPlaces {
    uint16_t list, table, open;
};
PrinterPlaces printer_places(int machine) {
    return machine == MACHINE_XLXE ? PrinterPlaces{0xc42e, 0xc500, 0xc600}
                                   : PrinterPlaces{0xf0e3, 0xf200, 0xf300};
}

// Power on a 400/800 (OS/B) or XL/XE from our own OS image, optionally spoiling one byte of it
// and optionally with a printer in its handler list (so that the device patches patch it).
void power_on(int machine, int spoil_offset = -1, bool printer = false) {
    machine_type = machine;
    ram_size = machine == MACHINE_XLXE ? 64 : 48;
    std::vector<uint8_t> os =
        support::ReadFile(support::FixturePath(machine == MACHINE_XLXE ? "rom_xl" : "rom_osb"));
    ASSERT_EQ(os.size(), machine == MACHINE_XLXE ? 16384u : 10240u);
    if (spoil_offset >= 0) os[spoil_offset] ^= 0x01;
    if (printer) {
        PrinterPlaces at = printer_places(machine);
        int base = machine == MACHINE_XLXE ? 0xc000 : 0xd800;
        os[at.list - base] = 'P';
        os[at.list + 1 - base] = at.table & 0xff;
        os[at.list + 2 - base] = at.table >> 8;
        for (int k = 0; k < 6; k++) {
            uint16_t vector = (uint16_t)(at.open + 3 * k - 1);
            os[at.table + 2 * k - base] = vector & 0xff;
            os[at.table + 2 * k + 1 - base] = vector >> 8;
        }
    }
    memcpy(atari_os, os.data(), os.size());
    PIA_Initialise(nullptr, nullptr);
    MEMORY_InitialiseMachine();
}

TEST_F(Esc, OsPatchesFollowTheBytesOfTheImageAndTheSettings) {
    // Offsets in the images: 400/800 leader load 0x1774 and save 0x17BC; XL/XE 0x3D13, 0x3D60.
    struct Case {
        const char *what;
        int machine, spoil;
        int sio_patch, device_patched;
        bool leaders, serial, xl_bytes;
    } cases[] = {
        {"400/800", MACHINE_OSB, -1, 1, 0, true, true, false},
        {"400/800, load place differs", MACHINE_OSB, 0x1774 + 4, 1, 0, false, true, false},
        {"400/800, save place differs", MACHINE_OSB, 0x17bc + 1, 1, 0, false, true, false},
        {"400/800, patch off", MACHINE_OSB, -1, 0, 1, false, false, false},
        {"XL/XE", MACHINE_XLXE, -1, 1, 0, true, true, true},
        {"XL/XE, save place differs", MACHINE_XLXE, 0x3d60 + 4, 1, 0, false, true, true},
        {"XL/XE, patch off", MACHINE_XLXE, -1, 0, 0, false, false, false},
        {"XL/XE, patch off, devices patched", MACHINE_XLXE, -1, 0, 1, false, false, true},
    };
    for (auto &c : cases) {
        support::PowerOnBare();
        Zelmorix_ClearAllEsc();
        enable_sio_patch = c.sio_patch;
        // Routines left over from an earlier patch are dropped when the patch is off.
        esc_function[ESC_SIOV] = esc_function[ESC_COPENLOAD] = esc_function[ESC_COPENSAVE] = routine;
        power_on(c.machine, c.spoil, c.device_patched);
        bool xl = c.machine == MACHINE_XLXE;
        uint16_t load = xl ? 0xfd13 : 0xef74, save = xl ? 0xfd60 : 0xefbc;
        uint16_t printer_open = printer_places(c.machine).open;
        EXPECT_EQ(memory[printer_open] == 0xf2 && memory[printer_open + 1] == 0xb0, c.device_patched != 0)
            << c.what << ": the device patches ran";
        EXPECT_EQ(memory[load] == 0xf2 && memory[load + 1] == ESC_COPENLOAD, c.leaders) << c.what;
        EXPECT_EQ(memory[save] == 0xf2 && memory[save + 1] == ESC_COPENSAVE, c.leaders) << c.what;
        if (c.leaders) {
            EXPECT_EQ(esc_address[ESC_COPENLOAD], load) << c.what;
            EXPECT_EQ(esc_function[ESC_COPENSAVE], &CASSETTE_LeaderSave) << c.what;
            EXPECT_EQ(memory[load + 2], 0x8d) << c.what << ": the rest of the routine stays";
        } else if (!c.sio_patch) {
            EXPECT_EQ(esc_function[ESC_COPENLOAD], nullptr) << c.what;
            EXPECT_EQ(esc_function[ESC_COPENSAVE], nullptr) << c.what;
        }
        EXPECT_EQ(memory[0xe459] == 0xf2 && memory[0xe45a] == 0x00 && memory[0xe45b] == 0x60, c.serial)
            << c.what;
        EXPECT_EQ(esc_function[ESC_SIOV] == &SIO, c.serial) << c.what;
        if (!c.serial) {
            EXPECT_EQ(memory[0xe459], 0x4c) << c.what << ": the OS's own entry";
            EXPECT_EQ(esc_function[ESC_SIOV], nullptr) << c.what;
        }
        if (xl) {
            EXPECT_EQ(memory[0xc314] == 0x8e && memory[0xc315] == 0xff && memory[0xc319] == 0x8e &&
                          memory[0xc31a] == 0xff && memory[0xc316] == 0xea,
                      c.xl_bytes)
                << c.what;
        }
    }
}

TEST_F(Esc, UpdatePatchesRecopiesTheOsAndAppliesTheNewSettings) {
    for (int machine : {MACHINE_OSB, MACHINE_XLXE}) {
        power_on(machine);
        ASSERT_EQ(memory[0xe459], 0xf2);
        enable_sio_patch = 0;
        Zelmorix_UpdatePatches();
        EXPECT_EQ(memory[0xe459], 0x4c) << machine << ": the unpatched bytes from the image";
        EXPECT_EQ(esc_function[ESC_SIOV], nullptr) << machine;
        uint16_t leader_load = machine == MACHINE_XLXE ? 0xfd13 : 0xef74;
        EXPECT_EQ(memory[leader_load], 0xa9) << machine << ": the leader load unpatched too";
        enable_sio_patch = 1;
        Zelmorix_UpdatePatches();
        EXPECT_EQ(memory[0xe459], 0xf2) << machine;
        EXPECT_EQ(esc_function[ESC_SIOV], &SIO) << machine;
        enable_sio_patch = 1;
    }
}

TEST_F(Esc, UpdatePatchesDoesNothingWhileTheXlOsIsSwitchedOff) {
    power_on(MACHINE_XLXE, -1, true);
    uint16_t printer_open = printer_places(MACHINE_XLXE).open;
    PIA_PutByte(0xd303, 0x38); // direction register
    PIA_PutByte(0xd301, 0xff); // all outputs
    PIA_PutByte(0xd303, 0x3c);
    PIA_PutByte(0xd301, 0xfe); // OS off
    memory[0xe459] = 0x12;     // RAM now
    memory[printer_open] = 0x12;
    enable_sio_patch = 0;
    Zelmorix_UpdatePatches();
    EXPECT_EQ(memory[0xe459], 0x12);
    EXPECT_EQ(esc_function[ESC_SIOV], &SIO);
    EXPECT_EQ(memory[printer_open], 0x12) << "no device patch either";
    // Switching the OS on again copies the unpatched image and patches it by the settings now.
    PIA_PutByte(0xd301, 0xff);
    EXPECT_EQ(memory[0xe459], 0x4c);
    EXPECT_EQ(memory[printer_open], 0xf2) << "the device patches ran";
    enable_sio_patch = 1;
    PIA_PutByte(0xd301, 0xfe);
    PIA_PutByte(0xd301, 0xff);
    EXPECT_EQ(memory[0xe459], 0xf2);
    EXPECT_EQ(atari_os[0xe459 - 0xc000], 0x4c); // the image itself is never patched
}

TEST_F(Esc, The5200IsNeverPatched) {
    machine_type = MACHINE_5200;
    ram_size = 16;
    memset(atari_os, 0xea, 2048);
    MEMORY_InitialiseMachine();
    memory[0xe459] = 0x11;
    Zelmorix_UpdatePatches();
    Zelmorix_PatchOS();
    EXPECT_EQ(memory[0xe459], 0x11);
    EXPECT_EQ(esc_function[ESC_SIOV], nullptr);
}

} // namespace
