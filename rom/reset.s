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

cold_start:
        clc
        bcc     start

power_up_bytes:
        .byte   PUPVL1, PUPVL2, PUPVL3

reset_entry:                    ; (the processor's reset and the NMI have masked interrupts)
        lda     COLDST
        bne     cold_start
        ldx     #2
@valid: lda     PUPBT1,x
        cmp     power_up_bytes,x
        bne     cold_start
        dex
        bpl     @valid          ; all valid: carry set, a warm start
warm_start:
        sec
; Both starts: the stack reset and the chips quiet (GTIA, POKEY and ANTIC registers to 0:
; interrupts and DMA off); carry set for a warm start.
start:  sei
        cld
        ldx     #$ff
        txs
        lda     #0
        ldx     #$1f
@clr:   sta     GTIA,x
        sta     POKEY,x
        sta     ANTIC,x
        dex
        bpl     @clr
        lda     #$08
        sta     CONSOL
        bcs     @warm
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
        jsr     size_ram        ; TRAMSZ: $06 survives the clearing below; Y = 0
        ; Clear RAM from $0008 to the top; the stack page too, so no JSR is pending here.
        lda     #0
        ldx     #8
@zp:    sta     $00,x
        inx
        bne     @zp
        sta     RAMLO
        inx                     ; from page 1
@page:  stx     RAMLO+1
@byte:  sta     (RAMLO),y
        iny
        bne     @byte
        inx
        cpx     TRAMSZ
        bne     @page
        lda     TSTDAT
        sta     BASICF
        jsr     os_init_cold    ; COLDST, DOSVEC, DOSINI and the power-up bytes too
        ; The console keys held through the reset: the emulator shows them for two reads.
        ; The first was OPTION's (above), the second is START's.
        lda     CONSOL
        and     #$01
        bne     @no_tape
        inc     CKEY            ; START held: boot from cassette
@no_tape:
        jsr     cart_init_all
        jsr     boot_all
        lda     #0
        sta     COLDST
        jmp     run_software

@warm:  ; Clear the OS variables: $10-$7F and $0200-$03EC.
        lda     #0
        ldx     #$10
@zpw:   sta     $00,x
        inx
        bpl     @zpw
        ldx     #0
@vars:  sta     $0200,x
        cpx     #<(ACMVAR)
        bcs     @p2
        sta     $0300,x
@p2:    inx
        bne     @vars
        jsr     size_ram        ; BASIC switched in again (BASICF) before the RAM is sized
        lda     #$ff
        sta     WARMST
        jsr     os_init_common
        jsr     cart_init_all
        lda     BOOTFL          ; initialise again what was booted, as it was booted:
        and     #2              ; the cassette first, then the disk
        beq     @no_cas
        jsr     call_casini
@no_cas:
        lda     BOOTFL
        lsr
        bcc     @no_disk
        jsr     call_dosini
@no_disk:
        jmp     run_software

call_dosini:
        jmp     (DOSINI)
call_casini:
        jmp     (CASINI)

; Everything cold and warm starts share, up to the screen editor on IOCB 0; the cold start
; also sets the variables only it gives values (the first entries of the table).
os_init_cold:
        ldx     #0
        .byte   $2c             ; (skips the next LDX)
os_init_common:
        ldx     #cold_defaults_end-variable_defaults
@set:   lda     variable_defaults,x     ; (address, value) entries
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
        jsr     detect_machine  ; MACHFL again after the cold start's clearing (the chips are set)
        lda     TRAMSZ
        sta     RAMTOP
        sta     RAMSIZ
        jsr     int_init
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
        lda     #CLOSE
        jsr     cio0_buf        ; (the buffer does not matter)
        lda     #OPNIN|OPNOT
        sta     ICAX1
        stx     ICAX2           ; X = 0 after CIO
        lda     #OPEN
        ldx     #<editor_name
        ldy     #>editor_name
        jmp     cio0_buf

; CIO with IOCB 0: command A on the buffer at X (low) and Y (high); cio0_rec with a length of
; 128 bytes (a record, up to its end of line).
cio0_rec:
        pha
        lda     #128
        sta     ICBLL
        lda     #0
        sta     ICBLH
        pla
cio0_buf:
        stx     ICBAL
        sty     ICBAH
        ldx     #0
        sta     ICCOM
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

; The chips as the OS runs them: keyboard and serial clock on, the PIA's ports as inputs
; (on XL/XE port B as outputs holding $FF, OS ROM on and self-test off, BASIC on (bit 1 low)
; when BASICF is 0).
hw_init:
        lda     #3
        sta     SKCTL
        ldy     #$38            ; port A: direction register, motor off
        sty     PACTL
        lda     #0
        sta     PORTA           ; all inputs
        ldx     #$3c
        stx     PACTL
        sty     PBCTL           ; port B likewise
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

; The machine told apart and the chips set up as the OS runs them (BASIC switched in or out
; by BASICF), then TRAMSZ = the page above the RAM that starts at 0, in steps of 4 KB, at most
; $C0: each block's first byte is inverted and read back (ROM and missing memory do not
; change). Returns with Y = 0.
size_ram:
        jsr     detect_machine
        jsr     hw_init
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
@end:   stx     TRAMSZ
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

; Published variables and their power-up values (those before cold_defaults_end only on a
; cold start).
.macro  SETVAR addr, value
        .word   addr
        .byte   value
.endmacro
variable_defaults:
        SETVAR  COLDST, $ff     ; a RESET now starts cold again
        SETVAR  DOSVEC, <idle_screen
        SETVAR  DOSVEC+1, >idle_screen
        SETVAR  DOSINI, <rts_only
        SETVAR  DOSINI+1, >rts_only
        SETVAR  PUPBT1, PUPVL1  ; the power-up bytes valid
        SETVAR  PUPBT2, PUPVL2
        SETVAR  PUPBT3, PUPVL3
cold_defaults_end:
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
