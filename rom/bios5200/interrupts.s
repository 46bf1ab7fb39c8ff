; Interrupts: the IRQ and NMI entries, the IRQ dispatch through the RAM vectors, the vertical
; blank with its shadow copies, the keypad handler and the shared exits.
;
; Stack conventions (those games rely on): an IRQ handler reached through VKYBDI, VTRIGR,
; VBRKOP, VSERIN, VSEROR, VSEROC or VTIMR1-4 finds A pushed and ends with PLA and RTI (IRQEXIT);
; VVBLKI, VVBLKD and VKYBDF find A, X and Y pushed and end at XITVBL; VDSLST is reached with
; nothing pushed. The keypad handler gives VKYBDF the key number in A.
        .include "bios.inc"
        .export nmi, irqexit

; ---- IRQ ----

        .segment "IRQENTRY"
irqent: jmp     (VIMIRQ)

; One POKEY interrupt source: when the program enables it (POKMSK) and its IRQST bit is 0,
; acknowledge it and go to its vector. POKMSK counts because IRQST's bit 3 is a status that
; reads 0 whenever no transmission is under way, enabled or not.
.macro  SOURCE mask, vec
        .local  next
        lda     #mask
        bit     POKMSK
        beq     next
        bit     IRQST
        bne     next
        jsr     acknowledge
        jmp     (vec)
next:
.endmacro

        .segment "SYSIRQ"
sysirq: pha
        txa                     ; a BRK instruction: the B flag of the pushed status
        pha
        tsx
        lda     $0103,x
        and     #$10
        beq     @pokey
        pla
        tax
        jmp     (VBRKOP)
@pokey: pla
        tax
        SOURCE  $40, VKYBDI     ; keypad
        SOURCE  $80, VTRIGR     ; BREAK: the lower side buttons
        SOURCE  $20, VSERIN     ; serial input ready
        SOURCE  $10, VSEROR     ; serial output needed
        SOURCE  $08, VSEROC     ; serial output finished
        SOURCE  $01, VTIMR1     ; timers
        SOURCE  $02, VTIMR2
        SOURCE  $04, VTIMR4
        lda     POKMSK          ; none of the program's: a source enabled only in IRQEN is
        sta     IRQEN           ; switched off rather than left to interrupt for ever
irqexit:
        pla
        rti

; The IRQST bit in A is cleared by switching its enable off, then the program's mask is put back.
acknowledge:
        eor     #$FF
        and     POKMSK
        sta     IRQEN
        lda     POKMSK
        sta     IRQEN
        rts

; ---- NMI ----

        .segment "NMI"
nmi:    bit     NMIST
        bpl     @vbi
        jmp     (VDSLST)
@vbi:   pha
        txa
        pha
        tya
        pha
        sta     NMIRES
        jmp     (VVBLKI)

        .segment "XITVBL"
xitvbl: pla
        tay
        pla
        tax
        pla
        rti

; ---- Vertical blank ----
; The clock, attract mode; unless CRITIC is set, the display list, DMA and colour shadows go to
; the chips (in attract mode the colours darkened and shifted with the clock), the pots come back
; to PADDL0-7 and a new pot scan starts, then the deferred stage runs through VVBLKD.

        .segment "SYSVBL"
sysvbl: inc     RTCLOKL
        bne     @clock
        inc     RTCLOK
        inc     ATRACT          ; a step every 256 frames; it stays at $FF once there
        bne     @clock
        dec     ATRACT
@clock: lda     CRITIC
        bne     @exit
        lda     SDLSTL
        sta     DLISTL
        lda     SDLSTH
        sta     DLISTH
        lda     SDMCTL
        sta     DMACTL
        ldx     #8
        bit     ATRACT
        bmi     @dark
@copy:  lda     PCOLR0,x
        sta     COLPM0,x
        dex
        bpl     @copy
        jmp     pots
@dark:  ldy     RTCLOK
@shift: tya
        eor     PCOLR0,x
        and     #$F6
        sta     COLPM0,x
        dex
        bpl     @shift
        jmp     pots
@exit:  jmp     XITVBL

        .segment "VBLREST"
pots:   ldx     #7
@pot:   lda     POT0,x
        sta     PADDL0,x
        dex
        bpl     @pot
        sta     POTGO
        jmp     (VVBLKD)

; ---- Keypad ----
; KBCODE's bits 1-4 name the key; the handler saves X and Y as the vertical blank does, ends
; attract mode and hands the key number (0-9 the digits, $0A *, $0B #, $0C START, $0D PAUSE,
; $0E RESET) to VKYBDF in A.

        .segment "SYSKBD"
syskbd: txa
        pha
        tya
        pha
        lda     KBCODE
        lsr     a
        and     #$0F
        tax
        lda     keymap,x
        ldx     #0
        stx     ATRACT
        jmp     (VKYBDF)

        .segment "KEYMAP"
keymap: .byte   KEY_NONE, $0B, 0, $0A, $0E, 9, 8, 7, $0D, 6, 5, 4, $0C, 3, 2, 1

; The byte that tells a four-port console from a two-port one: $E8 on the four-port kind.
        .segment "PORTS"
ports:  .byte   $E8

        .segment "OSDLI"
osdli:  rti

; The linker places each at its published address.
        .assert irqent = IRQENT, lderror, "IRQENT is not at $FC00"
        .assert sysirq = SYSIRQ, lderror, "SYSIRQ is not at $FC03"
        .assert xitvbl = XITVBL, lderror, "XITVBL is not at $FCB2"
        .assert sysvbl = SYSVBL, lderror, "SYSVBL is not at $FCB8"
        .assert syskbd = SYSKBD, lderror, "SYSKBD is not at $FD02"
        .assert ports = $FD32, lderror, "the controller byte is not at $FD32"
        .assert osdli = OSDLI, lderror, "OSDLI is not at $FEA1"
