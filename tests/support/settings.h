// Every module's settings at the program's start values. The values are not written down here:
// the test program takes them from the modules' own initialisers before its first test runs
// (tests/support/main.cpp), and these calls copy them back. "Settings" are what the
// configuration file, the command line and the front end's settings set, the stand-in and
// test hooks, the frame driver's and the host loop's counters, and the state of the modules
// that have no reset of their own (input devices, GTIA's console-key override); the chips'
// registers are reset by their initialisers (FreshMachine).
#pragma once
#include <cstdint>
#include <vector>

namespace support {

// Take the start values; called once, before any test runs.
void TakeStartValues();
// Every setting back at its start value.
void ResetSettings();
// The settings as they are now, to be put back later with RestoreSettings.
std::vector<uint8_t> SaveSettings();
void RestoreSettings(const std::vector<uint8_t> &saved);

} // namespace support
