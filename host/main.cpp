// The process entry point: prepare the handheld, register the exit handler, run the loop.
#include "host/psp_main.h"
#include "hw/cpulcd.h"
#include <cstdlib>

int main(int argc, char *argv[]) {
    cpulcd_init();
    atexit(cleanup_output);
    gp2xInsmodMMUhack();
    SDL_main(argc, argv);
    return 0;
}
