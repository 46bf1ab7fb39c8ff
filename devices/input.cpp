// Input devices stand-in.
// FIXME: not yet built: joysticks, paddles and pointer devices come later.
#include "devices/input.h"

void INPUT_Frame(void) {}
void INPUT_DrawMousePointer(void) {}
void INPUT_SelectMultiJoy(int) {}
int INPUT_Initialise(int *, char *[]) { return 1; }

int key_consol = 7;
int mouse_mode = 0;
int mouse_port = 0;
uint8_t PENH_input = 0;
uint8_t PENV_input = 0xff;
int press_space = 0;
