; Conversions of the floating-point package: text to number (AFP), number to text (FASC),
; 16-bit integer to number (IFP) and back (FPI).

        .include "fp.inc"

PLACES  = DIGRT                 ; AFP: decimal places of the first significant digit
DIGSEEN = FCHRFLG               ; AFP: not zero once a digit was read
PTSEEN  = ESIGN                 ; AFP: bit 7 the point was read (until the exponent)
NIBBLE  = FRX                   ; AFP: where the next significant digit goes
EPLACE  = ZTEMP4                ; AFP: index of an E that may start the exponent
DEXP    = EEXP                  ; FASC: decimal exponent of the first digit
FIRST   = DIGRT                 ; FASC: index of the digit being written (0-9)
TOPOINT = ESIGN                 ; FASC: digits to write before the point
ENOTE   = FCHRFLG               ; FASC: bit 7 for E notation

; ---------------------------------------------------------------------------------------
; AFP ($D800): the number written at (INBUFF),CIX to FR0. Blanks are skipped; then a sign,
; digits with at most one point (at least one digit), and an exponent: E, a sign and digits.
; CIX ends past the last character that belongs to the number (an E without digits does
; not); carry set when there is no number there (CIX then past the blanks, the sign and
; the point read) or it is 1E+98 or more. Digits beyond the eleventh significant one only
; count for the exponent; the value is rounded as the operations round it.
        .segment "AFP"
afp:    jsr     skpspc
        ldx     #7
        lda     #0
@clear: sta     WORK,x          ; the digits collect in FR0+1..FRE
        dex
        bpl     @clear
        ldx     #DIGRT-FRX      ; FRX, EEXP, NSIGN, ESIGN, FCHRFLG, DIGRT
@cells: sta     FRX,x
        dex
        bpl     @cells
        inc     NIBBLE          ; the first digit's nibble: a zero nibble before it
        jsr     afp_sign
        ror     NSIGN
@mant:  lda     (INBUFF),y
        cmp     #'.'
        bne     @digit
        bit     PTSEEN
        bmi     @end            ; a second point ends the number
        ror     PTSEEN           ; the carry is set
        iny
        bne     @mant
@digit: sec
        sbc     #'0'
        cmp     #10
        bcs     @end
        iny
        sty     DIGSEEN         ; not zero: a digit was read
        tax
        bne     @sig
        lda     NIBBLE
        cmp     #2
        bcs     @sig            ; a zero after a nonzero digit counts
        bit     PTSEEN
        bpl     @mant           ; leading zeros before the point do not
        lda     PLACES          ; after it, each moves the number a place down
        cmp     #<-100
        beq     @mant
        dec     PLACES
        jmp     @mant
@sig:   bit     PTSEEN
        bmi     @store
        lda     PLACES          ; a digit before the point moves it a place up
        cmp     #100
        beq     @store
        inc     PLACES
@store: lda     NIBBLE
        cmp     #12
        bcs     @mant
        inc     NIBBLE
        sty     CIX
        lsr
        tay
        txa
        bcs     @low
        asl
        asl
        asl
        asl
@low:   ora     FR0+1,y
        sta     FR0+1,y
        ldy     CIX
        jmp     @mant
@end:   lda     DIGSEEN
        bne     @exp
        sty     CIX             ; no digit: not a number
        sec
        rts

; The exponent, if an E with digits follows, then the number is placed: PLACES + exponent
; is S, the number being 0.d1d2d3... x 10^S. An odd S keeps the zero nibble in front of
; the first digit; an even one drops it; the exponent byte is 64 + (S - 1) / 2 (rounded down).
@exp:
        asl     ESIGN           ; no longer the point's mark
        lda     (INBUFF),y
        cmp     #'E'
        bne     @done
        sty     EPLACE
        iny
        jsr     afp_sign
        ror     ESIGN
        lda     (INBUFF),y
        sec
        sbc     #'0'
        cmp     #10
        bcc     @eloop
        ldy     EPLACE          ; an E without digits is not part of the number
        jmp     @done
@eloop: tax
        lda     EEXP            ; EEXP = EEXP x 10 + digit, at most 100
        cmp     #10
        bcs     @ebig
        asl
        sta     EEXP
        asl
        asl
        adc     EEXP
        stx     EEXP
        adc     EEXP
        bcc     @eset
@ebig:  lda     #100
@eset:  sta     EEXP
        iny
        lda     (INBUFF),y
        sec
        sbc     #'0'
        cmp     #10
        bcc     @eloop
@done:  sty     CIX
        jmp     afp_place

; Y past a sign at (INBUFF),Y; the carry set for a minus.
afp_sign:
        lda     (INBUFF),y
        cmp     #'-'
        beq     @minus
        cmp     #'+'
        clc
        bne     @none
        iny
@none:  rts
@minus: iny
        rts

        .segment "AFPPLACE"
afp_place:
        lda     NIBBLE          ; a significant digit was stored, or only zeros
        cmp     #2
        bcc     @under
        lda     EEXP
        bit     ESIGN
        bpl     @epos
        eor     #$ff
        adc     #0              ; the carry is set: the negated value
@epos:  clc
        adc     PLACES
        bvc     @inrange
        bit     PLACES          ; beyond a byte: far out of the range
        bmi     @under
@over:  jmp     fp_rts_sec
@under: jmp     fp_zero
@inrange:
        tax
        bmi     @neg
        cmp     #99
        bcs     @over
        bcc     @place
@neg:   cmp     #<-97
        bcc     @under
@place: lsr
        bcs     @odd
        ldy     #4              ; even: the zero nibble goes
@nib:   asl     FRE
        rol     FR0+5
        rol     FR0+4
        rol     FR0+3
        rol     FR0+2
        rol     FR0+1
        dey
        bne     @nib
@odd:   txa                     ; 64 + (S - 1) / 2 = (S + 127) / 2 for S in -97..98
        clc
        adc     #127
        lsr
        sta     EXPW
        jmp     fp_pack

; ---------------------------------------------------------------------------------------
; FASC ($D8E6): FR0 as text in LBUFF, INBUFF pointing at it, the last character with bit 7
; set. Numbers from 0.01 up to below 1E+10 are written in plain decimal (0.5, 123, 0.0125),
; others in E notation with a sign and two exponent digits (1E+10, 1.5E-03); trailing zeros
; of the fraction and a point with nothing after it are left out; a minus sign leads.
        .segment "FASC"
fasc:   jsr     ldbufa
        ldx     #0
        lda     FR0+1
        bne     @nonzero
        lda     #'0'|$80        ; zero, also with the sign set
        sta     LBUFF
        rts
@nonzero:
        lda     FR0
        bpl     @plus
        lda     #'-'
        jsr     emit
@plus:  lda     FR0
        asl
        eor     #$80            ; twice the exponent of 100
        ldy     #1              ; from the second digit when the first is zero
        sta     DEXP
        lda     FR0+1
        cmp     #$10
        bcc     @first
        inc     DEXP
        dey
@first: sty     FIRST
        lda     DEXP
        clc
        adc     #2
        cmp     #12             ; a carry: E notation
        lda     DEXP
        bcs     @enote
        bpl     @int
        adc     FIRST           ; below 1: one or two zeros before the first digit,
        sta     FIRST           ; the point after the first of them
        lda     #1
        bne     @plain
@int:   adc     #1
@plain: lsr     ENOTE           ; bit 7 clear: plain decimal
        bpl     @count
@enote: ror     ENOTE           ; bit 7 set
        lda     #1
@count: sta     TOPOINT
@digit: lda     #0
        ldy     FIRST
        bmi     @char           ; a zero before the mantissa
        tya
        lsr
        tay
        lda     FR0+1,y
        bcs     @low
        lsr
        lsr
        lsr
        lsr
@low:   and     #$0f
@char:  ora     #'0'
        jsr     emit
        dec     TOPOINT
        bne     @next
        lda     #'.'
        jsr     emit
@next:  inc     FIRST
        lda     FIRST
        cmp     #10
        bne     @digit
@trim:  dex                     ; trailing zeros and then the point go
        lda     LBUFF,x
        cmp     #'0'
        beq     @trim
        cmp     #'.'
        beq     @cut
        inx
@cut:   bit     ENOTE
        bpl     fasc_end
        lda     #'E'            ; E, the sign and two digits
        jsr     emit
        lda     DEXP
        ldy     #'+'
        cmp     #$80
        bcc     @sign
        eor     #$ff
        adc     #0              ; the carry is set: the negated value
        ldy     #'-'
@sign:  pha
        tya
        jsr     emit
        pla
        ldy     #'0'-1
        sec
@tens:  iny
        sbc     #10
        bcs     @tens
        adc     #'0'+10
        pha
        tya
        jsr     emit
        pla
        jsr     emit
fasc_end:
        dex
        lda     LBUFF,x
        ora     #$80
        sta     LBUFF,x
        rts

; The character in A at LBUFF+X, X one on.
emit:   sta     LBUFF,x
        inx
        rts

; ---------------------------------------------------------------------------------------
; IFP ($D9AA): the integer 0-65535 in FR0 (low byte first) to a number in FR0. Its bits go
; in from the top, the BCD value doubled in decimal mode for each.
        .segment "IFP"
ifp:    lda     FR0
        sta     ZTEMP4
        lda     FR0+1
        sta     ZTEMP4+1
        jsr     zfr0
        sed
        ldy     #16
@bit:   asl     ZTEMP4
        rol     ZTEMP4+1
        ldx     #2
@double:
        lda     FR0+1,x
        adc     FR0+1,x
        sta     FR0+1,x
        dex
        bpl     @double
        dey
        bne     @bit
        lda     #$42            ; BCD 00 0x xx xx: up to 6 digits, 100^2 times the first
        sta     FR0
        jmp     normalize

; ---------------------------------------------------------------------------------------
; FPI ($D9D2): FR0 rounded to the nearest integer (a half up) as 16 bits in FR0 (low byte
; first); carry set when it is negative or the result would be above 65535.
        .segment "FPI"
fpi:    lda     #0
        sta     ZTEMP4
        sta     ZTEMP4+1
        lda     FR0+1
        beq     @store          ; zero, also with the sign set
        lda     FR0
        bmi     @err
        cmp     #$43            ; 1000000 or more
        bcs     @err
        sbc     #$3e            ; the carry is clear: bytes before the point
        bcc     @store          ; below 0.01
        tax
        ldy     #1
@byte:  dex
        bmi     @round
        lda     FR0,y
        lsr
        lsr
        lsr
        lsr
        jsr     fpi_digit
        bcs     @err
        lda     FR0,y
        and     #$0f
        jsr     fpi_digit
        bcs     @err
        iny
        bne     @byte
@round: lda     FR0,y           ; the first byte after the point: a half or more goes up
        cmp     #$50
        bcc     @store
        inc     ZTEMP4
        bne     @store
        inc     ZTEMP4+1
        beq     @err
@store: lda     ZTEMP4
        sta     FR0
        lda     ZTEMP4+1
        sta     FR0+1
        clc
        rts
@err:   sec
        rts

        .segment "FPIDIG"
; ZTEMP4 = ZTEMP4 x 10 + A; carry set when that leaves 16 bits.
fpi_digit:
        sta     ZTEMP1
        asl     ZTEMP4
        rol     ZTEMP4+1
        bcs     @out
        lda     ZTEMP4
        sta     ZTEMP3
        lda     ZTEMP4+1
        sta     ZTEMP3+1
        asl     ZTEMP4
        rol     ZTEMP4+1
        bcs     @out
        asl     ZTEMP4
        rol     ZTEMP4+1
        bcs     @out
        lda     ZTEMP4
        adc     ZTEMP3
        sta     ZTEMP4
        lda     ZTEMP4+1
        adc     ZTEMP3+1
        sta     ZTEMP4+1
        bcs     @out
        lda     ZTEMP4
        adc     ZTEMP1
        sta     ZTEMP4
        bcc     @out
        inc     ZTEMP4+1
        beq     @out
        clc
@out:   rts

        .assert afp = AFP, lderror, "AFP moved"
        .assert fasc = FASC, lderror, "FASC moved"
        .assert ifp = IFP, lderror, "IFP moved"
        .assert fpi = FPI, lderror, "FPI moved"
