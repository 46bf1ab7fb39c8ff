// The program's main loop and its exit handler. main() itself is in host/main.cpp.
// The exit handler hands the handheld back to its launcher; a desktop has no launcher, so
// there the process simply ends after the files are flushed.
#include "host/psp_main.h"
#include "core/atari.h"
#include "frontend/psp_kbd.h"
#include "host/atari_sdl.h"
#include "hw/cpulcd.h"
#include <cstdio>
#include <unistd.h>

#ifdef ZELMORIX_HANDHELD
static const char LAUNCHER_DIR[] = "/usr/gp2x";
static const char LAUNCHER[] = "/usr/gp2x/gp2xmenu";
#endif

void cleanup_output(void) {
    fclose(stdout);
    fclose(stderr);
    gp2xRmmodMMUhack();
    set_speed_clock(200);
    cpulcd_deinit();
    sync();
#ifdef ZELMORIX_HANDHELD
    // The launcher is named by its full path, so it is started even if the change of
    // directory failed; if it cannot be started, the process ends normally.
    if (chdir(LAUNCHER_DIR) != 0) {
        // nothing to do: the launcher still runs from its full path
    }
    execl(LAUNCHER, LAUNCHER, (char *)nullptr);
#endif
}

int SDL_main(int argc, char *argv[]) {
    Zelmorix_Initialise(&argc, argv);
    for (;;) {
        key_code = psp_update_keys();
        Zelmorix_Frame();
        if (display_screen) Atari_DisplayScreen();
    }
}
