/* Draws through cc65's TGI library with its Atari driver for GRAPHICS 9 (80x192, sixteen
** luminances of one hue), the driver from the cc65 package converted into a module with
** co65 and linked in as atr9_drv. The results go to page 6: $0600 the error after
** tgi_init, $0601 the number of colours, $0602 the width divided by 8, $0603 the colour read
** back at (10,20) after a line from (0,20) to (79,20) in colour 5, $0604 that at (10,21),
** $0605 $99 when everything returned. */
#include <tgi.h>

extern void atr9_drv[];

static unsigned char *const result = (unsigned char *)0x0600;

int main(void)
{
    result[5] = 0;
    tgi_install(atr9_drv);
    tgi_init();
    result[0] = tgi_geterror();
    result[1] = tgi_getcolorcount();
    result[2] = (unsigned char)(tgi_getxres() / 8);
    tgi_setcolor(5);
    tgi_line(0, 20, 79, 20);
    result[3] = tgi_getpixel(10, 20);
    result[4] = tgi_getpixel(10, 21);
    result[5] = 0x99;
    for (;;)
        ;
    return 0;
}
