; The test cartridge's name area for starting at once: $FF as the year's second byte ($BFFD)
; tells the BIOS to skip its title screen.
        .export __CART_NAME__: absolute = 1, __CART_YEAR__: absolute = 1

        .segment "CARTNAME"
        .res    20, $40
        .segment "CARTYEAR"
        .byte   $40, $FF
