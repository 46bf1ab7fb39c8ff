; LIST: lines turned back into text, to E: or to a file or device named first.
;   LIST [file,] [first [, last]]

        .include "basic.inc"
        .include "editor.inc"

        .export ls_open_name, ls_open, ls_io_error, ls_iocb7
        .import ed_put, ed_print_fasc, tk_letter, tk_name_stmt, tk_name_op, tk_name_walk, io_close7, ed_fail
        .import ed_new_tables, ex_tolbuff, ex_peek, ex_atend, ex_varkind

        .segment "CODE"
ST_LIST:
        lda     #0
        sta     LLO
        sta     LLO+1
        lda     #$ff            ; (the direct line ends the listing before)
        sta     LHI
        sta     LHI+1
        jsr     ls_token
        cmp     #T_STR
        beq     @file
        cmp     #T_VAR
        bcc     @range
        tax
        jsr     ex_varkind
        bpl     @range
@file:  lda     #8              ; a file name: the listing goes there
        jsr     ls_open_name
        lda     #$70
        sta     LISTDTD
        jsr     ls_token
        cmp     #T_COMMA
        bne     @range
        inc     STINDEX
@range: jsr     ex_atend
        beq     @go
        jsr     EX_EVAL_INT
        lda     FR0
        sta     LLO
        sta     LHI
        lda     FR0+1
        sta     LLO+1
        sta     LHI+1
        jsr     ls_token
        cmp     #T_COMMA
        bne     @go
        inc     STINDEX
        jsr     EX_EVAL_INT
        lda     FR0
        sta     LHI
        lda     FR0+1
        sta     LHI+1
@go:    lda     LISTDTD
        sta     OUTCH
        lda     STMTAB          ; LSPTR walks the lines; STMCUR stays at the LIST, for
        sta     LSPTR           ; an error's line number
        lda     STMTAB+1
        sta     LSPTR+1
@line:  ldy     #1
        lda     (LSPTR),y
        bmi     @end            ; the direct line
        cmp     LHI+1
        bne     @cmp
        dey
        lda     (LSPTR),y
        cmp     LHI
        beq     @low
@cmp:   bcs     @end
@low:   ldy     #0              ; lines below the first are passed over
        lda     (LSPTR),y
        cmp     LLO
        iny
        lda     (LSPTR),y
        sbc     LLO+1
        bcc     @skip
        jsr     ls_line
@skip:  ldy     #2
        lda     (LSPTR),y
        clc
        adc     LSPTR
        sta     LSPTR
        bcc     @line
        inc     LSPTR+1
        bne     @line
@end:   lda     LISTDTD
        beq     @screen
        jsr     io_close7
@screen:
        lda     #0
        sta     LISTDTD
        sta     OUTCH
        rts

ls_token = ex_peek              ; A = the operand token at STINDEX


; Open IOCB 7 (mode A: 4 read, 8 write) on the file name of the string at STINDEX
; (ls_open_name, the name copied to LBUFF) or on the name at X (low), Y (high) ended by
; EOL (ls_open); an error closes it and is reported (ls_io_error).
ls_open_name:
        pha
        jsr     EX_EVAL_STRING
        jsr     ex_tolbuff
        pla
        ldx     #<LBUFF
        ldy     #>LBUFF
ls_open:
        stx     ZA
        sty     ZA+1
        pha
        jsr     io_close7
        lda     #OPEN
        jsr     ls_iocb7
        pla
        sta     ICAX1,x
        lda     #0
        sta     ICAX2,x
        jsr     CIOV
        bpl     ls_ok
; Close IOCB 7 and report status Y (ed_fail); a LOAD that failed half way leaves empty
; tables.
ls_io_error:
        tya
        pha
        jsr     io_close7
        lda     LOADFLG
        beq     @report
        lda     #0
        sta     LOADFLG
        jsr     ed_new_tables
        jsr     EXEC_CLR
@report:
        pla
        jmp     ed_fail
ls_ok:  rts

; IOCB 7 (X = $70) set for command A on the buffer at ZA.
ls_iocb7:
        ldx     #$70
        sta     ICCOM,x
        lda     ZA
        sta     ICBAL,x
        lda     ZA+1
        sta     ICBAH,x
        rts

; ---- One line at LSPTR as text: its number, a blank, its statements, $9B.
ls_line:
        ldy     #2
        lda     (LSPTR),y
        sta     LLEN
        dey
        lda     (LSPTR),y
        tax
        dey
        lda     (LSPTR),y
        jsr     ED_PRINTINT
        lda     #' '
        jsr     ed_put
        ldy     #3
@stmt:  cpy     LLEN
        bcs     @eol
        sty     ZC
        lda     (LSPTR),y      ; the statement's end: past its start, or the line ends
        sta     LEND
        cmp     ZC
        beq     @eol
        bcc     @eol
        iny
        lda     (LSPTR),y
        iny
        sty     LIDX
        cmp     #S_ILET
        beq     @ops
        cmp     #S_COUNT
        bcs     @eol            ; no statement of ours
        pha
        jsr     tk_name_stmt
        jsr     ls_name
        pla
        cmp     #S_DATA+1
        bcc     @raw
        cmp     #S_ERROR
        bne     @blank
        jsr     ed_put_blank
        jsr     ed_put_blank
@raw:   jsr     ed_put_blank
        ldy     LIDX
@rl:    cpy     LLEN
        bcs     @eol
        lda     (LSPTR),y
        cmp     #EOL
        beq     @eol
        jsr     ed_put
        iny
        bne     @rl
@blank: jsr     ls_peek         ; a blank before the operands, if any
        cmp     #T_EOS
        beq     @ops
        cmp     #T_EOL
        beq     @ops
        jsr     ed_put_blank
@ops:   ldy     LIDX
        cpy     LEND
        bcs     @next
        cpy     LLEN
        bcs     @eol
        lda     (LSPTR),y
        iny
        sty     LIDX
        jsr     ls_token_text
        jmp     @ops
@next:  ldy     LEND
        jmp     @stmt
@eol:   lda     #EOL
        jmp     ed_put

ed_put_blank:
        lda     #' '
        jmp     ed_put

ls_peek:
        ldy     LIDX
        lda     (LSPTR),y
        rts

; One operand token A (LIDX past it).
ls_token_text:
        cmp     #T_VAR
        bcs     @var
        cmp     #T_NUM
        beq     @num
        cmp     #T_STR
        beq     @str
        cmp     #T_EOL
        beq     @rts2
        cmp     #T_COUNT
        bcc     @op
@rts2:
@rts:   rts
@op:    pha
        jsr     tk_name_op
        pla
        cmp     #F_STR          ; operator words stand between blanks
        bcs     ls_name
        ldy     #0
        lda     (ZA),y
        and     #$7f
        jsr     tk_letter
        bcs     ls_name
        lda     LASTCH
        cmp     #' '
        beq     @word
        jsr     ed_put_blank
@word:  jsr     ls_name
        jmp     ed_put_blank
@num:   ldx     #0
        ldy     LIDX
@n:     lda     (LSPTR),y
        sta     FR0,x
        iny
        inx
        cpx     #6
        bne     @n
        sty     LIDX
        jmp     ed_print_fasc
@str:   lda     #'"'
        jsr     ed_put
        ldy     LIDX
        lda     (LSPTR),y
        tax
@s:     iny
        txa
        beq     @q
        lda     (LSPTR),y
        jsr     ed_put
        dex
        jmp     @s
@q:     sty     LIDX
        lda     #'"'
        jmp     ed_put
@var:   and     #$7f
        ldx     VNTP
        ldy     VNTP+1
        jsr     tk_name_walk
; Print the name at ZA (its last character has bit 7 set).
ls_name:
        ldy     #0
@l:     lda     (ZA),y
        beq     @rts            ; past the name table's end
        pha
        and     #$7f
        beq     @z
        jsr     ed_put
@z:     pla
        bmi     @rts
        iny
        bne     @l              ; at most 256 characters of a file's table
@rts:   rts
