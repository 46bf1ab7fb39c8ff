// Bringing the emulator up and down: the front end's settings, the configuration file and the
// ROM search, every module's initialiser in their fixed order, the machine powered on; and
// leaving through the host. The machine itself is in core/machine, its configuration file in
// core/config, the ROM images in core/roms, the escape codes in core/esc and the frame driver
// in core/frame; software files are recognised and handed to their loaders in core/recognise.
#include "core/atari.h"
#include "core/host.h"
#include "core/pia.h"
#include "devices/cartridge.h"
#include "devices/cassette.h"
#include "devices/devices.h"
#include "devices/input.h"
#include "devices/rtime.h"
#include "devices/sio.h"
#include "sound/pokey.h"
#include "video/antic.h"
#include "video/colours.h"
#include "video/gtia.h"
#include "video/screen.h"
#include <cstring>

int Zelmorix_Initialise(int *argc, char *argv[]) {
    host.load_settings(); // the front end's defaults and settings file (and the clock they name)

    int got_config = Zelmorix_ReadConfig(alt_config_filename[0] != '\0' ? alt_config_filename : nullptr);

    Zelmorix_FindROMImagesAtStart(*argc > 0 ? argv[0] : nullptr);
    bool help = false; // "-help" only lists the options: it leaves no file behind
    for (int i = 1; i < *argc; i++)
        help = help || strcmp(argv[i], "-help") == 0;
    if (!got_config && !help) Zelmorix_WriteConfig();

    // Every module is set up even after one refused an option, so the machine is whole either
    // way; the refusal is the result.
    int options_ok = Palette_Initialise(argc, argv);
    options_ok &= Device_Initialise(argc, argv);
    options_ok &= CART_Initialise(argc, argv);
    options_ok &= RTIME_Initialise(argc, argv);
    options_ok &= SIO_Initialise(argc, argv);
    options_ok &= CASSETTE_Initialise(argc, argv);
    options_ok &= INPUT_Initialise(argc, argv);
    options_ok &= host.open(argc, argv);
    options_ok &= Screen_Initialise(argc, argv);
    options_ok &= ANTIC_Initialise(argc, argv);
    options_ok &= GTIA_Initialise(argc, argv);
    options_ok &= PIA_Initialise(argc, argv);
    options_ok &= POKEY_Initialise(argc, argv);
    options_ok &= host.options(argc, argv);

    // Without its ROM images the machine is powered off (the frame driver says why on the
    // screen); the menu can change them later.
    Zelmorix_InitialiseMachine();
    return options_ok != 0;
}

int Zelmorix_Exit(int run_monitor) {
    if (run_monitor) {
        host.pause_sound();
        int go_on = host.monitor();
        host.resume_sound();
        if (go_on) return 1;
    }
    host.quit();
    SIO_Exit();
    return 0;
}
