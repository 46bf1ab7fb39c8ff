// The machine of the device tests: a 400/800 with 48 KB powered on from dev_os (our small OS
// with HATABS, the handler tables and their list, a CIO, SIOV and the cassette leaders; see
// tests/fixtures/dev_os.s), and the state of the executable loader, the host devices and the
// cassette put back to their start values around each test.
#pragma once
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "devices/binload.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/sio.h"
#include "tests/support/machine.h"
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace devtest {

// Entry points and places of dev_os.
constexpr uint16_t CIO_CALL = 0xf800;       // one CIO call: X from TIOCB, status to TSTATUS
constexpr uint16_t TAPE_READ_SIO = 0xf803;  // TCOUNT cassette records through SIOV to (TBUF)
constexpr uint16_t TAPE_WRITE_SIO = 0xf806; // TCOUNT records from (TBUF) to the tape
constexpr uint16_t TAPE_READ_RT = 0xf809;   // TWANT bytes of the tape in real time to (TBUF)
constexpr uint16_t TRAP = 0xf880;           // where each entry point ends
constexpr uint16_t IDLE = 0xf883;           // where the reset waits
constexpr uint16_t TBUF = 0xe0, TCOUNT = 0xe2, TWANT = 0xe4, TGOT = 0xe6, TIOCB = 0xe8, TSTATUS = 0xe9;
constexpr uint16_t RECORD_STATUS = 0x0580; // status of each cassette record
constexpr uint16_t E_LOG = 0x0600;         // what E: printed
constexpr uint16_t E_LOG_POS = 0xc0;       // its length
constexpr uint16_t P_TABLE = 0xe430;       // the printer's handler table
constexpr uint16_t E_TABLE = 0xe400;       // the screen editor's
// Frames enough for a boot after a cold start: the drives answer a second read of sector 1
// only 3200 scanlines (about ten frames) after the first, which dev_os's reset made.
constexpr int BOOT_FRAMES = 20;

// The loader, the host devices and the cassette back at their start values; files closed.
inline void ResetDeviceState() {
    if (bin_file) fclose(bin_file);
    bin_file = nullptr;
    start_binloading = 0;
    loading_basic = 0;
    if (binf) fclose(binf);
    binf = nullptr;
    if (phf) {
        fclose(phf);
        unlink(spool_file);
    }
    phf = nullptr;
    int argc = 1;
    char prog[] = "zelmorix";
    char *argv[] = {prog, nullptr};
    Device_Initialise(&argc, argv); // current directories to the roots, H: files closed
    strcpy(h_exe_path, "H1:>DOS;>DOS");
    devbug = 0;
    h_entry_address = 0;
    ready_ptr = basic_command_ptr = nullptr;
    CASSETTE_Initialise(&argc, argv); // no tape
    cassette_motor = 0;
    cassette_baudrate = 600;
    cassette_gapdelay = 0;
    hold_start_on_reboot = 0;
    rts_handler = nullptr;
}

// Run frames until the processor waits at `where`; false after `max_frames`.
inline bool RunFramesUntil(uint16_t where, int max_frames) {
    for (int i = 0; i < max_frames; i++) {
        support::RunFrames(1);
        if (regPC == where) return true;
    }
    return false;
}

// Power on the 400/800 from dev_os, H: installed, and run the reset to its wait.
inline void PowerOnDevOs() {
    machine_type = MACHINE_OSB;
    ram_size = 48;
    std::vector<uint8_t> os = support::ReadFile(support::FixturePath("dev_os"));
    ASSERT_EQ(os.size(), 10240u);
    memcpy(atari_os, os.data(), os.size());
    MEMORY_InitialiseMachine();
    Device_UpdatePatches();
    ASSERT_TRUE(RunFramesUntil(IDLE, BOOT_FRAMES)) << "dev_os did not reach its wait";
    support::RunFrames(1); // H: goes into HATABS in the frame after the reset built it
}

// Run dev_os from an entry point until it waits at TRAP or at any other jump to itself (or
// `max` instructions ran). An escape that hands the call to the OS's own routine leaves PC
// where it was for one instruction; that is not a wait.
inline void RunEntry(uint16_t entry, long max = 2000000) {
    support::SetRegisters(entry, 0, 0, 0, 0xff, 0x34);
    while (max > 0) {
        max -= support::RunUntilTrap(max);
        if (regPC == TRAP) return;
        uint16_t at = regPC;
        support::StepInstruction();
        max--;
        if (regPC == at) return;
    }
}

inline void PutWord(uint16_t addr, uint16_t v) {
    memory[addr] = v & 0xff;
    memory[addr + 1] = v >> 8;
}

inline std::vector<uint8_t> Memory(uint16_t addr, size_t n) {
    return std::vector<uint8_t>(memory + addr, memory + addr + n);
}

class DeviceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ResetDeviceState();
        PowerOnDevOs();
    }
    void TearDown() override { ResetDeviceState(); }
    support::FreshMachine machine{MACHINE_OSB, 48};
};

} // namespace devtest
