// Disk images (ATR, raw, DCM, gzip-compressed) mounted read-only in drive 1, read sector by
// sector directly and through the serial bus's command frames, then booted by the built-in OS
// for a few frames. The last input byte also picks the serial path: patched or byte by byte.
#include "core/atari.h"
#include "devices/sio.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_disk.h"

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    std::string path = Fuzz_WriteFile("input.atr", data, size);
    if (!SIO_Mount(1, path.c_str(), 1)) return 0;
    uint8_t buffer[256 + 3];
    int count = sectorcount[0];
    uint8_t last = size ? data[size - 1] : 0;
    for (int sector : {0, 1, 2, 3, 4, 360, count - 1, count, count + 1, 65535, 0x10000 + last})
        ReadSector(0, sector, buffer);
    Fuzz_SerialCommand(1, 'S', 0, 0);
    Fuzz_SerialCommand(1, 'R', last, 0);
    Fuzz_SerialCommand(1, 'R', 1, 0);
    Fuzz_SerialCommand(1, 'N', 0, 0);
    enable_sio_patch = (last & 1) == 0;
    Zelmorix_UpdatePatches();
    Coldstart();
    Fuzz_RunFrames(26); // the built-in OS boots the disk after about 20 frames
    return 0;
}
