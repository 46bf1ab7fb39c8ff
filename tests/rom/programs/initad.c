/* The main program of a multi-segment executable whose first segment runs through INITAD
** (initad_chunk.s) before the rest loads: it prints what that routine left in page 6
** ($5A at $0600 and its own count of runs at $0601) and whether the loaded program's data
** segment came after it unharmed. */
#include <stdio.h>

static const char pattern[] = "SEGMENT";

int main(void)
{
    printf("INIT %02X %02X\n", *(unsigned char *)0x0600, *(unsigned char *)0x0601);
    printf("DATA %s\n", pattern);
    printf("END\n");
    for (;;)
        ;
    return 0;
}
