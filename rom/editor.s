; E:, the screen editor: mode 0's 40x24 characters (or the four-line text window of a split
; screen, whose cursor cells are swapped in while E: works), a cursor shown as the inverse of
; the character under it (OLDADR/OLDCHR), logical lines of up to three rows marked in LOGMAP,
; margins (LMARGN and RMARGN as software sets them, kept within the screen's 40 columns),
; tab stops at columns of the logical line, scrolling, the editing control codes, and line
; input: keys are echoed and edited on the screen until RETURN, then the logical line is
; returned from where the input began (or from the margin, for another line), without its
; trailing blanks.

        .include "os.inc"

        .segment "BITMASKS"     ; (small pieces of the editor fill gaps between fixed places)
bit_masks:
        .byte   $80, $40, $20, $10, $08, $04, $02, $01

        .segment "EDITOR"

; ---------------------------------------------------------------------------------------
; The E: handler.
e_open: lda     ICAX1Z
        and     #$20
        tax
        .byte   $2c             ; (skips the next LDX)
; Mode 0 opened again, with a fresh editor on it.
open_mode0:
        ldx     #0
        lda     #0
        jsr     screen_open
        jmp     editor_reset

e_close:
        ldy     #ST_OK
        rts

; The first three bytes are what the emulator's BASIC hand-over patches: the idle screen
; writes through e_put_raw, past them.
e_put:  sta     ATACHR
        nop
e_put_raw:
        jsr     e_enter
        bcs     @out
        lda     ATACHR
        jsr     editor_put
        jsr     e_leave
        ldy     #ST_OK
@out:   rts

e_get:  jsr     e_enter
        bcs     @out
        jsr     editor_read
        sta     ATACHR
        tya
        pha
        jsr     e_leave
        pla
        tay
        lda     ATACHR
@out:   rts

e_status:
e_special:
e_init: ldy     #ST_OK
        rts

; Before every E: operation: the margins taken in, the text window's cells in place (or
; mode 0 opened again when a full-screen graphics mode is shown), the cursor checked against
; the screen (not the margins) and taken off it. Carry set (Y = 141) when it lies outside.
e_enter:
        jsr     margins
        lda     BOTSCR
        cmp     #4
        bne     @no_window
        jsr     swap_window
        jmp     @check
@no_window:
        lda     DINDEX
        beq     @check
        jsr     open_mode0
@check: lda     ROWCRS
        cmp     BOTSCR
        bcs     @bad
        lda     COLCRS+1
        bne     @bad
        lda     COLCRS
        cmp     #SCRW
        bcs     @bad
        jsr     cursor_hide
        clc
        rts
@bad:   jsr     swap_back
        ldy     #ST_RANGE
        sec
        rts

e_leave:
        jsr     cursor_show
swap_back:
        lda     SWPFLG
        beq     swap_done
; Exchange the cursor cells of the graphics screen and of the text window.
swap_window:
        ldx     #11
@swap:  lda     ROWCRS,x
        ldy     TXTROW,x
        sta     TXTROW,x
        tya
        sta     ROWCRS,x
        dex
        bpl     @swap
        lda     SWPFLG
        eor     #$ff
        sta     SWPFLG
swap_done:
        rts

; LMARG and RMARG: the margins software set, the right one at most the last column and the
; left one at most the right one.
margins:
        lda     RMARGN
        cmp     #SCRW
        bcc     @right
        lda     #SCRW-1
@right: sta     RMARG
        lda     LMARGN
        cmp     RMARG
        bcc     @left
        lda     RMARG
@left:  sta     LMARG
        rts

; A fresh editor on the screen just opened (which took the margins in): default tab stops,
; the cursor at the margin.
editor_reset:
        ldx     #14
        lda     #1              ; columns 7, 15, 23, 31 and 39
@tabs:  sta     TABMAP,x
        dex
        bpl     @tabs
        lda     #0
        sta     ROWCRS
        sta     COLCRS+1
        sta     ESCFLG
        sta     BUFCNT
        lda     LMARG
        sta     COLCRS
        jsr     cursor_show
        ldy     #ST_OK
        rts

; The cursor: OLDADR and OLDCHR keep the place and the character under it.
cursor_hide:
        ldy     #0
        lda     OLDCHR
        sta     (OLDADR),y
        rts

cursor_show:
        lda     ROWCRS
        sta     OLDROW
        jsr     line_addr
        clc
        lda     ADRESS
        adc     COLCRS
        sta     OLDADR
        lda     ADRESS+1
        adc     #0
        sta     OLDADR+1
        lda     COLCRS
        sta     OLDCOL
        lda     #0
        sta     OLDCOL+1
        tay
        lda     (OLDADR),y
        sta     OLDCHR
        ldx     CRSINH
        bne     @hidden
        eor     #$80
        sta     (OLDADR),y
@hidden:
        rts

; ---------------------------------------------------------------------------------------
; Line input: the next byte of the line, reading a new one from the keyboard when none is
; pending. A = byte, Y = status.
editor_read:
        lda     BUFCNT
        bne     @deliver
        lda     ROWCRS
        sta     INPROW
        lda     COLCRS
        sta     INPCOL
@key:   jsr     cursor_show
        jsr     editor_get_key
        pha
        tya
        pha
        jsr     cursor_hide
        pla
        tay
        pla
        cpy     #ST_OK
        bne     @error
        cmp     #EOLCH
        beq     @return
        jsr     editor_put
        jmp     @key
@error: rts
@return:
        jsr     line_extent
        lda     #0
        sta     SCRFLG
        lda     #EOLCH
        jsr     editor_put
        sec                     ; the line moved up with any scrolling
        lda     BUFSTR
        sbc     SCRFLG
        sta     BUFSTR
@deliver:
        dec     BUFCNT
        beq     @end
        lda     BUFSTR
        jsr     line_addr
        ldy     BUFSTR+1
        lda     (ADRESS),y
        jsr     internal_to_ata
        pha
        inc     BUFSTR+1
        lda     RMARG
        cmp     BUFSTR+1
        bcs     @same_row
        lda     LMARG
        sta     BUFSTR+1
        inc     BUFSTR
@same_row:
        pla
        ldy     #ST_OK
        rts
@end:   lda     #EOLCH
        ldy     #ST_OK
        rts

; Where the logical line of the cursor begins (BUFSTR row, BUFSTR+1 column) and how many
; bytes it returns (BUFCNT: the characters up to the last non-blank, plus the end of line).
line_extent:
        jsr     line_start_row
        sta     BUFSTR
        sta     TMPROW
        ldx     LMARG
        cmp     INPROW
        bne     @col
        ldx     INPCOL
@col:   stx     BUFSTR+1
        stx     TMPCOL
        lda     #0
        sta     HOLD4           ; characters seen
        sta     SAVECHR         ; up to the last non-blank
@row:   lda     TMPROW
        jsr     line_addr
        ldy     TMPCOL
@char:  inc     HOLD4
        lda     (ADRESS),y
        beq     @blank
        lda     HOLD4
        sta     SAVECHR
@blank: iny
        cpy     RMARG
        beq     @char
        bcc     @char
        lda     LMARG
        sta     TMPCOL
        inc     TMPROW
        lda     TMPROW
        cmp     BOTSCR
        bcs     @end
        jsr     is_start
        bcc     @row
@end:   ldx     SAVECHR
        inx
        stx     BUFCNT
        rts

; ---------------------------------------------------------------------------------------
; Put the ATASCII character A on the screen, or carry out its control code.
editor_put:
@stopped:
        ldx     SSFLAG          ; output held with Control-1
        bne     @stopped
        ldx     ESCFLG
        bne     @escaped
        cmp     #EOLCH
        beq     @code           ; the end of line acts even when codes are shown
        ldx     DSPFLG
        bne     put_char
@code:  ldx     #ctrl_jumps-ctrl_codes-1
@find:  cmp     ctrl_codes,x
        beq     @control
        dex
        bpl     @find
        bmi     put_char
@escaped:
        ldx     #0
        stx     ESCFLG
        beq     put_char
@control:
        txa
        asl
        tax
        lda     ctrl_jumps+1,x
        pha
        lda     ctrl_jumps,x
        pha
        rts

ctrl_codes:
        .byte   $1b, $1c, $1d, $1e, $1f, $7d, $7e, $7f
        .byte   EOLCH, $9c, $9d, $9e, $9f, $fd, $fe, $ff
ctrl_jumps:
        .word   ed_escape-1, ed_up-1, ed_down-1, ed_left-1, ed_right-1, ed_clear-1
        .word   ed_backspace-1, ed_tab-1, ed_eol-1, ed_delete_line-1, ed_insert_line-1
        .word   ed_clear_tab-1, ed_set_tab-1, beep-1, ed_delete_char-1, ed_insert_char-1

; A character at the cursor; the cursor moves on, past the right margin into the next row
; of the logical line (the next logical line moves down to make room) or, after the third
; row, into a new logical line.
put_char:
        jsr     ata_to_internal
        pha
        lda     ROWCRS
        jsr     line_addr
        pla
        ldy     COLCRS
        sta     (ADRESS),y
; The cursor one column on, as after a character; carry set when a new logical line began.
advance:
        inc     COLCRS
        lda     RMARG
        cmp     COLCRS
        bcs     @done
        lda     LMARG
        sta     COLCRS
        jsr     line_start_row
        eor     #$ff            ; rows already used - 1 = ROWCRS - start
        sec
        adc     ROWCRS
        pha
        inc     ROWCRS
        jsr     ensure_row
        lda     ROWCRS
        jsr     is_start
        bcc     @ours
        jsr     insert_row      ; keep the next logical line
@ours:  pla
        cmp     #2
        lda     ROWCRS
        bcs     @new_line
        jsr     clear_start
@done:  clc
        rts
@new_line:
        jsr     set_start
        sec
        rts

; Control codes.
ed_escape:
        lda     #$80
        sta     ESCFLG
        rts

ed_up:  ldx     ROWCRS
        dex
        bpl     @row
        ldx     BOTSCR
        dex
@row:   stx     ROWCRS
        rts

ed_down:
        ldx     ROWCRS
        inx
        cpx     BOTSCR
        bcc     @row
        ldx     #0
@row:   stx     ROWCRS
        rts

ed_left:
        lda     LMARG
        cmp     COLCRS
        bcs     @wrap
        dec     COLCRS
        rts
@wrap:  lda     RMARG
        sta     COLCRS
        rts

ed_right:
        lda     COLCRS
        cmp     RMARG
        bcs     @wrap
        inc     COLCRS
        rts
@wrap:  lda     LMARG
        sta     COLCRS
        rts

ed_clear:
        lda     BOTSCR
        sta     ROWAC
@row:   dec     ROWAC
        bmi     @home
        lda     ROWAC
        jsr     clear_row
        jmp     @row
@home:  lda     #$ff
        sta     LOGMAP
        sta     LOGMAP+1
        sta     LOGMAP+2
        lda     #0
        sta     ROWCRS
        lda     LMARG
        sta     COLCRS
        rts

ed_backspace:
        lda     LMARG
        cmp     COLCRS
        bcs     @edge
        dec     COLCRS
        bcc     @blank
@edge:  lda     ROWCRS          ; at the margin: to the end of the row above, within the line
        jsr     is_start
        bcs     @done
        dec     ROWCRS
        lda     RMARG
        sta     COLCRS
@blank: lda     ROWCRS
        jsr     line_addr
        ldy     COLCRS
        lda     #0
        sta     (ADRESS),y
@done:  rts

; TAB: the cursor moves on as after characters, without writing, to the next tab stop of the
; logical line (one may lie on its next row) or to the start of a new logical line.
ed_tab: jsr     advance
        bcs     @done
        jsr     tab_pos
        lda     TABMAP,x
        and     bit_masks,y
        beq     ed_tab
@done:  rts

; X and Y (byte and bit of TABMAP) for the cursor's column in its logical line, 0-119.
tab_pos:
        jsr     line_start_row
        eor     #$ff            ; rows above the cursor's row in the line - 1
        sec
        adc     ROWCRS
        tax
        lda     COLCRS
@row:   dex
        bmi     @pos
        clc
        adc     #SCRW
        bcc     @row
@pos:   jmp     logmap_pos

; End of line: the cursor to the margin of the row after this logical line.
ed_eol: lda     ROWCRS
@down:  clc
        adc     #1
        cmp     BOTSCR
        bcs     @past
        jsr     is_start
        bcc     @down
@past:  sta     ROWCRS
        lda     LMARG
        sta     COLCRS
        jsr     ensure_row
        lda     ROWCRS
        jmp     set_start

ed_delete_line:
        jsr     line_start_row
        sta     HOLD4
        sta     ROWCRS
@row:   lda     HOLD4
        jsr     delete_row
        lda     HOLD4
        jsr     is_start
        bcc     @row
        lda     LMARG
        sta     COLCRS
        rts

ed_insert_line:
        lda     ROWCRS
        jmp     insert_row

ed_clear_tab:
        jsr     tab_pos
        lda     bit_masks,y
        eor     #$ff
        and     TABMAP,x
        sta     TABMAP,x
        rts

ed_set_tab:
        jsr     tab_pos
        lda     bit_masks,y
        ora     TABMAP,x
        sta     TABMAP,x
        rts

; Delete the character at the cursor: the rest of the logical line moves left.
ed_delete_char:
        jsr     pos_cursor
@next:  jsr     pos_addr
        lda     ADRESS
        sta     TOADR
        lda     ADRESS+1
        sta     TOADR+1
        sty     SAVECHR
        jsr     pos_next
        bcs     @last
        jsr     pos_addr
        lda     (ADRESS),y
        ldy     SAVECHR
        sta     (TOADR),y
        jmp     @next
@last:  lda     #0
        ldy     SAVECHR
        sta     (TOADR),y
        rts

; Insert a blank at the cursor: the rest of the logical line moves right, its last
; character is lost.
ed_insert_char:
        jsr     pos_cursor
        lda     #0
        sta     SAVECHR
@next:  jsr     pos_addr
        lda     (ADRESS),y
        tax
        lda     SAVECHR
        sta     (ADRESS),y
        stx     SAVECHR
        jsr     pos_next
        bcc     @next
        rts

; A walking position (TMPROW, TMPCOL) through the logical line.
pos_cursor:
        lda     ROWCRS
        sta     TMPROW
        lda     COLCRS
        sta     TMPCOL
        rts
pos_addr:
        lda     TMPROW
        jsr     line_addr
        ldy     TMPCOL
        rts
pos_next:                       ; carry set past the end of the logical line
        inc     TMPCOL
        lda     RMARG
        cmp     TMPCOL
        bcs     @in
        lda     LMARG
        sta     TMPCOL
        inc     TMPROW
        lda     TMPROW
        cmp     BOTSCR
        bcs     @out
        jmp     is_start
@in:    clc
@out:   rts

; ---------------------------------------------------------------------------------------
; Rows and logical lines.

; Scroll the screen up by whole logical lines until the cursor's row is on it.
ensure_row:
        lda     ROWCRS
        cmp     BOTSCR
        bcc     @done
@line:  lda     #0
        jsr     delete_row
        dec     ROWCRS
        dec     INPROW
        inc     SCRFLG
        lda     #0
        jsr     is_start
        bcc     @line
        bcs     ensure_row
@done:  rts

; A = the first row of the cursor's logical line.
line_start_row:
        lda     ROWCRS
@up:    jsr     is_start
        bcs     @done
        tax
        dex
        txa
        bpl     @up
        lda     #0
@done:  rts

; Remove row A: the rows below move up, a blank row starting a logical line comes in at the
; bottom.
delete_row:
        sta     ROWAC
@move:  ldx     ROWAC
        inx
        cpx     BOTSCR
        bcs     @last
        txa
        jsr     copy_row_up
        lda     ROWAC
        clc
        adc     #1
        jsr     is_start
        lda     ROWAC
        jsr     set_or_clear
        inc     ROWAC
        jmp     @move
@last:  lda     ROWAC
        jsr     clear_row
        lda     ROWAC
        jmp     set_start

; Open a blank row at A that starts a logical line: the rows below move down, the bottom
; one is lost.
insert_row:
        sta     ROWAC+1
        ldx     BOTSCR
        dex
        stx     ROWAC
@move:  lda     ROWAC
        cmp     ROWAC+1
        beq     @blank
        sec
        sbc     #1
        pha
        jsr     copy_row_down
        pla
        jsr     is_start
        lda     ROWAC
        jsr     set_or_clear
        dec     ROWAC
        jmp     @move
@blank: lda     ROWAC+1
        jsr     clear_row
        lda     ROWAC+1
        jmp     set_start

; Copy row A to the row above it (copy_row_up) or below it (copy_row_down).
copy_row_up:
        jsr     line_addr
        sec
        lda     ADRESS
        sbc     #SCRW
        sta     TOADR
        lda     ADRESS+1
        sbc     #0
        jmp     copy_row
copy_row_down:
        jsr     line_addr
        clc
        lda     ADRESS
        adc     #SCRW
        sta     TOADR
        lda     ADRESS+1
        adc     #0
copy_row:
        sta     TOADR+1
        ldy     #SCRW-1
@byte:  lda     (ADRESS),y
        sta     (TOADR),y
        dey
        bpl     @byte
        rts

clear_row:
        jsr     line_addr
        ldy     #SCRW-1
        lda     #0
@byte:  sta     (ADRESS),y
        dey
        bpl     @byte
        rts

; LOGMAP (and TABMAP) bits: bit 7 of byte 0 is row (column) 0.
        .segment "LOGMAPPOS"
logmap_pos:                     ; A -> X = A / 8, Y = A mod 8
        pha
        and     #7
        tay
        pla
        lsr
        lsr
        lsr
        tax
        rts

        .segment "EDITOR"
; Carry set when row A starts a logical line (A kept).
is_start:
        pha
        jsr     logmap_pos
        lda     LOGMAP,x
        and     bit_masks,y
        cmp     #1
        pla
        rts

; Row A starts a logical line when the carry is set, else it continues one.
set_or_clear:
        bcc     clear_start
set_start:
        jsr     logmap_pos
        lda     LOGMAP,x
        ora     bit_masks,y
        sta     LOGMAP,x
        rts
clear_start:
        jsr     logmap_pos
        lda     bit_masks,y
        eor     #$ff
        and     LOGMAP,x
        sta     LOGMAP,x
        rts

; ATASCII to the internal character code and back: $00-$1F <-> $40-$5F, $20-$5F <->
; $00-$3F, $60-$7F stay; bit 7 (inverse) is kept.
        .segment "ATA2INT"
ata_to_internal:
        pha
        and     #$7f
        cmp     #$60
        bcs     @same
        cmp     #$20
        pla
        bcc     @graphics
        sbc     #$20
        rts
@graphics:
        adc     #$40
        rts
@same:  pla
        rts

        .segment "INT2ATA"
internal_to_ata:
        pha
        and     #$7f
        cmp     #$60
        bcs     @same
        cmp     #$40
        pla
        bcs     @graphics
        adc     #$20
        rts
@graphics:
        sbc     #$40
        rts
@same:  pla
        rts
