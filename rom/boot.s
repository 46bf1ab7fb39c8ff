; Starting software: cartridges in the left slot ($A000-$BFFF) and, on the 400/800, the
; right slot ($8000-$9FFF), each with its header in the last six bytes (run address, 0 for
; present, flags: bit 0 boot the disk first, bit 2 start the cartridge, bit 7 diagnostic;
; init address); the cassette boot with START held; the disk boot of D1: by the standard
; protocol (sector 1: flags, sector count, load address, init address into DOSINI; the
; continuation at load address + 6 returns carry clear on success); and the final start of a
; cartridge or of DOSVEC (the idle screen unless booted software set it).

        .include "os.inc"

BOOTBUF = $0400                 ; where sector 1 is read before its header is known

        .segment "BOOT"

; Carry set when a cartridge sits in the slot whose header page is X ($BF left, $9F right):
; its presence byte is 0 and cannot be written. A = its flags byte.
cart_in_slot:
        stx     ZPTR+1
        lda     #$fc
        sta     ZPTR
        ldy     #0
        lda     (ZPTR),y
        bne     @none
        lda     #$ff
        sta     (ZPTR),y
        lda     (ZPTR),y
        beq     @present
        tya
        sta     (ZPTR),y        ; it was RAM
@none:  clc
        rts
@present:
        iny
        lda     (ZPTR),y
        sec
        rts

left_cart:
        ldx     #$bf
        bne     cart_in_slot
right_cart:
        clc                     ; XL/XE machines have no right slot
        bit     MACHFL
        bmi     @no
        ldx     #$9f
        bne     cart_in_slot
@no:    rts

; Call the initialisation of every cartridge present, the right one first.
cart_init_all:
        jsr     right_cart
        bcc     @left
        lda     $9ffe
        ldx     $9fff
        jsr     call_ax
@left:  jsr     left_cart
        bcc     @done
        lda     CARTAD
        ldx     CARTAD+1
        jsr     call_ax
@done:  rts

; Call the routine at X:A.
call_ax:
        sta     ZPTR
        stx     ZPTR+1
        jmp     (ZPTR)

; Boot from cassette (START held) and from disk, unless a cartridge forbids booting.
boot_all:
        jsr     left_cart
        bcc     @right
        lsr
        bcc     @done
@right: jsr     right_cart
        bcc     @boot
        lsr
        bcc     @done
@boot:  lda     CKEY
        beq     @disk
        jsr     cassette_boot
@disk:  jmp     disk_boot
@done:  rts

; Start a cartridge that asks for it, else DOSVEC; when nothing was booted and DOSVEC is still
; the idle screen's, the idle screen says that nothing is there to start (entered through
; DOSVEC by a program, it says that the program has ended).
run_software:
        jsr     left_cart
        bcc     @right
        and     #$04
        beq     @right
        jmp     (CARTCS)
@right: jsr     right_cart
        bcc     @dos
        and     #$04
        beq     @dos
        jmp     ($9ffa)
@dos:   lda     BOOTFL
        bne     @vector
        lda     DOSVEC
        cmp     #<idle_screen
        bne     @vector
        lda     DOSVEC+1
        cmp     #>idle_screen
        bne     @vector
        jmp     idle_nothing
@vector:
        jmp     (DOSVEC)

; ---------------------------------------------------------------------------------------
; Disk boot, as software sees it: the drive's status first (into DVSTAT, which loaders read
; for the density), then sector 1 to BOOTBUF and from there to its load address, the other
; sectors straight to their place. Each read is followed by DBUF moving on 128 bytes and
; DAUX to the next sector, so that afterwards DBUF is the first byte after the boot code
; and DAUX the sector after its last; the continuation is entered with A = DBUFHI. A
; refusal or time-out (of the status or of sector 1) means there is no disk; any other
; failure shows "BOOT ERROR" and is tried again, a few times.
disk_boot:
        lda     #4
        sta     TEMP
@try:   lda     #1
        sta     DUNIT
        sta     DAUX1           ; (for sector 1; the status does not read it)
        lda     #SIO_STAT
        sta     DCOMND
        jsr     DSKINV
        bmi     @error
        lda     #<BOOTBUF       ; sector 1 goes to BOOTBUF first
        sta     DBUFLO
        lda     #>BOOTBUF
        sta     DBUFHI
        lda     #0
        sta     DAUX2
        jsr     read_sector
        bmi     @error
        ldx     #3              ; header: DFLAGS, DBSECT, BOOTAD, then DOSINI
@hdr:   lda     BOOTBUF,x
        sta     DFLAGS,x
        dex
        bpl     @hdr
        lda     BOOTBUF+4
        sta     DOSINI
        lda     BOOTBUF+5
        sta     DOSINI+1
        lda     BOOTAD
        sta     DBUFLO
        sta     ZPTR
        lda     BOOTAD+1
        sta     DBUFHI
        sta     ZPTR+1
        ldy     #127            ; the first sector to the load address
@copy:  lda     BOOTBUF,y
        sta     (ZPTR),y
        dey
        bpl     @copy
@next:  clc                     ; on to the next sector and its place
        lda     DBUFLO
        adc     #128
        sta     DBUFLO
        bcc     @sector
        inc     DBUFHI
@sector:
        inc     DAUX1
        bne     @count
        inc     DAUX2
@count: dec     DBSECT
        beq     @loaded
        jsr     read_sector
        bpl     @next
@error: cpy     #ST_TIMEOUT     ; nothing there
        beq     @none
        cpy     #ST_NAK
        beq     @none
@failed:
        jsr     boot_error
        dec     TEMP
        beq     @none
        jmp     @try
@none:  rts
@loaded:
        jsr     boot_continue
        php                     ; boot code whose DOSINI is the cold start (the emulator's
        lda     DOSINI          ; loader of executables) returns when its program has ended
        cmp     #<COLDSV
        bne     @kept
        lda     DOSINI+1
        cmp     #>COLDSV
        bne     @kept
        jmp     idle_screen
@kept:  plp
        bcs     @failed
        lda     BOOTFL          ; DOSINI finds the boot flag set, as after a warm start
        ora     #1
        sta     BOOTFL
        jmp     call_dosini

        .segment "READSECTOR"
read_sector:
        lda     #SIO_READ
        sta     DCOMND
        jmp     DSKINV

        .segment "BOOT"
; The continuation of the boot code, load address + 6, entered with A = DBUFHI.
boot_continue:
        clc
        lda     BOOTAD
        adc     #6
        sta     ZPTR
        lda     BOOTAD+1
        adc     #0
        sta     ZPTR+1
        lda     DBUFHI
        jmp     (ZPTR)

boot_error:                     ; (a record: the text ends with its end of line)
        lda     #PUTREC
        ldx     #<boot_error_text
        ldy     #>boot_error_text
        jmp     cio0_rec

boot_error_text:
        .byte   "BOOT ERROR", EOLCH

; ---------------------------------------------------------------------------------------
        .segment "CASBOOT"

; Cassette boot: the first record's data start with the same header as a boot disk (byte 1
; the number of records, bytes 2-3 the load address, 4-5 the init address, kept in CASINI);
; all records go to the load address one after the other.
cassette_boot:
        jsr     CSOPIV
        jsr     RBLOKV
        bmi     @fail
        lda     CASBUF+4
        sta     DBSECT
        lda     CASBUF+5
        sta     BOOTAD
        sta     ZPTR
        lda     CASBUF+6
        sta     BOOTAD+1
        sta     ZPTR+1
        lda     CASBUF+7
        sta     CASINI
        lda     CASBUF+8
        sta     CASINI+1
@record:
        ldy     #127
@copy:  lda     CASBUF+3,y
        sta     (ZPTR),y
        dey
        bpl     @copy
        dec     DBSECT
        beq     @loaded
        clc
        lda     ZPTR
        adc     #128
        sta     ZPTR
        bcc     @read
        inc     ZPTR+1
@read:  lda     ZPTR            ; RBLOKV may use ZPTR
        pha
        lda     ZPTR+1
        pha
        jsr     RBLOKV
        pla
        sta     ZPTR+1
        pla
        sta     ZPTR
        tya
        bpl     @record
        bmi     @fail
@loaded:
        jsr     cas_motor_off
        jsr     boot_continue
        bcs     @fail2
        lda     BOOTFL
        ora     #2
        sta     BOOTFL
        jmp     call_casini
@fail:  jsr     cas_motor_off
@fail2: jmp     boot_error

