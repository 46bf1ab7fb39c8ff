; The published entry points: the five handler vector tables at $E400, the jump vectors at
; $E450 (and the XL/XE additions at $E480), the OS's own list of its handlers at $F0E3 (CIO
; copies it into HATABS; the emulator's device patches read it there) and the processor's
; NMI, RESET and IRQ vectors.

        .include "os.inc"

; A handler table: open, close, get byte, put byte, status, special (each the routine's
; address minus one, as CIO calls them through RTS), then a JMP to its initialisation, padded
; to 16 bytes.
.macro  HANDLER op, cl, gb, pb, st, sp, in
        .word   op-1, cl-1, gb-1, pb-1, st-1, sp-1
        jmp     in
        .byte   0
.endmacro

        .segment "HANDLERS"
editrv: HANDLER e_open, e_close, e_get, e_put, e_status, e_special, e_init  ; $E400 E:
screnv: HANDLER s_open, s_close, s_get, s_put, s_status, s_special, s_init  ; $E410 S:
keybdv: HANDLER k_open, k_close, k_get, k_put, k_status, k_special, k_init  ; $E420 K:
printv: HANDLER p_open, p_close, p_get, p_put, p_status, p_special, p_init  ; $E430 P:
casetv: HANDLER c_open, c_close, c_get, c_put, c_status, c_special, c_init  ; $E440 C:

        .assert editrv = EDITRV, error, "E: table misplaced"
        .assert casetv = CASETV, error, "C: table misplaced"

        .segment "JUMPS"
        jmp     disk_init       ; $E450 DISKIV
        jmp     dskinv          ; $E453 DSKINV
        jmp     cio             ; $E456 CIOV
siov_entry:
        jmp     sio             ; $E459 SIOV (the emulator's disk patch writes here)
        jmp     setvbv          ; $E45C SETVBV
        jmp     sysvbv          ; $E45F SYSVBV
        jmp     xitvbv          ; $E462 XITVBV
        jmp     sio_init        ; $E465 SIOINV
        jmp     rts_only        ; $E468 SENDEV (nothing to enable)
        jmp     int_init        ; $E46B INTINV
        jmp     cio_init        ; $E46E CIOINV
        jmp     idle_screen     ; $E471 BLKBDV (XL/XE: SELFSV)
        jmp     warm_start      ; $E474 WARMSV
        jmp     cold_start      ; $E477 COLDSV
        jmp     cas_read_block  ; $E47A RBLOKV
        jmp     cas_open_input  ; $E47D CSOPIV
        ; XL/XE additions.
        jmp     idle_screen     ; $E480 PUPDIV power-up display
        jmp     idle_screen     ; $E483 SLFTSV self-test
        jmp     no_parallel     ; $E486 PHENTV enter a parallel-bus handler
        jmp     no_parallel     ; $E489 PHUNLV unlink it
        jmp     no_parallel     ; $E48C PHINIV initialise it
        jmp     no_parallel     ; $E48F GPDVV generic parallel device

        .assert siov_entry = SIOV, error, "SIOV misplaced"

; There is no parallel bus: report failure (carry set).
        .segment "KEYBOARD"
no_parallel:
        sec
        rts

; The OS's own handlers, in the order HATABS lists them: letter and handler table.
        .segment "HLIST"
handler_list:
        .byte   'P'
        .word   PRINTV
        .byte   'C'
        .word   CASETV
        .byte   'E'
        .word   EDITRV
        .byte   'S'
        .word   SCRENV
        .byte   'K'
        .word   KEYBDV

        .segment "CPUVECTORS"
        .word   nmi_handler     ; $FFFA NMI
        .word   reset_entry     ; $FFFC RESET
        .word   irq_handler     ; $FFFE IRQ
