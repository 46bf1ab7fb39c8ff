; Cold start: RAM cleared, the chips silenced and set up, the RAM vectors preset, the shadows
; given their first values; then the cartridge: one with $FF at COPYR starts at once, one with a
; name is shown on our title screen for two seconds first, and a console without a cartridge
; (a start vector outside the cartridge space $4000-$BFFF) shows that no cartridge is there.
        .include "bios.inc"
        .import nmi, irqexit

TITLE_FRAMES = 120      ; frames the title screen is shown
TITLE_LINE = $0600      ; the title's copyright line, built in RAM (cleared before the start)
LINE = 20               ; bytes of a line in ANTIC modes 6 and 7
YEAR_AT = 15            ; where the cartridge's two year bytes go in that line

; A line of text for ANTIC modes 6 and 7: internal codes with the colour register in bits 6-7.
.macro  TEXT colour, str
        .assert .strlen(str) = LINE, error, "a title line has 20 characters"
        .repeat .strlen(str), i
        .byte   (.strat(str, i) - $20) | (colour << 6)
        .endrepeat
.endmacro

        .segment "RESET"
reset:  sei
        cld
        ldx     #$FF
        txs
        lda     #0
        sta     NMIEN
        ldx     #$1F
@gtia:  sta     GTIA,x
        dex
        bpl     @gtia
        ldx     #$0F
@chips: sta     ANTIC,x
        sta     POKEY,x
        dex
        bpl     @chips
        tay                     ; RAM $0000-$3FFF, page 0 last (its pointer is then 0 too)
        sta     $00
        ldx     #$3F
@page:  stx     $01
@byte:  sta     ($00),y
        iny
        bne     @byte
        dex
        bpl     @page
        ldx     #vectors_end - vectors - 1
@vec:   lda     vectors,x
        sta     VIMIRQ,x
        dex
        bpl     @vec
        ldx     #4
@col:   lda     colours,x
        sta     COLOR0,x
        dex
        bpl     @col
        lda     #>CHRORG
        sta     CHBASE
        lda     #2
        sta     CHACTL
        sta     SKCTL           ; keypad scan on
        lda     #4
        sta     CONSOL          ; pots on, controller 1's keypad
        lda     #$C0            ; keypad and BREAK (the lower buttons)
        sta     POKMSK
        sta     IRQEN
        sta     POTGO
        lda     #$22            ; normal playfield, display list DMA
        sta     SDMCTL
        ; What to show, chosen before the vertical blank runs so that no frame sees half a pointer.
        lda     GOCART + 1
        cmp     #$40
        bcc     nocart
        cmp     #$C0
        bcs     nocart
        lda     COPYR
        cmp     #$FF
        bne     title
        jsr     blank
start:  jmp     (GOCART)

nocart: lda     #<nocartdl
        ldx     #>nocartdl
        jsr     show
@idle:  jmp     @idle

title:  ldx     #LINE - 1
@line:  lda     yearline,x
        sta     TITLE_LINE,x
        dex
        bpl     @line
        lda     COPYD
        sta     TITLE_LINE + YEAR_AT
        lda     COPYR
        sta     TITLE_LINE + YEAR_AT + 1
        lda     #<titledl
        ldx     #>titledl
        jsr     show
@wait:  lda     RTCLOKL         ; ends just after a vertical blank: the switch below is whole
        cmp     #TITLE_FRAMES
        bcc     @wait
        jsr     blank
        lda     #0
        ldx     #LINE - 1
@clear: sta     TITLE_LINE,x
        dex
        bpl     @clear
        bmi     start

; Display list A (low), X (high) in the shadows; the vertical blank is then switched on.
show:   sta     SDLSTL
        stx     SDLSTH
        lda     #$40
        sta     NMIEN
        cli
        rts

; The empty display list in the shadows and the vertical blank on.
blank:  lda     #<blankdl
        ldx     #>blankdl
        bne     show

        .segment "TITLE"
; The RAM vectors' presets, $0200-$021B.
vectors:
        .word   SYSIRQ, SYSVBL, XITVBL, OSDLI, SYSKBD, XITVBL
        .word   irqexit, irqexit, irqexit, irqexit, irqexit, irqexit, irqexit, irqexit
vectors_end:

; COLOR0-COLOR4 for the title: orange, white, green, red on dark blue.
colours:
        .byte   $3C, $0E, $CA, $46, $92

titledl:
        .byte   $70, $70, $70, $70, $70, $70, $70, $70
        .byte   $47, <CARTNM, >CARTNM
        .byte   $70, $70
        .byte   $46, <TITLE_LINE, >TITLE_LINE
tail:   .byte   $70, $70, $70, $70, $70, $70, $70, $70
        .byte   $46, <ourline, >ourline
        .byte   $41, <titledl, >titledl
nocartdl:
        .byte   $70, $70, $70, $70, $70, $70, $70, $70
        .byte   $47, <nocarttext, >nocarttext
        .byte   $70, $70, $70
        .byte   $01, <tail, >tail
blankdl:
        .byte   $70, $41, <blankdl, >blankdl

yearline:
        TEXT    2, "   COPYRIGHT 19     "
ourline:
        TEXT    0, " ZELMORIX 5200 BIOS "
nocarttext:
        TEXT    1, "    NO CARTRIDGE    "

        .segment "CPUVECTORS"
        .word   nmi, reset, IRQENT
