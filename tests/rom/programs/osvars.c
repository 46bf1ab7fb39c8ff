/* Prints OS variables the way a program finds them, one per line:
** RAMTOP, SAVMSC, the display list (SDLST), CHBAS, the handler letters of HATABS, the E: handler
** of IOCB 0, the left margin, the first byte at SIOV and the PAL flag of GTIA. */
#include <atari.h>
#include <stdio.h>

int main(void)
{
    unsigned char i;
    printf("RAMTOP %02X\n", OS.ramtop);
    printf("SAVMSC %04X\n", (unsigned)OS.savmsc);
    printf("SDLST %04X\n", (unsigned)OS.sdlst);
    printf("CHBAS %02X\n", OS.chbas);
    printf("HATABS ");
    for (i = 0; i < 5; ++i)
        putchar(OS.hatabs[i].id);
    printf("\nIOCB0 %02X\n", OS.iocb[0].handler);
    printf("SIOV %02X\n", *(unsigned char *)0xE459);
    printf("PAL %02X\n", GTIA_READ.pal);
    printf("END\n");
    for (;;)
        ;
    return 0;
}
