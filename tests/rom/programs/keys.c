/* Reads four keys through the keyboard handler (cgetc) and prints each one's ATASCII code,
** then a line typed on the screen editor (gets), then END. */
#include <conio.h>
#include <stdio.h>

int main(void)
{
    static char line[40];
    unsigned char i;
    for (i = 0; i < 4; ++i)
        printf("KEY %02X\n", cgetc());
    printf("LINE?");
    gets(line);
    printf("GOT %s\n", line);
    printf("END\n");
    for (;;)
        ;
    return 0;
}
