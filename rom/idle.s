; The idle screen, where DOSVEC leads when nothing was booted: the emulator's name, why
; nothing runs (nothing is inserted, the program has ended, or a BASIC program was handed
; over and this ROM has no BASIC), and a line editor the user can type into (every line is
; read and let go). The text goes to the editor past the entry that the emulator's BASIC
; hand-over patches, so that its watching for BASIC's prompt cannot swallow line ends.

        .include "os.inc"

LINE = $0580                    ; the line just typed (nothing else runs here)
STA_ABS = $8d                   ; the first opcode of e_put, unless it has been patched

        .segment "IDLE"

; From a reset with nothing to start.
idle_nothing:
        ldy     #0
        .byte   $2c             ; (skips the next LDY)
; Through DOSVEC: a program has ended.
idle_screen:
        ldy     #1
        lda     e_put
        cmp     #STA_ABS
        beq     @why
        ldy     #2              ; the BASIC hand-over waits for a BASIC that is not there
@why:   ldx     #$ff
        txs
        cli
        tya
        pha
        lda     #$e0            ; our own characters, whatever the program used
        sta     CHBAS
        jsr     open_editor     ; a program may have closed it
        lda     #<idle_head
        ldy     #>idle_head
        jsr     put_text
        pla
        tax
        lda     idle_why_lo,x
        ldy     idle_why_hi,x
        jsr     put_text
        lda     #<idle_tail
        ldy     #>idle_tail
        jsr     put_text
@line:  lda     #GETREC
        ldx     #<LINE
        ldy     #>LINE
        jsr     cio0_rec
        jmp     @line

; Write the text at Y:A, up to its zero, through the editor.
put_text:
        sta     ZPTR
        sty     ZPTR+1
@char:  ldy     #0
        lda     (ZPTR),y
        beq     @done
        sta     ATACHR
        jsr     e_put_raw
        inc     ZPTR
        bne     @char
        inc     ZPTR+1
        bne     @char
@done:  rts

idle_why_lo:
        .byte   <idle_nothing_text, <idle_ended_text, <idle_basic_text
idle_why_hi:
        .byte   >idle_nothing_text, >idle_ended_text, >idle_basic_text

        .segment "IDLETEXT"
idle_head:
        .byte   EOLCH
        .byte   'Z'|$80, 'E'|$80, 'L'|$80, 'M'|$80, 'O'|$80, 'R'|$80, 'I'|$80, 'X'|$80, EOLCH
        .byte   "Atari 8-bit emulator", EOLCH
        .byte   "Built-in operating system", EOLCH, EOLCH, 0
idle_nothing_text:
        .byte   "Nothing to start: no cartridge, disk", EOLCH
        .byte   "or program is inserted. Load one", EOLCH, 0
idle_ended_text:
        .byte   "The program has ended. Load another", EOLCH, 0
        .segment "IDLEBASIC"
idle_basic_text:
        .byte   "No BASIC for this BASIC program: set", EOLCH
        .byte   "a BASIC ROM image", EOLCH, 0
        .segment "IDLETAIL"
idle_tail:
        .byte   "from the emulator's menu.", EOLCH, EOLCH
        .byte   "You can type here:", EOLCH, EOLCH, 0
