/* Draws through cc65's TGI library with its standard Atari driver (mode 8, 320x192, two
** colours), statically linked: the driver opens S: through CIO. The results go to page 6:
** $0600 the error after tgi_init, $0601/$0602 the screen's width and height in pixels
** divided by 8, $0603 the colour read back at (10,20) after a horizontal line from (0,20)
** to (99,20), $0604 that at (10,21) below it, $0605 $99 when everything returned. */
#include <tgi.h>

static unsigned char *const result = (unsigned char *)0x0600;

int main(void)
{
    result[5] = 0;
    tgi_install(tgi_static_stddrv);
    tgi_init();
    result[0] = tgi_geterror();
    result[1] = (unsigned char)(tgi_getxres() / 8);
    result[2] = (unsigned char)(tgi_getyres() / 8);
    tgi_setcolor(TGI_COLOR_WHITE);
    tgi_line(0, 20, 99, 20);
    tgi_line(200, 0, 200, 191);
    result[3] = tgi_getpixel(10, 20);
    result[4] = tgi_getpixel(10, 21);
    result[5] = 0x99;
    for (;;)
        ;
    return 0;
}
