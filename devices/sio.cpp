// Disk drive stand-in.
// FIXME: not yet built: drives, images and the serial bus come later. Only the pieces the
// executable loader and the cassette need are here: drive 1's status, the loader's boot sector
// through ReadSector and the patched entry's disk reads, the cassette commands of the patched
// entry, and the tape's bytes on the serial path.
#include "devices/sio.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "devices/binload.h"
#include "devices/cassette.h"
#include "sound/pokey.h"

void SIO_Exit(void) {}
void (*SIO_TapeMotor_standin_hook)(int) = nullptr;
void (*SwitchCommandFrame_standin_hook)(int) = nullptr;

// FIXME: not yet built: the serial path knows only the tape (no drive listens on the bus).
static int tape_running = 0; // the tape's bytes flow through SERIN

void SIO_TapeMotor(int onoff) {
    if (SIO_TapeMotor_standin_hook) SIO_TapeMotor_standin_hook(onoff);
    if (enable_sio_patch) return;
    CASSETTE_TapeMotor(onoff);
    if (onoff) {
        tape_running = 1;
        DELAYED_SERIN_IRQ = CASSETTE_GetInputIRQDelay();
    } else {
        tape_running = 0;
        DELAYED_SERIN_IRQ = 0;
    }
}
void SwitchCommandFrame(int onoff) {
    if (SwitchCommandFrame_standin_hook) SwitchCommandFrame_standin_hook(onoff);
}
// A byte sent goes nowhere; the bus answers 0 as an idle drive does, or the tape's next byte.
void SIO_PutByte(int) {}
int SIO_GetByte(void) {
    if (!tape_running) return 0;
    int byte = CASSETTE_GetByte();
    DELAYED_SERIN_IRQ = CASSETTE_GetInputIRQDelay();
    return byte;
}
int SIO_Initialise(int *, char *[]) {
    return 1;
}

int sio_last_op = 0;
int sio_last_op_time = 0;
int sio_last_drive = 0;
int sio_last_sector = 0;
int drive_status[8];

int (*SIO_Mount_standin_hook)(int, const char *, int) = nullptr;
void (*SIO_standin_hook)(void) = nullptr;

int SIO_Mount(int diskno, const char *filename, int b_open_readonly) {
    return SIO_Mount_standin_hook ? SIO_Mount_standin_hook(diskno, filename, b_open_readonly) : 0;
}

void SIO_DisableDrive(int diskno) {
    drive_status[diskno - 1] = DRIVE_OFF;
}

int ReadSector(int unit, int, uint8_t *buffer) {
    if (start_binloading) return BIN_loader_start(buffer);
    return drive_status[unit] == DRIVE_OFF ? 0 : 'N';
}

int SIO_ChkSum(const uint8_t *buffer, int num) {
    int sum = 0;
    for (int i = 0; i < num; i++) {
        sum += buffer[i];
        if (sum > 255) sum -= 255;
    }
    return sum;
}

// Device control block of the patched entry.
constexpr uint16_t DDEVIC = 0x0300; // device
constexpr uint16_t DUNIT = 0x0301;  // unit
constexpr uint16_t DCOMND = 0x0302; // command
constexpr uint16_t DSTATS = 0x0303; // result
constexpr uint16_t DBUFLO = 0x0304; // buffer address
constexpr uint16_t DBYTLO = 0x0308; // length
constexpr uint16_t DAUX1 = 0x030a;  // sector low / cassette options
constexpr uint16_t DAUX2 = 0x030b;  // sector high / cassette gap
constexpr uint16_t CRITIC = 0x0042; // critical-section flag

// Status code of a drive's answer: 1 done, 138 no answer, 144 not acknowledged, 146 error.
static uint8_t status_of(int result) {
    switch (result) {
    case 'C':
    case 'A': return 1;
    case 0: return 138;
    case 'N': return 144;
    default: return 146;
    }
}

static uint8_t disk_command(int unit, uint8_t command, uint16_t buffer, int length, int sector) {
    uint8_t data[256];
    switch (command) {
    case 'S': // status: only the loader's answer is stood in for
        if (!start_binloading) return status_of(drive_status[unit] == DRIVE_OFF ? 0 : 'N');
        if (length != 4) return 146;
        data[0] = 0x18, data[1] = 0xff, data[2] = 0x01, data[3] = 0x00;
        CopyToMem(data, buffer, 4);
        return 1;
    case 'R':
    case 0xd2: {
        if (length != 128) return 146;
        int result = ReadSector(unit, sector, data);
        if (result == 'C') CopyToMem(data, buffer, 128);
        return status_of(result);
    }
    default: return drive_status[unit] == DRIVE_OFF ? 138 : 144;
    }
}

static uint8_t cassette_command(uint8_t command, uint16_t buffer, int length, int gap_short) {
    // The record and its checksum must fit the cassette buffer.
    if (length < 1 || length >= (int)sizeof(cassette_buffer)) return 146;
    switch (command) {
    case 'R': {
        CASSETTE_AddGap(gap_short ? 160 : 2000);
        int n = CASSETTE_Read();
        if (n != length + 1 || SIO_ChkSum(cassette_buffer, length) != cassette_buffer[length]) return 146;
        CopyToMem(cassette_buffer, buffer, length);
        return 1;
    }
    case 'W':
        CopyFromMem(buffer, cassette_buffer, length);
        cassette_buffer[length] = (uint8_t)SIO_ChkSum(cassette_buffer, length);
        CASSETTE_AddGap(gap_short ? 260 : 3000);
        return CASSETTE_Write(length + 1) == length + 1 ? 1 : 146;
    default: return 144;
    }
}

void SIO(void) {
    if (SIO_standin_hook) {
        SIO_standin_hook();
        return;
    }
    uint8_t device = memory[DDEVIC], unit = (uint8_t)(memory[DUNIT] - 1), command = memory[DCOMND];
    uint16_t buffer = (uint16_t)(memory[DBUFLO] | memory[DBUFLO + 1] << 8);
    int length = memory[DBYTLO] | memory[DBYTLO + 1] << 8;
    uint8_t status = 138;
    if (device == 0x31 && unit < 8)
        status = disk_command(unit, command, buffer, length, memory[DAUX1] | memory[DAUX2] << 8);
    else if (device == 0x60)
        status = cassette_command(command, buffer, length, memory[DAUX2]);
    memory[DSTATS] = status;
    regY = status;
    regP = (uint8_t)((status & 0x80 ? regP | N_FLAG : regP & ~N_FLAG) | C_FLAG);
    regA = 0;
    memory[CRITIC] = 0;
}
