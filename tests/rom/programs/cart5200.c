/* A 5200 cartridge for the tests of our BIOS: text through cc65's conio, the stick and the
   upper trigger through its joystick driver (the BIOS's pot shadows and TRIG0), the keypad and
   the lower buttons through the BIOS's handlers, a display-list interrupt and a deferred
   vertical blank of its own (cart5200_irq.s). Its rows, for the test to read:
     0 CART5200             1 KEY kk COUNT nn      2 LOW nn TRIG t
     3 STICK ss XY xx yy    4 VBI vvvv             5 DLI dddd  */
#include <atari5200.h>
#include <conio.h>
#include <joystick.h>
#include <string.h>

extern unsigned char key_number, key_count, lower_count;
extern unsigned int vbi_count, dli_count;
void install(unsigned char *display_list);

#define SDLST (*(unsigned char **)0x05)
#define PADDL0 (*(unsigned char *)0x11)
#define PADDL1 (*(unsigned char *)0x12)

static unsigned char display_list[32];

int main(void) {
    unsigned char j;
    joy_install(joy_static_stddrv);
    memcpy(display_list, SDLST, sizeof display_list);
    display_list[10] |= 0x80; /* a DLI at the end of the sixth text row */
    /* The closing JVB comes back here, also in frames whose shadows the BIOS does not copy. */
    display_list[30] = (unsigned char)(unsigned)display_list;
    display_list[31] = (unsigned char)((unsigned)display_list >> 8);
    install(display_list);
    gotoxy(0, 0);
    cputs("CART5200");
    for (;;) {
        j = joy_read(0);
        gotoxy(0, 1);
        cprintf("KEY %02X COUNT %02X", key_number, key_count);
        gotoxy(0, 2);
        cprintf("LOW %02X TRIG %d", lower_count, JOY_BTN_1(j) ? 1 : 0);
        gotoxy(0, 3);
        cprintf("STICK %02X XY %02X %02X", j, PADDL0, PADDL1);
        gotoxy(0, 4);
        cprintf("VBI %04X", vbi_count);
        gotoxy(0, 5);
        cprintf("DLI %04X", dli_count);
    }
    return 0;
}
