// The machine description, the frame driver with its special key codes, and the two resets.
// Machine set-up (configuration file, ROM images, file recognition) and the escape-code table
// are not yet built: Zelmorix_Initialise and Zelmorix_RunEsc below are marked stand-ins.
#include "core/atari.h"
#include "core/cpu.h"
#include "core/log.h"
#include "core/memory.h"
#include "core/pia.h"
#include "devices/cartridge.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "devices/sio.h"
#include "frontend/psp_menu.h"
#include "host/atari_sdl.h"
#include "hw/cpulcd.h"
#include "sound/pokey.h"
#include "ui/ui.h"
#include "video/antic.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <cstdlib>
#include <cstring>

int machine_type = MACHINE_XLXE;
int ram_size = 64;
int tv_mode = TV_PAL;
int disable_basic = 1;

int key_code = KC_NONE;
int display_screen = 0;
int refresh_rate = 1;
int refresh_counter = 0;
int sprite_collisions_in_skipped_frames = 0;
unsigned int nframes = 0;
int hold_start = 0;
int loading_basic = 0;

constexpr uint16_t COLDST = 0x0244; // the operating system's cold-start flag
constexpr uint8_t CONSOL_NONE = 0x0f;   // no console key held
constexpr uint8_t CONSOL_OPTION = 0x0b; // OPTION held
constexpr uint8_t CONSOL_START = 0x01;  // bit of START (active low)

// FIXME: machine set-up is not yet built. This stand-in gives the front-end record its
// defaults, sets the clock, initialises the modules built so far in their order and lays out
// the memory of the default machine (XL/XE, 64 KB, PAL) with no ROM images loaded.
int Zelmorix_Initialise(int *argc, char *argv[]) {
    memset(&ATARI, 0, sizeof(ATARI));
    strcpy(ATARI.atari_home_dir, ".");
    strcpy(ATARI.atari_save_name, "default");
    ATARI.atari_snd_enable = 1;
    ATARI.atari_speed_limiter = 50;
    ATARI.psp_cpu_clock = 200;
    gp2xPowerSetClockFrequency(200);
    Atari_Initialise(argc, argv);
    Screen_Initialise(argc, argv);
    ANTIC_Initialise(argc, argv);
    GTIA_Initialise(argc, argv);
    PIA_Initialise(argc, argv);
    CPU_Initialise();
    MEMORY_InitialiseMachine();
    return 1;
}

// FIXME: the escape-code table is not yet built; an escape code does nothing until then.
void Zelmorix_RunEsc(uint8_t esc_code) { (void)esc_code; }

void Zelmorix_Frame(void) {
    switch (key_code) {
    case KC_WARMSTART: Warmstart(); break;
    case KC_COLDSTART: Coldstart(); break;
    case KC_EXIT:
        Zelmorix_Exit(0);
        exit(0);
    case KC_UI:
        Sound_Pause();
        ui();
        Sound_Continue();
        break;
    case KC_SCREENSHOT: Screen_SaveNextScreenshot(0); break;
    case KC_SCREENSHOT_INTERLACE: Screen_SaveNextScreenshot(1); break;
    default: break;
    }
    Device_Frame();
    INPUT_Frame();
    GTIA_Frame();
    Sound_Update();
    if (++refresh_counter >= refresh_rate) {
        refresh_counter = 0;
        ANTIC_Frame(1);
        INPUT_DrawMousePointer();
        Screen_DrawAtariSpeed();
        Screen_DrawDiskLED();
        display_screen = 1;
    } else {
        ANTIC_Frame(sprite_collisions_in_skipped_frames);
        display_screen = 0;
    }
    POKEY_Frame();
    nframes++;
}

void Coldstart(void) {
    PIA_Reset();
    ANTIC_Reset();
    CPU_Reset();
    CART_Start();
    memory[COLDST] = 1;
    // The operating system sees the console keys held for the first two reads after reset.
    consol_index = 2;
    consol_table[2] = CONSOL_NONE;
    if (disable_basic && !loading_basic) consol_table[2] = CONSOL_OPTION;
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

int Zelmorix_Exit(int run_monitor) {
    int restart = Atari_Exit(run_monitor);
    if (restart == 0) SIO_Exit();
    return restart;
}
