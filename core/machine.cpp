// The machine: its description (type, memory size, television system), powering it on with
// the ROM images of its type, the cold and warm resets, and its section of the state file.
#include "core/machine.h"
#include "core/cpu.h"
#include "core/esc.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/pia.h"
#include "core/roms.h"
#include "core/statesav.h"
#include "devices/cartridge.h"
#include "devices/devices.h"
#include "video/antic.h"
#include "video/gtia.h"

int machine_type = MACHINE_XLXE;
int ram_size = 64;
int tv_mode = TV_PAL;
int disable_basic = 1;
int emuos_mode = 1;
int emuos_in_use = 0;
int hold_start = 0;
int loading_basic = 0;
int machine_powered_off = 0;

constexpr uint16_t COLDST = 0x0244;     // the operating system's cold-start flag
constexpr uint8_t CONSOL_NONE = 0x0f;   // no console key held
constexpr uint8_t CONSOL_OPTION = 0x0b; // OPTION held
constexpr uint8_t CONSOL_START = 0x01;  // bit of START (active low)

// A memory size that the machine cannot have would lay RAM over the OS (or beyond the
// address space) on a 400/800; such a machine gets the usual 48 KB instead.
static void fit_ram_size(void) {
    bool fits = true;
    if (machine_type == MACHINE_OSA || machine_type == MACHINE_OSB)
        fits = ram_size == 16 || ram_size == 48 || ram_size == 52;
    if (!fits) {
        Aprint("Invalid RAM size for this machine: %d KB, using 48 KB", ram_size);
        ram_size = 48;
    }
}

int Zelmorix_InitialiseMachine(void) {
    Zelmorix_ClearAllEsc();
    machine_powered_off = !load_roms();
    if (machine_powered_off) return 0;
    fit_ram_size();
    MEMORY_InitialiseMachine();
    Device_UpdatePatches();
    return 1;
}

// ---- Resets ----

void Coldstart(void) {
    PIA_Reset();
    ANTIC_Reset();
    CPU_Reset();
    CART_Start();
    memory[COLDST] = 1;
    // The operating system sees the console keys held for the first two reads after reset.
    consol_index = 2;
    consol_table[2] = CONSOL_NONE;
    // OPTION held: BASIC off as configured, or because the XL/XE has no BASIC to switch in.
    if ((disable_basic && !loading_basic) || (machine_type == MACHINE_XLXE && !have_basic))
        consol_table[2] = CONSOL_OPTION;
    if (hold_start) consol_table[2] &= (uint8_t)~CONSOL_START;
    consol_table[1] = consol_table[2];
}

void Warmstart(void) {
    if (machine_type == MACHINE_OSA || machine_type == MACHINE_OSB) {
        // RESET of the 400/800 is wired to the NMI.
        NMIST = 0x3f;
        NMI();
    } else {
        PIA_Reset();
        ANTIC_Reset();
        CPU_Reset();
    }
}

// ---- State file ----

// The machine codes of a state file: the code and the system code written for a machine and
// memory size. A code's first row is what reading it restores (the 400/800's OS revision comes
// from its own field, the PIA section tells the two 320 KB expansions apart); the rows after
// it are the other machines written with it.
struct StateMachineCode {
    int code, system, machine, ram;
};
static constexpr StateMachineCode state_machine_codes[] = {
    {0, 2, MACHINE_OSB, 48},                  // 400/800 OS B, 48 KB
    {0, 2, MACHINE_OSB, 52},                  // 400/800 OS B, 52 KB: restored with 48 KB
    {0, 1, MACHINE_OSA, 48},                  // 400/800 OS A, 48 KB
    {0, 1, MACHINE_OSA, 52},                  // 400/800 OS A, 52 KB
    {1, 3, MACHINE_XLXE, 64},                 // XL/XE 64 KB
    {2, 4, MACHINE_XLXE, 128},                // 130XE
    {3, 5, MACHINE_XLXE, RAM_320_COMPY_SHOP}, // 320 KB, COMPY-SHOP-style
    {3, 5, MACHINE_XLXE, RAM_320_RAMBO},      // 320 KB, RAMBO-style
    {4, 6, MACHINE_5200, 16},                 // 5200, written so whatever its memory
    {5, 2, MACHINE_OSB, 16},                  // 400/800 OS B, 16 KB
    {5, 1, MACHINE_OSA, 16},                  // 400/800 OS A, 16 KB
    {6, 3, MACHINE_XLXE, 16},                 // XL/XE 16 KB
    {7, 6, MACHINE_XLXE, 576},                // 576 KB
    {8, 7, MACHINE_XLXE, 1088},               // 1088 KB
    {9, 8, MACHINE_XLXE, 192},                // 192 KB
};
constexpr StateMachineCode STATE_CODE_OTHER = {1, 3, MACHINE_XLXE, 64}; // a machine not in the table

// The row a machine is written with.
static const StateMachineCode &state_code_of(int machine, int ram) {
    for (const StateMachineCode &m : state_machine_codes)
        if (m.machine == machine && (m.ram == ram || machine == MACHINE_5200)) return m;
    return STATE_CODE_OTHER;
}

// The machine a code restores; false for an unknown code, which restores an XL/XE 64 KB.
static bool state_machine_of(int code, int os_revision, int *machine, int *ram) {
    *machine = STATE_CODE_OTHER.machine;
    *ram = STATE_CODE_OTHER.ram;
    for (const StateMachineCode &m : state_machine_codes) {
        if (m.code != code) continue;
        *ram = m.ram;
        *machine = m.machine;
        if (m.machine == MACHINE_OSA || m.machine == MACHINE_OSB)
            *machine = os_revision == 1 ? MACHINE_OSA : MACHINE_OSB;
        return true;
    }
    return false;
}

int MainState(StateStream &s) {
    const StateMachineCode &row = state_code_of(machine_type, ram_size);
    uint8_t tv = tv_mode == TV_PAL ? 0 : 1, code = (uint8_t)row.code;
    int os_revision = machine_type == MACHINE_OSA ? 1 : machine_type == MACHINE_OSB ? 2 : 0;
    int unused = 0, tv_again = tv_mode == TV_PAL ? 1 : 2, system = row.system;
    uint8_t tv_field = s.u8(tv), code_field = s.u8(code);
    int os_field = s.i32(os_revision);
    s.i32(unused);
    s.i32(tv_again); // read and ignored, as is the system code
    s.i32(system);
    if (!s.has_bytes()) return 1;
    // The sections after this one are laid out for the machine the file names.
    bool known = state_machine_of(code_field, os_field, &s.machine, &s.ram);
    if (!s.loading()) return 1;
    if (!known) Aprint("Warning: Bad machine type read in from state save, defaulting to 800 XL");
    machine_type = s.machine;
    ram_size = s.ram;
    tv_mode = tv_field == 0 ? TV_PAL : TV_NTSC;
    return load_roms();
}
