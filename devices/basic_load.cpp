// BASIC loading: the screen editor's entries are hooked one after another, so that BASIC's READY
// is swallowed, a command is typed and the program file is read through E:.
#include "devices/basic_load.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/memory.h"
#include "devices/binload.h"
#include "devices/devices.h"
#include <cstdio>

uint16_t ehopen_addr, ehclos_addr, ehread_addr, ehwrit_addr;

const uint8_t *ready_ptr = nullptr;
const uint8_t *basic_command_ptr = nullptr;

// ---- BASIC loading through E: ----

static const uint8_t ready_text[] = {DEVICE_EOL, 'R', 'E', 'A', 'D', 'Y', DEVICE_EOL};
static const uint8_t command_run_e[] = "RUN \"E:\"\x9b";
static const uint8_t command_enter_e[] = "ENTER \"E:\"\x9b";
static const uint8_t command_run[] = "RUN\x9b";

// Put back the unpatched bytes of an OS entry and forget its escape.
static void restore_os_entry(uint16_t addr, uint8_t code) {
    Zelmorix_RemoveEsc(code);
    int offset = addr - (machine_type == MACHINE_XLXE ? 0xc000 : 0xd800);
    for (int i = 0; i < 3; i++)
        if (offset + i >= 0 && offset + i < MEMORY_OS_SIZE)
            memory[(uint16_t)(addr + i)] = atari_os[offset + i];
}

void Device_RestoreEHOPEN(void) {
    restore_os_entry(ehopen_addr, ESC_EHOPEN);
}
void Device_RestoreEHCLOS(void) {
    restore_os_entry(ehclos_addr, ESC_EHCLOS);
}
void Device_RestoreEHREAD(void) {
    restore_os_entry(ehread_addr, ESC_EHREAD);
}
void Device_RestoreEHWRIT(void) {
    restore_os_entry(ehwrit_addr, ESC_EHWRIT);
}
void Device_InstallIgnoreReady(void) {
    Zelmorix_AddEscRts(ehwrit_addr, ESC_EHWRIT, Device_IgnoreReady);
}

void Device_WatchReady(void) {
    ready_ptr = ready_text;
    Zelmorix_AddEscRts(ehwrit_addr, ESC_EHWRIT, Device_IgnoreReady);
}

void Device_IgnoreReady(void) {
    if (ready_ptr != nullptr && regA == *ready_ptr) {
        ready_ptr++;
        if (ready_ptr == ready_text + sizeof(ready_text)) {
            ready_ptr = nullptr;
            rts_handler = Device_RestoreEHWRIT;
            basic_command_ptr = loading_basic == 1   ? command_run_e
                                : loading_basic == 8 ? command_run
                                                     : command_enter_e;
            Zelmorix_AddEscRts(ehread_addr, ESC_EHREAD, Device_GetBasicCommand);
        }
        return Device_SetStatus(1); // swallowed
    }
    if (loading_basic == 8) {
        ready_ptr = nullptr;
        loading_basic = 0;
    } else if (ready_ptr != nullptr) {
        ready_ptr = ready_text;
    }
    // The character goes to the OS's own routine, hooked again after its RTS.
    restore_os_entry(ehwrit_addr, ESC_EHWRIT);
    regPC = ehwrit_addr;
    rts_handler = Device_InstallIgnoreReady;
}

void Device_GetBasicCommand(void) {
    if (basic_command_ptr == nullptr) return;
    regA = *basic_command_ptr++;
    Device_SetStatus(1);
    if (*basic_command_ptr == '\0') {
        if (loading_basic == 1 || loading_basic == 2)
            Zelmorix_AddEscRts(ehopen_addr, ESC_EHOPEN, Device_OpenBasicFile);
        basic_command_ptr = nullptr;
        rts_handler = Device_RestoreEHREAD;
    }
}

void Device_OpenBasicFile(void) {
    if (bin_file == nullptr) {
        // Nothing to read: E: opens as the OS does it.
        restore_os_entry(ehopen_addr, ESC_EHOPEN);
        regPC = ehopen_addr;
        return;
    }
    rewind(bin_file);
    Zelmorix_AddEscRts(ehclos_addr, ESC_EHCLOS, Device_CloseBasicFile);
    Zelmorix_AddEscRts(ehread_addr, ESC_EHREAD, Device_ReadBasicFile);
    Device_SetStatus(1);
    rts_handler = Device_RestoreEHOPEN;
}

void Device_ReadBasicFile(void) {
    int c = bin_file ? fgetc(bin_file) : EOF;
    if (c == EOF) return Device_SetStatus(136);
    switch (loading_basic) {
    case 2: // the first line end tells the kind of the listing
        if (c == '\r') {
            c = DEVICE_EOL;
            loading_basic = 7;
        } else if (c == DEVICE_EOL) {
            loading_basic = 3;
        } else if (c == '\n') {
            c = DEVICE_EOL;
            loading_basic = 5;
        }
        break;
    case 4:
        if (c == '\r') c = DEVICE_EOL;
        break;
    case 5:
        if (c == '\n') c = DEVICE_EOL;
        break;
    case 6:
    case 7:
        if (c == '\n') {
            if (loading_basic == 7) loading_basic = 6;
            c = fgetc(bin_file); // the LF of a CR LF
            if (c == EOF) return Device_SetStatus(136);
        } else if (loading_basic == 7) {
            loading_basic = 4;
        }
        if (c == '\r') c = DEVICE_EOL;
        break;
    default: break; // saved programs and $9B listings as read
    }
    regA = (uint8_t)c;
    Device_SetStatus(1);
}

void Device_CloseBasicFile(void) {
    if (bin_file != nullptr) fclose(bin_file);
    bin_file = nullptr;
    if (loading_basic <= 1) {
        loading_basic = 0;
    } else {
        // A listing has been entered: RUN is typed at the next READY.
        Device_WatchReady();
        loading_basic = 8;
    }
    Device_RestoreEHREAD();
    rts_handler = Device_RestoreEHCLOS;
    Device_SetStatus(1);
}
