// Bringing the emulator up (configuration, ROM search, every module's initialiser, the machine
// powered on) and down; and the header that gathers the machine's set-up for the rest of the
// program: the machine (core/machine), its configuration file (core/config), the ROM images
// (core/roms), the escape codes and OS patches (core/esc), the frame driver (core/frame), the
// recognition of software files (core/recognise) and the host interface (core/host).
// Needs: the front end's settings and the display through the host interface; the
// configuration file and the ROM search; each module's initialiser; the serial bus to close.
// Gives: start-up to the program entry; Zelmorix_Exit to the processor and the allocators.
#pragma once
#include "core/config.h"
#include "core/esc.h"
#include "core/frame.h"
#include "core/host.h"
#include "core/machine.h"
#include "core/recognise.h"
#include "core/roms.h"
#include "core/util.h"

// Bring the emulator up: configuration, ROM images, every module, cold start. Returns 1, or 0
// when a module refused one of its options (everything is set up all the same).
int Zelmorix_Initialise(int *argc, char *argv[]);
// Leave through the host (or with run_monitor, first offer its monitor); 1 means emulation
// goes on.
int Zelmorix_Exit(int run_monitor);
