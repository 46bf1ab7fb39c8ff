// The default host: no display, no sound device, no dialog. A crash is recorded once and the
// processor is stopped for the rest of its line on the crash opcode, so that the frame ends by
// itself and reports it; the menu does nothing and the monitor lets emulation go on.
#include "core/host.h"
#include "core/cpu.h"
#include "core/log.h"

int host_crash_pending = 0;
uint8_t host_crash_opcode = 0;
uint16_t host_crash_address = 0;

static void no_settings(void) {}
static int no_options(int *, char *[]) {
    return 1;
}

static void record_crash(void) {
    if (!host_crash_pending) {
        host_crash_pending = 1;
        host_crash_opcode = (uint8_t)crash_code;
        host_crash_address = crash_address;
    }
    crash_code = -1;
    regPC = crash_address; // it stays on the opcode: a real 6502 halts there
}

static void no_menu(void) {}
static int monitor_goes_on(void) {
    return 1;
}
static void no_sound(void) {}
static void no_picture(void) {}
static void flush_log(void) {
    Aflushlog();
}

// The names the host's keyboard gives the keys the core names.
namespace {
struct KeyName {
    int key;
    const char *name;
};
} // namespace
static constexpr KeyName key_names[] = {
    {HOST_KEY_TAB, "tab"}, {HOST_KEY_A, "a"},
    {HOST_KEY_D, "d"},     {HOST_KEY_W, "w"},
    {HOST_KEY_X, "x"},     {HOST_KEY_KP2, "[2]"},
    {HOST_KEY_KP4, "[4]"}, {HOST_KEY_KP6, "[6]"},
    {HOST_KEY_KP8, "[8]"}, {HOST_KEY_LCTRL, "left ctrl"},
};

static const char *named_key(int key) {
    for (const KeyName &k : key_names)
        if (k.key == key) return k.name;
    return "unknown key";
}

const Host headless_host = {
    no_settings, no_options, no_options, record_crash, no_menu,   monitor_goes_on,
    no_sound,    no_sound,   no_picture, flush_log,    named_key,
};

Host host = headless_host;

void Host_UseHeadless(void) {
    host = headless_host;
}

int Host_TakeCrash(void) {
    int had = host_crash_pending;
    host_crash_pending = 0;
    return had;
}
