; The runtime's expressions: operator precedence over the tokens of the line at STMCUR from
; STINDEX, the values on the argument stack (ARGSTK, 8 bytes an entry: the type, then the
; number, or a string's address, length and DIM). Precedence, highest first: string
; comparisons; unary minus and plus; ^; * and /; + and -; numeric comparisons; NOT; AND; OR.
; Operators of one level go left to right. Also variables, array elements, string slices
; and string assignment.

        .include "exec.inc"

        .export EX_EVAL_STRING, EX_EVAL_INT


; ---------------------------------------------------------------------------------------
; Tokens.
ex_peek:
        ldy     STINDEX
        lda     (STMCUR),y
        rts
ex_gettok:
        ldy     STINDEX
        inc     STINDEX
        lda     (STMCUR),y
        rts
; ---------------------------------------------------------------------------------------
; The argument stack. ex_push: FR0's six bytes with the type in A; ex_pushfr0 a number;
; ex_pop: the top entry to FR0, its type in A (N set for a string).
ex_pushchk:                     ; FR0 pushed unless the carry is set (an overflow: error 11)
        bcc     ex_pushfr0
        jmp     ex_fperr
ex_pushfr0:
        lda     #0
ex_push:
        ldx     ARGSP
        cpx     #ARGMAX
        bcs     @full
        sta     ARGSTK,x
        ldy     #0
@l:     lda     FR0,y
        sta     ARGSTK+2,x
        inx
        iny
        cpy     #6
        bne     @l
        inx
        inx
        stx     ARGSP
        rts
@full:  lda     #ERR_ARGSTK
        jmp     ex_error

ex_pop: lda     ARGSP
        sec
        sbc     #8
        sta     ARGSP
        tax
        ldy     #0
@l:     lda     ARGSTK+2,x
        sta     FR0,y
        inx
        iny
        cpy     #6
        bne     @l
        lda     ARGSTK-6,x
        rts

; Evaluations: ex_eval leaves the value on the stack; ex_evalnum (EX_EVAL_STRING) the
; value in FR0;
; EX_EVAL_INT its 16-bit integer in FR0 (error 3 outside 0-65535); ex_evalbyte 0-255.
ex_evalnum:
EX_EVAL_STRING:
        jsr     ex_eval
        jmp     ex_pop
EX_EVAL_INT:
        jsr     ex_eval
ex_popint:
        jsr     ex_pop
ex_fpi: jsr     FPI
        bcs     fpi_bad
        rts
ex_evalbyte:
        jsr     EX_EVAL_INT
        lda     FR0+1
        bne     fpi_bad
        rts
fpi_bad:
        jmp     ex_valerr

; ---------------------------------------------------------------------------------------
; The expression: operands and the operators binding at least as tightly as A (1 = all).
ex_eval:
        lda     #1
ex_expr:
        pha
        jsr     ex_primary
@loop:  jsr     ex_peek
        sec
        sbc     #T_LE
        cmp     #T_SEQ-T_LE+1
        bcs     @done
        tax
        lda     ex_prec,x
        beq     @done
        sta     ETMP
        pla
        pha
        cmp     ETMP
        beq     @take
        bcs     @done           ; binds less than asked for: the caller's
@take:  jsr     ex_gettok
        pha
        ldx     ETMP
        inx
        txa
        jsr     ex_expr         ; the right operand binds tighter
        pla
        jsr     ex_binop
        jmp     @loop
@done:  pla
        rts

; Binding strength of the tokens T_LE ... T_SEQ (0: not a binary operator).
ex_prec:
        .byte   4, 4, 4, 4, 4, 4        ; <= <> >= < > =
        .byte   7, 6, 5, 5, 6           ; ^ * + - /
        .byte   0, 1, 2                 ; NOT OR AND
        .byte   0, 0, 0, 0              ; ( ) = =
        .byte   9, 9, 9, 9, 9, 9        ; string comparisons
PREC_NOT   = 3
PREC_UNARY = 8

; The comparisons' outcomes that make them true (1 below, 2 equal, 4 above).
ex_relmask:
        .byte   3, 5, 6, 1, 4, 2

; One operand: constant, variable, function, parenthesis or unary operator; pushed.
ex_primary:
        jsr     ex_gettok
        bpl     @notvar
        jmp     ex_var
@notvar:
        cmp     #T_NUM
        beq     @num
        cmp     #T_STR
        beq     @str
        cmp     #T_LPAREN
        beq     @paren
        cmp     #T_UMINUS
        beq     @neg
        cmp     #T_UPLUS
        beq     @plus
        cmp     #T_NOT
        beq     @not
        cmp     #F_STR
        bcc     @bad
        cmp     #T_COUNT
        bcs     @bad
        jmp     ex_function
@bad:   jmp     st_garbage
@num:   ldy     STINDEX
        ldx     #0
@n:     lda     (STMCUR),y
        sta     FR0,x
        iny
        inx
        cpx     #6
        bne     @n
        sty     STINDEX
        jmp     ex_pushfr0
@str:   ldy     STINDEX         ; the characters stay in the line
        iny
        tya
        clc
        adc     STMCUR
        sta     FR0
        lda     STMCUR+1
        adc     #0
        sta     FR0+1
        dey
        tya
        sec
        adc     (STMCUR),y
        sta     STINDEX
        lda     (STMCUR),y
        jmp     push_str
@paren: jsr     ex_eval
        inc     STINDEX         ; )
        rts
@neg:   lda     #PREC_UNARY
        jsr     ex_expr
        jsr     ex_pop
        jsr     fp_neg
        jmp     ex_pushfr0
@plus:  lda     #PREC_UNARY
        jmp     ex_expr
@not:   lda     #PREC_NOT
        jsr     ex_expr
        jsr     ex_pop
        lda     FR0
        beq     @true
        lda     #0
        .byte   $2c
@true:  lda     #1
        ; fall into ex_pushbool

; 1 (A not zero) or 0 pushed (ex_pushbool) or in FR0 with the carry clear (ex_bool).
ex_pushbool:
        jsr     ex_bool
        jmp     ex_pushfr0
ex_bool:
        tax
        beq     @zero
        jsr     ex_one
        clc
        rts
@zero:  jsr     ZFR0
        clc
        rts

; FR0 = 1.
ex_one: ldx     #<k_one
        ldy     #>k_one
        jmp     FLD0R

; ---------------------------------------------------------------------------------------
; The binary operator A on the two top entries.
ex_binop:
        cmp     #T_SLE
        bcc     @num
        jmp     ex_strcmp
@num:   pha
        jsr     ex_pop          ; FR1 the right operand, FR0 the left
        jsr     FMOVE
        jsr     ex_pop
        pla
        sec
        sbc     #T_LE
        cmp     #6
        bcs     @arith
        tax
        lda     ex_relmask,x
        sta     ETMP
        jsr     ex_fcmp
        and     ETMP
        jmp     ex_pushbool
@arith: asl                     ; the operation returns to ex_pushchk
        tax
        lda     #>(ex_pushchk-1)
        pha
        lda     #<(ex_pushchk-1)
        pha
        lda     ex_optab-12+1,x
        pha
        lda     ex_optab-12,x
        pha
        rts
ex_optab:
        .word   ex_power-1, FMUL-1, FADD-1, FSUB-1, FDIV-1, 0, op_or-1, op_and-1
op_or:  lda     FR0
        ora     FR1
        jmp     ex_bool
op_and: lda     FR0
        beq     @f
        lda     FR1
@f:     jmp     ex_bool

; FR0 against FR1: A = 1 below, 2 equal, 4 above.
ex_fcmp:
        lda     FR0
        eor     FR1
        bpl     @same
        sec                     ; unlike signs: as if FR0 were the larger magnitude
        bcs     @diff
@same:  ldx     #0
@l:     lda     FR0,x
        cmp     FR1,x
        bne     @diff
        inx
        cpx     #6
        bne     @l
        lda     #2
        rts
@diff:  lda     #4              ; the larger magnitude: above when positive
        bcs     @sign
        lda     #1
@sign:  bit     FR0
        bpl     @done
        eor     #5
@done:  rts

; String comparison (A the token): byte by byte, a string that is the start of the other
; below it.
ex_strcmp:
        sec
        sbc     #T_SLE
        tax
        lda     ex_relmask,x
        pha
        jsr     ex_pop          ; T2 the right string's address, T3 its length
        ldx     #3
@c:     lda     FR0,x
        sta     T2,x
        dex
        bpl     @c
        jsr     ex_pop          ; FR0 the left, FR0+2 its length
        ldy     #0
@l:     lda     FR0+2
        ora     FR0+3
        beq     @leftend
        lda     T3
        ora     T3+1
        beq     @above
        lda     (FR0),y
        cmp     (T2),y
        bcc     @below
        bne     @above
        iny
        bne     @dec
        inc     FR0+1
        inc     T2+1
@dec:   lda     FR0+2
        bne     @d1
        dec     FR0+3
@d1:    dec     FR0+2
        lda     T3
        bne     @d2
        dec     T3+1
@d2:    dec     T3
        jmp     @l
@leftend:
        lda     T3
        ora     T3+1
        beq     @equal
@below: lda     #1
        .byte   $2c
@equal: lda     #2
        .byte   $2c
@above: lda     #4
        sta     ETMP
        pla
        and     ETMP
        jmp     ex_pushbool

; ---------------------------------------------------------------------------------------
; VPTR = the value-table entry of the variable token A; X and A kept.
ex_varptr:
        pha
        and     #$7f
        sta     VPTR
        lda     #0
        asl     VPTR
        asl     VPTR
        rol     a
        asl     VPTR
        rol     a
        sta     VPTR+1
        lda     VPTR
        clc
        adc     VVTP
        sta     VPTR
        lda     VPTR+1
        adc     VVTP+1
        sta     VPTR+1
        pla
        rts

; The variable A as an operand.
ex_var: jsr     ex_varptr
        tax
        ldy     #0
        lda     (VPTR),y
        bpl     @num
        jmp     ex_strvar
@num:   and     #VT_ARRAY
        bne     @array
        ldy     #7
@l:     lda     (VPTR),y
        sta     FR0-2,y
        dey
        cpy     #2
        bcs     @l
        jmp     ex_pushfr0
@array: txa
        jsr     ex_aref
        ldy     #5
@e:     lda     (T1),y
        sta     FR0,y
        dey
        bpl     @e
        jmp     ex_pushfr0

; T1 = where the number of the numeric variable A (after its token) is kept.
ex_numtarget:
        jsr     ex_varptr
        tax
        ldy     #0
        lda     (VPTR),y
        bne     @array
        lda     VPTR
        clc
        adc     #2
        sta     T1
        lda     VPTR+1
        adc     #0
        sta     T1+1
        rts
@array: txa
        ; fall into ex_aref

; The array A, STINDEX at its '(': T1 = the element (error 9 outside the DIM).
ex_aref:
        pha
        lda     #0
        jsr     ex_subs         ; T1 = i, T2 = j
        pla
        jsr     ex_varptr
        jsr     ex_strdesc      ; FR0 = its place, FR0+2 = n + 1, FR0+4 = m + 1
        lda     T1
        cmp     FR0+2
        lda     T1+1
        sbc     FR0+3
        bcs     aref_bad
        lda     T2
        cmp     FR0+4
        lda     T2+1
        sbc     FR0+5
        bcs     aref_bad
        lda     T2
        pha
        lda     T2+1
        pha
        lda     FR0+4           ; T1 = (i x (m + 1) + j) x 6 + its place
        sta     T2
        lda     FR0+5
        sta     T2+1
        jsr     ex_mul16
        pla
        tax
        pla
        clc
        adc     T1
        sta     T1
        txa
        adc     T1+1
        sta     T1+1
        jsr     ex_mul6
        lda     T1
        clc
        adc     FR0
        sta     T1
        lda     T1+1
        adc     FR0+1
        sta     T1+1
        rts
aref_bad:
        jmp     ex_dimerr

; FR0 = the string of the entry at VPTR: address, length, DIM (error 9 without DIM).
ex_strdesc:
        ldy     #0
        lda     (VPTR),y
        lsr
        bcc     aref_bad
        ldy     #2
        lda     (VPTR),y
        clc
        adc     STARP
        sta     FR0
        iny
        lda     (VPTR),y
        adc     STARP+1
        sta     FR0+1
@l:     iny
        lda     (VPTR),y
        sta     FR0-2,y
        cpy     #7
        bne     @l
        rts

; The string variable (VPTR) as an operand, with its slice (i) or (i,j) when one follows:
; 1 <= i <= j + 1, j <= its length.
ex_strvar:
        ldx     #2
        jsr     ex_strpart
        sta     FR0+4
        lda     FR0+3
        sta     FR0+5
        lda     #$80
        jmp     ex_push

; The string of the entry at VPTR and its slice when one follows: FR0 = the address of its
; i-th character, FR0+2 and A its count up to j, T1 = i - 1, carry clear when j was given;
; i is 1 and j the limit without them: FR0+X of the string (its length for X = 2, its DIM
; for X = 4). Error 5 for i = 0, j past the limit, or j < i - 1.
ex_strpart:
        txa
        pha
        jsr     ex_strdesc
        lda     #0
        sta     T1
        sta     T1+1
        lda     #$ff
        sta     T2+1
        jsr     ex_peek
        cmp     #T_SLPAREN
        bne     @whole
        lda     #$80
        jsr     ex_push
        jsr     ex_slice        ; T1 = i - 1, T2 = j or $ffff
        jsr     ex_pop
@whole: pla
        tax
        lda     T2+1            ; no j: the limit; carry clear
        cmp     #$ff
        php
        bne     @j
        lda     FR0,x
        sta     T2
        lda     FR0+1,x
        sta     T2+1
@j:     lda     FR0,x           ; j <= the limit
        cmp     T2
        lda     FR0+1,x
        sbc     T2+1
        bcc     len_bad
        lda     FR0             ; from the i-th character
        clc
        adc     T1
        sta     FR0
        lda     FR0+1
        adc     T1+1
        sta     FR0+1
        lda     T2              ; j - (i - 1) >= 0 characters
        sec
        sbc     T1
        sta     FR0+2
        lda     T2+1
        sbc     T1+1
        sta     FR0+3
        bcc     len_bad
        plp
        lda     FR0+2
        rts
len_bad:
        jmp     ex_lenerr

; The subscripts after a '(' (STINDEX at it): T1 = the first, T2 = the second or, without
; one, A in both its bytes; STINDEX past the ')'.
ex_subs:
        pha
        inc     STINDEX         ; (
        jsr     EX_EVAL_INT
        pla
        tax
        lda     FR0+1
        pha
        lda     FR0
        pha
        stx     FR0
        stx     FR0+1
        jsr     ex_gettok
        cmp     #T_RPAREN
        beq     @one
        jsr     EX_EVAL_INT
        inc     STINDEX         ; )
@one:   lda     FR0
        sta     T2
        lda     FR0+1
        sta     T2+1
        pla
        sta     T1
        pla
        sta     T1+1
        rts

; A slice's subscripts: T1 = i - 1 (error 5 for i = 0), T2 = j or $ffff.
ex_slice:
        lda     #$ff
        jsr     ex_subs
        lda     T1
        bne     @dec
        ora     T1+1
        beq     len_bad
        dec     T1+1
@dec:   dec     T1
        rts

; ---------------------------------------------------------------------------------------
; The string variable A (after its token, with its slice) as the target of an assignment:
; DSTP, SROOM, SSKIP, SMODE, SVAR (error 9 without DIM, 5 outside it).
ex_strtarget:
        jsr     ex_varptr
        lda     VPTR
        sta     SVAR
        lda     VPTR+1
        sta     SVAR+1
        ldx     #4
        jsr     ex_strpart
        lda     #0
        rol     a
        eor     #1
        sta     SMODE
        lda     FR0
        sta     DSTP
        lda     FR0+1
        sta     DSTP+1
        lda     FR0+2
        sta     SROOM
        ora     FR0+3
        beq     @len            ; no room at all
        lda     FR0+3
        sta     SROOM+1
        lda     T1
        sta     SSKIP
        lda     T1+1
        sta     SSKIP+1
        rts
@len:   jmp     ex_lenerr

; The string FR0 (address), FR0+2 (length) stored at the target ex_strtarget set: as much
; as the room takes; the length becomes what precedes it and what was stored (kept when
; longer for A$(i,j)=).
ex_strstore:
        lda     FR0+2           ; CNT = min(length, room)
        sta     CNT
        lda     FR0+3
        sta     CNT+1
        lda     SROOM
        cmp     CNT
        lda     SROOM+1
        sbc     CNT+1
        bcs     @fits
        lda     SROOM
        sta     CNT
        lda     SROOM+1
        sta     CNT+1
@fits:  lda     FR0
        sta     SRCP
        lda     FR0+1
        sta     SRCP+1
        jsr     ex_move
        lda     SVAR
        sta     VPTR
        lda     SVAR+1
        sta     VPTR+1
        lda     CNT             ; T1 = what precedes + what was stored
        clc
        adc     SSKIP
        sta     T1
        lda     CNT+1
        adc     SSKIP+1
        sta     T1+1
        ldy     #4
        lda     SMODE
        beq     @set
        lda     T1              ; A$(i,j)=: only a longer string
        cmp     (VPTR),y
        iny
        lda     T1+1
        sbc     (VPTR),y
        dey
        bcc     @done
@set:   lda     T1
        sta     (VPTR),y
        iny
        lda     T1+1
        sta     (VPTR),y
@done:  rts

; CNT bytes from SRCP to DSTP; overlapping areas are moved in the safe direction.
ex_move:
        lda     SRCP
        cmp     DSTP
        lda     SRCP+1
        sbc     DSTP+1
        bcc     @down
        ldy     #0              ; upwards: whole pages, then the rest
        ldx     CNT+1
        beq     @last
@page:  lda     (SRCP),y
        sta     (DSTP),y
        iny
        bne     @page
        inc     SRCP+1
        inc     DSTP+1
        dex
        bne     @page
@last:  ldx     CNT
        beq     @done
@b:     lda     (SRCP),y
        sta     (DSTP),y
        iny
        dex
        bne     @b
@done:  rts
@down:  lda     SRCP+1          ; downwards: the part above the whole pages, then they
        clc
        adc     CNT+1
        sta     SRCP+1
        lda     DSTP+1
        clc
        adc     CNT+1
        sta     DSTP+1
        ldy     CNT
        beq     @pages
@d1:    dey
        lda     (SRCP),y
        sta     (DSTP),y
        tya
        bne     @d1
@pages: ldx     CNT+1
        beq     @done
@d2:    dec     SRCP+1
        dec     DSTP+1
        ldy     #0
@d3:    dey
        lda     (SRCP),y
        sta     (DSTP),y
        tya
        bne     @d3
        dex
        bne     @d2
        rts

; ---------------------------------------------------------------------------------------
; Z set when the statement ends here.
ex_atend:
        jsr     ex_peek
        cmp     #T_EOL
        beq     @done
        cmp     #T_EOS
@done:  rts
; Past a ',' (or ';') when one is next.
ex_skipcomma:
        jsr     ex_peek
        cmp     #T_COMMA
        beq     @skip
        cmp     #T_SEMI
        bne     @done
@skip:  inc     STINDEX
@done:  rts
