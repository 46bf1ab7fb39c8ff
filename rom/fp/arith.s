; The four operations of the floating-point package, its zeroing and normalising entries.
; FADD, FSUB, FMUL and FDIV leave FR0 = FR0 op FR1 with the carry clear, or the carry set on
; overflow (the result at or above 1E+98; FR0 is then undefined) and on division by zero (FR0
; is then left as it was). A result below 1E-98 becomes zero with the carry clear. FR1, FR2
; and FRE are used as work registers and hold no result.
;
; Rounding: every result is the exact value rounded to the nearest number of the format (a
; multiple of the unit of its fifth mantissa byte), a half rounded away from zero. The
; exact value is kept to two digits beyond the last and the ones shifted out further are
; kept as a sticky mark, which is enough for this rule.

        .include "fp.inc"

; ---------------------------------------------------------------------------------------
; ZFR0 ($DA44): FR0 = 0. ZF1 ($DA46): the six bytes at page-zero address X = 0. ZFL
; ($DA48): Y bytes from page-zero address X = 0. LDBUFA ($DA51): INBUFF = LBUFF.
        .segment "ZERO"
zfr0:   ldx     #FR0
zf1:    ldy     #6
zfl:    lda     #0
@clear: sta     0,x
        inx
        dey
        bne     @clear
        rts
ldbufa: lda     #>LBUFF
        sta     INBUFF+1
        lda     #<LBUFF
        sta     INBUFF
        rts
        .res    $DA60 - $DA44 - (* - zfr0), $FF
; FSUB ($DA60): FR0 = FR0 - FR1, by FADD of FR1 with its sign turned.
fsub:   lda     FR1
        eor     #$80
        sta     FR1
        .assert * - zfr0 = $DA66 - $DA44, error, "fsub must run into fadd"

; ---------------------------------------------------------------------------------------
; FADD ($DA66): FR0 = FR0 + FR1. The operand with the larger exponent goes to FR0; the
; other is shifted right by the difference of the exponents into the 8-byte register at
; FR1 (its first byte for a carry, two guard bytes), the bytes shifted out of it ORed into
; STICKY. Magnitudes of unlike signs are subtracted with STICKY as the borrow in, so the
; result is never too large by the digits that were shifted out.
        .segment "FADD"
fadd:   lda     FR1+1
        bne     @y
        clc                     ; x + 0 = x
        rts
@y:     lda     FR0+1
        bne     @both
        jmp     fp_copy1        ; 0 + y = y
@both:  lda     FR0
        eor     FR1
        sta     DIFF
        lda     FR1
        and     #$7f
        sta     EXPW
        lda     FR0
        and     #$7f
        sec
        sbc     EXPW            ; exponent of FR0 less that of FR1
        bcs     @order
        eor     #$ff            ; FR1 is the larger: exchange them
        adc     #1
        pha
        ldx     #5
@swap:  ldy     FR0,x
        lda     FR1,x
        sty     FR1,x
        sta     FR0,x
        dex
        bpl     @swap
        pla
@order: tax                     ; X: bytes to shift the addend by
        lda     FR0
        and     #$80
        sta     RSIGN
        eor     FR0
        sta     EXPW
        lda     #0
        sta     FR0             ; the carry byte of the sum
        sta     FRE
        sta     FRE+1
        sta     FR1
        sta     FR2
        sta     FR2+1
        sta     STICKY
        jmp     fadd_align

; ---------------------------------------------------------------------------------------
; FMUL ($DADB): FR0 = FR0 x FR1. The multiplier goes to FRE+1..5 under a zero byte at FRE;
; for each of its digits from the lowest, the multiplicand (FR1; FR2 for the tens digits,
; ten times it) is added into FR0 (six bytes) as often as the digit says: a digit d of 7 or
; more (with the carry from the digit below) counts as 10 - d subtractions and a carry into
; the next, which keeps to at most six additions a digit. After each byte the lowest byte of
; FR0 moves into the multiplier byte just used (FR0 owes the carry, so is below zero, when
; one is pending). The product's first six bytes end in FR0 (the first zero), the next two
; in FRE+1 and FRE+2.
        .segment "FMUL"
fmul:   lda     FR0+1
        beq     @zero
        lda     FR1+1
        beq     @zero
        lda     FR0
        eor     FR1
        and     #$80
        sta     RSIGN
        lda     FR1
        and     #$7f
        sta     EXPW
        lda     FR0
        and     #$7f
        clc
        adc     EXPW
        sbc     #$3e            ; the carry is clear: the sum less 63
        bcs     @range
@zero:  jmp     fp_zero         ; below the range
@range: sta     EXPW
        jsr     fp_times10
        ldx     #4
@mplr:  lda     FR0+1,x
        sta     FRE+1,x
        dex
        bpl     @mplr
        jsr     zfr0
        jmp     fmul_digits

; ---------------------------------------------------------------------------------------
; FDIV ($DB28): FR0 = FR0 / FR1. The dividend (FR0, six bytes) is the remainder; each
; quotient byte takes its tens digit by subtracting ten times the divisor (adding its
; complement, FR2) until the remainder goes below zero, then its unit digit by adding the
; divisor (FR1) back until it is not; then the remainder moves up a byte. The quotient
; collects in FRE..FRE+6: seven bytes, or six when the first is not zero.
        .segment "FDIV"
fdiv:   lda     FR1+1
        bne     @nonzero
        jmp     fp_rts_sec      ; division by zero
@nonzero:
        lda     FR0+1
        beq     @zero
        lda     FR0
        eor     FR1
        and     #$80
        sta     RSIGN
        lda     FR1
        and     #$7f
        sta     EXPW
        lda     FR0
        and     #$7f
        clc
        adc     #$40
        sec
        sbc     EXPW
        bcs     @range
@zero:  jmp     fp_zero
@range: sta     EXPW
        jsr     fp_times10      ; (A is 0 after it)
        sta     FR0
        sed
        ldx     #5              ; FR2 = 100^6 - 10 x divisor: adding it subtracts
        sec
@neg:   lda     #0
        sbc     FR2,x
        sta     FR2,x
        dex
        bpl     @neg
        jmp     fdiv_digits

; ---------------------------------------------------------------------------------------
; SKPSPC ($DBA1): CIX moves past the blanks at (INBUFF),CIX. ISDIGT ($DBAF): the carry is
; clear when the character at (INBUFF),CIX is a digit, and A holds its value.
        .segment "SKP"
skpspc: ldy     CIX
        lda     #' '
@blank: cmp     (INBUFF),y
        bne     @done
        iny
        bne     @blank
@done:  sty     CIX
        rts
        .assert * - skpspc = $DBAF - $DBA1, error, "isdigt moved"
isdigt: ldy     CIX
        lda     (INBUFF),y
        sec
        sbc     #'0'
        cmp     #10
        rts

        .segment "FMULEND"
; The end of FMUL: the product's first six bytes are in FR0 (the first is zero), the next two
; in FRE+1 and FRE+2; they become the guard bytes. As the operands' first bytes are not zero,
; one of the product's second and third bytes is not either.
fmul_end:
        lda     FRE+1
        sta     FRE
        lda     FRE+2
        sta     FRE+1
        jmp     fp_norm

        .segment "FADDSUB"
; FADD's subtraction of magnitudes, negated when the addend was the larger.
fadd_sub:
        lda     #0
        cmp     STICKY          ; no carry (a borrow) when digits were shifted out
        ldx     #7
@sub:   lda     WORK,x
        sbc     ADDEND,x
        sta     WORK,x
        dex
        bpl     @sub
        bcs     @norm
        jsr     fp_negate       ; (only with no shift, so the guard bytes are zero)
        lda     RSIGN
        eor     #$80
        sta     RSIGN
@norm:  jmp     fp_norm

; ---------------------------------------------------------------------------------------
; NORMALIZE ($DC00): FR0 with leading zero bytes in its mantissa is made normal (zero when
; its mantissa is all zero). Carry set on overflow.
        .segment "NORM"
normalize:
        lda     FR0
        and     #$80
        sta     RSIGN
        eor     FR0
        sta     EXPW
        lda     #0
        sta     FR0
        sta     FRE
        sta     FRE+1
; The result being built: magnitude in WORK (8 bytes: a carry byte, five mantissa bytes, two
; guard bytes), exponent in EXPW, sign in RSIGN. It is shifted so that WORK+1 is the first
; nonzero byte, the exponent following, then rounded and packed into FR0.
fp_norm:
        cld
        ldx     #0
@find:  lda     WORK,x
        bne     norm_found
        inx
        cpx     #8
        bne     @find
fp_zero:
        jsr     zfr0
fp_rts_clc:
        clc
        rts
norm_found:
        stx     STICKY
        lda     EXPW            ; one up for each byte the first moves down, one down for each up
        clc
        adc     #1
        sec
        sbc     STICKY
        sta     EXPW
        txa
        bne     @left
        ldx     #6              ; the carry byte: one byte down
@right: lda     WORK,x
        sta     WORK+1,x
        dex
        bpl     @right
        bmi     fp_pack
@left:  dex
        beq     fp_pack         ; already in place
        ldy     STICKY
        ldx     #1
@move:  lda     #0
        cpy     #8
        bcs     @in
        lda     WORK,y
@in:    sta     WORK,x
        iny
        inx
        cpx     #7
        bne     @move
; Round on the guard byte (a half away from zero), check the exponent's range, pack FR0.
fp_pack:
        cld
        lda     FRE
        cmp     #$50
        bcc     @range
        sed
        ldx     #4
@up:    lda     FR0+1,x
        adc     #0
        sta     FR0+1,x
        bcc     @done
        dex
        bpl     @up
        lda     #1              ; 99 99 99 99 99 rounded up: 01 00 00 00 00, a byte higher
        sta     FR0+1
        inc     EXPW
@done:  cld
@range: lda     EXPW
        cmp     #$c0            ; wrapped below zero
        bcs     fp_zero
        cmp     #$71
        bcs     fp_rts_sec
        cmp     #$0f
        bcc     fp_zero
        ora     RSIGN
        sta     FR0
        clc
        rts
fp_rts_sec:
        sec
        rts

        .segment "COPY1"
; FR0 = FR1 with the carry clear.
fp_copy1:
        ldx     #5
@copy:  lda     FR1,x
        sta     FR0,x
        dex
        bpl     @copy
        clc
        rts

        .segment "TIMES10"
; FR1 becomes a 6-byte magnitude (its first byte 0) and FR2 ten times it.
fp_times10:
        lda     #0
        sta     FR1
        ldx     #5
@copy:  lda     FR1,x
        sta     FR2,x
        dex
        bpl     @copy
        ldx     #4
@shift: asl     FR2+5
        rol     FR2+4
        rol     FR2+3
        rol     FR2+2
        rol     FR2+1
        rol     FR2
        dex
        bne     @shift
        rts                     ; A = FR1 = 0


; FDIV's loop over the quotient's bytes.
        .segment "FDIV2"
fdiv_digits:
        ldy     #0
@digit: lda     #$ff
        sta     QT
        ldx     #FR2-FR1
@tens:  inc     QT
        jsr     fp_add_x        ; a carry while the remainder stays at or above zero
        bcs     @tens
        lda     #10
        sta     QT2
        ldx     #0
@ones:  dec     QT2
        jsr     fp_add_x
        bcc     @ones
        lda     QT
        asl
        asl
        asl
        asl
        ora     QT2
        sta     FRE,y
        cpy     #5              ; six bytes are enough when the first is not zero
        bne     @more
        lda     FRE
        bne     @last
@more:  ldx     #0
@up:    lda     FR0+1,x
        sta     FR0,x
        inx
        cpx     #5
        bne     @up
        lda     #0
        sta     FR0+5
        iny
        cpy     #7
        bne     @digit
@last:  ldx     #0              ; the quotient into WORK+1..7 for normalising
@place: lda     FRE,x
        sta     FR0+1,x
        inx
        cpx     #7
        bne     @place
        lda     #0
        sta     FR0
        jmp     fp_norm

; FADD from the alignment of the addend on.
        .segment "FADD2"
fadd_align:
        txa
        beq     @aligned
        cpx     #8
        bcc     @shift
        ldx     #8              ; all of it goes to the sticky mark
@shift: ldy     #7
@stick: lda     ADDEND,y        ; the X bytes that leave the register
        ora     STICKY
        sta     STICKY
        dey
        dex
        bne     @stick
        ldx     #7
@move:  lda     #0
        cpy     #8              ; Y below 0 (wrapped): a zero comes in
        bcs     @in
        lda     ADDEND,y
@in:    sta     ADDEND,x
        dey
        dex
        bpl     @move
@aligned:
        sed
        bit     DIFF
        bpl     @sum
        jmp     fadd_sub
@sum:   clc
        ldx     #7
@add:   lda     WORK,x
        adc     ADDEND,x
        sta     WORK,x
        dex
        bpl     @add
        jmp     fp_norm

; FMUL's loop over the multiplier's bytes.
        .segment "FMUL2"
fmul_digits:
        sed                     ; (A is 0 after ZFR0)
        sta     FRE             ; the zero byte above the multiplier takes the last carry
        sta     CARRY
        ldy     #5
@byte:  lda     FRE,y
        and     #$0f
        ldx     #0
        jsr     fmul_digit
        lda     FRE,y
        lsr
        lsr
        lsr
        lsr
        ldx     #FR2-FR1
        jsr     fmul_digit
        dey
        bpl     @shift
        jmp     fmul_end
@shift: lda     FR0+5           ; FR0 one byte down, its lowest byte where the multiplier
        sta     FRE+1,y         ; byte just used was
        ldx     #4
@down:  lda     FR0,x
        sta     FR0+1,x
        dex
        bpl     @down
        lda     CARRY           ; below zero: 99 comes in at the top
        beq     @in
        lda     #$99
@in:    sta     FR0
        jmp     @byte

        .segment "FMULDIG"
; FR0 += (A + CARRY) x the six bytes at FR1+X, in decimal mode: up to six additions, or
; for 7 to 10 a carry into the next digit and FR0 = -(-FR0 + (10 - digit) x them).
fmul_digit:
        clc
        adc     CARRY           ; decimal: 9 + 1 is $10
        beq     @done           ; nothing to add, no carry owed
        sta     QT
        lsr     CARRY
        lda     QT
        cmp     #7
        bcs     @over
@add:   jsr     fp_add_x
        dec     QT
        bne     @add
@done:  rts
@over:  inc     CARRY
        cmp     #$10
        beq     @done           ; ten: only the carry
        jsr     fp_negate
@sub:   jsr     fp_add_x
        inc     QT
        lda     QT
        cmp     #10
        bne     @sub
        jmp     fp_negate

        .segment "NEGATE"
; FR0 = 0 - FR0 (six bytes, decimal mode set); X kept.
fp_negate:
        txa
        pha
        ldx     #5
        sec
@neg:   lda     #0
        sbc     FR0,x
        sta     FR0,x
        dex
        bpl     @neg
        pla
        tax
        rts

        .segment "ADDX"
; FR0 += the six bytes at FR1+X (X = 0: FR1, X = 6: FR2), in decimal mode as set; the
; carry out of the top byte is left.
fp_add_x:
        clc
        lda     FR0+5
        adc     FR1+5,x
        sta     FR0+5
        lda     FR0+4
        adc     FR1+4,x
        sta     FR0+4
        lda     FR0+3
        adc     FR1+3,x
        sta     FR0+3
        lda     FR0+2
        adc     FR1+2,x
        sta     FR0+2
        lda     FR0+1
        adc     FR1+1,x
        sta     FR0+1
        lda     FR0
        adc     FR1,x
        sta     FR0
        rts

; Every entry at its published address.
        .assert zfr0 = ZFR0, lderror, "ZFR0 moved"
        .assert zf1 = ZF1, lderror, "ZF1 moved"
        .assert zfl = ZFL, lderror, "ZFL moved"
        .assert ldbufa = LDBUFA, lderror, "LDBUFA moved"
        .assert fsub = FSUB, lderror, "FSUB moved"
        .assert fadd = FADD, lderror, "FADD moved"
        .assert fmul = FMUL, lderror, "FMUL moved"
        .assert fdiv = FDIV, lderror, "FDIV moved"
        .assert skpspc = SKPSPC, lderror, "SKPSPC moved"
        .assert isdigt = ISDIGT, lderror, "ISDIGT moved"
        .assert normalize = NORMALIZE, lderror, "NORMALIZE moved"
