; The runtime's statement loop: it runs the statements of the line at STMCUR one after the
; other (each begins with the offset of the next and its token), the program's lines in
; order; flow statements (GOTO, GOSUB, FOR/NEXT, IF, ON, TRAP ...) set STMCUR and NXTSTD.
; Run-time errors go to a TRAP line or to the editor's error display. Also the statements
; of flow and memory: LET, DIM, POKE, END, STOP, CONT, CLR, RUN, DEG, RAD, BYE, DOS.
;
; The runtime stack grows from RUNSTK to BMEMTOP: a GOSUB entry is 4 bytes (0, the line
; number, the offset of the statement after it); a FOR entry is 16: the limit and the step
; (6 bytes each) under the same 4 bytes with the loop variable's token in place of the 0.

        .include "exec.inc"

        .export EXEC_RUN, EXEC_DIRECT, EXEC_CONT, EXEC_CLR, EX_ERROR, ex_stopln

; ---------------------------------------------------------------------------------------
EXEC_RUN:
        jsr     st_clr
        lda     #0              ; STMCUR = the first line
        tax
        jsr     ED_LINE
ex_runline:
        lda     #3
ex_runat:                       ; the statement at offset A of STMCUR's line
        ldx     #1
        bne     ex_flag

EXEC_DIRECT:
        lda     #3
        ldx     #0
ex_flag:
        stx     RUNFLG
        sta     NXTSTD
ex_enter:
        ldx     #$ff            ; the loop runs on an empty stack: errors go back to it
        txs
        stx     EXSP
        stx     BRKKEY
        ldy     #1              ; a program run onto the direct line has ended
        lda     (STMCUR),y
        bpl     ex_next
        lda     RUNFLG
        beq     ex_next
        jmp     st_end

; STINDEX = NXTSTD; the next statement, or the next line at the end of this one.
ex_next:
        lda     BRKKEY
        beq     ex_break
        lda     NXTSTD
        sta     STINDEX
        ldy     #2
        cmp     (STMCUR),y
        bcs     ex_nextline
        tay
        lda     (STMCUR),y
        sta     NXTSTD
        iny
        lda     (STMCUR),y
        iny
        sty     STINDEX
        asl
        tax
        lda     #0
        sta     ARGSP
        jsr     ex_dispatch
ex_stmtdone:
        jmp     ex_next
ex_dispatch:
        cpx     #S_COUNT*2
        bcs     st_garbage
        lda     stmt_table+1,x
        pha
        lda     stmt_table,x
        pha
        rts

ex_nextline:
        ldy     #1
        lda     (STMCUR),y
        bmi     @direct         ; the direct line is done
        iny
        lda     (STMCUR),y
        clc
        adc     STMCUR
        sta     STMCUR
        bcc     @same
        inc     STMCUR+1
@same:  lda     #3
        sta     NXTSTD
        ldy     #1
        lda     (STMCUR),y
        bpl     ex_next
        jmp     st_end          ; the program ran onto the direct line: it has ended
@direct:
        jmp     ED_READY

ex_break:
        lda     #$ff
        sta     BRKKEY
        jmp     st_stop

; The common errors, each an entry that loads its number.
ex_valerr:
        lda     #ERR_VALUE
        .byte   $2c
ex_dimerr:
        lda     #ERR_DIM
        .byte   $2c
ex_lenerr:
        lda     #ERR_STRLEN
        .byte   $2c
ex_inerr:
        lda     #ERR_INPUT
        .byte   $2c
ex_fperr:
        lda     #ERR_FP
        .byte   $2c
st_garbage:
        lda     #ERR_GARBAGE
        ; fall into ex_error

; ---------------------------------------------------------------------------------------
; A run-time error, its number in A: to the TRAP line if one is set (TRAP is then off),
; otherwise to the editor's error display. STOPLN and ERRSAVE get the line and number.
EX_ERROR:
ex_error:
        sta     ERRSAVE
        ldx     EXSP
        txs
        jsr     ex_setstop
        lda     TRAPLN+1
        bmi     @show
        tax
        lda     #$80
        sta     TRAPLN+1
        lda     TRAPLN
        jsr     ED_LINE
        bcc     @go
        lda     #ERR_NOLINE
        bne     ex_error
@go:    jmp     ex_runline
@show:  lda     ERRSAVE
        jmp     ED_ERROR

; STOPLN = the number of STMCUR's line unless it is the direct line.
ex_setstop:
        ldy     #1
        lda     (STMCUR),y
        bmi     ex_stopend
ex_stopln:                      ; (Y = 1, A the high byte)
        sta     STOPLN+1
        dey
        lda     (STMCUR),y
        sta     STOPLN
ex_stopend:
        rts

; ---------------------------------------------------------------------------------------
; The statements by token, each as its address - 1 (entered by RTS).
        .macro  st addr
        .word   addr-1
        .endmacro
stmt_table:
        st      st_rem          ; REM
        st      st_rem          ; DATA
        st      st_input
        st      st_color
        st      ST_LIST
        st      ST_ENTER
        st      st_let          ; LET
        st      st_if
        st      st_for
        st      st_next
        st      st_goto         ; GOTO
        st      st_goto         ; GO TO
        st      st_gosub
        st      st_trap
        st      BLKBDV          ; BYE: the OS's power-up display
        st      EXEC_CONT
        st      st_dim          ; COM
        st      st_close
        st      st_clr
        st      st_deg
        st      st_dim
        st      st_end
        st      ST_NEW
        st      st_open
        st      ST_LOAD
        st      ST_SAVE
        st      st_status
        st      st_note
        st      st_point
        st      st_xio
        st      st_on
        st      st_poke
        st      st_print
        st      st_rad
        st      st_read
        st      st_restore
        st      st_return
        st      st_run
        st      st_stop
        st      st_pop
        st      st_print        ; ?
        st      st_get
        st      st_put
        st      st_graphics
        st      st_plot
        st      st_position
        st      st_dos
        st      st_drawto
        st      st_setcolor
        st      st_locate
        st      st_sound
        st      st_lprint
        st      ST_CSAVE
        st      ST_CLOAD
        st      st_let          ; the implied LET
        st      st_garbage      ; a line with a syntax error

st_rem: rts

; ---------------------------------------------------------------------------------------
; GOTO n; GO TO n.
st_goto:
        jsr     EX_EVAL_INT
ex_goto:                        ; to the line whose number is in FR0
        lda     STMCUR          ; kept for the error message when there is none
        pha
        lda     STMCUR+1
        pha
        lda     FR0
        ldx     FR0+1
        bmi     @none
        jsr     ED_LINE
        bcs     @none
        pla
        pla
        lda     #1
        sta     RUNFLG
        lda     #3
        sta     NXTSTD
        rts
@none:  pla
        sta     STMCUR+1
        pla
        sta     STMCUR
        lda     #ERR_NOLINE
        jmp     ex_error

; ON e GOTO/GOSUB n1, n2 ...: the e-th line; past the list (or 0) the next statement.
st_on:  jsr     ex_evalbyte
        lda     FR0
        pha
        jsr     ex_gettok       ; GOTO or GOSUB
        pha
@item:  tsx
        dec     $0102,x
        bmi     @done           ; 0: no line
        jsr     EX_EVAL_INT
        tsx
        lda     $0102,x
        beq     @go
        jsr     ex_gettok
        cmp     #T_COMMA
        beq     @item
@done:  pla
        pla
        rts
@go:    pla
        tax
        pla
        cpx     #T_ONGOSUB
        bne     ex_goto
        beq     ex_gosub

; GOSUB n: an entry for the statement after it, then GOTO.
st_gosub:
        jsr     EX_EVAL_INT
ex_gosub:
        lda     #0
        jsr     ex_pushentry
        jmp     ex_goto

; The 4-byte entry (A its type, then the line and NXTSTD) on the runtime stack.
ex_pushentry:
        pha
        lda     #4
        jsr     ex_stackroom
        pla
        ldy     #0
        sta     (BMEMTOP),y
        lda     (STMCUR),y
        iny
        sta     (BMEMTOP),y
        lda     (STMCUR),y
        iny
        sta     (BMEMTOP),y
        iny
        lda     NXTSTD
        sta     (BMEMTOP),y
        lda     #4
; BMEMTOP (and APPMHI) up by A.
ex_stackup:
        clc
        adc     BMEMTOP
        sta     BMEMTOP
        bcc     @same
        inc     BMEMTOP+1
@same:  jmp     mm_appmhi

; Error 2 unless A more bytes fit above BMEMTOP (below the OS's MEMTOP).
ex_stackroom:
        clc
        adc     BMEMTOP
        tax
        lda     BMEMTOP+1
        adc     #0
        cpx     MEMTOP
        sbc     MEMTOP+1
        bcs     @full
        rts
@full:  lda     #ERR_MEM
        jmp     ex_error

; BMEMTOP down by A.
ex_stackdown:
        eor     #$ff
        sec
        adc     BMEMTOP
        sta     BMEMTOP
        bcs     @same
        dec     BMEMTOP+1
@same:  jmp     mm_appmhi

; T1 = BMEMTOP - 4 (the top entry's header); carry set and Z when the stack is empty,
; A its type otherwise.
ex_topentry:
        lda     BMEMTOP
        cmp     RUNSTK
        bne     @some
        lda     BMEMTOP+1
        cmp     RUNSTK+1
        bne     @some
        sec
        rts
@some:  lda     BMEMTOP
        sec
        sbc     #4
        sta     T1
        lda     BMEMTOP+1
        sbc     #0
        sta     T1+1
        ldy     #0
        lda     (T1),y
        clc
        rts

; The top entry removed (16 bytes for FOR, 4 for GOSUB).
ex_dropentry:
        ldy     #0
        lda     (T1),y
        beq     @four
        lda     #16
        .byte   $2c
@four:  lda     #4
        jmp     ex_stackdown

; Back to the line and statement of the header at T1; error 15 when the line is gone.
ex_resume:
        ldy     #3
        lda     (T1),y
        sta     NXTSTD
        ldy     #1
        lda     (T1),y
        sta     ETMP+1
        iny
        lda     (T1),y
        tax
        ldy     #1
        cmp     (STMCUR),y      ; the line being run: no search
        bne     @find
        dey
        lda     ETMP+1
        cmp     (STMCUR),y
        beq     @ok
@find:  lda     ETMP+1
        jsr     ED_LINE
        bcs     @gone
@ok:    rts
@gone:  lda     #ERR_DELETED
        jmp     ex_error

; RETURN: FOR entries above the GOSUB's are dropped.
st_return:
        jsr     ex_topentry
        bcs     @none
        beq     @gosub
        jsr     ex_dropentry
        jmp     st_return
@gosub: jsr     ex_resume
        lda     #4
        bne     ex_stackdown
@none:  lda     #ERR_RETURN
        jmp     ex_error

; ---------------------------------------------------------------------------------------
; FOR v = start TO limit [STEP s]. An entry of the same variable (and all above it) goes.
st_for:
        jsr     ex_peek
        pha
        jsr     st_let
        inc     STINDEX         ; TO
        jsr     ex_eval
        jsr     ex_peek
        cmp     #T_STEP
        bne     @one
        inc     STINDEX
        jsr     ex_eval
        jmp     @drop
@one:   lda     #1
        jsr     ex_pushbool
@drop:  lda     BMEMTOP         ; an older loop of this variable ends, with all above it
        ldx     BMEMTOP+1
@scan:  sec                     ; T1 = the header below XA
        sbc     #4
        sta     T1
        bcs     @h
        dex
@h:     stx     T1+1
        cmp     RUNSTK
        txa
        sbc     RUNSTK+1
        bcc     @push           ; the bottom of the stack
        ldy     #0
        lda     (T1),y
        beq     @push           ; a GOSUB: the search stops there
        tsx
        cmp     $0101,x
        php
        lda     T1              ; XA = the entry's start
        sbc     #12
        ldx     T1+1
        bcs     @s
        dex
@s:     plp
        bne     @scan
        sta     BMEMTOP
        stx     BMEMTOP+1
@push:  lda     #16
        jsr     ex_stackroom
        ldy     #11             ; the limit, then the step, from the argument stack
@copy:  cpy     #6
        bcs     @step
        lda     ARGSTK+2,y
        bcc     @put
@step:  lda     ARGSTK+4,y
@put:   sta     (BMEMTOP),y
        dey
        bpl     @copy
        lda     #12
        jsr     ex_stackup
        pla
        jmp     ex_pushentry

; NEXT v: the variable steps; the loop goes on while it has not passed the limit.
st_next:
        jsr     ex_gettok
        sta     ETMP
@find:  jsr     ex_topentry
        bcs     @nofor
        beq     @nofor
        lda     ETMP
        cmp     (T1),y
        beq     @found
        jsr     ex_dropentry
        jmp     @find
@nofor: lda     #ERR_NOFOR
        jmp     ex_error
@found: lda     T1              ; the limit and the step to PW_B and PW_C
        sec
        sbc     #12
        sta     T2
        lda     T1+1
        sbc     #0
        sta     T2+1
        ldy     #11
@copy:  lda     (T2),y
        sta     PW_B,y
        dey
        bpl     @copy
        lda     ETMP
        jsr     ex_varptr
        jsr     ex_loadvar
        jsr     fp_run
        .byte   FP_L1+N_C, O_ADD, FP_END
        jsr     ex_storevar
        jsr     fp_run
        .byte   FP_L1+N_B, FP_END
        jsr     ex_fcmp         ; 1 below, 2 equal, 4 above the limit
        bit     PW_C            ; a rising loop ends above the limit, a falling one below
        bmi     @down
        and     #4
        bne     @done
        beq     @loop
@down:  and     #1
        bne     @done
@loop:  jmp     ex_resume
@done:  lda     #16
        jmp     ex_stackdown

; The variable at VPTR to FR0, and FR0 stored there.
ex_loadvar:
        ldy     #2
@l:     lda     (VPTR),y
        sta     FR0-2,y
        iny
        cpy     #8
        bne     @l
        rts
ex_storevar:
        ldy     #2
@l:     lda     FR0-2,y
        sta     (VPTR),y
        iny
        cpy     #8
        bne     @l
        rts

; POP: the top entry dropped.
st_pop: jsr     ex_topentry
        bcs     @done
        jmp     ex_dropentry
@done:  rts

; ---------------------------------------------------------------------------------------
; IF e THEN n / IF e THEN statements: false goes to the next line.
st_if:  jsr     ex_evalnum
        inc     STINDEX         ; THEN
        lda     FR0
        beq     @false
        lda     STINDEX
        cmp     NXTSTD
        bcs     @done
        jsr     ex_peek
        cmp     #T_NUM
        bne     @done
        jmp     st_goto
@false: ldy     #2
        lda     (STMCUR),y
        sta     NXTSTD
@done:  rts

; TRAP n.
st_trap:
        jsr     EX_EVAL_INT
        lda     FR0
        sta     TRAPLN
        lda     FR0+1
        sta     TRAPLN+1
        rts

; ---------------------------------------------------------------------------------------
; LET v = e; LET a$ = s$ (also the implied LET).
st_let: jsr     ex_tokkind
        bmi     let_string
        txa
        jsr     ex_numtarget
        inc     STINDEX         ; =
        lda     T1
        pha
        lda     T1+1
        pha
        jsr     ex_evalnum
        pla
        sta     T1+1
        pla
        sta     T1
ex_storefr0:                    ; FR0 to the 6 bytes at T1
        ldy     #5
@l:     lda     FR0,y
        sta     (T1),y
        dey
        bpl     @l
        rts
let_string:
        txa
        jsr     ex_strtarget
        inc     STINDEX         ; =
        jsr     EX_EVAL_STRING
        jmp     ex_strstore

; X = the variable token (ex_tokkind: X = the next token): VPTR its entry, A (and N) its
; type.
ex_tokkind:
        jsr     ex_gettok
        tax
ex_varkind:
        txa
        jsr     ex_varptr
        ldy     #0
        lda     (VPTR),y
        rts

; POKE a, v.
st_poke:
        jsr     EX_EVAL_INT
        lda     FR0
        pha
        lda     FR0+1
        pha
        inc     STINDEX
        jsr     ex_evalbyte
        pla
        sta     T1+1
        pla
        sta     T1
        lda     FR0
        ldy     #0
        sta     (T1),y
        rts

; DIM a(n[,m]), s$(n) ...: the room opened at RUNSTK (the runtime stack moves up).
dim_bad:
        jmp     ex_dimerr
st_dim: jsr     ex_gettok
        pha
        lda     #0
        jsr     ex_subs         ; T1 = n, T2 = m
        pla
        tax
        jsr     ex_varkind
        lsr
        bcs     dim_bad         ; dimensioned already
        ldy     #2              ; its offset from STARP
        lda     RUNSTK
        sec
        sbc     STARP
        sta     (VPTR),y
        iny
        lda     RUNSTK+1
        sbc     STARP+1
        sta     (VPTR),y
        ldx     #0
        lda     (VPTR,x)
        bmi     @string
        inc     T1              ; the sizes + 1 at +4 and +6
        bne     @n1
        inc     T1+1
@n1:    inc     T2
        bne     @n2
        inc     T2+1
@n2:    ldy     #4
@dims:  lda     T1,x
        sta     (VPTR),y
        inx
        iny
        cpy     #8
        bne     @dims
        jsr     ex_mul16        ; elements x 6
        bcs     dim_bad
        jsr     ex_mul6
        bcs     dim_bad
        bcc     @open
@string:
        lda     T1              ; the DIM at +6, length 0 at +4
        ora     T1+1
        beq     dim_bad
        ldy     #4
        txa
        sta     (VPTR),y
        iny
        sta     (VPTR),y
        iny
        lda     T1
        sta     (VPTR),y
        iny
        lda     T1+1
        sta     (VPTR),y
@open:  lda     T1
        sta     MMSIZE
        lda     T1+1
        sta     MMSIZE+1
        ldx     #RUNSTK
        jsr     MM_EXPAND       ; the room at SRCP
        ldy     #0              ; dimensioned; the room cleared (numbers zero)
        lda     (VPTR),y
        ora     #1
        sta     (VPTR),y
        ldx     T1+1
        inx
        tya
@clr:   cpy     T1
        bne     @z
        dex
        beq     @next
@z:     sta     (SRCP),y
        iny
        bne     @clr
        inc     SRCP+1
        bne     @clr
@next:  jsr     ex_gettok
        cmp     #T_COMMA
        bne     @done
        jmp     st_dim
@done:  rts

; T1 = T1 x T2 (16 bits; ex_mul6: T1 x 6); carry set when it does not fit.
ex_mul6:
        lda     #6
        sta     T2
        lda     #0
        sta     T2+1
ex_mul16:
        lda     #0
        sta     CNT
        sta     CNT+1
        ldx     #16
@l:     asl     CNT
        rol     CNT+1
        bcs     @over
        asl     T1
        rol     T1+1
        bcc     @n
        lda     CNT
        adc     T2              ; the carry is clear
        sta     CNT
        lda     CNT+1
        adc     T2+1
        sta     CNT+1
        bcs     @over
@n:     dex
        bne     @l
        lda     CNT
        sta     T1
        lda     CNT+1
        sta     T1+1
        clc
@over:  rts

; ---------------------------------------------------------------------------------------
; END: files closed, sound off, READY. STOP: "STOPPED AT LINE n", READY.
st_end: jsr     ex_setstop
        jsr     ex_closeall
        jsr     ex_quiet
        jmp     ED_READY

st_stop:
        jsr     ex_setstop
        jsr     ed_print_inline
        .byte   "STOPPED", 0
        ldy     #1
        lda     (STMCUR),y      ; N set for the direct line: no line number
        jmp     ed_atline
        .import ed_print_inline, ed_atline, mm_appmhi

; CONT: on from the line after the one stopped at.
EXEC_CONT:
        lda     STOPLN
        ldx     STOPLN+1
        jsr     ED_LINE
        lda     #3
        bcs     @here           ; gone: the line above it
        ldy     #2              ; found: past its end, so on at the next line
        lda     (STMCUR),y
@here:  jmp     ex_runat

; EXEC_CLR: no variable dimensioned, no strings, arrays or stack entries, TRAP off; numbers
; keep their values (LOAD comes here with the values the program was saved with; the
; editor's cold start and NEW with empty tables). ex_clrall, for CLR and RUN: numbers zero.
EXEC_CLR:
        lda     #0
        .byte   $2c
ex_clrall:
        lda     #$ff
        sta     ETMP+1
        lda     VVTP
        sta     T1
        lda     VVTP+1
        sta     T1+1
@var:   lda     T1
        cmp     STMTAB
        lda     T1+1
        sbc     STMTAB+1
        bcs     @mem
        ldy     #0
        lda     (T1),y
        and     #$fe
        sta     (T1),y
        ora     ETMP+1          ; a string or an array, or CLR: its six bytes zero
        beq     @skip
        lda     #0
        ldy     #2
@z:     sta     (T1),y
        iny
        cpy     #8
        bne     @z
@skip:  lda     T1
        clc
        adc     #8
        sta     T1
        bcc     @var
        inc     T1+1
        bne     @var
@mem:   lda     #$80            ; TRAP off
        sta     TRAPLN+1
        lda     STARP
        sta     RUNSTK
        sta     BMEMTOP
        lda     STARP+1
        sta     RUNSTK+1
        sta     BMEMTOP+1
        jmp     mm_appmhi

; CLR: also READ from the first DATA again.
st_clr: jsr     ex_clrall
        lda     #0
        sta     DATALN
        sta     DATALN+1
        sta     DATAD
        rts

; RUN [file]: the file loaded first.
st_run: jsr     ex_atend
        beq     @run
        jsr     FL_LOAD
@run:   jmp     EXEC_RUN

.if WITH_TRIG
st_deg: lda     #6
        .byte   $2c
st_rad: lda     #0
        sta     DEGFLG
        rts
.else
st_deg  = st_rem                ; only SIN, COS and ATN read DEGFLG
st_rad  = st_rem
.endif

st_dos: jsr     ex_closeall
        jmp     (DOSVEC)
