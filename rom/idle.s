; The idle screen, where DOSVEC leads when nothing was booted: the emulator's name, what to
; insert, and a line editor the user can type into (every line is read and let go).

        .include "os.inc"

LINE = $0580                    ; the line just typed (nothing else runs here)

        .segment "IDLE"

idle_screen:
        ldx     #$ff
        txs
        cli
        jsr     open_editor     ; a program may have closed it
        lda     #<idle_text
        ldy     #>idle_text
        ldx     #idle_text_end-idle_text
        jsr     put_text
@line:  ldx     #0
        lda     #GETREC
        sta     ICCOM
        lda     #<LINE
        sta     ICBAL
        lda     #>LINE
        sta     ICBAH
        lda     #128
        sta     ICBLL
        stx     ICBLH
        jsr     CIOV
        jmp     @line

; Put the X bytes at Y:A on IOCB 0.
put_text:
        sta     ICBAL
        sty     ICBAH
        stx     ICBLL
        ldx     #0
        stx     ICBLH
        lda     #PUTCHR
        sta     ICCOM
        jmp     CIOV

idle_text:
        .byte   EOLCH
        .byte   'Z'|$80, 'E'|$80, 'L'|$80, 'M'|$80, 'O'|$80, 'R'|$80, 'I'|$80, 'X'|$80, EOLCH
        .byte   "Atari 8-bit emulator", EOLCH
        .byte   "Built-in operating system", EOLCH, EOLCH
        .byte   "Nothing to start: no cartridge, disk", EOLCH
        .byte   "or program is inserted. Load one", EOLCH
        .byte   "from the emulator's menu.", EOLCH, EOLCH
        .byte   "You can type here:", EOLCH, EOLCH
idle_text_end:
