; P:, a thin handler over SIO (device $40 + unit - 1): characters gather in PRNBUF and go
; out as 40-byte lines (command 'W', aux 'N'), padded with blanks after an end of line.
; The emulator's printer patch takes over open, close, put and status at their entry
; points (and the initialisation JMP in the table), so each is a routine of its own.

        .include "os.inc"

PRN_LEN = 40

        .segment "PRINTER"

p_open:
        lda     #0
        sta     PBPNT
        ldy     #ST_OK
        rts

p_close:
        lda     PBPNT
        beq     @done
        lda     #EOLCH
        jmp     p_line
@done:  ldy     #ST_OK
        rts

p_put:
        ldx     PBPNT
        sta     PRNBUF,x
        inx
        stx     PBPNT
        cmp     #EOLCH
        beq     p_send
        cpx     #PRN_LEN
        beq     p_send
        ldy     #ST_OK
        rts

; Send the line: blanks after its end, then the 40-byte frame.
p_line: jsr     p_put
        tya
        bmi     p_ret
p_send: ldx     PBPNT
        lda     #' '
@pad:   cpx     #PRN_LEN
        bcs     @full
        sta     PRNBUF,x
        inx
        bne     @pad
@full:  lda     #0
        sta     PBPNT
        lda     #SIO_WRITE
        ldx     #$80
        ldy     #<PRNBUF
        jmp     p_sio

p_status:
        lda     #SIO_STAT
        ldx     #$40
        ldy     #<DVSTAT
        ; fall through
; SIO with the printer: command A, direction X, buffer at page-3 or page-2 address Y.
p_sio:  sta     DCOMND
        stx     DSTATS
        sty     DBUFLO
        lda     #>PRNBUF
        cpy     #<DVSTAT
        bne     @page
        lda     #>DVSTAT
@page:  sta     DBUFHI
        lda     #PDEVN
        sta     DDEVIC
        lda     ICDNOZ
        sta     DUNIT
        lda     #'N'
        sta     DAUX1
        lda     #PRN_LEN
        ldx     DCOMND
        cpx     #SIO_STAT
        bne     @len
        lda     #4
@len:   sta     DBYTLO
        lda     #0
        sta     DBYTHI
        sta     DAUX2
        lda     PTIMOT
        sta     DTIMLO
        jsr     SIOV
p_ret:  rts

p_init: rts

p_get   = ret_nofunc
p_special = ret_nofunc
