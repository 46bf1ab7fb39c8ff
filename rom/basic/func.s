; The runtime's functions (their arguments on the argument stack, the result pushed), the
; power operator, INT's rounding down, and SIN, COS, ATN and SQR built on the
; floating-point package: SIN and COS from the sine's series of x = f x pi / 2 for the
; fraction f of the quarter turns, ATN from the arctangent's series of t = x (x below
; tan 15 degrees) or (x - 1/2) / (1 + x/2) (then plus atan 1/2), SQR by Newton's steps
; from EXP10(LOG10(x) / 2). The constants are the ones that keep ten digits in the format
; (pi / 4 rather than pi / 2).

        .include "exec.inc"

        .macro  ld0 addr
        ldx     #<(addr)
        ldy     #>(addr)
        jsr     FLD0R
        .endmacro
        .macro  ld1 addr
        ldx     #<(addr)
        ldy     #>(addr)
        jsr     FLD1R
        .endmacro
        .macro  st0 addr
        ldx     #<(addr)
        ldy     #>(addr)
        jsr     FST0R
        .endmacro

; The function token A, STINDEX at its '(': its arguments evaluated, then the function.
ex_function:
        pha
        inc     STINDEX         ; (
        lda     #0
@arg:   pha
        jsr     ex_eval
        pla
        clc
        adc     #1
        pha
        jsr     ex_gettok
        cmp     #T_RPAREN
        bne     @arg            ; a comma: another argument
        pla
        sta     CNT
        pla
        sec
        sbc     #F_STR
        asl
        tax
        lda     f_table+1,x
        pha
        lda     f_table,x
        pha
        rts
f_table:
        .word   f_str-1, f_chr-1, f_usr-1, f_asc-1, f_val-1, f_len-1, f_adr-1, f_atn-1
        .word   f_cos-1, f_peek-1, f_sin-1, f_rnd-1, f_fre-1, f_exp-1, f_log-1, f_clog-1
        .word   f_sqr-1, f_sgn-1, f_abs-1, f_int-1, f_paddle-1, f_stick-1, f_ptrig-1
        .word   f_strig-1

; A string result: address FR0, length A (below 256).
push_str:
        sta     FR0+2
        sta     FR0+4
        lda     #0
        sta     FR0+3
        sta     FR0+5
        lda     #$80
        jmp     ex_push

; The 16-bit FR0 pushed as a number.
push_int:
        jsr     IFP
        jmp     ex_pushfr0

; STR$(n): FASC's text (in LBUFF).
f_str:  jsr     ex_pop
        jsr     FASC
        ldy     #$ff
@l:     iny
        lda     (INBUFF),y
        bpl     @l
        and     #$7f
        sta     (INBUFF),y
        iny
        lda     INBUFF
        sta     FR0
        lda     INBUFF+1
        sta     FR0+1
        tya
        jmp     push_str

; CHR$(n).
f_chr:  jsr     ex_popint
        lda     FR0
        sta     CHRBUF
        lda     #<CHRBUF
        sta     FR0
        lda     #>CHRBUF
        sta     FR0+1
        lda     #1
        jmp     push_str

; USR(address, a1 ... an): the arguments as 16-bit numbers on the 6502 stack, a1 on top
; (high byte first), under their count; the routine's FR0 (16 bits) is the result.
f_usr:  ldx     CNT
        dex
        stx     ETMP
        stx     ETMP+1
@arg:   lda     ETMP+1
        beq     @addr
        jsr     ex_popint       ; the last first: it ends deepest
        lda     FR0
        pha
        lda     FR0+1
        pha
        dec     ETMP+1
        jmp     @arg
@addr:  jsr     ex_popint
        lda     FR0
        sta     T1
        lda     FR0+1
        sta     T1+1
        lda     ETMP
        pha
        jsr     @call
        jmp     push_int
@call:  jmp     (T1)

; ASC(s$), LEN(s$), ADR(s$).
f_asc:  jsr     ex_pop
        ldy     #0
        lda     (FR0),y
        sta     FR0
        sty     FR0+1
        jmp     push_int
f_len:  jsr     ex_pop
        lda     FR0+2
        sta     FR0
        lda     FR0+3
        sta     FR0+1
        jmp     push_int
f_adr:  jsr     ex_pop
        jmp     push_int

; VAL(s$): the number its text begins with (error 18 when there is none).
f_val:  jsr     ex_pop
        lda     FR0+3
        bne     @long
        ldy     FR0+2
        cpy     #127
        bcc     @copy
@long:  ldy     #127
@copy:  lda     #EOL
        sta     LBUFF,y
@c:     dey
        bmi     @conv
        lda     (FR0),y
        sta     LBUFF,y
        jmp     @c
@conv:  jsr     LDBUFA
        lda     #0
        sta     CIX
        jsr     AFP
        bcs     @bad
        jmp     ex_pushfr0
@bad:   lda     #ERR_STRCHR
        jmp     ex_error

; PEEK(a).
f_peek: jsr     ex_popint
        ldy     #0
        lda     (FR0),y
        sta     FR0
        sty     FR0+1
        jmp     push_int

; RND(x): 0 <= r < 1 from POKEY's random bits, ten decimal digits.
f_rnd:  jsr     ex_pop
        lda     #$3f
        sta     FR0
        ldx     #5
@d:     lda     RANDOM          ; a byte below 200, taken mod 100, as two BCD digits
        cmp     #200
        bcs     @d
        cmp     #100
        bcc     @bcd
        sbc     #100
@bcd:   ldy     #$ff
        sec
@ten:   iny
        sbc     #10
        bcs     @ten
        adc     #10
        sta     ETMP
        tya
        asl
        asl
        asl
        asl
        ora     ETMP
        sta     FR0,x
        dex
        bne     @d
        jsr     NORMALIZE
        jmp     ex_pushfr0
NORMALIZE = $DC00

; FRE(x): the free bytes between the runtime stack and the OS's MEMTOP.
f_fre:  jsr     ex_pop
        lda     MEMTOP
        sec
        sbc     BMEMTOP
        sta     FR0
        lda     MEMTOP+1
        sbc     BMEMTOP+1
        sta     FR0+1
        jmp     push_int

; EXP, LOG, CLOG: error 3 for a logarithm of x <= 0, 11 when EXP overflows.
f_exp:  jsr     ex_pop
        jsr     EXP
        jmp     ex_pushchk2
f_log:  jsr     ex_pop
        jsr     LOG
        jmp     logchk
f_clog: jsr     ex_pop
        jsr     LOG10
logchk: bcs     valerr
        jmp     ex_pushfr0
ex_pushchk2:
        bcs     fperr
        jmp     ex_pushfr0
fperr:  jmp     ex_fperr
valerr: lda     #ERR_VALUE
        jmp     ex_error

; SGN, ABS, INT.
f_sgn:  jsr     ex_pop
        lda     FR0
        beq     @push
        and     #$80
        pha
        jsr     ex_one
        pla
        ora     FR0
        sta     FR0
@push:  jmp     ex_pushfr0
f_abs:  jsr     ex_pop
        lda     FR0
        and     #$7f
        sta     FR0
        jmp     ex_pushfr0
f_int:  jsr     ex_pop
        jsr     ex_floor
        jmp     ex_pushfr0

; FR0 rounded down to an integer.
ex_floor:
        lda     FR0
        and     #$7f
        beq     @done
        sec
        sbc     #$40
        bcc     @frac           ; below 1 in magnitude
        cmp     #4
        bcs     @done           ; all five bytes are the integer part
        tax
        inx
        inx
        lda     #0
        sta     ETMP
@z:     lda     FR0,x
        ora     ETMP
        sta     ETMP
        lda     #0
        sta     FR0,x
        inx
        cpx     #6
        bne     @z
        lda     ETMP
        beq     @done
        lda     FR0
        bpl     @done
        jsr     FMOVE           ; a negative number with a fraction: one lower
        jsr     ex_one
        jsr     FSUB            ; 1 - (-n) ...
        lda     FR0
        eor     #$80            ; ... negated: -n - 1
        sta     FR0
@done:  rts
@frac:  lda     FR0
        bmi     @minus
        jmp     ZFR0
@minus: jsr     ex_one
        lda     #$c0
        sta     FR0
        rts

; PADDLE(n), STICK(n), PTRIG(n), STRIG(n): the OS's shadows.
f_paddle:
        ldx     #<PADDL0
        ldy     #8
        bne     shadow
f_stick:
        ldx     #<STICK0
        ldy     #4
        bne     shadow
f_ptrig:
        ldx     #<PTRIG0
        ldy     #8
        bne     shadow
f_strig:
        ldx     #<STRIG0
        ldy     #4
shadow: stx     T1
        sty     ETMP
        lda     #>PADDL0
        sta     T1+1
        jsr     ex_popint
        lda     FR0+1
        bne     @bad
        lda     FR0
        cmp     ETMP
        bcs     @bad
        tay
        lda     (T1),y
        sta     FR0
        lda     #0
        sta     FR0+1
        jmp     push_int
@bad:   jmp     valerr

; ---------------------------------------------------------------------------------------
; FR0 = FR0 ^ FR1: an integer power below 256 by multiplying (exact), others as
; EXP10(y LOG10 x) for x > 0. Carry set on overflow; error 3 for a negative x with a
; fractional power and for 0 to a negative power.
ex_power:
        st0     PW_B            ; x
        ld0     FR1
        st0     PW_C            ; y
        jsr     ex_floor        ; an integer power?
        ld1     PW_C
        jsr     ex_fcmp
        cmp     #2
        beq     @int
        jmp     @real
@int:   ld0     PW_C
        lda     FR0
        pha                     ; its sign
        and     #$7f
        sta     FR0
        jsr     FPI
        pla
        bcs     @real
        ldx     FR0+1
        bne     @real
        sta     ETMP+1
        lda     FR0
        sta     POWN
        jsr     ex_one
        st0     PW_R
@bit:   lsr     POWN            ; r = r x b for each bit, b squared between
        bcc     @sq
        ld0     PW_R
        ld1     PW_B
        jsr     FMUL
        bcs     @out
        st0     PW_R
@sq:    lda     POWN
        beq     @sign
        ld0     PW_B
        ld1     PW_B
        jsr     FMUL
        bcs     @out
        st0     PW_B
        jmp     @bit
@sign:  ld0     PW_R
        lda     ETMP+1
        bpl     @ok
        lda     FR0             ; 0 to a negative power
        beq     @bad
        jsr     FMOVE
        jsr     ex_one
        jsr     FDIV
        rts
@ok:    clc
@out:   rts
@real:  ld0     PW_B
        lda     FR0
        beq     @ok             ; 0 to a positive power
        bmi     @bad
        jsr     LOG10
        ld1     PW_C
        jsr     FMUL
        bcs     @out
        jmp     EXP10
@bad:   jmp     valerr

; ---------------------------------------------------------------------------------------
; SIN(x) and COS(x) in the unit DEGFLG sets.
f_sin:  lda     #0
        beq     sincos
f_cos:  lda     #1
sincos: sta     STPRTY
        jsr     ex_pop
        jsr     quarters        ; FR0 = x in quarter turns
        st0     PW_B
        jsr     ex_floor
        st0     PW_C            ; n
        jsr     FMOVE
        ld0     PW_B
        jsr     FSUB
        st0     PW_B            ; f = t - n, 0 <= f < 1
        ld0     PW_C            ; q = n mod 4
        ld1     k_4
        jsr     FDIV
        jsr     ex_floor
        ld1     k_4
        jsr     FMUL
        jsr     FMOVE
        ld0     PW_C
        jsr     FSUB
        jsr     FPI
        lda     FR0
        clc
        adc     STPRTY
        and     #3
        sta     STPRTY
        lsr
        bcc     @even
        jsr     ex_one          ; odd quarters: f = 1 - f
        ld1     PW_B
        jsr     FSUB
        st0     PW_B
@even:  ld0     PW_B            ; x = f pi / 2; sin x = x P(x^2)
        ld1     k_pi4
        jsr     FMUL
        jsr     FMOVE
        jsr     FADD
        st0     PW_B
        jsr     FMOVE
        jsr     FMUL
        lda     #8
        ldx     #<sin_coef
        ldy     #>sin_coef
        jsr     PLYEVL
        ld1     PW_B
        jsr     FMUL
        lda     FR0             ; the rounding of the coefficients may pass 1: 1 then
        cmp     #$40
        bcc     @in
        jsr     ex_one
@in:    lda     STPRTY
        and     #2
        beq     @push
        lda     FR0
        beq     @push
        eor     #$80
        sta     FR0
@push:  jmp     ex_pushfr0

; FR0 = FR0 / 90 (degrees) or x 2 / pi (radians).
quarters:
        lda     DEGFLG
        beq     @rad
        ld1     k_90
        jsr     FDIV
        jmp     @chk
@rad:   ld1     k_2pi
        jsr     FMUL
@chk:   bcs     fperr2
        rts
fperr2: jmp     ex_fperr

; ATN(x).
f_atn:  jsr     ex_pop
        lda     FR0
        and     #$80
        sta     STPRTY          ; bit 7: negative; bit 0: inverted; bit 1: shifted 30
        lda     FR0
        and     #$7f
        sta     FR0
        ld1     k_one
        jsr     ex_fcmp
        cmp     #4
        bne     @small
        jsr     FMOVE           ; above 1: atan x = 90 - atan(1/x)
        jsr     ex_one
        jsr     FDIV
        inc     STPRTY
@small: st0     PW_B
        ld1     k_tan15
        jsr     ex_fcmp
        cmp     #4
        bne     @series
        ld1     k_half          ; atan x = atan 1/2 + atan((x - 1/2) / (1 + x/2))
        jsr     FMUL
        ld1     k_one
        jsr     FADD
        st0     PW_C
        ld0     PW_B
        ld1     k_half
        jsr     FSUB
        ld1     PW_C
        jsr     FDIV
        st0     PW_B
        lda     STPRTY
        ora     #2
        sta     STPRTY
@series:
        ld0     PW_B            ; t Q(t^2)
        ld1     PW_B
        jsr     FMUL
        lda     #8
        ldx     #<atn_coef
        ldy     #>atn_coef
        jsr     PLYEVL
        ld1     PW_B
        jsr     FMUL
        lda     STPRTY
        and     #2
        beq     @inv
        ld1     k_atnh
        jsr     FADD
@inv:   lda     STPRTY
        lsr
        bcc     @unit
        lda     FR0
        eor     #$80
        sta     FR0
        ld1     k_pi4
        jsr     FADD
        ld1     k_pi4
        jsr     FADD
@unit:  lda     DEGFLG
        beq     @sign
        ld1     k_57
        jsr     FMUL
@sign:  lda     STPRTY
        bpl     @push
        lda     FR0
        beq     @push
        ora     #$80
        sta     FR0
@push:  jmp     ex_pushfr0

; SQR(x): error 3 below 0.
f_sqr:  jsr     ex_pop
        lda     FR0
        beq     @push
        bmi     valerr2
        st0     PW_C
        jsr     LOG10
        ld1     k_half
        jsr     FMUL
        jsr     EXP10
        lda     #3
        sta     STPRTY
@step:  st0     PW_B            ; y = (y + x / y) / 2
        jsr     FMOVE
        ld0     PW_C
        jsr     FDIV
        ld1     PW_B
        jsr     FADD
        ld1     k_half
        jsr     FMUL
        dec     STPRTY
        bne     @step
@push:  jmp     ex_pushfr0
valerr2:
        jmp     valerr

k_one:  .byte   $40, $01, $00, $00, $00, $00
k_4:    .byte   $40, $04, $00, $00, $00, $00
k_half: .byte   $3F, $50, $00, $00, $00, $00
k_90:   .byte   $40, $90, $00, $00, $00, $00
k_57:   .byte   $40, $57, $29, $57, $79, $51    ; 180 / pi
k_pi4:  .byte   $3F, $78, $53, $98, $16, $34    ; pi / 4
k_2pi:  .byte   $3F, $63, $66, $19, $77, $24    ; 2 / pi
k_atnh: .byte   $3F, $46, $36, $47, $60, $90    ; atan 1/2
k_tan15:
        .byte   $3F, $26, $79, $49, $19, $24
; sin(x) / x as a polynomial of x^2 (the series to x^15), highest power first.
sin_coef:
        .byte   $B9, $76, $47, $16, $37, $32
        .byte   $3B, $01, $60, $59, $04, $38
        .byte   $BC, $02, $50, $52, $10, $84
        .byte   $3D, $02, $75, $57, $31, $92
        .byte   $BE, $01, $98, $41, $26, $98
        .byte   $3E, $83, $33, $33, $33, $33
        .byte   $BF, $16, $66, $66, $66, $67
        .byte   $40, $01, $00, $00, $00, $00
; atan(t) / t as a polynomial of t^2 (the series to t^15), highest power first.
atn_coef:
        .byte   $BF, $06, $66, $66, $66, $67
        .byte   $3F, $07, $69, $23, $07, $69
        .byte   $BF, $09, $09, $09, $09, $09
        .byte   $3F, $11, $11, $11, $11, $11
        .byte   $BF, $14, $28, $57, $14, $29
        .byte   $3F, $20, $00, $00, $00, $00
        .byte   $BF, $33, $33, $33, $33, $33
        .byte   $40, $01, $00, $00, $00, $00
