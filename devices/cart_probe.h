// Probing a raw cartridge image (one without a CART header) for its type. The image's size
// leaves a few candidate types; the probe keeps those whose power-on bank ends in a valid
// header (a computer cartridge's start and init address inside the cartridge area, the
// "present" byte and sensible flags; a 5200 cartridge's start vector), tells the two machine
// families apart by the chip addresses the code uses (GTIA and POKEY lie elsewhere on the 5200),
// and weighs how the code switches banks: the stores of immediate values to the control page
// 0xD5xx (XEGS, MegaCart, Atrax), accesses to several of its addresses (DB, Williams and its
// relatives, OSS, Atarimax), a single access (Phoenix, Blizzard), or reads of the two-bank
// switches (Bounty Bob). Where no switching is seen, the standard type wins. The code is found
// by scanning the image's bytes for those instructions, not by running it: the probe is
// deterministic and takes microseconds, and random data rarely looks like a store of an
// immediate value to the control page.
// Not probed: code that computes its bank-switch addresses (only indexed stores are taken).
// Needs: the type table (devices/cartridge).
// Gives: CARTPROBE_Probe to the cartridge loader and the tests.
#pragma once
#include <cstdint>

// Which machine family a probed image may be for.
constexpr int PROBE_ANY = 0;      // either: the image decides (the machine may switch)
constexpr int PROBE_COMPUTER = 1; // the 400/800 and XL/XE only
constexpr int PROBE_5200 = 2;     // the 5200 only

constexpr int PROBE_MAX_CANDIDATES = 8; // most types of one size

// What a probe found.
struct CartProbe {
    int type;                             // the type found, or 0 when the probe cannot decide
    int count;                            // types left equally likely (1 when one was found)
    int candidates[PROBE_MAX_CANDIDATES]; // those types, in type-number order
    const char *reason;                   // why: the evidence the choice rests on
};

// Probe size bytes of image for the types of that size in the family allowed; the type found,
// or 0 with the candidates still equally likely (none when no candidate has a valid header).
int CARTPROBE_Probe(const uint8_t *image, int size, int family, CartProbe *result);
