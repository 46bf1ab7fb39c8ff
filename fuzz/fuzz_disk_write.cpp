// Disk images mounted read-write in drive 1: sectors written directly and through the serial
// bus (write, put, format and the enhanced format), the drive's configuration block read and
// written (from the input's last bytes), the drives rotated and the image dismounted.
#include "core/atari.h"
#include "devices/sio.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/fuzz_disk.h"
#include <cstring>

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    std::string path = Fuzz_WriteFile("input.atr", data, size);
    if (!SIO_Mount(1, path.c_str(), 0)) return 0;
    uint8_t buffer[256 + 3];
    memset(buffer, 0xa5, sizeof buffer);
    int count = sectorcount[0];
    uint8_t last = size ? data[size - 1] : 0;
    for (int sector : {1, 4, count, count + 1, 0x10000 + last})
        WriteSector(0, sector, buffer);
    Fuzz_SerialCommand(1, 'W', 2, 0);
    Fuzz_SerialCommand(1, 'P', last, 0);
    Fuzz_SerialCommand(1, 'N', 0, 0);
    // The configuration block (the geometry of the next format) from the input's last 12 bytes.
    size_t block = size < 12 ? size : 12;
    Fuzz_SerialCommand(1, 'O', 0, 0, data + size - block, block);
    Fuzz_SerialCommand(1, last & 1 ? '!' : '"', 0, 0);
    FormatDisk(0, buffer, format_sectorsize[0], format_sectorcount[0]);
    ReadSector(0, 1, buffer);
    SIO_Mount(2, path.c_str(), 0);
    Rotate_Disks();
    SIO_Dismount(1);
    SIO_Dismount(2);
    return 0;
}
