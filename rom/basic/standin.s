; Not yet built: the runtime provides this. Stand-ins for the runtime's entry points so
; that the editor builds and can be tried alone: a direct line may hold LIST, NEW, SAVE,
; LOAD, ENTER, CSAVE, CLOAD and RUN "file" (which loads and then reports error 17, as
; nothing can run); every other statement reports error 17. Operands are constants only.
; rom/basic.cmake leaves this file out once the runtime's rom/basic/exec*.s exists.

        .include "basic.inc"

        .segment "CODE"
EXEC_DIRECT:
        ldy     #3
@stmt:  lda     (STMCUR),y
        sta     NXTSTD
        iny
        lda     (STMCUR),y
        iny
        sty     STINDEX
        ldx     #si_tokens_end-si_tokens-1
@find:  cmp     si_tokens,x
        beq     @call
        dex
        bpl     @find
        bmi     si_fail
@call:  jsr     si_go
        ldy     NXTSTD
        dey
        lda     (STMCUR),y      ; the last token: ':' goes on, the line end stops
        iny
        cmp     #T_EOS
        beq     @stmt
        jmp     ED_READY
EXEC_RUN:
EXEC_CONT:
si_fail:
        lda     #ERR_GARBAGE
        jmp     ED_ERROR
si_go:  lda     si_high,x       ; the statement X, returning to the caller
        pha
        lda     si_low,x
        pha
        rts

si_run:
        ldy     STINDEX
        lda     (STMCUR),y
        cmp     #T_STR
        bne     si_fail
        jsr     FL_LOAD
        jmp     si_fail

EX_ERROR:
        jmp     ED_ERROR

EXEC_CLR:
        lda     STARP
        sta     RUNSTK
        sta     BMEMTOP
        sta     APPMHI
        lda     STARP+1
        sta     RUNSTK+1
        sta     BMEMTOP+1
        sta     APPMHI+1
        rts

EX_EVAL_STRING:
        ldy     STINDEX
        lda     (STMCUR),y
        cmp     #T_STR
        bne     si_fail
        iny
        lda     (STMCUR),y
        sta     FR0+2
        lda     #0
        sta     FR0+3
        iny
        tya
        clc
        adc     STMCUR
        sta     FR0
        lda     STMCUR+1
        adc     #0
        sta     FR0+1
        tya
        clc
        adc     FR0+2
        sta     STINDEX
        rts

EX_EVAL_INT:
        ldy     STINDEX
        lda     (STMCUR),y
        cmp     #T_NUM
        bne     si_fail
        ldx     #0
@n:     iny
        lda     (STMCUR),y
        sta     FR0,x
        inx
        cpx     #6
        bne     @n
        iny
        sty     STINDEX
        jsr     FPI
        bcs     si_fail
        rts

        .segment "RODATA"
si_tokens:
        .byte   S_LIST, S_NEW, S_SAVE, S_LOAD, S_ENTER, S_CSAVE, S_CLOAD, S_RUN
si_tokens_end:
si_low:
        .byte   <(ST_LIST-1), <(ST_NEW-1), <(ST_SAVE-1), <(ST_LOAD-1), <(ST_ENTER-1)
        .byte   <(ST_CSAVE-1), <(ST_CLOAD-1), <(si_run-1)
si_high:
        .byte   >(ST_LIST-1), >(ST_NEW-1), >(ST_SAVE-1), >(ST_LOAD-1), >(ST_ENTER-1)
        .byte   >(ST_CSAVE-1), >(ST_CLOAD-1), >(si_run-1)
