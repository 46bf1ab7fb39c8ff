; PLOT, DRAWTO and FILL for gfx.c through CIO on IOCB 6, as BASIC does them: the point
; goes to ROWCRS/COLCRS, then PUT with the colour, or XIO 17 (draw) / 18 (fill) with the
; colour in ATACHR (and the fill colour in FILDAT).
        .include "atari.inc"
        .import popa, popax
        .export _plot, _drawto, _fillto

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
