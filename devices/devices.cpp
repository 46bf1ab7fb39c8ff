// What the host devices share: their settings, the CIO status, the patches of the OS's handler
// tables and H:'s table in the parallel-bus page, H:'s place in HATABS, and the options. The
// devices themselves are in devices/hdevice (H:), devices/printer (P:) and devices/basic_load.
#include "devices/devices.h"
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "devices/binload.h"
#include <cerrno>
#include <cstring>
#include <initializer_list>

int enable_h_patch = 1;
int enable_p_patch = 1;
int h_read_only = 1;
char atari_h_dir[4][UTIL_PATH_SIZE];
char h_exe_path[UTIL_PATH_SIZE] = "H1:>DOS;>DOS";
char print_command[256] = "lpr %s";
int devbug = 0;

uint16_t h_entry_address = 0;

constexpr uint16_t HATABS = 0x031a;              // the handler address table
constexpr uint16_t HATABS_FREE = 0x0329;         // first of the six entries after P, C, E, S, K
constexpr uint16_t HATABS_LAST = 0x0338;         // last of them
constexpr uint16_t HANDLER_LIST_400800 = 0xf0e3; // the OS ROM's list of its five handlers
constexpr uint16_t HANDLER_LIST_XLXE = 0xc42e;
constexpr char OS_DEVICES[] = "PCESK"; // the OS's own HATABS entries, in order

// ---- Status ----

// The status of a CIO entry: Y, with N set for an error code.
void Device_SetStatus(uint8_t code) {
    regY = code;
    regP = (uint8_t)(code & 0x80 ? regP | N_FLAG : regP & ~N_FLAG);
}

// The status of a host write that failed: 162 (disk full) when the host ran out of room or the
// file reached the size it may have, 144 (device done error) for any other failure.
uint8_t Device_WriteFailure(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG ? 162 : 144;
}

// ---- Patches and HATABS ----

// Entry address of vector k of a handler table (the table holds each entry minus one).
static uint16_t handler_entry(uint16_t table, int k) {
    return (uint16_t)(BIN_Word((uint16_t)(table + 2 * k)) + 1);
}

static void patch_printer(uint16_t table) {
    Zelmorix_AddEscRts(handler_entry(table, 0), ESC_PHOPEN, Device_P_Open);
    Zelmorix_AddEscRts(handler_entry(table, 1), ESC_PHCLOS, Device_P_Close);
    Zelmorix_AddEscRts(handler_entry(table, 3), ESC_PHWRIT, Device_P_Write);
    Zelmorix_AddEscRts(handler_entry(table, 4), ESC_PHSTAT, Device_P_Status);
    Zelmorix_AddEscRts2((uint16_t)(table + 12), ESC_PHINIT, Device_P_Init);
}

static void hook_editor(uint16_t table) {
    ehopen_addr = handler_entry(table, 0);
    ehclos_addr = handler_entry(table, 1);
    ehread_addr = handler_entry(table, 2);
    ehwrit_addr = handler_entry(table, 3);
    Device_WatchReady();
}

int Device_PatchOS(void) {
    if (machine_type == MACHINE_5200) return 0;
    // The built-in OS fills only 0xE000-0xFFFF and keeps its list where the 400/800's OS does,
    // on both machine families.
    uint16_t list = machine_type == MACHINE_XLXE && !emuos_in_use ? HANDLER_LIST_XLXE : HANDLER_LIST_400800;
    int patched = 0;
    for (int i = 0; i < 5; i++) {
        uint16_t entry = (uint16_t)(list + 3 * i);
        uint16_t table = BIN_Word((uint16_t)(entry + 1));
        if (memory[entry] == 'E' && loading_basic) {
            hook_editor(table);
            patched = 1;
        } else if (memory[entry] == 'P') {
            if (enable_p_patch) {
                patch_printer(table);
                patched = 1;
            } else {
                for (uint8_t code : {ESC_PHOPEN, ESC_PHCLOS, ESC_PHWRIT, ESC_PHSTAT, ESC_PHINIT})
                    Zelmorix_RemoveEsc(code);
            }
        }
    }
    return patched;
}

// The six vectors of H:'s table (entry - 1) and the escapes at the entries.
static const uint8_t h_vectors[12] = {0x4f, 0xd1, 0x52, 0xd1, 0x55, 0xd1, 0x58, 0xd1, 0x5b, 0xd1, 0x5e, 0xd1};
static const EscFunctionType h_entries[6] = {Device_H_Open,  Device_H_Close,  Device_H_Read,
                                             Device_H_Write, Device_H_Status, Device_H_Special};

void Device_UpdatePatches(void) {
    if (enable_h_patch) {
        SetROM(H_TABLE, H_TABLE_END);
        memcpy(memory + H_TABLE, h_vectors, sizeof(h_vectors));
        for (int k = 0; k < 6; k++)
            Zelmorix_AddEscRts((uint16_t)(H_TABLE + 0x10 + 3 * k), (uint8_t)(ESC_HHOPEN + k), h_entries[k]);
        return;
    }
    uint8_t *e = memory + h_entry_address;
    if (h_entry_address && e[0] == 'H' && e[1] == (H_TABLE & 0xff) && e[2] == H_TABLE >> 8)
        e[0] = e[1] = e[2] = 0;
    for (int k = 0; k < 6; k++)
        Zelmorix_RemoveEsc((uint8_t)(ESC_HHOPEN + k));
    memset(memory + H_TABLE, 0xff, H_TABLE_END - H_TABLE + 1);
}

void Device_Frame(void) {
    if (!enable_h_patch) return;
    if (h_entry_address && memory[h_entry_address] == 'H') return;
    for (int i = 0; i < 5; i++)
        if (memory[HATABS + 3 * i] != OS_DEVICES[i]) return;
    for (uint16_t a = HATABS_FREE; a <= HATABS_LAST; a += 3) {
        if (memory[a] == 'H') {
            h_entry_address = a;
            return;
        }
    }
    for (uint16_t a = HATABS_FREE; a <= HATABS_LAST; a += 3) {
        if (memory[a] == 0) {
            memory[a] = 'H';
            memory[a + 1] = H_TABLE & 0xff;
            memory[a + 2] = H_TABLE >> 8;
            h_entry_address = a;
            return;
        }
    }
}

// ---- Options ----

static void help(void) {
    for (int d = 1; d <= 4; d++)
        Aprint("\t-H%d <path>       Set path for H%d: device", d, d);
    Aprint("\t-Hpath <path>    Set path for Atari executables on the H: device");
    Aprint("\t-hreadonly       Enable read-only mode for H: device");
    Aprint("\t-hreadwrite      Disable read-only mode for H: device");
    Aprint("\t-devbug          Debugging messages for H: and P: devices");
}

int Device_Initialise(int *argc, char *argv[]) {
    int j = 1;
    for (int i = 1; i < *argc; i++) {
        const char *opt = argv[i];
        bool drive_opt = strlen(opt) == 3 && opt[0] == '-' && opt[1] == 'H' && opt[2] >= '1' && opt[2] <= '4';
        if (drive_opt || strcmp(opt, "-Hpath") == 0) {
            // An option without its value at the end of the list is dropped.
            if (i + 1 >= *argc) {
                Aprint("Missing argument for '%s'", opt);
                continue;
            }
            char *dest = drive_opt ? atari_h_dir[opt[2] - '1'] : h_exe_path;
            Util_strlcpy(dest, argv[++i], UTIL_PATH_SIZE);
        } else if (strcmp(opt, "-hreadonly") == 0) {
            h_read_only = 1;
        } else if (strcmp(opt, "-hreadwrite") == 0) {
            h_read_only = 0;
        } else if (strcmp(opt, "-devbug") == 0) {
            devbug = 1;
        } else {
            if (strcmp(opt, "-help") == 0) help();
            argv[j++] = argv[i];
        }
    }
    *argc = j;
    if (devbug) Aprint("HHINIT");
    for (char *dir : h_current_dir)
        dir[0] = '\0';
    Device_H_CloseAll();
    return 1;
}
