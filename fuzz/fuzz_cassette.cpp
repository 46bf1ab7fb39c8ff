// Cassette images (CAS or raw): inserted, read record by record as the patched serial entry
// does, then played in real time (the motor on, POKEY taking the bytes) and written to.
#include "core/atari.h"
#include "devices/cassette.h"
#include "fuzz/fuzz_support.h"
#include <cstring>

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    std::string path = Fuzz_WriteFile("input.cas", data, size);
    if (!CASSETTE_Insert(path.c_str())) return 0;
    for (int i = 0; i < 64 && CASSETTE_Read() >= 0; i++)
        CASSETTE_AddGap(i * 100 - 3000);
    // Again from the start, in real time.
    CASSETTE_Remove();
    if (!CASSETTE_Insert(path.c_str())) return 0;
    CASSETTE_TapeMotor(1);
    for (int line = 0; line < 40000; line++) {
        CASSETTE_AddScanLine();
        CASSETTE_IOLineStatus();
        if (CASSETTE_GetInputIRQDelay() == 0) CASSETTE_GetByte();
    }
    CASSETTE_TapeMotor(0);
    memset(cassette_buffer, 0x55, 132);
    CASSETTE_Write(132);
    return 0;
}
