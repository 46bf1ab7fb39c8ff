/* Opens the screen in several modes with the text window, as BASIC's GRAPHICS does (gr in
** gfxcio.s, on IOCB 6), and draws in each through the OS (POSITION, PLOT, DRAWTO, FILL),
** printing the mode in the text window. The last, mode 7, keeps its picture: a frame of
** colour 1 from (10,10) to (100,10) to (100,60) to (10,60) and back; a wall of colour 3 at
** column 50 from row 11 to 59; a FILL line from (11,11) down to (11,59) in colour 2 whose
** points fill rightwards with colour 2 up to the wall; a diagonal of colour 3 from
** (110,10) to (140,40). The screen memory comes from the 8 KB the program leaves free above
** APPMHI (linked with __RESERVED_MEMORY__). */
#include <atari.h>
#include <stdio.h>

void __fastcall__ gr(unsigned char mode);
void __fastcall__ plot(unsigned char colour, unsigned x, unsigned char y);
void __fastcall__ drawto(unsigned char colour, unsigned x, unsigned char y);
void __fastcall__ fillto(unsigned char fill, unsigned x, unsigned char y);

static void lines(unsigned w, unsigned char h)
{
    plot(1, 0, 0);
    drawto(1, w - 1, h - 1);
    plot(1, w - 1, 0);
    drawto(1, 0, h - 1);
}

int main(void)
{
    unsigned char y;
    gr(3);
    lines(40, 20);
    printf("MODE 3\n");
    gr(5);
    lines(80, 40);
    printf("MODE 5\n");
    gr(7);
    plot(1, 10, 10);
    drawto(1, 100, 10);
    drawto(1, 100, 60);
    drawto(1, 10, 60);
    drawto(1, 10, 10);
    for (y = 11; y < 60; ++y)
        plot(3, 50, y);
    plot(1, 11, 11);
    fillto(2, 11, 59);
    plot(3, 110, 10);
    drawto(3, 140, 40);
    printf("MODE 7 END\n");
    for (;;)
        ;
    return 0;
}
