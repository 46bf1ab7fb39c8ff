; Interrupts: the NMI dispatch (display-list interrupts through VDSLST, the vertical blank
; through VVBLKI and VVBLKD, the 400/800's RESET key), the two vertical-blank stages with the
; clock, attract mode, the five countdown timers, the shadow-register copies, key repeat and
; the game controllers; SETVBV; the IRQ dispatch (POKEY's sources through their vectors, BRK
; through VBREAK) and the keyboard and BREAK handlers.

        .include "os.inc"

        .segment "INTERRUPTS"

; ---------------------------------------------------------------------------------------
; NMI. ANTIC's status tells the three sources apart: bit 7 a display-list interrupt, bit 6
; the vertical blank, bit 5 the RESET key of the 400/800.
nmi_handler:
        bit     NMIST
        bpl     @not_dli
        jmp     (VDSLST)
@not_dli:
        pha
        bvs     @vbi
        lda     NMIST
        and     #$20
        beq     @vbi            ; nothing else pending: treat it as the vertical blank
        sta     NMIRES
        jmp     reset_entry     ; RESET key: warm, or cold while COLDST is set
@vbi:   txa
        pha
        tya
        pha
        sta     NMIRES
        jmp     (VVBLKI)

rti_only:
        rti

; Immediate stage (SYSVBV): the clock, attract mode and timer 1 run in every frame; the rest
; waits when the interrupted code was in a critical section or had interrupts masked.
sysvbv:
        inc     RTCLOK+2
        bne     @attract
        inc     ATRACT          ; every 256 frames; from 128 on the colours dim and cycle
        inc     RTCLOK+1
        bne     @attract
        inc     RTCLOK
@attract:
        lda     #$fe            ; no attract: full luminance, no colour shift
        ldx     #0
        ldy     ATRACT
        bpl     @no_attract
        sta     ATRACT          ; stays in attract mode until a key clears it
        ldx     RTCLOK+1
        lda     #$f6
@no_attract:
        sta     DRKMSK
        stx     COLRSH
        ldx     #0              ; timer 1
        jsr     count_down
        bne     @critical
        jsr     call_timer1
@critical:
        lda     CRITIC
        bne     @leave
        tsx
        lda     $0104,x         ; the interrupted P, under Y, X and A
        and     #$04
        beq     deferred_stage
@leave: jmp     XITVBV

call_timer1:
        jmp     (CDTMA1)
rts_only:
        rts
call_timer2:
        jmp     (CDTMA2)

; Deferred system stage: shadows to the chips, the other timers, keys and controllers, then
; the program's own deferred routine through VVBLKD.
deferred_stage:
        cli
        lda     PENV
        sta     LPENV
        lda     PENH
        sta     LPENH
        lda     SDLSTH
        sta     DLISTH
        lda     SDLSTL
        sta     DLISTL
        lda     SDMCTL
        sta     DMACTL
        lda     GPRIOR
        sta     PRIOR
        lda     CHACT
        sta     CHACTL
        lda     CHBAS
        sta     CHBASE
        lda     #$08
        sta     CONSOL          ; speaker back to rest
        ldx     #8              ; colours 0-8 with attract applied
@col:   lda     PCOLR0,x
        eor     COLRSH
        and     DRKMSK
        sta     COLPM0,x
        dex
        bpl     @col
        ldx     #2              ; timer 2 calls its routine
        jsr     count_down
        bne     @t3
        jsr     call_timer2
@t3:    ldx     #4              ; timers 3-5 clear their flags
@tflag: jsr     count_down
        bne     @tnext
        sta     CDTMF3-4,x      ; A = 0 here
@tnext: inx
        inx
        cpx     #10
        bne     @tflag
        jsr     key_repeat
        jsr     read_controllers
        jmp     (VVBLKD)

; Count down the timer at CDTMV1+X (16 bits, 0 = stopped). Z set: it ran out just now.
count_down:
        lda     CDTMV1,x
        bne     @low
        lda     CDTMV1+1,x
        beq     @idle
        dec     CDTMV1+1,x
@low:   dec     CDTMV1,x
        lda     CDTMV1,x
        ora     CDTMV1+1,x
        rts
@idle:  lda     #1
        rts

; Exit of the vertical blank (XITVBV).
xitvbv:
        pla
        tay
        pla
        tax
        pla
        rti

; Key repeat and debounce: while a key stays down, after KRPDEL frames it comes again every
; KEYREP frames.
key_repeat:
        lda     KEYDEL
        beq     @held
        dec     KEYDEL
@held:  lda     SRTIMR
        beq     @done
        lda     SKSTAT
        and     #$04
        bne     @released
        dec     SRTIMR
        bne     @done
        lda     KEYREP
        sta     SRTIMR
        lda     KBCODE
        cmp     #$9f            ; Control-1 toggles once per press
        beq     @done
        jmp     store_key
@released:
        lda     #0
        sta     SRTIMR
@done:  rts

; Game controllers: sticks, paddle triggers from the stick lines, fire buttons, paddles.
read_controllers:
        lda     PORTA
        tay
        and     #$0f
        sta     STICK0
        tya
        jsr     high_nibble
        sta     STICK1
        lda     #$ff            ; XL/XE: port B banks memory; sticks 2 and 3 read centred
        bit     MACHFL
        bmi     @xl
        lda     PORTB
@xl:    tay
        and     #$0f
        sta     STICK2
        tya
        jsr     high_nibble
        sta     STICK3
        ldx     #3              ; paddle triggers 2n and 2n+1: bits 2 and 3 of stick n
@ptrig: txa
        asl
        tay
        lda     STICK0,x
        lsr
        lsr
        pha
        and     #1
        sta     PTRIG0,y
        pla
        lsr
        sta     PTRIG1,y
        dex
        bpl     @ptrig
        ldx     #3
@trig:  lda     TRIG0,x
        sta     STRIG0,x
        dex
        bpl     @trig
        ldx     #7
@pot:   lda     POT0,x
        sta     PADDL0,x
        dex
        bpl     @pot
        sta     POTGO
        rts

high_nibble:
        lsr
        lsr
        lsr
        lsr
        rts

; SETVBV: A = 1-5 a countdown timer, 6 the immediate, 7 the deferred vertical-blank vector;
; X high byte, Y low byte. The two bytes are written just after a WSYNC, early enough in the
; line that no vertical blank can come between them.
setvbv:
        asl
        sta     INTEMP
        txa
        ldx     #5
        sta     WSYNC
@wait:  dex
        bne     @wait
        ldx     INTEMP
        sta     CDTMV1-1,x
        tya
        sta     CDTMV1-2,x
        rts

; ---------------------------------------------------------------------------------------
; IRQ. The processor's vector leads through VIMIRQ; the default dispatch finds POKEY's
; pending source, acknowledges it and jumps through its vector with A on the stack (every
; vector's routine ends with PLA, RTI). The transmission-done source is taken only while
; POKMSK enables it, since POKEY keeps it pending until the next byte is sent.
irq_handler:
        cld
        jmp     (VIMIRQ)

irq_dispatch:
        pha
        txa
        pha
        ldx     #7
@find:  lda     irq_bits,x
        bit     IRQST
        beq     @pending        ; active low
@next:  dex
        bpl     @find
        pla
        tax
        tsx                     ; no POKEY source: a BRK instruction?
        lda     $0102,x
        and     #$10
        beq     @spurious
        jmp     (VBREAK)
@spurious:
        pla
        rti
@pending:
        cpx     #4              ; transmission done: only when asked for
        bne     @take
        and     POKMSK
        beq     @next
        lda     irq_bits,x
@take:  eor     #$ff
        and     POKMSK
        sta     IRQEN           ; acknowledge
        lda     POKMSK
        sta     IRQEN
        lda     irq_vectors,x       ; every vector lives in page 2
        tax
        lda     VDSLST,x
        sta     JVECK
        lda     VDSLST+1,x
        sta     JVECK+1
        pla
        tax
        jmp     (JVECK)

; Sources in rising priority (the search runs from the last) and their vector cells in page 2.
irq_bits:
        .byte   $02, $04, $01, $10, $08, $20, $40, $80
irq_vectors:
        .byte   VTIMR2-VDSLST, VTIMR4-VDSLST, VTIMR1-VDSLST, VSEROR-VDSLST
        .byte   VSEROC-VDSLST, VSERIN-VDSLST, VKEYBD-VDSLST, BRKKY-VDSLST

; Default routine of the vectors nobody claims.
pla_rti:
        pla
        rti

; The transmission-done source stays pending: stop asking for it.
serout_done_irq:
        lda     POKMSK
        and     #$f7
        sta     POKMSK
        sta     IRQEN
        pla
        rti

; BREAK key: flag it for the handlers and the programs that poll BRKKEY.
break_irq:
        lda     #0
        sta     BRKKEY
        sta     SSFLAG
        sta     ATRACT
        pla
        rti

; Keyboard: a new code goes to CH (a code repeated within KEYDEL frames is a bounce);
; Control-1 starts and stops screen output; HELP sets HELPFG.
key_irq:
        tya
        pha
        lda     KBCODE
        cmp     CH1
        bne     @new
        ldy     KEYDEL
        bne     @out
@new:   sta     CH1
        ldy     #3
        sty     KEYDEL
        ldy     KRPDEL
        sty     SRTIMR
        ldy     #0
        sty     ATRACT
        jsr     store_key
@out:   pla
        tay
        pla
        rti

; Put the key code in A where the programs look for it.
store_key:
        cmp     #$9f            ; Control-1
        bne     @help
        lda     SSFLAG
        eor     #$ff
        sta     SSFLAG
        rts
@help:  tay
        and     #$3f
        cmp     #$11            ; HELP
        bne     @key
        sty     HELPFG
        rts
@key:   sty     CH
        rts
