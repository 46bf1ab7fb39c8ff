; The test cartridge's own handlers, installed through the BIOS's RAM vectors: the keypad's
; deferred stage (VKYBDF, the key number in A), the lower buttons (VTRIGR), the deferred
; vertical blank (VVBLKD) and a display-list interrupt (VDSLST) that colours the background.
        .include "atari5200.inc"
        .export _install, _key_number, _key_count, _lower_count, _vbi_count, _dli_count
        .import popa

XITVBL  = $FCB2         ; the BIOS's exit after A, X and Y were pushed
DLI_COLOUR = $46

        .bss
_key_number:  .res 1
_key_count:   .res 1
_lower_count: .res 1
_vbi_count:   .res 2
_dli_count:   .res 2

        .code
; void install(unsigned char *display_list): the display list (A low, X high) goes in with the
; vectors while CRITIC keeps the vertical blank away from both; then the DLIs are switched on.
_install:
        inc     CRITIC
        sta     SDLSTL
        stx     SDLSTH
        lda     #$FF
        sta     _key_number
        sei
        lda     #<keypad
        sta     VKYBDF
        lda     #>keypad
        sta     VKYBDF + 1
        lda     #<lower
        sta     VTRIGR
        lda     #>lower
        sta     VTRIGR + 1
        cli
        lda     #<deferred
        sta     VVBLKD
        lda     #>deferred
        sta     VVBLKD + 1
        lda     #<dli
        sta     VDSLST
        lda     #>dli
        sta     VDSLST + 1
        dec     CRITIC
        lda     #$C0
        sta     ANTIC + $0E     ; NMIEN: display-list interrupts and the vertical blank
        rts

keypad: sta     _key_number
        inc     _key_count
        jmp     XITVBL

lower:  inc     _lower_count
        pla
        rti

deferred:
        inc     _vbi_count
        bne     @done
        inc     _vbi_count + 1
@done:  jmp     XITVBL

dli:    pha
        inc     _dli_count
        bne     @colour
        inc     _dli_count + 1
@colour:
        lda     #DLI_COLOUR
        sta     WSYNC
        sta     COLBK
        pla
        rti
