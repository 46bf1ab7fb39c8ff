// H: names and calls: the input is a list of calls to the host device on a drive whose host
// directory is the work directory (H1:, also H6: in text mode), with a few files and a
// subdirectory in it, and a second drive (H2:) below it. A call is one byte: bits 0-2 the
// operation (open, get, put, close, status, special, and open again), bits 4-6 the IOCB (bit 7
// an IOCB number the device refuses); then, for the calls with a name, the drive number, the
// two auxiliary bytes (for a special call the first is the command) and the name, ended by
// $9B. A name that reaches outside the work directory and changes a file there is caught by
// the guard.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "devices/devices.h"
#include "fuzz/fuzz_support.h"
#include "core/util.h"
#include <sys/stat.h>

constexpr uint16_t NAME_AT = 0x3e00;
constexpr uint16_t ICDNOZ = 0x21, ICCOMZ = 0x22, ICBALZ = 0x24, ICAX1Z = 0x2a, ICAX2Z = 0x2b;
constexpr uint8_t EOL = 0x9b;

static void make_files(void) {
    const std::string &w = Fuzz_WorkDir();
    const uint8_t text[] = "LINE ONE\nLINE TWO\r\nEND\n";
    Fuzz_WriteFile("A.TXT", text, sizeof text - 1);
    const uint8_t bin[] = {0xff, 0xff, 0x00, 0x06, 0x02, 0x06, 0xa9, 0x01, 0x60};
    Fuzz_WriteFile("B.COM", bin, sizeof bin);
    Fuzz_Guard(false);
    mkdir((w + "/SUB").c_str(), 0755);
    mkdir((w + "/D2").c_str(), 0755);
    Fuzz_Guard(true);
    Fuzz_WriteFile("SUB/C.DAT", text, 4);
    Util_strlcpy(atari_h_dir[1], (w + "/D2").c_str(), UTIL_PATH_SIZE);
}

// The name of a call, up to its $9B, into memory; the input's position after it.
static size_t put_name(const uint8_t *data, size_t size, size_t i) {
    size_t n = 0;
    while (i < size && data[i] != EOL && n < 200)
        memory[NAME_AT + n++] = data[i++];
    memory[NAME_AT + n] = EOL;
    return i < size ? i + 1 : i;
}

int Fuzz_One(const uint8_t *data, size_t size) {
    Fuzz_FreshMachine(MACHINE_XLXE, 64);
    make_files();
    size_t i = 0;
    for (int call = 0; call < 48 && i < size; call++) {
        uint8_t op = data[i++];
        regX = (uint8_t)(op & 0xf0);
        int kind = op & 7;
        if (kind == 0 || kind == 5 || kind == 6) {
            if (i + 3 > size) break;
            memory[ICDNOZ] = data[i] % 10;
            memory[ICAX1Z] = kind == 5 ? memory[ICAX1Z] : data[i + 1];
            memory[ICCOMZ] = data[i + 1];
            memory[ICAX2Z] = data[i + 2];
            i = put_name(data, size, i + 3);
            memory[ICBALZ] = NAME_AT & 0xff;
            memory[ICBALZ + 1] = NAME_AT >> 8;
        }
        switch (kind) {
        case 0:
        case 6: Device_H_Open(); break;
        case 1:
            for (int k = 0; k < 300; k++) {
                Device_H_Read();
                if (regY != 1) break;
            }
            break;
        case 2:
            for (int k = 0; k < 40; k++) {
                regA = (uint8_t)(k == 39 ? EOL : 'A' + k);
                Device_H_Write();
            }
            break;
        case 3: Device_H_Close(); break;
        case 4: Device_H_Status(); break;
        case 5:
            if (memory[ICCOMZ] != 0x28) Device_H_Special(); // not a binary load: it runs the program
            break;
        default: break;
        }
    }
    Device_H_CloseAll();
    return 0;
}
