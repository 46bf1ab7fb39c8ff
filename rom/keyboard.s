; K:, the keyboard: the key code the keyboard interrupt left in CH becomes ATASCII through
; the table at KEYDEF (64 codes plain, with Shift, with Control), with the caps and control
; locks for letters, the inverse key and a click on the console speaker. BREAK gives status
; 128 and Control-3 the end of file.

        .include "os.inc"

; Table entries that are not characters.
K_NONE  = $80                   ; no character (unused codes, function keys)
K_CAPS  = $81                   ; CAPS: capitals on or off
K_SCAPS = $82                   ; Shift-CAPS: capitals
K_CCAPS = $83                   ; Control-CAPS: control letters
K_INV   = $84                   ; the inverse-video key
K_EOF   = $85                   ; Control-3: end of file

        .segment "KEYBOARD"

k_open:
k_close:
k_status:
k_init:
        ldy     #ST_OK
        rts

k_put:
k_special:
ret_nofunc:
        ldy     #ST_NOFUNC
        rts

; Wait for a key and return its ATASCII code in A with Y = 1; Y = 128 on BREAK, 136 for
; Control-3.
k_get:
editor_get_key:
@wait:  lda     BRKKEY
        beq     @break
        lda     CH
        cmp     #$ff
        beq     @wait
        ldx     #$ff
        stx     CH
        cmp     #$c0            ; Shift and Control together: no key
        bcs     @wait
        tay
        jsr     click
        lda     (KEYDEF),y
        cmp     #K_EOF+1
        bcs     @char
        cmp     #K_NONE
        bcc     @char
        beq     @wait
        cmp     #K_INV
        bcc     @caps
        beq     @inverse
        ldy     #ST_EOF
        rts
@inverse:
        lda     INVFLG
        eor     #$80
        sta     INVFLG
        jmp     @wait
@caps:  ldx     #$40            ; Shift-CAPS
        cmp     #K_SCAPS
        beq     @lock
        ldx     #$80            ; Control-CAPS
        cmp     #K_CCAPS
        beq     @lock
        ldx     #$40            ; CAPS alone toggles
        lda     SHFLOK
        beq     @lock
        ldx     #0
@lock:  stx     SHFLOK
        jmp     @wait
@break: lda     #$ff
        sta     BRKKEY
        ldy     #ST_BREAK
        rts
@char:  cpy     #$40            ; plain letters follow the lock
        bcs     @inv
        cmp     #'a'
        bcc     @inv
        cmp     #'z'+1
        bcs     @inv
        bit     SHFLOK
        bmi     @ctrl
        bvc     @inv
        and     #$df            ; capital
        bne     @inv
@ctrl:  and     #$1f            ; control letter
@inv:   ldx     INVFLG          ; inverse, except for the editing codes
        beq     @done
        pha
        and     #$7f
        cmp     #$1b
        bcc     @flip
        cmp     #$20
        bcc     @keep
        cmp     #$7d
        bcc     @flip
@keep:  pla
        jmp     @done
@flip:  pla
        eor     #$80
@done:  ldy     #ST_OK
        rts

; The key click: a short pulse train on the console speaker.
click:  lda     NOCLIK
        bne     @quiet
        ldx     #$7f
@pulse: stx     CONSOL
        stx     WSYNC
        dex
        bpl     @pulse
@quiet: rts

; A beep on the console speaker, about a tenth of a second.
beep:   ldy     #0
@half:  tya
        asl
        asl
        asl
        sta     CONSOL
        ldx     #8
@line:  sta     WSYNC
        dex
        bne     @line
        dey
        bne     @half
        rts

; Key code (bits 0-5) to ATASCII: plain, Shift (+64), Control (+128).
key_table:
        ; plain
        .byte   'l', 'j', ';', K_NONE, K_NONE, 'k', '+', '*'             ; $00-$07
        .byte   'o', K_NONE, 'p', 'u', EOLCH, 'i', '-', '='               ; $08-$0F
        .byte   'v', K_NONE, 'c', K_NONE, K_NONE, 'b', 'x', 'z'           ; $10-$17
        .byte   '4', K_NONE, '3', '6', $1b, '5', '2', '1'                 ; $18-$1F
        .byte   ',', ' ', '.', 'n', K_NONE, 'm', '/', K_INV               ; $20-$27
        .byte   'r', K_NONE, 'e', 'y', $7f, 't', 'w', 'q'                 ; $28-$2F
        .byte   '9', K_NONE, '0', '7', $7e, '8', '<', '>'                 ; $30-$37
        .byte   'f', 'h', 'd', K_NONE, K_CAPS, 'g', 's', 'a'              ; $38-$3F
        ; Shift
        .byte   'L', 'J', ':', K_NONE, K_NONE, 'K', $5c, '^'               ; $40-$47
        .byte   'O', K_NONE, 'P', 'U', EOLCH, 'I', '_', '|'               ; $48-$4F
        .byte   'V', K_NONE, 'C', K_NONE, K_NONE, 'B', 'X', 'Z'           ; $50-$57
        .byte   '$', K_NONE, '#', '&', $1b, '%', '"', '!'                 ; $58-$5F
        .byte   '[', ' ', ']', 'N', K_NONE, 'M', '?', K_INV               ; $60-$67
        .byte   'R', K_NONE, 'E', 'Y', $9f, 'T', 'W', 'Q'                 ; $68-$6F
        .byte   '(', K_NONE, ')', $27, $9c, '@', $7d, $9d                 ; $70-$77
        .byte   'F', 'H', 'D', K_NONE, K_SCAPS, 'G', 'S', 'A'             ; $78-$7F
        ; Control
        .byte   $0c, $0a, $7b, K_NONE, K_NONE, $0b, $1e, $1f              ; $80-$87
        .byte   $0f, K_NONE, $10, $15, EOLCH, $09, $1c, $1d               ; $88-$8F
        .byte   $16, K_NONE, $03, K_NONE, K_NONE, $02, $18, $1a           ; $90-$97
        .byte   K_NONE, K_NONE, K_EOF, K_NONE, $1b, K_NONE, $fd, K_NONE   ; $98-$9F
        .byte   $00, ' ', $60, $0e, K_NONE, $0d, K_NONE, K_INV            ; $A0-$A7
        .byte   $12, K_NONE, $05, $19, $9e, $14, $17, $11                 ; $A8-$AF
        .byte   K_NONE, K_NONE, K_NONE, K_NONE, $fe, K_NONE, $7d, $ff     ; $B0-$B7
        .byte   $06, $08, $04, K_NONE, K_CCAPS, $07, $13, $01             ; $B8-$BF
