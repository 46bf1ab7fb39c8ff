; The floating-point package's loads and stores, the polynomial PLYEVL, and the powers and
; logarithms built on it: EXP10 and EXP, LOG10 and LOG. They use FR1, FR2, FRE, PLYARG and
; FPSCR as work areas, and leave DEGFLG alone.
;
; 10^x: x = n + f with n an integer and 0 <= f < 1; 10^f is a polynomial of degree 10 whose
; constant term is 1, so 10^n comes out exact, and 10^n is a power of 100 (times 10 for an
; odd n) that FMUL applies with its range check. EXP(x) is 10^(x log10 e).
; log10(x): x = m x 100^(e-64) with 1 <= m < 100, c = 1, 10 or 100 the power of ten nearest
; m; log10(x) = 2(e-64) + log10(c) + t Q(t*t) with t = (m - c)/(m + c) (the denominator
; formed as (m - c) + 2c), |t| < 0.52, Q of degree 7. LOG(x) is log10(x) / log10(e).
; The coefficients come from rom/fp/coefficients.py (rounded Chebyshev fits).

        .include "fp.inc"

; ---------------------------------------------------------------------------------------
; PLYEVL ($DD40): FR0 = A0 x^(n-1) + ... + A(n-1) with x = FR0 and the n (in A) coefficients
; at X (low), Y (high), highest power first; x is kept in PLYARG. Carry set on overflow.
        .segment "PLY"
plyevl: stx     FPTR2
        sty     FPTR2+1
        sta     PLYCNT
        ldx     #<PLYARG
        ldy     #>PLYARG
        jsr     fst0r
        ldx     FPTR2           ; FR0 = the first coefficient
        ldy     FPTR2+1
        jsr     fld0r
@loop:  jsr     @next
        dec     PLYCNT
        bne     @more
        clc
        rts
@more:  ldx     #<PLYARG        ; FR0 = FR0 x + the next coefficient
        ldy     #>PLYARG
        jsr     fld1r
        jsr     fmul
        bcs     @out
        ldx     FPTR2
        ldy     FPTR2+1
        jsr     fld1r
        jsr     fadd
        bcc     @loop
@out:   rts
@next:  lda     FPTR2           ; FPTR2 to the next coefficient
        clc
        adc     #6
        sta     FPTR2
        bcc     @same
        inc     FPTR2+1
@same:  rts

; ---------------------------------------------------------------------------------------
; FLD0R ($DD89): FR0 = the number at X (low), Y (high); FLD0P ($DD8D) the number at FLPTR.
; FLD1R, FLD1P ($DD98, $DD9C): the same for FR1. FST0R, FST0P ($DDA7, $DDAB): FR0 stored
; there. FMOVE ($DDB6): FR1 = FR0.
        .segment "LDST"
fld0r:  stx     FLPTR
        sty     FLPTR+1
fld0p:  ldy     #5
@copy:  lda     (FLPTR),y
        sta     FR0,y
        dey
        bpl     @copy
        rts
fld1r:  stx     FLPTR
        sty     FLPTR+1
fld1p:  ldy     #5
@copy:  lda     (FLPTR),y
        sta     FR1,y
        dey
        bpl     @copy
        rts
fst0r:  stx     FLPTR
        sty     FLPTR+1
fst0p:  ldy     #5
@copy:  lda     FR0,y
        sta     (FLPTR),y
        dey
        bpl     @copy
        rts
fmove:  ldx     #5
@copy:  lda     FR0,x
        sta     FR1,x
        dex
        bpl     @copy
        rts

; ---------------------------------------------------------------------------------------
; EXP ($DDC0): FR0 = e^FR0. EXP10 ($DDCC): FR0 = 10^FR0. Carry set on overflow; a result
; below 1E-98 is zero.
        .segment "EXP"
exp:    ldx     #<LOG10E
        ldy     #>LOG10E
        jsr     fld1r
        jsr     fmul
        bcs     :+              ; to the RTS of EXP10's overflow
exp10:  lda     FR0
        and     #$80
        sta     XFLAG
        eor     FR0
        sta     FR0
        ldx     #0
        stx     XN
        cmp     #$41
        bcc     @below100
        bit     XFLAG           ; |x| >= 100
        bmi     @zero
        sec
:       rts
@zero:  jmp     fp_zero
@below100:
        cmp     #$40
        bcc     @split
        lda     FR0+1           ; 1 <= |x| < 100: the first byte is the integer part,
        sed                     ; counted down in decimal mode
        ldx     #$ff
@count: inx
        sec
        sbc     #1
        bcs     @count
        cld
        stx     XN
        lda     #0              ; the fraction: the other bytes, made normal
        sta     FR0+1
        jsr     normalize
@split: bit     XFLAG
        bpl     @poly
        lda     FR0+1           ; x < 0: -(n + f) = -(n + 1) + (1 - f)
        beq     @poly
        inc     XN
        jsr     fmove
        ldx     #<ONE
        ldy     #>ONE
        jsr     fld0r
        jsr     fsub
@poly:  ldx     #<EXP10C
        ldy     #>EXP10C
        lda     #11
        jsr     plyevl
        ldx     #FR1            ; FR1 = 10^n: 100^(n/2) rounded down, times 10 for an odd n
        jsr     zf1
        lda     XN
        bit     XFLAG
        bpl     @pos
        eor     #$ff
        clc
        adc     #1
@pos:   ldy     #$01
        eor     #$80            ; (n + 128) / 2 = 64 + n / 2 rounded down; n odd: a carry
        lsr
        bcc     @even
        ldy     #$10
@even:  sty     FR1+1
        sta     FR1
        jmp     fmul

; ---------------------------------------------------------------------------------------
; LOG ($DECD): FR0 = ln FR0. LOG10 ($DED1): FR0 = log10 FR0. Carry set when FR0 <= 0.
        .segment "LOG"
log:    lda     #$80
        bne     log_any
        .assert * - log = LOG10 - LOG, error, "LOG10 moved"
log10:  lda     #0
log_any:
        sta     XFLAG
        lda     FR0
        bmi     @err
        lda     FR0+1
        bne     @pos
@err:   sec
        rts
@pos:   lda     FR0             ; n = 2(e-64) + k, c = 10^k nearest m
        asl
        eor     #$80
        sta     XN
        ldx     #0
        lda     FR0+2
        cmp     #$16
        lda     FR0+1
        sbc     #$03            ; m >= 3.16?
        bcc     @k
        inx
        lda     FR0+2
        cmp     #$60
        lda     FR0+1
        sbc     #$31            ; m >= 31.6?
        bcc     @k
        inx
@k:     stx     ZTEMP4
        txa
        clc
        adc     XN
        sta     XN
        lda     #$40            ; FR0 = m
        sta     FR0
        jsr     log_c
        jsr     fsub            ; m - c, kept in FPSCR (FLPTR stays there)
        ldx     #<FPSCR
        ldy     #>FPSCR
        jsr     fst0r
        jsr     log_c
        asl     FR1+1           ; 2c
        jsr     fadd            ; m + c
        jsr     fmove
        jsr     fld0p
        jsr     fdiv            ; t
        jsr     fst0p
        jsr     fmove
        jsr     fmul            ; t*t
        ldx     #<LOG10C
        ldy     #>LOG10C
        lda     #8
        jsr     plyevl
        ldx     #<FPSCR
        ldy     #>FPSCR
        jsr     fld1r
        jsr     fmul            ; t Q(t*t)
        jsr     fst0p
        lda     XN              ; FR0 = n
        bpl     @npos
        eor     #$ff
        clc
        adc     #1
@npos:  sta     FR0
        lda     #0
        sta     FR0+1
        jsr     ifp
        lda     XN
        and     #$80
        ora     FR0
        sta     FR0             ; (n is not zero when its sign is set)
        jsr     fld1p
        jsr     fadd
        bit     XFLAG
        bpl     @done
        ldx     #<LOG10E        ; ln x = log10 x / log10 e (ten digits; ln 10 has nine)
        ldy     #>LOG10E
        jsr     fld1r
        jmp     fdiv
@done:  rts

; FR1 = c = 10^k (k in ZTEMP4).
log_c:  ldx     #FR1
        jsr     zf1
        ldx     ZTEMP4
        lda     c_exp,x
        sta     FR1
        lda     c_mant,x
        sta     FR1+1
        rts
c_exp:  .byte   $40, $40, $41   ; 1, 10, 100
c_mant: .byte   $01, $10, $01

        .segment "EXPC"
; 10^f = P(f), 0 <= f <= 1, highest power first (relative error 5.5E-10 on the grid).
EXP10C: .byte   $3E,$33,$87,$56,$88,$04  ; f^10: 0.003387568804
        .byte   $BE,$05,$98,$12,$19,$80  ; f^9: -0.00059812198
        .byte   $3F,$02,$67,$56,$90,$20  ; f^8: 0.026756902
        .byte   $3F,$06,$27,$53,$03,$25  ; f^7: 0.0627530325
        .byte   $3F,$20,$94,$16,$00,$67  ; f^6: 0.2094160067
        .byte   $3F,$53,$87,$21,$45,$75  ; f^5: 0.5387214575
        .byte   $40,$01,$17,$13,$58,$29  ; f^4: 1.17135829
        .byte   $40,$02,$03,$46,$70,$47  ; f^3: 2.03467047
        .byte   $40,$02,$65,$09,$49,$30  ; f^2: 2.6509493
        .byte   $40,$02,$30,$25,$85,$09  ; f^1: 2.30258509
ONE:    .byte   $40,$01,$00,$00,$00,$00  ; f^0: 1
        .segment "LOGC"
; log10((1+t)/(1-t)) = t Q(t*t), |t| <= 0.52, highest power first (absolute error 9.8E-11).
LOG10C: .byte   $3F,$16,$77,$66,$98,$57  ; z^7: 0.1677669857
        .byte   $3E,$86,$08,$54,$72,$34  ; z^6: 0.008608547234
        .byte   $3F,$09,$35,$35,$89,$39  ; z^5: 0.0935358939
        .byte   $3F,$09,$45,$64,$69,$03  ; z^4: 0.0945646903
        .byte   $3F,$12,$42,$22,$32,$36  ; z^3: 0.1242223236
        .byte   $3F,$17,$37,$13,$03,$24  ; z^2: 0.1737130324
        .byte   $3F,$28,$95,$29,$71,$65  ; z^1: 0.2895297165
        .byte   $3F,$86,$85,$88,$96,$37  ; z^0: 0.8685889637
LOG10E: .byte   $3F,$43,$42,$94,$48,$19  ; log10(e)

        .assert plyevl = PLYEVL, lderror, "PLYEVL moved"
        .assert fld0r = FLD0R, lderror, "FLD0R moved"
        .assert fld0p = FLD0P, lderror, "FLD0P moved"
        .assert fld1r = FLD1R, lderror, "FLD1R moved"
        .assert fld1p = FLD1P, lderror, "FLD1P moved"
        .assert fst0r = FST0R, lderror, "FST0R moved"
        .assert fst0p = FST0P, lderror, "FST0P moved"
        .assert fmove = FMOVE, lderror, "FMOVE moved"
        .assert exp = EXP, lderror, "EXP moved"
        .assert exp10 = EXP10, lderror, "EXP10 moved"
        .assert log = LOG, lderror, "LOG moved"
        .assert log10 = LOG10, lderror, "LOG10 moved"
