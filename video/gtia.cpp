// GTIA stand-in.
// FIXME: not yet built: players, missiles, priorities, collisions, console keys and trigger
// latching come later. Until then reads answer 0xFF and writes are ignored; the state that the
// resets and the cartridge windows set is kept here so that they can be checked.
#include "video/gtia.h"

uint8_t GRACTL = 0;
uint8_t TRIG[4] = {1, 1, 1, 1};
uint8_t TRIG_latch[4] = {1, 1, 1, 1};
int consol_index = 0;
uint8_t consol_table[3] = {0x0f, 0x0f, 0x0f};
int atari_speaker = 0;

uint8_t GTIA_GetByte(uint16_t) { return 0xff; }
void GTIA_PutByte(uint16_t, uint8_t) {}
void GTIA_Frame(void) {}
int GTIA_Initialise(int *, char *[]) { return 1; }
