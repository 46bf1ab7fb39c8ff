; SIO (SIOV), the serial bus through POKEY, for the device control block at $0300: with the
; command line down, a command frame (device + unit - 1, command, two aux bytes, checksum);
; the device's acknowledgement; for a write, the data frame and a second acknowledgement;
; the completion byte ('C' or 'E'); for a read, the data frame and its checksum. Command
; frames are tried again 13 times and whole operations once more. Bytes are sent at 19200
; baud and waited for by polling POKEY with interrupts masked; timer 1 bounds every wait.
; The cassette (device $60) reads and writes whole records while the motor runs.
; Also DSKINV, the disk interface on top of it.
; (With the emulator's disk patch on, SIOV is taken over before any of this runs.)

        .include "os.inc"

ACK_WAIT  = 3                   ; frames to wait for an acknowledgement
CMD_TRIES = 13
DEV_TRIES = 1

        .segment "SIO"

sio:    tsx
        stx     STACKP
        php
        sei
        lda     #1
        sta     CRITIC
        lda     #<sio_timeout
        sta     CDTMA1
        lda     #>sio_timeout
        sta     CDTMA1+1
        jsr     sio_pokey_on
        lda     DDEVIC
        cmp     #CASET
        bne     @bus
        jmp     sio_cassette
@bus:   lda     #DEV_TRIES
        sta     DRETRY
@device:
        lda     #CMD_TRIES
        sta     CRETRY
@command:
        jsr     send_command
        jsr     wait_ack
        bcc     @acked
        dec     CRETRY
        bpl     @command
        bmi     @retry          ; Y = the last failure
@acked: bit     DSTATS
        bpl     @complete
        jsr     setup_buffer    ; write: the data frame, then another acknowledgement
        jsr     send_frame
        jsr     wait_ack
        bcs     @retry
@complete:
        jsr     long_timer
        jsr     recv_byte
        ldy     #ST_TIMEOUT
        bcs     @retry
        sta     TSTAT
        bit     DSTATS
        bvc     @result
        jsr     setup_buffer    ; read: the data frame follows even after an error
        jsr     recv_frame
        cpy     #ST_OK
        bne     @retry
@result:
        ldy     #ST_OK
        lda     TSTAT
        cmp     #'C'
        beq     sio_done
        ldy     #ST_DEVERR
        cmp     #'E'
        beq     @retry
        ldy     #ST_TIMEOUT
@retry: dec     DRETRY
        bpl     @device

; End of every transfer: status in DSTATS and Y (N set on an error).
sio_done:
        sty     DSTATS
        jsr     sio_pokey_off
        lda     #0
        sta     CRITIC
        tay                     ; timer 1 off
        tax
        lda     #1
        jsr     SETVBV
        plp
        ldy     DSTATS
        rts

sio_timeout:
        lda     #0
        sta     TIMFLG
        rts

; Timer 1 bounds the next waits: ACK_WAIT frames, or DTIMLO units of 64 frames.
ack_timer:
        ldy     #ACK_WAIT
        ldx     #0
        beq     start_timer
long_timer:
        lda     DTIMLO
        bne     @units
        lda     #1
@units: pha
        lsr
        lsr
        tax                     ; X:Y = DTIMLO x 64
        pla
        and     #3
        lsr                     ; bits 1-0 to bits 7-6
        ror
        ror
        tay
start_timer:
        lda     #1
        sta     TIMFLG
        jmp     SETVBV

; POKEY for the bus: channels 3+4 as one 16-bit counter at 1.79 MHz (19200 baud, or 600 for
; the cassette), serial input interrupts enabled for polling.
sio_pokey_on:
        ldx     #$28
        ldy     #0
        lda     DDEVIC
        cmp     #CASET
        bne     @rate
        ldx     #<B00600
        ldy     #>B00600
@rate:  stx     AUDF3
        sty     AUDF4
        lda     #$28
        sta     AUDCTL
        lda     #$a0
        sta     AUDC3
        sta     AUDC4
        lda     SSKCTL
        and     #$07
        ora     #$20
        sta     SKCTL
        sta     SKREST
        lda     POKMSK
        and     #$c7
        ora     #$20
        sta     IRQEN
        rts

sio_pokey_off:
        lda     #0
        sta     AUDCTL
        sta     AUDC3
        sta     AUDC4
        lda     SSKCTL
        sta     SKCTL
        lda     POKMSK
        sta     IRQEN
        rts

; The command frame, with the command line held down.
send_command:
        ldx     DUNIT
        dex
        txa
        clc
        adc     DDEVIC
        sta     CDEVIC
        lda     DCOMND
        sta     CCOMND
        lda     DAUX1
        sta     CAUX1
        lda     DAUX2
        sta     CAUX2
        lda     #NCOMLO
        sta     PBCTL
        lda     #0
        sta     CHKSUM
        ldx     #0
@byte:  lda     CDEVIC,x
        jsr     send_byte
        inx
        cpx     #4
        bne     @byte
        lda     CHKSUM
        jsr     send_byte
        lda     #NCOMHI
        sta     PBCTL
        rts

; Carry clear when the device acknowledged ('A'); else Y = 139 (refused) or 138.
wait_ack:
        jsr     ack_timer
        jsr     recv_byte
        ldy     #ST_TIMEOUT
        bcs     @done
        ldy     #ST_NAK
        cmp     #'A'
        sec
        bne     @done
        clc
@done:  rts

; BUFRLO/BUFRHI = DBUF, BFENLO/BFENHI = DBUF + DBYT.
setup_buffer:
        lda     DBUFLO
        sta     BUFRLO
        clc
        adc     DBYTLO
        sta     BFENLO
        lda     DBUFHI
        sta     BUFRHI
        adc     DBYTHI
        sta     BFENHI
        rts

; The bytes from BUFR to BFEN, then their checksum.
send_frame:
        lda     #0
        sta     CHKSUM
        ldy     #0
@byte:  jsr     buffer_end
        beq     @sum
        lda     (BUFRLO),y
        jsr     send_byte
        jsr     buffer_next
        jmp     @byte
@sum:   lda     CHKSUM
        ; fall through
; Send A and add it to CHKSUM; wait until POKEY has shifted it out.
send_byte:
        pha
        jsr     add_sum
        pla
        sta     SEROUT
@wait:  lda     IRQST
        and     #$08
        bne     @wait
        rts

; Read the data frame into BUFR..BFEN. Y = 1, 138 (time-out) or 143 (checksum).
recv_frame:
        lda     #0
        sta     CHKSUM
@byte:  jsr     buffer_end
        beq     @sum
        jsr     recv_byte
        bcs     @late
        ldy     #0
        sta     (BUFRLO),y
        jsr     add_sum
        jsr     buffer_next
        jmp     @byte
@sum:   jsr     recv_byte
        bcs     @late
        ldy     #ST_OK
        cmp     CHKSUM
        beq     @done
        ldy     #ST_CHKSUM
@done:  rts
@late:  ldy     #ST_TIMEOUT
        rts

add_sum:
        clc
        adc     CHKSUM
        adc     #0
        sta     CHKSUM
        rts

buffer_end:                     ; Z set at the end of the buffer
        lda     BUFRLO
        cmp     BFENLO
        bne     @no
        lda     BUFRHI
        cmp     BFENHI
@no:    rts

buffer_next:
        inc     BUFRLO
        bne     @n
        inc     BUFRHI
@n:     rts

; Carry clear: A = the next byte from the bus. Carry set: timer 1 ran out first.
recv_byte:
@wait:  lda     IRQST
        and     #$20
        beq     @byte
        lda     TIMFLG
        bne     @wait
        sec
        rts
@byte:  lda     SERIN
        pha
        lda     POKMSK          ; acknowledge the byte, stay ready for the next
        and     #$c7
        sta     IRQEN
        ora     #$20
        sta     IRQEN
        pla
        clc
        rts

; The cassette: a record in or out while the motor runs.
sio_cassette:
        jsr     setup_buffer
        bit     DSTATS
        bmi     @write
        jsr     long_timer
        jsr     recv_frame
        jmp     sio_done
@write: jsr     send_frame
        ldy     #ST_OK
        jmp     sio_done

; ---------------------------------------------------------------------------------------
; DSKINV: the disk command in DCOMND for drive DUNIT, sector DAUX1/DAUX2, buffer DBUF.
dskinv: lda     #DISKID
        sta     DDEVIC
        lda     DSKTIM
        sta     DTIMLO
        lda     DCOMND
        ldx     #$80            ; write and put
        cmp     #SIO_WRITE
        beq     @sector
        cmp     #SIO_WRITEV
        beq     @sector
        ldx     #$40
        cmp     #SIO_STAT
        bne     @sector
        stx     DSTATS          ; status: four bytes into DVSTAT
        lda     #<DVSTAT
        sta     DBUFLO
        lda     #>DVSTAT
        sta     DBUFHI
        lda     #4
        ldy     #0
        beq     @go
@sector:
        stx     DSTATS
        lda     #128            ; sectors 1-3 are always short
        ldy     #0
        ldx     DAUX2
        bne     @long
        ldx     DAUX1
        cpx     #4
        bcc     @go
@long:  lda     DSCTLN          ; the sector length, 128 when not set
        ldy     DSCTLN+1
        bne     @go
        tax
        bne     @go
        lda     #128
@go:    sta     DBYTLO
        sty     DBYTHI
        jsr     SIOV
        lda     DCOMND
        cmp     #SIO_STAT
        bne     @done
        lda     DVSTAT+2        ; the drive's own time-out
        sta     DSKTIM
@done:  ldy     DSTATS
        rts

; DISKIV and SIOINV.
disk_init:
        lda     #$1f
        sta     DSKTIM
        lda     #128
        sta     DSCTLN
        lda     #0
        sta     DSCTLN+1
        rts

sio_init:
        lda     #3
        sta     SSKCTL
        sta     SKCTL
        rts

