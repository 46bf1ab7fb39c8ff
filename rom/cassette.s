; The cassette: C:, a thin handler over SIO (device $60) that reads and writes 132-byte tape
; records in CASBUF ($55 $55 for the speed measurement, a control byte, 128 data bytes, and
; the checksum SIO adds: control $FC a full record, $FA a last one whose final data byte
; holds its length, $FE the end of the file), with CSOPIV and RBLOKV for the cassette boot.
; The leader waits sit at the places the emulator's cassette patch looks for: $EF74/$EFBC on
; the 400/800 and $FD13/$FD60 on XL/XE, holding the bytes it expects, so that the patched
; leaders shorten the wait and account for the tape time while the real ones simply wait.

        .include "os.inc"

REC_LEN  = 131                  ; record without its checksum, as SIO moves it
DATA_OFF = 3                    ; first data byte in CASBUF
CAS_TIME = $23                  ; SIO time-out for a record (units of 64 frames)
LOAD_WAIT = 1                   ; frames of leader before reading (the tape runs by itself)
SAVE_WAIT_HI = 0                ; leader before writing: $0080 frames

; ---------------------------------------------------------------------------------------
; Leader waits. X:Y = frames; timer 3 runs them down.
        .segment "LEADER_LOAD_800"
lead_load_800:                  ; $EF74: A9 03 8D 2A 02
        lda     #3
        sta     CDTMF3
        jmp     timer3_wait

        .segment "LEADER_SAVE_800"
lead_save_800:                  ; $EFB8; the patch place $EFBC holds A0 80 20 5C E4
        lda     #3
        ldx     #SAVE_WAIT_HI
lead_save_800_place:
        ldy     #$80
        jsr     SETVBV
        jmp     flag3_wait

        .segment "LEADER_LOAD_XL"
lead_load_xl:                   ; $FD13: A9 03 8D 2A 02
        lda     #3
        sta     CDTMF3
        jmp     timer3_wait

        .segment "LEADER_SAVE_XL"
lead_save_xl:                   ; $FD5C; the patch place $FD60 holds A9 03 20 5C E4
        ldx     #SAVE_WAIT_HI
        ldy     #$80
lead_save_xl_place:
        lda     #3
        jsr     SETVBV
        jmp     flag3_wait

        .assert lead_load_800 = $ef74, error, "400/800 leader load misplaced"
        .assert lead_save_800_place = $efbc, error, "400/800 leader save misplaced"
        .assert lead_load_xl = $fd13, error, "XL/XE leader load misplaced"
        .assert lead_save_xl_place = $fd60, error, "XL/XE leader save misplaced"

        .segment "CASSETTE"

timer3_wait:
        jsr     SETVBV
flag3_wait:
        lda     #1
        sta     CDTMF3
@wait:  lda     CDTMF3
        bne     @wait
        rts

; The leader routines of this machine family.
leader_load:
        ldx     #0
        ldy     #LOAD_WAIT
        bit     MACHFL
        bmi     @xl
        jmp     lead_load_800
@xl:    jmp     lead_load_xl

leader_save:
        bit     MACHFL
        bmi     @xl
        jmp     lead_save_800
@xl:    jmp     lead_save_xl

cas_motor_on:
        lda     #$34
        .byte   $2c             ; (skips the next LDA)
cas_motor_off:
        lda     #$3c
        sta     PACTL
        rts

; Wait for any key (the prompt after the beep), and take it.
wait_any_key:
        lda     CH
        cmp     #$ff
        beq     wait_any_key
        lda     #$ff
        sta     CH
        rts

; CSOPIV: open the cassette for reading.
cas_open_input:
        lda     #0
        sta     WMODE
        jsr     beep
        jsr     wait_any_key
        jsr     cas_motor_on
        jsr     leader_load
        lda     #0
        sta     FEOF
        sta     BPTR
        sta     BLIM
        rts

; RBLOKV: read one record into CASBUF. Y = status.
cas_read_block:
        lda     #'R'
        ldx     #$40
        ; fall through
; SIO on the cassette: command A, direction X, the record in CASBUF.
cas_sio:
        sta     DCOMND
        stx     DSTATS
        lda     #CASET
        sta     DDEVIC
        lda     #1
        sta     DUNIT
        lda     #<CASBUF
        sta     DBUFLO
        lda     #>CASBUF
        sta     DBUFHI
        lda     #REC_LEN
        sta     DBYTLO
        lda     #0
        sta     DBYTHI
        sta     DAUX1
        lda     FTYPE
        sta     DAUX2
        lda     #CAS_TIME
        sta     DTIMLO
        jmp     SIOV

; Write CASBUF as a record with control byte A; the buffer starts empty again.
cas_write_record:
        sta     CASBUF+2
        lda     #$55
        sta     CASBUF
        sta     CASBUF+1
        lda     #DATA_OFF
        sta     BPTR
        lda     #'W'                ; the cassette's write command
        ldx     #$80
        bne     cas_sio

; ---------------------------------------------------------------------------------------
; The C: handler.
c_open:
        lda     ICAX2Z          ; bit 7: short gaps between records
        and     #$80
        sta     FTYPE
        lda     ICAX1Z
        and     #OPNOT
        bne     @write
        jsr     cas_open_input
        ldy     #ST_OK
        rts
@write: lda     #$80
        sta     WMODE
        jsr     beep
        jsr     beep
        jsr     wait_any_key
        jsr     cas_motor_on
        jsr     leader_save
        lda     #DATA_OFF
        sta     BPTR
        ldy     #ST_OK
        rts

c_get:
        ldy     #ST_EOF
        lda     FEOF
        bne     @out
        ldx     BPTR
        cpx     BLIM
        bcc     @have
        jsr     cas_read_block
        bmi     @out
        ldx     #REC_LEN
        lda     CASBUF+2
        cmp     #$fe
        beq     @eof
        cmp     #$fa
        bne     @full
        lda     CASBUF+REC_LEN-1
        clc
        adc     #DATA_OFF
        tax
@full:  stx     BLIM
        ldx     #DATA_OFF
        cpx     BLIM
        bcs     c_get           ; an empty last record
@have:  lda     CASBUF,x
        inx
        stx     BPTR
        ldy     #ST_OK
@out:   rts
@eof:   sta     FEOF
        bne     @out

c_put:
        ldx     BPTR
        sta     CASBUF,x
        inx
        stx     BPTR
        ldy     #ST_OK
        cpx     #REC_LEN
        bcc     @out
        lda     #$fc
        jmp     cas_write_record
@out:   rts

; Close: after writing, the partial record and the end-of-file record.
c_close:
        ldy     #ST_OK
        bit     WMODE
        bpl     @stop
        ldx     BPTR
        cpx     #DATA_OFF
        beq     @eof
        txa
        sec
        sbc     #DATA_OFF
        pha
        lda     #0
@pad:   sta     CASBUF,x
        inx
        cpx     #REC_LEN
        bcc     @pad
        pla
        sta     CASBUF+REC_LEN-1
        lda     #$fa
        jsr     cas_write_record
@eof:   ldx     #DATA_OFF
        lda     #0
@clr:   sta     CASBUF,x
        inx
        cpx     #REC_LEN
        bcc     @clr
        lda     #$fe
        jsr     cas_write_record
@stop:  tya
        pha
        jsr     cas_motor_off
        lda     #0
        sta     WMODE
        pla
        tay
        rts

c_status:
c_init:
        ldy     #ST_OK
        rts

c_special = ret_nofunc
