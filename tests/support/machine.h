// The shared test harness: a freshly powered-on machine of a given type, a bare machine
// powered on from a memory image, running it, and finding fixtures and the shared test data.
#pragma once
#include "core/atari.h"
#include <cstdint>
#include <string>
#include <vector>

namespace support {

// What a fresh machine's memory holds.
enum class Image {
    Bare, // all 64 KB plain RAM filled with 0, no chip pages (PowerOnBare)
    Os,   // our own OS image for the machine type (rom_osb, rom_xl, rom_5200), laid out by the
          // memory map and cold-started
};

// A freshly powered-on machine: while it lives, every module's setting starts at the program's
// start value (tests/support/settings.h), the machine is `type` with `ram_kb` KB, the chips are
// initialised as start-up does (screen buffer, ANTIC, GTIA, PIA, POKEY, the disk drives all
// off) with ANTIC reset, no cartridge is in the slot, the escape table is empty, the ROM
// images, the RAM hidden below ROMs and cartridges and the expansion banks are empty as at
// the program's start, and memory is as `image` says. When it ends, a cartridge the test put
// in is taken out, the drives' images are closed and every setting goes back to what it was
// before it, so a test's changes stay with the test. A fixture holds one for its tests; a loop
// that needs a fresh machine per case makes one in its body.
class FreshMachine {
  public:
    explicit FreshMachine(int type = MACHINE_XLXE, int ram_kb = 64, Image image = Image::Bare);
    ~FreshMachine();
    FreshMachine(const FreshMachine &) = delete;
    FreshMachine &operator=(const FreshMachine &) = delete;

  private:
    std::vector<uint8_t> settings_before_; // the settings when it was made
};

// Path of an assembled fixture (tests/fixtures/NAME.s); fails the test when it is missing.
std::string FixturePath(const std::string &name);
// Path below the shared test data; fails the test (naming the path) when it is missing.
std::string TestdataPath(const std::string &relative);
// Whole contents of a file; fails the test when it cannot be read.
std::vector<uint8_t> ReadFile(const std::string &path);
// An executable (binary load file) of code assembled for 0x2000, one segment, run from there.
std::vector<uint8_t> XexAt2000(const std::vector<uint8_t> &code);

// A bare machine: all 64 KB plain RAM filled with 0, no chip pages, banks or cartridge
// windows, registers cleared, machine time 0 at the start of an undrawn line, break points
// and history off. Settings and chips are left as they are (FreshMachine sets them).
void PowerOnBare();
// The same, then `image` copied to `addr` (wrapping at 0xFFFF).
void PowerOnImage(const std::vector<uint8_t> &image, uint16_t addr);
// Load an assembled fixture at `addr` into a bare machine and point the reset vector
// and regPC at `start`.
void PowerOnFixture(const std::string &name, uint16_t addr, uint16_t start);
// Set the processor's registers (P with bits 4 and 5 set, as a running machine holds them).
void SetRegisters(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
// The folded status register as the program would push it.
uint8_t Status();
// Run `n` frames through the frame driver with no key pressed.
void RunFrames(int n);
// Run GO for exactly one instruction from xpos = 0; returns the cycles it took.
int StepInstruction();
// Run instructions until regPC stays put (a JMP * or branch to itself) or `max_instr` ran;
// returns the number of instructions executed.
long RunUntilTrap(long max_instr);

} // namespace support
