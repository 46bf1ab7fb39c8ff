// Built-in emulator menu stand-in.
// FIXME: not yet built. Until the menu exists, ui() only reports a processor crash once per
// crash address and returns, so the crashing opcode is met again (as with a dialog that
// changes nothing). ui_standin_hook lets tests act as the dialog.
#include "ui/ui.h"
#include "core/cpu.h"
#include "core/log.h"

void (*ui_standin_hook)(void) = nullptr;
static int reported_crash_address = -1;

void ui(void) {
    if (ui_standin_hook) {
        ui_standin_hook();
        return;
    }
    if (crash_code >= 0 && reported_crash_address != crash_address) {
        reported_crash_address = crash_address;
        Aprint("CPU crash: opcode %02X at %04X", crash_code, crash_address);
    }
}
