; CIO, the central I/O routine (CIOV): the IOCB protocol over the handlers named in HATABS.
; The caller's IOCB (X = IOCB number x 16) is copied to the zero-page IOCB, the command is
; checked and carried out through the handler's vectors (entered with X = the IOCB offset and
; A = the byte to put), and the result comes back in the IOCB, in Y (with N set on an error)
; and, for GET, in A. Also CIO's initialisation and the handlers' own initialisation calls.

        .include "os.inc"

        .segment "CIO"

cio:
        sta     CIOCHR
        stx     ICIDNO
        txa
        and     #$8f
        beq     @valid
        ldy     #ST_BADIOCB     ; not an IOCB: nothing is stored
        lda     CIOCHR
        cpy     #0
        rts
@valid: ldy     #0
@copy:  lda     IOCB,x
        sta     IOCBAS,y
        inx
        iny
        cpy     #12
        bne     @copy
        lda     ICCOMZ
        cmp     #OPEN
        bcc     @bad
        beq     cio_open
        cmp     #CLOSE
        beq     cio_close
        bcs     cio_status_special
        ldy     ICHIDZ          ; GET and PUT need an open IOCB
        iny
        beq     @not_open
        cmp     #8
        bcs     @put
        jmp     cio_get
@put:   jmp     cio_put
@bad:   ldy     #ST_BADCMD
        bne     cio_exit
@not_open:
        ldy     #ST_NOTOPEN
        bne     cio_exit

; OPEN: the device letter of the name selects the handler; the digit after it is the unit.
cio_open:
        ldy     #ST_INUSE
        lda     ICHIDZ
        cmp     #$ff
        bne     cio_exit
        jsr     find_device
        bcs     cio_exit        ; Y = ST_NODEV
        ldy     #0
        jsr     call_handler
        ldx     ICIDNO
        tya
        bmi     @failed
        ldx     ICHIDZ          ; BASIC calls the put routine straight through ICPTL
        lda     HATABS+1,x
        sta     ZPTR
        lda     HATABS+2,x
        sta     ZPTR+1
        sty     ICSTAZ
        ldy     #6
        lda     (ZPTR),y
        ldx     ICIDNO
        sta     ICPTL,x
        iny
        lda     (ZPTR),y
        sta     ICPTH,x
        ldy     ICSTAZ
        bne     cio_exit
@failed:
        lda     #$ff            ; a failed OPEN leaves the IOCB free
        sta     ICHIDZ
        bne     cio_exit

; CLOSE: closing a free IOCB is no error.
cio_close:
        ldy     #ST_OK
        lda     ICHIDZ
        cmp     #$ff
        beq     cio_exit
        ldy     #2
        jsr     call_handler
        jsr     free_iocb
        ; fall through

; Store the status and the handler's identity in the IOCB and return.
cio_exit:
        ldx     ICIDNO
        sty     ICSTAZ
        tya
        sta     ICSTA,x
        lda     ICHIDZ
        sta     ICHID,x
        lda     ICDNOZ
        sta     ICDNO,x
        lda     CIOCHR
        cpy     #0
        rts

; STATUS and the special commands: an IOCB that is not open is opened just for the call.
cio_status_special:
        ldy     #8
        cmp     #STATIS
        beq     @vec
        ldy     #10
@vec:   lda     ICHIDZ
        cmp     #$ff
        bne     @call
        tya
        pha
        jsr     find_device
        pla
        bcs     cio_exit
        tay
        jsr     call_handler
        lda     #$ff
        sta     ICHIDZ
        bne     cio_exit
@call:  jsr     call_handler
        jmp     cio_exit

; GET: record (up to the end of line, status 137 when it did not fit) or characters; a
; zero length reads one byte into A.
cio_get:
        ldy     #ST_WONLY
        lda     ICAX1Z
        and     #OPNIN
        beq     cio_exit
        jsr     length_zero
        bne     @loop
        ldy     #4
        jsr     call_handler
        sta     CIOCHR
        jmp     cio_exit
@loop:  ldy     #4
        jsr     call_handler
        sta     CIOCHR
        tya
        bmi     transfer_end
        jsr     length_zero
        beq     @discard        ; a record that did not fit
        lda     CIOCHR
        jsr     store_advance
        lda     ICCOMZ
        and     #2
        beq     @record
        jsr     length_zero
        bne     @loop
        beq     transfer_ok
@record:
        lda     CIOCHR
        cmp     #EOLCH
        bne     @loop
        beq     transfer_ok
@discard:
        lda     CIOCHR
        cmp     #EOLCH
        bne     @loop
        ldy     #ST_TRUNC
        bne     transfer_end

; PUT: record (a missing end of line is added) or characters; a zero length puts A.
cio_put:
        ldy     #ST_RONLY
        lda     ICAX1Z
        and     #OPNOT
        bne     @allowed
        jmp     cio_exit
@allowed:
        jsr     length_zero
        bne     @loop
        lda     CIOCHR
        ldy     #6
        jsr     call_handler
        jmp     cio_exit
@loop:  ldy     #0
        lda     (ICBALZ),y
        sta     CIOCHR
        ldy     #6
        jsr     call_handler
        tya
        bmi     transfer_end
        jsr     store_advance_ptr
        lda     ICCOMZ
        and     #2
        bne     @chars
        lda     CIOCHR
        cmp     #EOLCH
        beq     transfer_ok
        jsr     length_zero
        bne     @loop
        lda     #EOLCH
        sta     CIOCHR
        ldy     #6
        jsr     call_handler
        jmp     transfer_end
@chars: jsr     length_zero
        bne     @loop
transfer_ok:
        ldy     #ST_OK
; The IOCB's length becomes the number of bytes moved.
transfer_end:
        ldx     ICIDNO
        sec
        lda     ICBALZ
        sbc     ICBAL,x
        sta     ICBLL,x
        lda     ICBAHZ
        sbc     ICBAH,x
        sta     ICBLH,x
        jmp     cio_exit

; Z set when no bytes are left to move.
length_zero:
        lda     ICBLLZ
        ora     ICBLHZ
        rts

; Store A at the buffer pointer, then advance it and count one byte less.
store_advance:
        ldy     #0
        sta     (ICBALZ),y
store_advance_ptr:
        inc     ICBALZ
        bne     @n
        inc     ICBAHZ
@n:     lda     ICBLLZ
        bne     @l
        dec     ICBLHZ
@l:     dec     ICBLLZ
        rts

; Look the device letter of the name at ICBALZ up in HATABS, the latest entry first. Carry
; clear: ICHIDZ is the entry's offset and ICDNOZ the unit (1 unless a digit 1-9 follows).
; Carry set: no such device (Y = ST_NODEV).
find_device:
        ldy     #0
        lda     (ICBALZ),y
        beq     @none           ; an empty entry has letter 0
        ldx     #30
@search:
        cmp     HATABS,x
        beq     @found
        dex
        dex
        dex
        bpl     @search
@none:  ldy     #ST_NODEV
        sec
        rts
@found: stx     ICHIDZ
        iny
        lda     (ICBALZ),y
        sec
        sbc     #'1'
        cmp     #9
        bcc     @unit
        lda     #0
@unit:  sta     ICDNOZ
        inc     ICDNOZ
        clc
        rts

; Enter the handler routine whose vector is at offset Y of the current handler's table.
; The handler's RTS returns to the caller of call_handler with the status in Y.
call_handler:
        ldx     ICHIDZ
        lda     HATABS+1,x
        sta     ZPTR
        lda     HATABS+2,x
        sta     ZPTR+1
        iny
        lda     (ZPTR),y
        pha
        dey
        lda     (ZPTR),y
        pha
        ldx     ICIDNO
        lda     CIOCHR
        rts

; The IOCB in the zero-page copy and at ICIDNO becomes free.
free_iocb:
        lda     #$ff
        sta     ICHIDZ
        ldx     ICIDNO
        ; fall through
; Point the put routine of the IOCB at X at the "not open" answer.
iocb_put_not_open:
        lda     #<(not_open_put-1)
        sta     ICPTL,x
        lda     #>(not_open_put-1)
        sta     ICPTH,x
        rts

not_open_put:
        ldy     #ST_NOTOPEN
        rts

; CIOINV: every IOCB free; HATABS holds the OS's five handlers and nothing else.
cio_init:
        ldx     #$70
@iocb:  lda     #$ff
        sta     ICHID,x
        jsr     iocb_put_not_open
        txa
        sec
        sbc     #16
        tax
        bpl     @iocb
        ldx     #34
@hatabs:
        lda     #0
        cpx     #15
        bcs     @z
        lda     handler_list,x
@z:     sta     HATABS,x
        dex
        bpl     @hatabs
        rts

; Call the initialisation of each of the OS's handlers (the JMP at table + 12).
call_handler_init:
        ldx     #0
@next:  lda     handler_list+1,x
        clc
        adc     #12
        sta     ZPTR
        lda     handler_list+2,x
        adc     #0
        sta     ZPTR+1
        txa
        pha
        jsr     jmp_zptr
        pla
        tax
        inx
        inx
        inx
        cpx     #15
        bne     @next
        rts

jmp_zptr:
        jmp     (ZPTR)
