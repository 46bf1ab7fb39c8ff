// The executable loader: the boot sector that hands control to host code, the segment reader,
// initialisation routines called through the stack, and the recognition of BASIC programs.
#include "devices/binload.h"
#include "core/cpu.h"
#include "core/esc.h"
#include "core/log.h"
#include "core/memory.h"
#include "devices/basic_load.h"
#include "devices/devices.h"
#include "devices/sio.h"

int start_binloading = 0;
FILE *bin_file = nullptr;

constexpr uint16_t BOOT = 0x0009;         // the OS's boot-success flags
constexpr uint16_t COLDST = 0x0244;       // the OS's cold-start flag
constexpr uint16_t DDEVIC = 0x0300;       // serial device of the last transfer
constexpr uint16_t BOOT_ADDRESS = 0x0700; // where the OS loads the boot sector
constexpr uint16_t BOOT_ESCAPE = 0x0706;  // where it continues after loading it
constexpr uint16_t BOOT_INIT = 0xe477;    // the boot sector's initialisation address
constexpr uint8_t RTS_OPCODE = 0x60;

uint16_t BIN_Word(uint16_t addr) {
    return (uint16_t)(memory[addr] | memory[(uint16_t)(addr + 1)] << 8);
}

// A BASIC hand-over still waiting for BASIC gives E:'s entries back: the next file is not
// for it (its watching for the prompt would swallow the line ends that E: prints).
static void drop_basic_hooks(void) {
    if (esc_function[ESC_EHOPEN]) Device_RestoreEHOPEN();
    if (esc_function[ESC_EHCLOS]) Device_RestoreEHCLOS();
    if (esc_function[ESC_EHREAD]) Device_RestoreEHREAD();
    if (esc_function[ESC_EHWRIT]) Device_RestoreEHWRIT();
}

static void close_bin_file(void) {
    if (bin_file != nullptr) fclose(bin_file);
    bin_file = nullptr;
}

void BIN_Close(void) {
    close_bin_file();
    start_binloading = 0;
}

// An executable should hold every segment its headers announce: one cut in the middle loads part
// of a program, which may start nothing (the machine comes to its idle screen). The load goes on
// (what was read may run), but the log says where the file is cut. The segments are walked from
// the start; a header whose end lies below its start ends the walk (the segment reader judges
// that). The stream is put back to the start.
static void warn_if_cut(FILE *fp, const char *filename) {
    const int64_t length = Util_flen(fp);
    int64_t at = 2;
    while (at < length) {
        uint8_t h[4];
        if (fseeko(fp, (off_t)at, SEEK_SET) != 0 || fread(h, 1, 2, fp) != 2) break;
        if (h[0] == 0xff && h[1] == 0xff) {
            at += 2; // another block marker
            continue;
        }
        if (fread(h + 2, 1, 2, fp) != 2) {
            Aprint("binload: \"%s\" is cut in the middle of a segment header at byte %lld", filename,
                   (long long)at);
            break;
        }
        const uint16_t start = (uint16_t)(h[0] | h[1] << 8), end = (uint16_t)(h[2] | h[3] << 8);
        if (end < start) break;
        const int64_t size = end - start + 1;
        if (at + 4 + size > length) {
            Aprint("binload: \"%s\" is cut in the middle of a segment: $%04X-$%04X has %lld of %lld bytes",
                   filename, start, end, (long long)(length - at - 4), (long long)size);
            break;
        }
        at += 4 + size;
    }
    rewind(fp);
}

int BIN_loader(const char *filename) {
    return BIN_LoadFile(Util_fopenRegular(filename, "rb"), filename);
}

int BIN_LoadFile(FILE *fp, const char *filename) {
    if (!BIN_ArmFile(fp, filename)) return 0;
    Coldstart();
    return 1;
}

int BIN_ArmFile(FILE *fp, const char *filename) {
    close_bin_file();
    loading_basic = 0;
    // A load that never booted is dropped too: its boot sector would run the new file.
    start_binloading = 0;
    if (machine_type == MACHINE_5200) {
        if (fp != nullptr) fclose(fp);
        Aprint("binload: can't run Atari programs directly on the 5200");
        return 0;
    }
    bin_file = fp;
    if (bin_file == nullptr) {
        Aprint("binload: can't open \"%s\"", filename);
        return 0;
    }
    rewind(bin_file);
    uint8_t head[2];
    bool got = fread(head, 1, 2, bin_file) == 2;
    if (got && head[0] == 0xff && head[1] == 0xff) {
        warn_if_cut(bin_file, filename);
        start_binloading = 1;
    } else if (got && head[0] == 0x00 && head[1] == 0x00) {
        loading_basic = 1; // saved (tokenised) program
    } else if (got && head[0] >= '0' && head[0] <= '9') {
        loading_basic = 2; // listed program
    } else {
        close_bin_file();
        Aprint("binload: \"%s\" not recognized as a DOS or BASIC program", filename);
        return 0;
    }
    // Switched off only once the file is known to load, so a refused file changes nothing.
    if (drive_status[0] == DRIVE_EMPTY) SIO_DisableDrive(1);
    drop_basic_hooks();
    if (loading_basic) Device_PatchOS();
    return 1;
}

int BIN_loader_start(uint8_t *buffer) {
    buffer[0] = 0x00; // flags
    buffer[1] = 0x01; // one sector
    buffer[2] = BOOT_ADDRESS & 0xff;
    buffer[3] = BOOT_ADDRESS >> 8;
    buffer[4] = BOOT_INIT & 0xff;
    buffer[5] = BOOT_INIT >> 8;
    buffer[6] = ESC_OPCODE;
    buffer[7] = ESC_BINLOADER_CONT;
    // Should the file hold no segment at all, the escape falls through to an RTS back into
    // the OS's boot code instead of running whatever the buffer held.
    buffer[8] = RTS_OPCODE;
    Zelmorix_AddEsc(BOOT_ESCAPE, ESC_BINLOADER_CONT, BIN_loader_cont);
    return 'C';
}

// A little-endian word from the file; -1 at its end.
static int read_word(FILE *fp) {
    int lo = fgetc(fp);
    int hi = fgetc(fp);
    return lo == EOF || hi == EOF ? -1 : lo | hi << 8;
}

int BIN_InitRequested(void) {
    return memory[INITAD + 1] != INITAD_NONE;
}

int BIN_ReadSegments(FILE *fp, int set_runad, int honour_init, int log_segments) {
    memory[INITAD + 1] = INITAD_NONE;
    for (;;) {
        int start = read_word(fp);
        while (start == 0xffff)
            start = read_word(fp);
        int end = start < 0 ? -1 : read_word(fp);
        if (end < 0) return BIN_END_AT_HEADER;
        if (start_binloading) {
            start_binloading = 0;
            // A file without a RUNAD segment runs from the start of its first segment.
            if (set_runad) {
                memory[RUNAD] = start & 0xff;
                memory[RUNAD + 1] = start >> 8;
            }
        }
        if (log_segments) Aprint("H: Load: From %04X to %04X", start, end);
        for (uint16_t addr = (uint16_t)start;; addr++) {
            int byte = fgetc(fp);
            if (byte == EOF) return BIN_END_IN_SEGMENT;
            MEMORY_PutByte(addr, (uint8_t)byte);
            if (addr == end) break;
        }
        if (honour_init && BIN_InitRequested()) return BIN_INIT_DUE;
    }
}

void BIN_CallInit(EscFunctionType cont) {
    // The escape goes into the two free stack bytes below S, with a return address under it
    // that an RTS turns into the escape's address.
    uint8_t t = (uint8_t)(regS - 1);
    Zelmorix_AddEsc((uint16_t)(0x100 + t), ESC_BINLOADER_CONT, cont);
    memory[0x100 + (uint8_t)(t - 1)] = 0x01;
    memory[0x100 + (uint8_t)(t - 2)] = (uint8_t)(t - 1);
    regS = (uint8_t)(t - 3);
    regPC = BIN_Word(INITAD);
    regP |= C_FLAG;
    memory[DDEVIC] = 0x31;
}

void BIN_ReturnFromInit(void) {
    regS = (uint8_t)(regS + 2);
}

void BIN_loader_cont(void) {
    if (bin_file == nullptr) return;
    if (start_binloading) {
        // The OS is to treat the boot as successful.
        memory[COLDST] = 0;
        memory[BOOT] = 1;
    } else {
        BIN_ReturnFromInit();
    }
    switch (BIN_ReadSegments(bin_file, 1, 1, 0)) {
    case BIN_INIT_DUE: BIN_CallInit(BIN_loader_cont); return;
    case BIN_END_AT_HEADER:
        close_bin_file();
        if (start_binloading) {
            start_binloading = 0;
            Aprint("binload: not valid BIN file");
            return;
        }
        regPC = BIN_Word(RUNAD);
        return;
    default: // the file ends inside a segment: run what there is
        close_bin_file();
        regPC = BIN_Word(RUNAD);
        if (BIN_InitRequested()) {
            // The pending initialisation routine returns into the program.
            uint16_t back = (uint16_t)(regPC - 1);
            memory[0x100 + regS--] = back >> 8;
            memory[0x100 + regS--] = back & 0xff;
            regPC = BIN_Word(INITAD);
        }
        return;
    }
}
