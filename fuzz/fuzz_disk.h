// The disk targets' serial-bus helper.
#pragma once
#include <cstdint>

// One command frame to a drive (1-8) through the serial bus, with its data frame for the
// commands that send one; the drive's answer is read to its end.
void Fuzz_SerialCommand(int drive, uint8_t command, uint8_t aux1, uint8_t aux2);
