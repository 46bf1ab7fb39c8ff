// The disk targets' serial-bus helper.
#pragma once
#include <cstddef>
#include <cstdint>

// One command frame to a drive (1-8) through the serial bus, with its data frame for the
// commands that send one (its bytes from `data`, repeated, or a pattern when there is none);
// the drive's answer is read to its end.
void Fuzz_SerialCommand(int drive, uint8_t command, uint8_t aux1, uint8_t aux2, const uint8_t *data = nullptr,
                        size_t size = 0);
