; The BASIC editor's frame: cold and warm start, READY, reading a line (from E: or the
; file ENTER reads), storing or running it, the error message, memory moves and output.

        .include "basic.inc"
        .include "editor.inc"

        .export ed_put, ed_print_inline, ed_print_fasc, ed_new_tables, ed_close7, ed_store, io_close7
        .export ed_lbuffcix, ed_fail, ed_atline, mm_appmhi, mm_expand_a, ed_putx, ed_getline, ed_lbuff
        .import tk_line, ex_move, ex_closeall, ex_close, ex_stopln

; ---- Cartridge start: cold start builds empty tables; a warm start (RESET) keeps the
; program, as the published BASIC does.
        .segment "CODE"
ed_start:
        cld
        ldx     #$ff
        txs
        lda     WARMST
        bne     @warm
        jsr     ed_new_tables
@warm:  lda     #0
        sta     ENTDTD
        sta     LISTDTD
        lda     #10
        sta     PTABW
        jsr     ex_closeall     ; close IOCB 7 ... 1
        jsr     EXEC_CLR
        ; fall into ED_READY

ED_READY:
        cld
        lda     #0
        sta     OUTCH
        lda     ENTDTD          ; ENTER goes on reading without READY
        bne     ED_EDIT
        jsr     ed_print_inline
        .byte   EOL, "READY", EOL, 0

; Read a line and store it, or run it when it has no number.
ED_EDIT:                        ; (OUTCH is 0: ED_READY set it)
        ldx     #$ff
        txs
        ldx     ENTDTD
        jsr     ed_getline
        bpl     @got
        tya
        ldx     ENTDTD
        beq     @err
        pha                     ; the ENTER file ends (or fails): back to E:
        jsr     ed_close7
        pla
        cmp     #136
        beq     ED_READY
@err:   jmp     ED_ERROR
@got:   lda     #$80            ; errors while the line is entered name no line and
        sta     EDITING         ; are not trapped
        lda     #0
        ldx     #$80
        jsr     ED_LINE
        jsr     tk_line
        ldy     #2
        lda     (LOMEM),y
        cmp     #3
        bne     @store
        dey
        lda     (LOMEM),y
        bmi     ED_EDIT         ; an empty direct line
@store: jsr     ed_store
        ldy     #1
        lda     (LOMEM),y
        bpl     ED_EDIT
        lsr     EDITING
        jmp     EXEC_DIRECT

; A line (up to 128 bytes) read into LBUFF through IOCB X (ed_getline): CIO's status in Y
; and N. ed_lbuff: IOCB X's buffer is LBUFF.
ed_getline:
        lda     #GETREC
        sta     ICCOM,x
        lda     #$80
        sta     ICBLL,x
        lda     #0
        sta     ICBLH,x
        jsr     ed_lbuff
        jmp     CIOV
; INBUFF = LBUFF, CIX = 0: the text there is read from its start.
ed_lbuffcix:
        jsr     LDBUFA
        lda     #0
        sta     CIX
        rts
ed_lbuff:
        lda     #<LBUFF
        sta     ICBAL,x
        lda     #>LBUFF
        sta     ICBAH,x
        rts

; Put the tokenized line of the token buffer into the statement table: in place of the line
; with its number, or before the first line above it; a line of only its number deletes.
; STMCUR ends at the line (the direct line for a direct one).
ed_store:
        ldy     #0
        lda     (LOMEM),y
        pha
        iny
        lda     (LOMEM),y
        tax
        pla
        jsr     ED_LINE
        php                     ; carry clear: a line with this number is there
        ldy     #2
        lda     (LOMEM),y
        cmp     #3
        beq     @remove
        ldx     #STMCUR
        jsr     mm_expand_a     ; the line copied to the opened bytes (SRCP)
        ldy     MMSIZE
@copy:  dey
        lda     (LOMEM),y
        sta     (SRCP),y
        tya
        bne     @copy
@remove:
        plp
        bcs     @done
        ldy     #2              ; the old line follows: STMCUR past it, contracted back
        lda     (STMCUR),y
        sta     MMSIZE
        lda     #0
        sta     MMSIZE+1
        clc
        lda     STMCUR
        adc     MMSIZE
        sta     STMCUR
        bcc     @c
        inc     STMCUR+1
@c:     ldx     #STMCUR
        jsr     MM_CONTRACT
@done:  ldy     #2              ; STMCUR from past the stored line back to it
        lda     (LOMEM),y
        cmp     #3
        beq     @rts
        sta     ZC
        sec
        lda     STMCUR
        sbc     ZC
        sta     STMCUR
        bcs     @rts
        dec     STMCUR+1
@rts:   rts

; STMCUR = the line numbered A (low) X (high), or the first line above it (carry set).
ED_LINE:
        sta     ZC
        stx     ZC+1
        lda     STMTAB
        sta     STMCUR
        lda     STMTAB+1
        sta     STMCUR+1
@next:  ldy     #1
        lda     (STMCUR),y
        bmi     @above          ; the direct line ends the table
        cmp     ZC+1
        bne     @cmp
        dey
        lda     (STMCUR),y
        cmp     ZC
        beq     @found
@cmp:   bcs     @above
        ldy     #2
        lda     (STMCUR),y
        clc
        adc     STMCUR
        sta     STMCUR
        bcc     @next
        inc     STMCUR+1
        bne     @next
@above: lda     ZC+1            ; the direct line itself is found exactly
        eor     #$80
        ora     ZC
        bne     @set
@found: clc
        rts
@set:   sec
        rts

; ---- NEW: empty tables, as after a cold start.
ST_NEW:
        jsr     ed_new_tables
        jsr     EXEC_CLR
        jmp     ED_READY

ed_new_tables:
        lda     MEMLO
        sta     LOMEM
        lda     MEMLO+1
        sta     LOMEM+1
        ldx     #0              ; VNTP ... BMEMTOP: 256 bytes (the token buffer) and more
        ldy     #0              ; above LOMEM
@p:     clc
        lda     LOMEM
        adc     ed_offsets,y
        sta     VNTP,x
        lda     LOMEM+1
        adc     #1
        sta     VNTP+1,x
        inx
        inx
        iny
        cpy     #8
        bne     @p
        jsr     mm_appmhi
        ldy     #0
        tya
        sta     (VNTP),y        ; the name table's end
        sta     (STMTAB),y      ; the direct line: 32768, 3 bytes
        iny
        lda     #$80
        sta     (STMTAB),y
        iny
        lda     #3
        sta     (STMTAB),y
        rts

; VNTP, VNTD; VVTP, STMTAB, STMCUR past the name table's $00; STARP, RUNSTK, BMEMTOP past
; the direct line.
ed_offsets:
        .byte   0, 0, 1, 1, 1, 4, 4, 4

; ---- Errors: "ERROR-  nn" and " AT LINE n" for a program line, then READY.
ED_ERROR:
        ldx     #$ff
        txs
        sta     ERRSAVE
        jsr     ed_close7
        lda     #0
        sta     OUTCH
        ldy     #1              ; STOPLN = STMCUR's line number
        lda     (STMCUR),y
        jsr     ex_stopln
        lda     COLCRS          ; on a line of its own
        cmp     LMARGN
        beq     @bol
        lda     #EOL
        jsr     ed_put
@bol:   jsr     ed_print_inline
        .byte   "ERROR-  ", 0
        lda     ERRSAVE
        ldx     #0
        jsr     ED_PRINTINT
        lda     STOPLN+1
ed_atline:                      ; N clear: " AT LINE " and STOPLN; then EOL and READY
        bmi     @eol
        jsr     ed_print_inline
        .byte   " AT LINE ", 0
        lda     STOPLN
        ldx     STOPLN+1
        jsr     ED_PRINTINT
@eol:   lda     #EOL
        jsr     ed_put
        jmp     ED_READY

; Close IOCB 7 when LIST or ENTER used it; both go back to E:.
ed_close7:
        lda     ENTDTD
        ora     LISTDTD
        beq     @none
        jsr     io_close7
@none:  lda     #0
        sta     ENTDTD
        sta     LISTDTD
        rts

io_close7:
        ldx     #$70
        jmp     ex_close

; ---- Output through the IOCB in OUTCH (0: E:); keeps A, X and Y. An I/O error ends in
; ED_ERROR with its status.
ed_put:
        stx     PUTX
        sty     PUTY
        ldx     OUTCH
ed_putx:                        ; A through IOCB X (X and Y saved in PUTX, PUTY)
        sta     PUTA
        lda     #PUTCHR
        sta     ICCOM,x
        lda     #0
        sta     ICBLL,x
        sta     ICBLH,x
        lda     PUTA
        sta     LASTCH
        jsr     CIOV
        bpl     @ok
        tya
        jmp     ed_fail
@ok:    ldx     PUTX
        ldy     PUTY
        lda     PUTA
        rts

; Print the text after the jsr up to its 0 byte; return after it.
ed_print_inline:
        pla
        sta     TMP
        pla
        sta     TMP+1
@l:     inc     TMP
        bne     @g
        inc     TMP+1
@g:     ldy     #0
        lda     (TMP),y
        beq     @end
        jsr     ed_put
        bne     @l
@end:   lda     TMP+1
        pha
        lda     TMP
        pha
        rts

; Print the unsigned number A (low) X (high) through OUTCH.
ED_PRINTINT:
        sta     FR0
        stx     FR0+1
        jsr     IFP
; Print FR0 as FASC writes it.
ed_print_fasc:
        jsr     FASC
        ldy     #0
@l:     lda     (INBUFF),y
        pha
        and     #$7f
        jsr     ed_put
        iny
        pla
        bpl     @l
        rts

; Error A: while a line is entered ED_ERROR, else the runtime's EX_ERROR (TRAP first).
ed_fail:
        bit     EDITING
        bmi     @edit
        jmp     EX_ERROR
@edit:  jmp     ED_ERROR

; ---- Memory moves: see basic.inc. mm_expand_a: MM_EXPAND of A bytes.
mm_expand_a:
        sta     MMSIZE
        lda     #0
        sta     MMSIZE+1
MM_EXPAND:
        jsr     mm_room
        jsr     mm_count        ; SRCP = the block's start, CNT = its length
        clc
        lda     SRCP
        adc     MMSIZE
        sta     DSTP
        lda     SRCP+1
        adc     MMSIZE+1
        sta     DSTP+1
        jsr     mm_move
@adjust:
@add:   clc
        lda     0,x
        adc     MMSIZE
        sta     0,x
        lda     1,x
        adc     MMSIZE+1
        sta     1,x
        inx
        inx
        cpx     #BMEMTOP+2
        bne     @add
mm_appmhi:
        lda     BMEMTOP
        sta     APPMHI
        lda     BMEMTOP+1
        sta     APPMHI+1
        rts

MM_CONTRACT:
        jsr     mm_count
        sec
        lda     SRCP
        sbc     MMSIZE
        sta     DSTP
        lda     SRCP+1
        sbc     MMSIZE+1
        sta     DSTP+1
        jsr     mm_move
@adjust:
@sub:   sec
        lda     0,x
        sbc     MMSIZE
        sta     0,x
        lda     1,x
        sbc     MMSIZE+1
        sta     1,x
        inx
        inx
        cpx     #BMEMTOP+2
        bne     @sub
        beq     mm_appmhi

; Error 2 unless BMEMTOP + MMSIZE stays below the OS's MEMTOP; X kept.
mm_room:
        clc
        lda     BMEMTOP
        adc     MMSIZE
        sta     ZB
        lda     BMEMTOP+1
        adc     MMSIZE+1
        bcs     @full
        tay
        lda     ZB
        cmp     MEMTOP
        tya
        sbc     MEMTOP+1
        bcc     @room
@full:  lda     #ERR_MEM
        jmp     ed_fail
@room:  rts

; SRCP = the address pointer X holds, CNT = BMEMTOP minus it.
mm_count:
        lda     0,x
        sta     SRCP
        sec
        lda     BMEMTOP
        sbc     0,x
        sta     CNT
        lda     1,x
        sta     SRCP+1
        lda     BMEMTOP+1
        sbc     1,x
        sta     CNT+1
        rts

; The runtime's move (it picks the safe direction); X kept.
mm_move:
        txa
        pha
        jsr     ex_move
        pla
        tax
        rts

; ---- The cartridge's vectors: start, present (0), flags (boot the disk, then start), init.
        .segment "VECTORS"
        .word   ed_start
        .byte   0, $05
        .word   ed_init
        .segment "CODE"
ed_init:
        rts
