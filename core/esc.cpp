// The escape codes (host routines behind the opcodes 0xF2 and 0xD2) and the OS patches that
// install them: the serial-bus entry, the cassette leaders and the XL/XE checksum bytes.
#include "core/esc.h"
#include "core/cpu.h"
#include "core/host.h"
#include "core/machine.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/roms.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/sio.h"
#include <cstring>

int enable_sio_patch = 1; // also switches POKEY between the patched and the serial disk path
uint16_t esc_address[256];
EscFunctionType esc_function[256];

void Zelmorix_AddEsc(uint16_t address, uint8_t esc_code, EscFunctionType function) {
    esc_address[esc_code] = address;
    esc_function[esc_code] = function;
    memory[address] = ESC_OPCODE;
    memory[(uint16_t)(address + 1)] = esc_code;
}

void Zelmorix_AddEscRts(uint16_t address, uint8_t esc_code, EscFunctionType function) {
    Zelmorix_AddEsc(address, esc_code, function);
    memory[(uint16_t)(address + 2)] = 0x60; // RTS
}

void Zelmorix_AddEscRts2(uint16_t address, uint8_t esc_code, EscFunctionType function) {
    esc_address[esc_code] = address;
    esc_function[esc_code] = function;
    memory[address] = ESCRTS_OPCODE;
    memory[(uint16_t)(address + 1)] = esc_code;
}

void Zelmorix_RemoveEsc(uint8_t esc_code) {
    esc_function[esc_code] = nullptr;
}

void Zelmorix_ClearAllEsc(void) {
    for (EscFunctionType &f : esc_function)
        f = nullptr;
}

void Zelmorix_RunEsc(uint8_t esc_code) {
    uint16_t at = (uint16_t)(regPC - 2);
    if (esc_address[esc_code] == at && esc_function[esc_code] != nullptr) {
        esc_function[esc_code]();
        return;
    }
    // An escape away from its place, or without routine, is a crash.
    const uint8_t opcode = memory[at]; // the dialog clears crash_code
    crash_code = opcode;
    crash_address = at;
    crash_afterCIM = (uint16_t)(at + 2);
    regPC = at;
    host.crash();
    if (opcode == ESCRTS_OPCODE) {
        // The processor ends an ESCRTS with an RTS; give it the address the dialog left in
        // regPC to return to, so that a crash resumes there and not at the caller.
        uint16_t back = (uint16_t)(regPC - 1);
        memory[0x100 + regS--] = back >> 8;
        memory[0x100 + regS--] = back & 0xff;
    }
}

// Places of the OS patches.
constexpr uint16_t SIOV = 0xe459;               // the OS's serial I/O entry
constexpr uint16_t LEADER_LOAD_400800 = 0xef74; // cassette leader load, 400/800
constexpr uint16_t LEADER_SAVE_400800 = 0xefbc; // cassette leader save, 400/800
constexpr uint16_t LEADER_LOAD_XLXE = 0xfd13;   // cassette leader load, XL/XE
constexpr uint16_t LEADER_SAVE_XLXE = 0xfd60;   // cassette leader save, XL/XE

// The bytes the cassette leader places must hold: LDA #3, STA $022A at the load place; then
// LDY #$80 (400/800) or LDA #3 (XL/XE), JSR $E45C at the save place.
static constexpr uint8_t leader_load_bytes[5] = {0xa9, 0x03, 0x8d, 0x2a, 0x02};
static constexpr uint8_t leader_save_400800[5] = {0xa0, 0x80, 0x20, 0x5c, 0xe4};
static constexpr uint8_t leader_save_xlxe[5] = {0xa9, 0x03, 0x20, 0x5c, 0xe4};

static void patch_cassette_leaders(void) {
    bool xl = machine_type == MACHINE_XLXE;
    uint16_t load = xl ? LEADER_LOAD_XLXE : LEADER_LOAD_400800;
    uint16_t save = xl ? LEADER_SAVE_XLXE : LEADER_SAVE_400800;
    if (memcmp(memory + load, leader_load_bytes, 5) != 0) return;
    if (memcmp(memory + save, xl ? leader_save_xlxe : leader_save_400800, 5) != 0) return;
    Zelmorix_AddEsc(load, ESC_COPENLOAD, CASSETTE_LeaderLoad);
    Zelmorix_AddEsc(save, ESC_COPENSAVE, CASSETTE_LeaderSave);
}

// The XL/XE bytes: the OS's start-up compares its ROM checksums, which the patches change;
// these bytes turn the two comparisons into harmless stores so that it still boots.
static void patch_xlxe(void) {
    memory[0xc314] = 0x8e;
    memory[0xc315] = 0xff;
    memory[0xc319] = 0x8e;
    memory[0xc31a] = 0xff;
}

void Zelmorix_PatchOS(void) {
    int patched = Device_PatchOS();
    if (!enable_sio_patch) {
        esc_function[ESC_SIOV] = nullptr;
        esc_function[ESC_COPENLOAD] = nullptr;
        esc_function[ESC_COPENSAVE] = nullptr;
        if (machine_type == MACHINE_XLXE && patched) patch_xlxe();
        return;
    }
    if (machine_type == MACHINE_5200) return;
    patch_cassette_leaders();
    Zelmorix_AddEscRts(SIOV, ESC_SIOV, SIO);
    if (machine_type == MACHINE_XLXE) patch_xlxe();
}

void Zelmorix_UpdatePatches(void) {
    switch (machine_type) {
    case MACHINE_OSA:
    case MACHINE_OSB: memcpy(memory + 0xd800, atari_os, OS_400800_SIZE); break;
    case MACHINE_XLXE:
        if ((PORTB & 0x01) == 0) return; // the OS ROM is switched off
        memcpy(memory + 0xc000, atari_os, 0x1000);
        memcpy(memory + 0xd800, atari_os + 0x1800, 0x2800);
        break;
    default: return;
    }
    Zelmorix_PatchOS();
    Device_UpdatePatches();
}
