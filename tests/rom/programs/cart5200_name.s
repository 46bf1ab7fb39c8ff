; The test cartridge's name and year for the BIOS's title screen (ANTIC mode 7 bytes: internal
; codes, the colour register in bits 6-7), in place of cc65's own.
        .export __CART_NAME__: absolute = 1, __CART_YEAR__: absolute = 1

        .segment "CARTNAME"
        .repeat 20, i
        .byte   (.strat("   ZELMORIX TEST    ", i) - $20) | $40
        .endrepeat
        .segment "CARTYEAR"
        .byte   $18 | $40, $14 | $40 ; "84"
