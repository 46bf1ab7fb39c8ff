// Input devices stand-in.
// FIXME: not yet built: joysticks, paddles and pointer devices come later.
#include "devices/input.h"

void INPUT_Frame(void) {}
void INPUT_DrawMousePointer(void) {}
void (*INPUT_SelectMultiJoy_standin_hook)(int) = nullptr;
void INPUT_SelectMultiJoy(int no) {
    if (INPUT_SelectMultiJoy_standin_hook) INPUT_SelectMultiJoy_standin_hook(no);
}
int INPUT_Initialise(int *, char *[]) { return 1; }
