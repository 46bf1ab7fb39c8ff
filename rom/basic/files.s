; Programs in files: SAVE and LOAD (and CSAVE and CLOAD through C:) in the published
; tokenized format, ENTER of listed text.
;
; The format: seven 2-byte words, the pointers LOMEM, VNTP, VNTD, VVTP, STMTAB, STMCUR and
; STARP less LOMEM (so the first is 0), then the bytes from VNTP up to STARP: the name
; table, the value table and the statement table.

        .include "basic.inc"
        .include "editor.inc"

        .import ls_open_name, ls_open, ls_io_error, ls_iocb7, ed_new_tables, io_close7, ed_fail

        .segment "CODE"
ST_SAVE:
        lda     #8
        jsr     ls_open_name
fl_save:
        ldx     #0              ; the header, in the token buffer
        ldy     #0
@h:     sec
        lda     LOMEM,x
        sbc     LOMEM
        sta     (LOMEM),y
        iny
        lda     LOMEM+1,x
        sbc     LOMEM+1
        sta     (LOMEM),y
        iny
        inx
        inx
        cpx     #14
        bne     @h
        lda     #PUTCHR
        jsr     fl_header_io
        lda     #PUTCHR
        jsr     fl_tables_io
        jmp     io_close7

ST_CSAVE:
        lda     #8
        jsr     fl_open_cassette
        bpl     fl_save

ST_LOAD:
        jsr     FL_LOAD
        jmp     ED_READY

ST_CLOAD:
        lda     #4
        jsr     fl_open_cassette
        jsr     fl_load
        jmp     ED_READY

FL_LOAD:
        lda     #4
        jsr     ls_open_name
; Read a program from IOCB 7 and close it. Its tables go to LOMEM + 256 whatever the
; header's offsets are; a header that is not one (first word not 0, offsets going down)
; is error 21 and keeps the program in memory, one that does not fit error 19 and leaves
; empty tables (as a read error of the tables does), and the line table is cut at the
; first line that is not whole or is numbered 32768 or more, where our direct line goes.
fl_load:
        lda     #GETCHR
        jsr     fl_header_io
        ldy     #0
        lda     (LOMEM),y
        iny
        ora     (LOMEM),y
        bne     @bad
        ldy     #0              ; offsets going up
@up:    sty     ZC
        iny
        iny
        lda     (LOMEM),y
        ldy     ZC
        cmp     (LOMEM),y
        iny
        iny
        iny
        lda     (LOMEM),y
        dey
        dey
        sbc     (LOMEM),y
        bcc     @bad
        iny
        cpy     #12
        bcc     @up
        ldy     #2              ; ZB = the VNTP word
        lda     (LOMEM),y
        sta     ZB
        iny
        lda     (LOMEM),y
        sta     ZB+1
        ldy     #12             ; the pointers VNTP ... STARP: LOMEM + 256 + word - ZB
        ldx     #12
@set:   sec
        lda     (LOMEM),y
        sbc     ZB
        sta     ZA
        iny
        lda     (LOMEM),y
        sbc     ZB+1
        sta     ZA+1
        clc
        lda     ZA
        adc     LOMEM
        sta     LOMEM,x
        lda     ZA+1
        adc     LOMEM+1
        bcs     @long
        adc     #1
        bcs     @long
        sta     LOMEM+1,x
        dey
        dey
        dey
        dex
        dex
        bne     @set
        clc                     ; room for the tables and a direct line below MEMTOP
        lda     STARP
        adc     #3
        tax
        lda     STARP+1
        adc     #0
        cmp     MEMTOP+1
        bcc     @fits
        bne     @long
        cpx     MEMTOP
        bcc     @fits
@long:  jsr     ed_new_tables   ; the pointers were changed: the tables start empty
        lda     #ERR_LOADLEN
        bne     @fail
@bad:   lda     #ERR_LOADFMT    ; nothing changed yet: the program stays
@fail:  tay                     ; closed and reported (LOADFLG is 0 here)
        jmp     ls_io_error
@fits:  lda     #$ff            ; an error now leaves empty tables (ls_io_error)
        sta     LOADFLG
        lda     #GETCHR
        jsr     fl_tables_io
        lda     #0
        sta     LOADFLG
        jsr     io_close7
        ldy     #0
        tya
        sta     (VNTD),y        ; the name table ends there
        lda     STMTAB
        sta     ZA
        lda     STMTAB+1
        sta     ZA+1
@line:  ldy     #1              ; (a line that starts too near STARP fails the end test)
        lda     (ZA),y
        bmi     @cut
        iny
        lda     (ZA),y
        cmp     #3
        bcc     @cut
        clc                     ; all of it before STARP?
        adc     ZA
        tax
        lda     ZA+1
        adc     #0
        cmp     STARP+1
        bcc     @whole
        bne     @cut
        cpx     STARP
        beq     @whole
        bcs     @cut
@whole: stx     ZA
        sta     ZA+1
        bne     @line
@cut:   ldy     #0              ; the direct line here; the rest is dropped
        tya
        sta     (ZA),y
        iny
        lda     #$80
        sta     (ZA),y
        iny
        lda     #3
        sta     (ZA),y
        clc                     ; STARP past it
        adc     ZA
        sta     STARP
        lda     ZA+1
        adc     #0
        sta     STARP+1
        lda     #0              ; STMCUR = the first line
        tax
        jsr     ED_LINE
        jmp     EXEC_CLR

ST_ENTER:
        lda     #4
        jsr     ls_open_name
        lda     #$70
        sta     ENTDTD
        jmp     ED_READY

; Open IOCB 7 on C: with mode A.
fl_open_cassette:
        ldx     #<fl_cassette
        ldy     #>fl_cassette
        jmp     ls_open

; Command A on IOCB 7 for the 14-byte header in the token buffer (fl_header_io), or for
; the bytes from VNTP to STARP (fl_tables_io); an error closes it and is reported (ls_io_error).
fl_header_io:
        ldx     LOMEM
        ldy     LOMEM+1
        stx     ZA
        sty     ZA+1
        ldx     #14
        stx     ZC
        ldx     #0
        stx     ZC+1
        beq     fl_io
fl_tables_io:
        ldx     VNTP
        stx     ZA
        ldx     VNTP+1
        stx     ZA+1
        pha
        sec
        lda     STARP
        sbc     VNTP
        sta     ZC
        lda     STARP+1
        sbc     VNTP+1
        sta     ZC+1
        pla
fl_io:  jsr     ls_iocb7
        lda     ZC
        sta     ICBLL,x
        lda     ZC+1
        sta     ICBLH,x
        ora     ZC              ; nothing to move: a zero length would move one byte
        beq     @none
        jsr     CIOV
        bpl     @none
        jmp     ls_io_error
@none:  rts


        .segment "RODATA"
fl_cassette:
        .byte   "C:", EOL
