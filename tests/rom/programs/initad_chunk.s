; The INITAD chunk of initad.c: a load chunk at $0680 with a routine that the loader calls
; through INITAD before the main program is read; it leaves $5A at $0600 and counts its
; runs at $0601.
        .import __INITCHNK_LOAD__, __INITCHNK_SIZE__
        .export __INITAD_CHUNK__ : absolute = 1

        .segment "INITHDR"
        .word   __INITCHNK_LOAD__
        .word   __INITCHNK_LOAD__ + __INITCHNK_SIZE__ - 1

        .segment "INITCHNK"
init:   lda     #$5a
        sta     $0600
        inc     $0601
        rts

        .segment "INITTRL"
        .word   $02e2, $02e3
        .word   init
