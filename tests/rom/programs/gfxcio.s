; GRAPHICS, PLOT, DRAWTO and FILL for gfx.c through CIO on IOCB 6, as BASIC does them:
; GRAPHICS closes IOCB 6 and opens S: on it (aux2 the mode, aux1 12 with the text window
; bit $10 unless the mode has 16 added); the point goes to ROWCRS/COLCRS, then PUT with the
; colour, or XIO 17 (draw) / 18 (fill) with the colour in ATACHR (and in FILDAT).
        .include "atari.inc"
        .import popa, popax
        .export _gr, _plot, _drawto, _fillto

; (mode)
_gr:    pha
        ldx     #$60
        lda     #CLOSE
        sta     ICCOM,x
        jsr     CIOV
        ldx     #$60
        lda     #OPEN
        sta     ICCOM,x
        lda     #<sname
        sta     ICBAL,x
        lda     #>sname
        sta     ICBAH,x
        pla
        pha
        and     #$0f
        sta     ICAX2,x
        pla
        and     #$30
        eor     #$10
        ora     #$0c
        sta     ICAX1,x
        jmp     CIOV
sname:  .byte   "S:", $9b

; (colour, x, y): y in A, x and colour on the C stack.
_plot:  jsr     position
        ldx     #$60
        lda     #PUTCHR
        sta     ICCOM,x
        lda     #0
        sta     ICBLL,x
        sta     ICBLH,x
        lda     ATACHR
        jmp     CIOV

_drawto:
        ldy     #DRAWLN
        bne     special
_fillto:
        ldy     #FILLIN
special:
        sty     ICCOM+$60
        jsr     position
        lda     ATACHR
        sta     FILDAT
        ldx     #$60
        lda     #12
        sta     ICAX1,x
        lda     #0
        sta     ICAX2,x
        jmp     CIOV

; Y in A, then x and the colour popped: ROWCRS, COLCRS, ATACHR.
position:
        sta     ROWCRS
        jsr     popax
        sta     COLCRS
        stx     COLCRS+1
        jsr     popa
        sta     ATACHR
        rts
