; The runtime's functions (their arguments on the argument stack, the result pushed), the
; power operator, INT's rounding down, and SIN, COS, ATN and SQR built on the
; floating-point package: SIN and COS from a polynomial for sin x / x of x = f x pi / 2 for
; the fraction f of the quarter turns, ATN from one for atan t / t after t = (x - c) / (1 +
; c x), c = tan(pi/8) (x above 1 taken as 1/x), SQR by Newton's steps from
; EXP10(LOG10(x) / 2). The constants are the ones that keep ten digits in the format
; (pi / 4 rather than pi / 2).

        .include "exec.inc"

        .import ed_lbuffcix


; The function token A, STINDEX at its '(': its arguments evaluated, the last in FR0 (the
; others on the stack), then the function.
ex_function:
        pha
        inc     STINDEX         ; (
        lda     #0              ; the count of arguments on the stack
        pha
@arg:   jsr     ex_eval
        tsx
        inc     $0101,x         ; the count, on top
        jsr     ex_gettok
        cmp     #T_RPAREN
        bne     @arg            ; a comma: another argument
        pla
        sta     CNT
        jsr     ex_pop          ; the last argument in FR0 (its type in A)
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
f_str:  jsr     FASC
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
f_chr:  jsr     ex_fpi
        lda     FR0
        sta     CHRBUF
        lda     #<CHRBUF
        sta     FR0
        lda     #>CHRBUF
        sta     FR0+1
        lda     #1
        bne     push_str

; USR(address, a1 ... an): the arguments as 16-bit numbers on the 6502 stack, a1 on top
; (high byte first), under their count; the routine's FR0 (16 bits) is the result.
f_usr:  lda     #>(@ret-1)      ; the routine's RTS comes back under its arguments
        pha
        lda     #<(@ret-1)
        pha
        ldx     CNT             ; the arguments after the address
        dex
        stx     ETMP
        stx     ETMP+1
@arg:   dec     ETMP+1          ; FR0 the last: it ends deepest
        bmi     @addr
        jsr     ex_fpi
        lda     FR0
        pha
        lda     FR0+1
        pha
        jsr     ex_pop
        jmp     @arg
@addr:  jsr     ex_fpi
        lda     ETMP
        pha
        jmp     (FR0)
@ret:   jmp     push_int

; LEN(s$), ADR(s$).
f_len:  lda     FR0+2
        sta     FR0
        lda     FR0+3
        sta     FR0+1
        jmp     push_int
f_adr:  jmp     push_int

; VAL(s$): the number its text begins with (error 18 when there is none).
f_val:  jsr     ex_tolbuff
        jsr     ed_lbuffcix
        jsr     AFP
        bcs     @bad
        jmp     ex_pushfr0
@bad:   lda     #ERR_STRCHR
        jmp     ex_error

; PEEK(a), ASC(s$).
f_peek: jsr     ex_fpi
f_asc:  ldy     #0
        lda     (FR0),y
push_a: sta     FR0             ; A pushed as a number (Y = 0)
        sty     FR0+1
        jmp     push_int

; RND(x): 0 <= r < 1 from POKEY's random bits, ten decimal digits.
f_rnd:  lda     #$3f
        sta     FR0
        ldx     #5
@d:     lda     RANDOM          ; random bytes that are two BCD digits
        cmp     #$a0
        bcs     @d
        sta     ETMP
        and     #$0f
        cmp     #$0a
        bcs     @d
        lda     ETMP
        sta     FR0,x
        dex
        bne     @d
        jsr     NORMALIZE
        jmp     ex_pushfr0
NORMALIZE = $DC00

; FRE(x): the free bytes between the runtime stack and the OS's MEMTOP.
f_fre:  lda     MEMTOP
        sec
        sbc     BMEMTOP
        sta     FR0
        lda     MEMTOP+1
        sbc     BMEMTOP+1
        sta     FR0+1
        jmp     push_int

; EXP, LOG, CLOG: error 3 for a logarithm of x <= 0, 11 when EXP overflows.
f_exp:  jsr     EXP
        jmp     ex_pushchk
f_log:  jsr     LOG
        jmp     logchk
f_clog: jsr     LOG10
logchk: bcs     valerr
        jmp     ex_pushfr0
valerr: jmp     ex_valerr

; SQR(x): error 3 below 0.
f_sqr:  lda     FR0
        beq     @push
        bmi     valerr
        jsr     fp_run
        .byte   FP_S0+N_C, O_LOG10, FP_L1+N_HALF, O_MUL, O_EXP10, FP_END
        lda     #3
        sta     STPRTY
@step:  jsr     fp_run          ; y = (y + x / y) / 2
        .byte   FP_S0+N_B, O_MOVE, FP_L0+N_C, O_DIV, FP_L1+N_B, O_ADD, FP_L1+N_HALF, O_MUL
        .byte   FP_END
        dec     STPRTY
        bne     @step
@push:  jmp     ex_pushfr0

; SGN, ABS, INT.
f_sgn:  lda     FR0
        beq     @push
        and     #$80
        pha
        jsr     ex_one
        pla
        ora     FR0
        sta     FR0
@push:  jmp     ex_pushfr0
f_abs:  lda     FR0
        and     #$7f
        sta     FR0
        jmp     ex_pushfr0
f_int:  jsr     ex_floor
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
        ldx     #<k_one         ; a negative number with a fraction: one lower
        ldy     #>k_one
        jsr     FLD1R
        jsr     FSUB
@done:  rts
@frac:  lda     FR0
        bmi     @minus
        jmp     ZFR0
@minus: jsr     ex_one
        lda     #$c0
        sta     FR0
        rts

; PADDLE(n), STICK(n), PTRIG(n), STRIG(n): the OS's shadows; X (twice the function's
; number from STR$) picks the shadow's low byte and count in sh_tab.
f_paddle:
f_stick:
f_ptrig:
f_strig:
        lda     sh_tab-2*(F_PADDLE-F_STR),x
        sta     T1
        lda     sh_tab-2*(F_PADDLE-F_STR)+1,x
        sta     ETMP
        jsr     ex_fpi
        lda     FR0+1
        bne     @bad
        lda     FR0
        cmp     ETMP
        bcs     @bad
        adc     T1
        tax
        lda     PADDL0 & $ff00,x
        ldy     #0
        jmp     push_a
@bad:   jmp     valerr
sh_tab: .byte   <PADDL0, 8, <STICK0, 4, <PTRIG0, 8, <STRIG0, 4

; ---------------------------------------------------------------------------------------
; fp_run: the floating-point steps after its JSR (see exec.inc), then on after FP_END.
fp_run: pla
        sta     SRCP
        pla
        sta     SRCP+1
@next:  inc     SRCP
        bne     @get
        inc     SRCP+1
@get:   ldy     #0
        lda     (SRCP),y
        cmp     #FP_END
        beq     @end
        bcs     @mem
        asl
        tax
        jsr     @call
        bcc     @next
        jmp     ex_fperr
@call:  lda     fp_ops+1,x
        pha
        lda     fp_ops,x
        pha
        rts
@mem:   pha
        and     #$3f
        asl
        tax
        lda     fp_slots,x
        ldy     fp_slots+1,x
        tax
        pla
        asl
        bcc     @ld0
        bmi     @st0
        jsr     FLD1R
        jmp     @next
@ld0:   jsr     FLD0R
        jmp     @next
@st0:   jsr     FST0R
        jmp     @next
@end:   lda     SRCP+1
        pha
        lda     SRCP
        pha
        rts
fp_ops: .word   FADD-1, FSUB-1, FMUL-1, FDIV-1, LOG10-1, EXP10-1, fp_move-1, fp_floor-1
        .word   fp_one-1, fp_neg-1
fp_slots:
        .word   PW_R, PW_B, PW_C, FR1, k_one, k_half
.if WITH_TRIG
        .word   k_4, k_90, k_57, k_pi4, k_2pi, k_tan8, k_pi8
.endif
fp_move:
        jsr     FMOVE
        clc
        rts
fp_floor:
        jsr     ex_floor
        clc
        rts
fp_one: jsr     ex_one
        clc
        rts
fp_neg: lda     FR0
        beq     @zero
        eor     #$80
        sta     FR0
@zero:  clc
        rts

; ---------------------------------------------------------------------------------------
; FR0 = FR0 ^ FR1: an integer power below 256 by multiplying (exact), others as
; EXP10(y LOG10 x) for x > 0; error 3 for a negative x with a fractional power and for 0 to
; a negative power, 11 on overflow. Returns with the carry clear.
ex_power:
        jsr     fp_run          ; an integer power?
        .byte   FP_S0+N_B, FP_L0+N_FR1, FP_S0+N_C, O_FLOOR, FP_L1+N_C, FP_END
        jsr     ex_fcmp
        cmp     #2
        bne     @real
        jsr     fp_run
        .byte   FP_L0+N_C, FP_END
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
        jsr     fp_run
        .byte   O_ONE, FP_S0+N_R, FP_END
@mul:   lda     POWN            ; r = x^n, one multiplication after the other
        beq     @sign
        jsr     fp_run
        .byte   FP_L0+N_R, FP_L1+N_B, O_MUL, FP_S0+N_R, FP_END
        dec     POWN
        jmp     @mul
@sign:  jsr     fp_run
        .byte   FP_L0+N_R, FP_END
        lda     ETMP+1
        bpl     @ok
        lda     FR0             ; 0 to a negative power
        beq     @bad
        jsr     fp_run
        .byte   O_MOVE, O_ONE, O_DIV, FP_END
@ok:    clc
        rts
@real:  jsr     fp_run
        .byte   FP_L0+N_B, FP_END
        lda     FR0
        beq     @ok             ; 0 to a positive power
        bmi     @bad
        jsr     fp_run
        .byte   O_LOG10, FP_L1+N_C, O_MUL, O_EXP10, FP_END
        clc
        rts
@bad:   jmp     valerr

.if WITH_TRIG
; ---------------------------------------------------------------------------------------
; SIN(x) and COS(x) in the unit DEGFLG sets: t = x in quarter turns, n = INT(t), f = t - n,
; the quarter q = n mod 4 (plus one for COS); odd quarters take 1 - f, the last two negate.
f_sin:  lda     #0
        beq     sincos
f_cos:  lda     #1
sincos: sta     STPRTY
        lda     DEGFLG
        beq     @rad
        jsr     fp_run
        .byte   FP_L1+N_90, O_DIV, FP_END
        jmp     @quarter
@rad:   jsr     fp_run
        .byte   FP_L1+N_2PI, O_MUL, FP_END
@quarter:
        jsr     fp_run
        .byte   FP_S0+N_B, O_FLOOR, FP_S0+N_C, O_MOVE, FP_L0+N_B, O_SUB, FP_S0+N_B
        .byte   FP_L0+N_C, FP_L1+N_FOUR, O_DIV, O_FLOOR, FP_L1+N_FOUR, O_MUL, O_MOVE
        .byte   FP_L0+N_C, O_SUB, FP_END
        jsr     FPI
        lda     FR0
        clc
        adc     STPRTY
        and     #3
        cmp     #2              ; the last two quarters: STPRTY bit 7 (negative)
        ror     STPRTY
        lsr
        bcc     @even
        jsr     fp_run
        .byte   O_ONE, FP_L1+N_B, O_SUB, FP_S0+N_B, FP_END
@even:  jsr     fp_run          ; x = f pi / 2; sin x = x P(x^2)
        .byte   FP_L0+N_B, FP_L1+N_PI4, O_MUL, O_MOVE, O_ADD, FP_S0+N_B, O_MOVE, O_MUL, FP_END
        lda     #6
        ldx     #<sin_coef
        ldy     #>sin_coef
        jsr     PLYEVL
        jsr     fp_run
        .byte   FP_L1+N_B, O_MUL, FP_END
        lda     FR0             ; the rounding of the coefficients may pass 1: 1 then
        cmp     #$40
        bcc     @in
        jsr     ex_one
@in:    jmp     trig_sign

; ATN(x): STPRTY bit 7 x negative, bit 0 x above 1 (then 1/x); atan x = pi/8 + atan t
; with t = (x - c) / (1 + c x), c = tan(pi/8), so |t| <= c; t is formed as (x/2 - c/2) /
; (1/2 + x c/2), whose terms stay below 1 and so keep all ten digits.
f_atn:  lda     FR0
        and     #$80
        sta     STPRTY
        eor     FR0             ; |x|
        sta     FR0
        jsr     fp_run
        .byte   FP_L1+N_ONE, FP_END
        jsr     ex_fcmp
        cmp     #4
        bne     @small
        jsr     fp_run          ; atan x = 90 degrees - atan(1/x)
        .byte   O_MOVE, O_ONE, O_DIV, FP_END
        inc     STPRTY
@small: jsr     fp_run          ; t, then t Q(t^2) + pi/8
        .byte   FP_S0+N_B, FP_L1+N_TAN8, O_MUL, FP_L1+N_HALF, O_ADD, FP_S0+N_C, FP_L0+N_B
        .byte   FP_L1+N_HALF, O_MUL, FP_L1+N_TAN8, O_SUB, FP_L1+N_C, O_DIV, FP_S0+N_B, O_MOVE
        .byte   O_MUL, FP_END
        lda     #7
        ldx     #<atn_coef
        ldy     #>atn_coef
        jsr     PLYEVL
        jsr     fp_run
        .byte   FP_L1+N_B, O_MUL, FP_L1+N_PI8, O_ADD, FP_END
        lda     STPRTY
        lsr
        bcc     @unit
        jsr     fp_run
        .byte   O_NEG, FP_L1+N_PI4, O_ADD, FP_L1+N_PI4, O_ADD, FP_END
@unit:  lda     DEGFLG
        beq     trig_sign
        jsr     fp_run
        .byte   FP_L1+N_DEG, O_MUL, FP_END
trig_sign:                      ; negative when STPRTY bit 7 is set; pushed
        lda     STPRTY
        bpl     @push
        jsr     fp_neg
@push:  jmp     ex_pushfr0

.else
f_sin:
f_cos:
f_atn:  jmp     valerr
.endif

.if WITH_TRIG
; sin(x) / x as a polynomial of x^2 for 0 <= x <= pi/2, highest power first (a Chebyshev fit
; of ten digits, its top coefficient raised so that x = pi/2 gives 1 or just above it); the
; last, 1, is k_one.
sin_coef:
        .byte   $BC, $02, $38, $86, $22, $45
        .byte   $3D, $02, $75, $25, $26, $98
        .byte   $BE, $01, $98, $40, $86, $12
        .byte   $3E, $83, $33, $33, $09, $74
        .byte   $BF, $16, $66, $66, $66, $62
.endif
k_one:  .byte   $40, $01, $00, $00, $00, $00
k_half: .byte   $3F, $50, $00, $00, $00, $00
.if WITH_TRIG
k_4:    .byte   $40, $04, $00, $00, $00, $00
k_90:   .byte   $40, $90, $00, $00, $00, $00
k_57:   .byte   $40, $57, $29, $57, $79, $51    ; 180 / pi
k_pi4:  .byte   $3F, $78, $53, $98, $16, $34    ; pi / 4
k_2pi:  .byte   $3F, $63, $66, $19, $77, $24    ; 2 / pi
k_tan8: .byte   $3F, $20, $71, $06, $78, $12    ; tan(pi/8) / 2
k_pi8:  .byte   $3F, $39, $26, $99, $08, $17    ; pi / 8
; atan(t) / t as a polynomial of t^2 for |t| <= tan(pi/8), highest power first (a
; Chebyshev fit of ten digits).
atn_coef:
        .byte   $3F, $04, $70, $73, $48, $14
        .byte   $BF, $08, $45, $61, $92, $89
        .byte   $3F, $11, $04, $04, $89, $23
        .byte   $BF, $14, $28, $15, $88, $77
        .byte   $3F, $19, $99, $98, $83, $86
        .byte   $BF, $33, $33, $33, $32, $10
        .byte   $40, $01, $00, $00, $00, $00
.endif
