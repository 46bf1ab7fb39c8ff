; S:, the screen: graphics modes 0-15 with their standard display lists, laid out from RAMTOP
; down (the text window of a split screen in the last 160 bytes, the screen memory below it
; with an extra LMS where it crosses a 4 KB boundary, the display list below that within one
; 1 KB block, MEMTOP just under it); PUT plots (or writes a character in the text modes) and
; GET reads (LOCATE) at the cursor and move it on; DRAW ($11) and FILL ($12) draw a line from
; the last point to the cursor, FILL filling to the right of each point until a set pixel.

        .include "os.inc"

        .segment "SCREEN"

; Per mode: ANTIC mode, bytes per line, rows of the full screen and of a split screen, and
; the pixels per byte as a shift (0: one character per byte).
mode_antic:
        .byte   $02, $06, $07, $08, $09, $0a, $0b, $0d, $0f, $0f, $0f, $0f, $04, $05, $0c, $0e
mode_linebytes:
        .byte   40, 20, 20, 10, 10, 20, 20, 40, 40, 40, 40, 40, 40, 40, 20, 40
mode_rows:
        .byte   24, 24, 12, 24, 48, 48, 96, 96, 192, 192, 192, 192, 24, 12, 192, 192
mode_split:
        .byte   24, 20, 10, 20, 40, 40, 80, 80, 160, 160, 160, 160, 20, 10, 160, 160
mode_shift:
        .byte   0, 0, 0, 2, 3, 2, 3, 2, 3, 1, 1, 1, 0, 0, 3, 2
; By pixel shift: value mask, pixels per byte minus one, and 3 - shift (bits per pixel as
; a shift).
pix_mask:
        .byte   $ff, $0f, $03, $01
ppb_mask:
        .byte   0, 1, 3, 7
bpp_shift:
        .byte   0, 2, 1, 0

WINDOW = 160                    ; the split screen's four text lines

; ---------------------------------------------------------------------------------------
; Open the screen in mode A with the options X ($10 split, $20 keep the screen memory).
; Y = status; 147 when the screen would reach below APPMHI (then mode 0 is opened).
screen_open:
        pha
        jsr     margins         ; the editor's margins for the screen's text
        pla
        and     #$0f
        sta     TMPROW
        beq     @no_split
        cmp     #9
        bcc     @split_ok
        cmp     #12
        bcs     @split_ok
@no_split:
        txa
        and     #$ef            ; mode 0 and the GTIA modes 9-11 have no text window
        tax
@split_ok:
        stx     TMPCOL
        lda     #0
        sta     SDMCTL          ; picture off while it is rebuilt
        ldx     TMPROW
        lda     mode_linebytes,x
        sta     LINEBY
        sta     INSDAT
        jsr     is_split
        beq     @full
        lda     mode_split,x
        bne     @rows
@full:  lda     mode_rows,x
@rows:  sta     HOLD4           ; rows
        jsr     mul8            ; ADRESS = the screen's size
        lda     #0              ; TOADR = top of the screen memory
        sta     TOADR
        lda     RAMTOP
        sta     TOADR+1
        jsr     is_split
        beq     @no_window
        lda     #<-WINDOW       ; the window's 160 bytes end at RAMTOP
        sta     TOADR
        sta     TXTMSC
        ldx     RAMTOP
        dex
        stx     TOADR+1
        stx     TXTMSC+1
@no_window:
        sec                     ; SAVADR = start of the screen memory
        lda     TOADR
        sbc     ADRESS
        sta     SAVADR
        lda     TOADR+1
        sbc     ADRESS+1
        sta     SAVADR+1
        ; A 4 KB boundary inside: move the start down so that a line begins on it.
        lda     #0
        sta     DELTAR
        sta     ENDPT
        lda     TOADR
        cmp     #1
        lda     TOADR+1
        sbc     #0
        and     #$f0
        sta     ENDPT+1         ; the boundary at or below the last byte
        lda     SAVADR+1
        cmp     ENDPT+1
        bcs     @no_cross
        lda     ENDPT
        sta     COLAC
        lda     ENDPT+1
        sta     COLAC+1
@back:  sec
        lda     COLAC
        sbc     LINEBY
        sta     COLAC
        bcs     @nb
        dec     COLAC+1
@nb:    inc     DELTAR          ; rows above the boundary
        lda     SAVADR
        cmp     COLAC
        lda     SAVADR+1
        sbc     COLAC+1
        bcc     @back
        lda     COLAC
        sta     SAVADR
        lda     COLAC+1
        sta     SAVADR+1
@no_cross:
        ; Size of the display list: blank lines, the lines, LMS addresses, window, JVB.
        lda     HOLD4
        clc
        adc     #8
        ldy     DELTAR
        beq     @no_lms
        adc     #2
@no_lms:
        sta     ROWAC
        jsr     is_split
        beq     @no_win2
        lda     ROWAC
        clc
        adc     #6
        sta     ROWAC
@no_win2:
        sec                     ; COUNTR = display list start
        lda     SAVADR
        sbc     ROWAC
        sta     COUNTR
        lda     SAVADR+1
        sbc     #0
        sta     COUNTR+1
        lda     SAVADR          ; it may not cross a 1 KB boundary
        cmp     #1
        lda     SAVADR+1
        sbc     #0
        and     #$fc
        sta     HOLD1
        lda     COUNTR+1
        and     #$fc
        cmp     HOLD1
        beq     @dl_ok
        sec
        lda     #0
        sbc     ROWAC
        sta     COUNTR
        lda     HOLD1
        sbc     #0
        sta     COUNTR+1
@dl_ok: lda     TMPROW          ; room above the program?
        beq     @room
        lda     APPMHI
        cmp     COUNTR
        lda     APPMHI+1
        sbc     COUNTR+1
        bcc     @room
        jsr     open_mode0
        ldy     #ST_NOMEM
        rts
@room:  jsr     build_display_list
        jsr     clear_screen_memory
        lda     SAVADR
        sta     SAVMSC
        sta     OLDADR
        lda     SAVADR+1
        sta     SAVMSC+1
        sta     OLDADR+1
        sec
        lda     COUNTR
        sbc     #1
        sta     MEMTOP
        lda     COUNTR+1
        sbc     #0
        sta     MEMTOP+1
        lda     TMPROW
        sta     DINDEX
        lda     #0
        sta     ROWCRS
        sta     COLCRS
        sta     COLCRS+1
        sta     OLDROW
        sta     OLDCOL
        sta     OLDCOL+1
        sta     BUFCNT
        sta     SWPFLG
        tay
        lda     (OLDADR),y
        sta     OLDCHR
        ldx     #24
        jsr     is_split
        beq     @bot
        ldx     #4
        lda     #0              ; the window's own cursor and editor cells
        sta     TXTROW
        sta     TXTCOL+1
        sta     TINDEX
        sta     TXTOLD          ; OLDROW
        sta     TXTOLD+2        ; OLDCOL high
        sta     TXTOLD+3        ; OLDCHR
        lda     LMARG
        sta     TXTCOL
        sta     TXTOLD+1
        lda     TXTMSC
        sta     TXTOLD+4        ; OLDADR
        lda     TXTMSC+1
        sta     TXTOLD+5
@bot:   stx     BOTSCR
        lda     #$ff            ; every row starts a logical line
        sta     LOGMAP
        sta     LOGMAP+1
        sta     LOGMAP+2
        ldx     #4              ; colours
@col:   lda     default_colours,x
        sta     COLOR0,x
        dex
        bpl     @col
        ldx     TMPROW          ; the GTIA modes 9-11
        lda     #0
        cpx     #9
        bcc     @prior
        cpx     #12
        bcs     @prior
        lda     gtia_bits-9,x
@prior: sta     HOLD1
        lda     GPRIOR
        and     #$3f
        ora     HOLD1
        sta     GPRIOR
        lda     COUNTR
        sta     SDLSTL
        lda     COUNTR+1
        sta     SDLSTH
        lda     #$22
        sta     SDMCTL
        ldy     #ST_OK
        rts

default_colours:
        .byte   $28, $ca, $94, $46, $00
gtia_bits:
        .byte   $40, $80, $c0

; Z clear when the screen being opened has a text window (the carry is kept).
is_split:
        lda     TMPCOL
        and     #$10
        rts

; The display list at COUNTR: 24 blank lines, the first line with LMS, the other lines (an
; LMS on the row DELTAR where a 4 KB boundary begins), the window, the jump back.
build_display_list:
        lda     COUNTR
        sta     ADRESS
        lda     COUNTR+1
        sta     ADRESS+1
        ldy     #0
        lda     #$70
        jsr     emit
        jsr     emit
        jsr     emit
        ldx     TMPROW
        lda     mode_antic,x
        sta     TMPCHR
        ora     #$40
        jsr     emit
        ldx     #SAVADR
        jsr     emit_word
        ldx     #1
@row:   cpx     HOLD4
        beq     @rows_done
        lda     TMPCHR
        cpx     DELTAR
        bne     @plain
        ora     #$40
        jsr     emit
        lda     ENDPT
        jsr     emit
        lda     ENDPT+1
@plain: jsr     emit
        inx
        bne     @row
@rows_done:
        jsr     is_split
        beq     @jvb
        lda     #$42
        jsr     emit
        lda     TXTMSC
        jsr     emit
        lda     TXTMSC+1
        jsr     emit
        lda     #$02
        jsr     emit
        jsr     emit
        jsr     emit
@jvb:   lda     #$41
        jsr     emit
        ldx     #COUNTR
; The word at page-zero X, then the byte A, at ADRESS + Y; Y moves on.
emit_word:
        lda     0,x
        jsr     emit
        lda     1,x
emit:   sta     (ADRESS),y
        iny
        rts

; Clear the new screen memory up to RAMTOP (only the window when asked to keep the rest).
clear_screen_memory:
        lda     SAVADR
        sta     TOADR
        lda     SAVADR+1
        sta     TOADR+1
        lda     TMPCOL
        and     #$20
        beq     @clear
        jsr     is_split
        beq     @done
        lda     TXTMSC
        sta     TOADR
        lda     TXTMSC+1
        sta     TOADR+1
@clear: ldy     #0
        tya
@loop:  sta     (TOADR),y
        inc     TOADR
        bne     @loop
        inc     TOADR+1
        ldx     TOADR+1
        cpx     RAMTOP
        bne     @loop
@done:  rts

; ADRESS = A x INSDAT (8 x 8 bits).
mul8:   sta     HOLD1
        lda     #0
        sta     ADRESS+1
        ldx     #8
@bit:   asl
        rol     ADRESS+1
        asl     INSDAT
        bcc     @no
        clc
        adc     HOLD1
        bcc     @no
        inc     ADRESS+1
@no:    dex
        bne     @bit
        sta     ADRESS
        rts

; ADRESS = SAVMSC + A x (bytes per line of the mode in DINDEX).
line_addr:
        ldx     DINDEX
        ldy     mode_linebytes,x
        sty     INSDAT
        jsr     mul8
        clc
        lda     ADRESS
        adc     SAVMSC
        sta     ADRESS
        lda     ADRESS+1
        adc     SAVMSC+1
        sta     ADRESS+1
        rts

; ---------------------------------------------------------------------------------------
; The pixel under the cursor: ADRESS + Y its byte, BITMSK its bits within it and SHFAMT
; how far its value is shifted up; X = the mode's pixel shift (0: a character per byte).
pixel_setup:
        lda     ROWCRS
        jsr     line_addr
        ldx     DINDEX
        lda     mode_shift,x
        tax
        lda     COLCRS+1
        sta     HOLD1
        lda     COLCRS
        pha
        and     ppb_mask,x
        eor     ppb_mask,x      ; pixels right of this one in its byte
        ldy     bpp_shift,x
        beq     @n
@bits:  asl
        dey
        bne     @bits
@n:     sta     SHFAMT
        lda     pix_mask,x
        ldy     SHFAMT
        beq     @m
@mask:  asl
        dey
        bne     @mask
@m:     sta     BITMSK
        stx     TMPCHR          ; byte = column >> pixel shift
        pla
        ldy     TMPCHR
        beq     @idx
@byte:  lsr     HOLD1
        ror
        dey
        bne     @byte
@idx:   tay
        rts

; Plot value A at the cursor (a text mode stores the character).
plot:   pha
        jsr     pixel_setup
        pla
        cpx     #0
        beq     @text
        and     pix_mask,x
        ldx     SHFAMT
        beq     @put
@up:    asl
        dex
        bne     @up
@put:   sta     TMPCHR
        lda     BITMSK
        eor     #$ff
        and     (ADRESS),y
        ora     TMPCHR
        sta     (ADRESS),y
        rts
@text:  jsr     ata_to_internal
        sta     (ADRESS),y
        rts

; A = the value at the cursor (a text mode gives the character in ATASCII).
locate: jsr     pixel_setup
        lda     (ADRESS),y
        cpx     #0
        beq     @text
        and     BITMSK
        ldx     SHFAMT
        beq     @done
@down:  lsr
        dex
        bne     @down
@done:  rts
@text:  jmp     internal_to_ata

; Carry set (Y = 141) when the cursor lies outside the screen; SAVADR = its width.
cursor_check:
        ldx     DINDEX
        lda     mode_linebytes,x
        sta     SAVADR
        lda     #0
        sta     SAVADR+1
        ldy     mode_shift,x
        beq     @w
@dbl:   asl     SAVADR
        rol     SAVADR+1
        dey
        bne     @dbl
@w:     lda     mode_rows,x
        ldy     BOTSCR
        cpy     #4
        bne     @r
        lda     mode_split,x
@r:     cmp     ROWCRS
        beq     @out
        bcc     @out
        lda     COLCRS
        cmp     SAVADR
        lda     COLCRS+1
        sbc     SAVADR+1
        bcs     @out
        rts
@out:   ldy     #ST_RANGE
        sec
        rts

; Move the cursor one point on (to the next row after the last column); OLDROW/OLDCOL keep
; the point just used.
cursor_next:
        lda     ROWCRS
        sta     OLDROW
        lda     COLCRS
        sta     OLDCOL
        lda     COLCRS+1
        sta     OLDCOL+1
        inc     COLCRS
        bne     @hi
        inc     COLCRS+1
@hi:    lda     COLCRS
        cmp     SAVADR
        bne     cursor_done
        lda     COLCRS+1
        cmp     SAVADR+1
        bne     cursor_done
next_row:
        lda     #0
        sta     COLCRS
        sta     COLCRS+1
        inc     ROWCRS
cursor_done:
s_close:
s_status:
s_init: ldy     #ST_OK
        rts

; ---------------------------------------------------------------------------------------
; The S: handler.
s_open: lda     ICAX2Z
        ldx     ICAX1Z
        jsr     screen_open
        tya
        bmi     @done
        lda     DINDEX
        bne     @done
        jmp     editor_reset    ; mode 0 is the editor's screen too
@done:  rts

s_put:  cmp     #EOLCH
        beq     next_row
        pha
        jsr     cursor_check
        pla
        bcs     @done
        jsr     plot
        jmp     cursor_next
@done:  rts

s_get:  jsr     cursor_check
        bcs     @done
        jsr     locate
        pha
        jsr     cursor_next
        pla
@done:  rts

; DRAW and FILL: a line from OLDROW/OLDCOL to the cursor in colour ATACHR; every point is
; stepped by the larger of the two distances, the other coordinate following by the
; accumulated fraction.
s_special:
        lda     ICCOMZ
        cmp     #DRAWLN
        beq     @draw
        cmp     #FILLIN
        beq     @fill
        ldy     #ST_OK
        rts
@fill:  lda     #$ff
        .byte   $2c
@draw:  lda     #0
        sta     FILFLG
        jsr     cursor_check
        bcc     @go
        rts
@go:    ldx     #2              ; the end point
@end:   lda     ROWCRS,x
        sta     NEWROW,x
        dex
        bpl     @end
        lda     OLDROW          ; start from the last point
        sta     ROWCRS
        lda     OLDCOL
        sta     COLCRS
        lda     OLDCOL+1
        sta     COLCRS+1
        ldx     #1              ; row step and distance
        sec
        lda     NEWROW
        sbc     ROWCRS
        bcs     @rpos
        ldx     #$ff
        eor     #$ff
        adc     #1
@rpos:  stx     ROWINC
        sta     DELTAR
        ldx     #1              ; column step and distance (16 bits)
        sec
        lda     NEWCOL
        sbc     COLCRS
        sta     DELTAC
        lda     NEWCOL+1
        sbc     COLCRS+1
        sta     DELTAC+1
        bcs     @cpos
        ldx     #$ff
        lda     #0
        sec
        sbc     DELTAC
        sta     DELTAC
        lda     #0
        sbc     DELTAC+1
        sta     DELTAC+1
@cpos:  stx     COLINC
        lda     DELTAC          ; steps = the larger distance
        sta     ENDPT
        lda     DELTAC+1
        sta     ENDPT+1
        bne     @steps
        lda     DELTAR
        cmp     DELTAC
        bcc     @steps
        sta     ENDPT
@steps: lda     ENDPT
        sta     COUNTR
        lda     ENDPT+1
        sta     COUNTR+1
        lsr                     ; both fractions start at one half
        sta     ROWAC+1
        sta     COLAC+1
        lda     ENDPT
        ror
        sta     ROWAC
        sta     COLAC
@point: lda     COUNTR
        ora     COUNTR+1
        beq     @finish
        lda     COUNTR
        bne     @dec
        dec     COUNTR+1
@dec:   dec     COUNTR
        clc                     ; row fraction
        lda     ROWAC
        adc     DELTAR
        sta     ROWAC
        bcc     @r1
        inc     ROWAC+1
@r1:    jsr     ac_over
        bcc     @col
        sta     ROWAC+1
        stx     ROWAC
        clc
        lda     ROWCRS
        adc     ROWINC
        sta     ROWCRS
@col:   clc                     ; column fraction
        lda     COLAC
        adc     DELTAC
        sta     COLAC
        lda     COLAC+1
        adc     DELTAC+1
        sta     COLAC+1
        ldx     #COLAC-ROWAC
        jsr     ac_over_x
        bcc     @plot
        sta     COLAC+1
        stx     COLAC
        lda     COLINC          ; +1 or -1 on 16 bits
        bmi     @left
        inc     COLCRS
        bne     @plot
        inc     COLCRS+1
        bne     @plot
@left:  lda     COLCRS
        bne     @l1
        dec     COLCRS+1
@l1:    dec     COLCRS
@plot:  lda     ATACHR
        jsr     plot
        bit     FILFLG
        bpl     @point
        jsr     fill_right
        jmp     @point
@finish:
        ldx     #2
@old:   lda     NEWROW,x
        sta     ROWCRS,x
        sta     OLDROW,x
        dex
        bpl     @old
        ldy     #ST_OK
        rts

; Carry set when the fraction at ROWAC+X has reached the step count ENDPT; then X:A is
; the fraction less ENDPT (low in X, high in A).
ac_over:
        ldx     #0
ac_over_x:
        sec
        lda     ROWAC,x
        sbc     ENDPT
        tay
        lda     ROWAC+1,x
        sbc     ENDPT+1
        bcc     @no
        pha
        tya
        tax
        pla
@no:    rts

; FILL: from the point to the right (round to the left edge) until a set pixel.
fill_right:
        lda     COLCRS
        sta     TMPCOL
        lda     COLCRS+1
        sta     TMPCOL+1
@next:  inc     COLCRS
        bne     @hi
        inc     COLCRS+1
@hi:    jsr     cursor_check
        bcc     @in
        lda     #0
        sta     COLCRS
        sta     COLCRS+1
@in:    lda     COLCRS
        cmp     TMPCOL
        bne     @test
        lda     COLCRS+1
        cmp     TMPCOL+1
        beq     @back
@test:  jsr     locate
        cmp     #0
        bne     @back
        lda     FILDAT
        jsr     plot
        jmp     @next
@back:  lda     TMPCOL
        sta     COLCRS
        lda     TMPCOL+1
        sta     COLCRS+1
        rts
