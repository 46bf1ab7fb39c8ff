; Power-up and reset: the RESET entry decides between a cold start (power on, COLDST set, or
; the power-up bytes not valid) and a warm start; the cold start sizes and clears RAM, the
; warm start clears only the OS variables. Both initialise the hardware, the OS variables at
; their published places and defaults, the interrupt vectors, HATABS and the IOCBs, open E:
; on IOCB 0 and then start the cartridge, the booted software or the idle screen.
; One image serves the 400/800 and XL/XE: MACHFL tells them apart from $C000, which on an
; XL/XE running this ROM is OS ROM that reads 0 and on a 400/800 is RAM or no memory.

        .include "os.inc"

TSTDAT  = $07                   ; cold start: BASICF kept here while the RAM is cleared

        .segment "RESET"

reset_entry:
        sei
        cld
        ldx     #$ff
        txs
        lda     COLDST
        bne     cold_start
        ldx     #2
@valid: lda     PUPBT1,x
        cmp     power_up_bytes,x
        bne     cold_start
        dex
        bpl     @valid
        jmp     warm_start

power_up_bytes:
        .byte   PUPVL1, PUPVL2, PUPVL3

cold_start:
        sei
        cld
        ldx     #$ff
        txs
        jsr     hw_quiet
        jsr     diagnostic_cart
        ; The console keys' first read: OPTION held keeps the XL/XE's BASIC off. BASIC is
        ; switched in before the RAM is sized, so RAMTOP ends below it.
        lda     CONSOL
        and     #$04
        eor     #$04
        lsr
        lsr
        sta     TSTDAT          ; 1: BASIC off; $07 survives the clearing below
        sta     BASICF
        jsr     detect_machine
        jsr     hw_init
        jsr     ram_top
        sta     TRAMSZ          ; $06 survives the clearing below
        ; Clear RAM from $0008 to the top; the stack page too, so no JSR is pending here.
        lda     #0
        ldy     #8
@zp:    sta     $0000,y
        iny
        bne     @zp
        sta     RAMLO
        ldx     #1
@page:  stx     RAMLO+1
@byte:  sta     (RAMLO),y
        iny
        bne     @byte
        inx
        cpx     TRAMSZ
        bne     @page
        lda     TSTDAT
        sta     BASICF
        lda     #$ff
        sta     COLDST          ; a RESET now starts cold again
        lda     #<idle_screen
        sta     DOSVEC
        lda     #>idle_screen
        sta     DOSVEC+1
        lda     #<rts_only
        sta     DOSINI
        lda     #>rts_only
        sta     DOSINI+1
        jsr     os_init_common
        ; The console keys held through the reset: the emulator shows them for two reads.
        ; The first was OPTION's (above), the second is START's.
        lda     CONSOL
        and     #$01
        bne     @no_tape
        inc     CKEY            ; START held: boot from cassette
@no_tape:
        ldx     #2
@pup:   lda     power_up_bytes,x
        sta     PUPBT1,x
        dex
        bpl     @pup
        jsr     cart_init_all
        jsr     boot_all
        lda     #0
        sta     COLDST
        jmp     run_software

warm_start:
        sei
        cld
        ldx     #$ff
        txs
        jsr     hw_quiet
        ; Clear the OS variables: $10-$7F and $0200-$03EC.
        lda     #0
        ldx     #$10
@zp:    sta     $00,x
        inx
        bpl     @zp
        ldx     #0
@vars:  sta     $0200,x
        cpx     #<(ACMVAR)
        bcs     @p2
        sta     $0300,x
@p2:    inx
        bne     @vars
        jsr     detect_machine  ; BASIC switched in again (BASICF) before the RAM is sized
        jsr     hw_init
        jsr     ram_top
        sta     TRAMSZ
        lda     #$ff
        sta     WARMST
        jsr     os_init_common
        jsr     cart_init_all
        lda     BOOTFL          ; initialise again what was booted
        lsr
        bcc     @no_disk
        pha
        jsr     call_dosini
        pla
@no_disk:
        lsr
        bcc     @no_tape
        jsr     call_casini
@no_tape:
        jmp     run_software

call_dosini:
        jmp     (DOSINI)
call_casini:
        jmp     (CASINI)

; Everything cold and warm starts share, up to the screen editor on IOCB 0.
os_init_common:
        jsr     detect_machine
        jsr     hw_init
        lda     TRAMSZ
        sta     RAMTOP
        sta     RAMSIZ
        jsr     int_init
        ldx     #0              ; (address, value) pairs
@set:   lda     variable_defaults,x
        sta     ZPTR
        lda     variable_defaults+1,x
        sta     ZPTR+1
        lda     variable_defaults+2,x
        ldy     #0
        sta     (ZPTR),y
        inx
        inx
        inx
        cpx     #variable_defaults_end-variable_defaults
        bne     @set
        bit     MACHFL
        bpl     @not_xl
        lda     PAL             ; PAL/NTSC indicator
        and     #$0e
        bne     @ntsc
        lda     #1
        sta     PALNTS
@ntsc:
@not_xl:
        jsr     cio_init
        jsr     call_handler_init
        lda     POKMSK          ; keyboard and BREAK interrupts, vertical blank on
        sta     IRQEN
        lda     #$40
        sta     NMIEN
        cli
; E: on IOCB 0 (closed first, in case a program left it open for something else).
open_editor:
        ldx     #0
        lda     #CLOSE
        sta     ICCOM
        jsr     CIOV
        ldx     #0
        lda     #OPEN
        sta     ICCOM
        lda     #<editor_name
        sta     ICBAL
        lda     #>editor_name
        sta     ICBAH
        lda     #OPNIN|OPNOT
        sta     ICAX1
        stx     ICAX2
        jmp     CIOV

editor_name:
        .byte   "E:", EOLCH

; INTINV: the interrupt vectors and timers, VDSLST up to CDTMA2, to their defaults.
int_init:
        ldx     #vector_defaults_end-vector_defaults-1
@vec:   lda     vector_defaults,x
        sta     VDSLST,x
        dex
        bpl     @vec
        rts

; Quiet the chips: GTIA, POKEY and ANTIC registers to 0 (interrupts and DMA off).
hw_quiet:
        lda     #0
        ldx     #$1f
@clr:   sta     GTIA,x
        sta     POKEY,x
        sta     ANTIC,x
        dex
        bpl     @clr
        lda     #$08
        sta     CONSOL
        rts

; The chips as the OS runs them: keyboard and serial clock on, the PIA's ports as inputs
; (on XL/XE port B as outputs holding $FF, OS ROM on and self-test off, BASIC on (bit 1 low)
; when BASICF is 0).
hw_init:
        lda     #3
        sta     SKCTL
        lda     #$38            ; port A: direction register, motor off
        sta     PACTL
        lda     #0
        sta     PORTA           ; all inputs
        ldx     #$3c
        stx     PACTL
        ldy     #$38            ; port B likewise
        sty     PBCTL
        bit     MACHFL
        bpl     @800
        lda     #$ff            ; XL/XE: all outputs
@800:   sta     PORTB
        stx     PBCTL
        lda     #$ff
        bit     MACHFL
        bpl     @out
        ldy     BASICF
        bne     @out
        lda     #$fd            ; XL/XE: BASIC on (bit 1 low) unless BASICF says it is off
@out:   sta     PORTB
        rts

; Diagnostic cartridge (flags bit 7): it takes over before the OS sets anything up.
diagnostic_cart:
        jsr     left_cart
        bcc     @none
        lda     CARTFG
        bpl     @none
        jmp     (CARTAD)
@none:  rts

; A = the page above the RAM that starts at 0, in steps of 4 KB, at most $C0: each block's
; first byte is inverted and read back (ROM and missing memory do not change).
ram_top:
        lda     #0
        sta     RAMLO
        ldy     #0
        ldx     #$10
@block: stx     RAMLO+1
        lda     (RAMLO),y
        eor     #$ff
        sta     (RAMLO),y
        cmp     (RAMLO),y
        bne     @end
        eor     #$ff
        sta     (RAMLO),y
        txa
        clc
        adc     #$10
        tax
        cpx     #$c0
        bne     @block
@end:   txa
        rts

; MACHFL bit 7 set on XL/XE: $C000 reads 0 and cannot be written.
detect_machine:
        ldy     #0
        lda     $c000
        bne     @set
        dec     $c000
        ldx     $c000
        inc     $c000
        txa
        bne     @set
        ldy     #$80
@set:   sty     MACHFL
        rts

; Interrupt vectors and timers, VDSLST up to CDTMA2.
vector_defaults:
        .word   rti_only        ; VDSLST display-list interrupt
        .word   pla_rti         ; VPRCED serial proceed line
        .word   pla_rti         ; VINTER serial interrupt line
        .word   pla_rti         ; VBREAK BRK instruction
        .word   key_irq         ; VKEYBD keyboard
        .word   pla_rti         ; VSERIN serial input ready
        .word   pla_rti         ; VSEROR serial output needed
        .word   serout_done_irq ; VSEROC serial transmission done
        .word   pla_rti         ; VTIMR1 POKEY timer 1
        .word   pla_rti         ; VTIMR2 POKEY timer 2
        .word   pla_rti         ; VTIMR4 POKEY timer 4
        .word   irq_dispatch    ; VIMIRQ IRQ dispatch
        .word   0, 0, 0, 0, 0   ; CDTMV1-CDTMV5 stopped
        .word   sysvbv          ; VVBLKI immediate vertical blank
        .word   xitvbv          ; VVBLKD deferred vertical blank
        .word   rts_only        ; CDTMA1 timer 1 routine
        .word   rts_only        ; CDTMA2 timer 2 routine
vector_defaults_end:

; Published variables and their power-up values.
.macro  SETVAR addr, value
        .word   addr
        .byte   value
.endmacro
variable_defaults:
        SETVAR  POKMSK, $c0     ; keyboard and BREAK interrupts
        SETVAR  BRKKEY, $ff     ; BREAK not pressed
        SETVAR  BRKKY, <break_irq
        SETVAR  BRKKY+1, >break_irq
        SETVAR  VPIRQ, <pla_rti
        SETVAR  VPIRQ+1, >pla_rti
        SETVAR  SDMCTL, $22     ; normal playfield, display list on
        SETVAR  SSKCTL, $03
        SETVAR  CH, $ff         ; no key waiting
        SETVAR  CH1, $ff
        SETVAR  CHBAS, $e0      ; the character set of this ROM
        SETVAR  CHACT, $02      ; characters with bit 7 shown inverse
        SETVAR  LMARGN, 2
        SETVAR  RMARGN, 39
        SETVAR  SHFLOK, $40     ; capitals
        SETVAR  KRPDEL, $30     ; key repeat after 48 frames
        SETVAR  KEYREP, $06     ; then every 6 frames
        SETVAR  KEYDEF, <key_table
        SETVAR  KEYDEF+1, >key_table
        SETVAR  MEMLO, <$0700
        SETVAR  MEMLO+1, >$0700
        SETVAR  DSKTIM, $1f     ; disk time-out in seconds
        SETVAR  DSCTLN, 128     ; disk sector length
        SETVAR  CBAUDL, <B00600 ; cassette at 600 baud
        SETVAR  CBAUDH, >B00600
        SETVAR  PTIMOT, $1e     ; printer time-out in seconds
        SETVAR  COLOR0, $28
        SETVAR  COLOR1, $ca
        SETVAR  COLOR2, $94
        SETVAR  COLOR3, $46
variable_defaults_end:
