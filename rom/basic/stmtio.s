; The runtime's input and output statements: PRINT (LPRINT, PRINT #) with its separators,
; INPUT, READ/DATA/RESTORE, the channel statements (OPEN, CLOSE, GET, PUT, STATUS, NOTE,
; POINT, XIO), the graphics statements on channel 6 (GRAPHICS, COLOR, PLOT, DRAWTO,
; POSITION, LOCATE, SETCOLOR) and SOUND. Everything goes through CIO; an I/O status of
; 128 or more is a run-time error of that number.

        .include "exec.inc"

        .include "editor.inc"
        .import ed_getline, ed_lbuff, ed_putx, ed_lbuffcix

; ---------------------------------------------------------------------------------------
; A to the channel IODVC through the editor's output (an error status stops the program);
; X and Y kept. PCOL counts the characters since the last EOL.
ex_putc:
        stx     PUTX
        sty     PUTY
        cmp     #EOL
        bne     @count
        ldx     #$ff
        stx     PCOL
@count: inc     PCOL
        ldx     IODVC
        jmp     ed_putx

; FR0 as FASC writes it.
ex_putfr0:
        jsr     FASC
        ldy     #0
@l:     lda     (INBUFF),y
        pha
        and     #$7f
        jsr     ex_putc
        iny
        pla
        bpl     @l
        rts

; CIO's command Y for the one byte A (its length 0) on the channel IODVC.
ex_cio1:
        ldx     IODVC
        pha
        lda     #0
        sta     ICBLL,x
        sta     ICBLH,x
        pla
        .byte   $24             ; (skips the tay)

; CIO's command A on the channel IODVC; an error status stops the program.
ex_cio: tay
cio_y:  pha
        tya
        ldx     IODVC
        sta     ICCOM,x
        pla
        jsr     CIOV
ex_ciochk:                      ; N set: the error of status Y
        bpl     @ok
        tya
        jmp     ex_error
@ok:    rts

; "#n" and the separator after it: IODVC = n x 16 (error 20 above 7).
ex_chan:
        inc     STINDEX         ; #
        jsr     ex_evalbyte
        lda     FR0
        cmp     #8
        bcs     @bad
        asl
        asl
        asl
        asl
        sta     IODVC
        jmp     ex_skipcomma
@bad:   lda     #ERR_DEVNO
        jmp     ex_error

; IODVC = the channel of a "#n" that comes next (its separator skipped), else 0.
ex_optchan:
        lda     #0
        sta     IODVC
        jsr     ex_peek
        cmp     #T_HASH
        beq     ex_chan
        rts

; BYCNT byte arguments, separated by commas, to ARGB.
ex_bytes:
        stx     BYCNT
        ldx     #0
@l:     txa
        pha
        jsr     ex_evalbyte
        pla
        tax
        lda     FR0
        sta     ARGB,x
        inx
        jsr     ex_skipcomma    ; (keeps X)
        cpx     BYCNT
        bne     @l
        rts

; ---------------------------------------------------------------------------------------
; PRINT [#n;] items: ';' joins, ',' goes to the next multiple of PTABW; without a separator
; at its end the line ends.
st_print:
        jsr     ex_optchan
print_items:
@loop:  jsr     ex_atend
        beq     @eol
        cmp     #T_SEMI
        beq     @semi
        cmp     #T_COMMA
        beq     @comma
        jsr     ex_eval
        jsr     ex_pop
        bmi     @str
        jsr     ex_putfr0
        jmp     @loop
@str:   lda     FR0
        sta     T1
        lda     FR0+1
        sta     T1+1
        ldy     #0
        ldx     FR0+3
        inx
@c:     cpy     FR0+2
        bne     @out
        dex
        beq     @loop
@out:   lda     (T1),y
        jsr     ex_putc
        iny
        bne     @c
        inc     T1+1
        bne     @c
@comma: lda     PTABW
        beq     @semi
@tab:   lda     #' '
        jsr     ex_putc
        lda     PCOL
@mod:   cmp     PTABW
        bcc     @rest
        sbc     PTABW
        bcs     @mod
@rest:  cmp     #0
        bne     @tab
@semi:  inc     STINDEX
        jsr     ex_atend
        bne     @loop
        rts
@eol:   lda     #EOL
        jmp     ex_putc

.if WITH_LPRINT
; LPRINT: PRINT to P: on channel 7.
st_lprint:
        ldx     #$70
        stx     IODVC
        jsr     ex_close
        lda     #0
        sta     ARGB+1
        lda     #<pname
        ldy     #>pname
        ldx     #8
        jsr     ex_opendev
        jsr     print_items
        ldx     #$70
        bne     ex_close

.else
st_lprint = st_garbage
.endif

; OPEN of the device name at A (low), Y (high) on IODVC for X (aux 1), aux 2 ARGB+1.
ex_opendev:
        pha
        txa
        ldx     IODVC
        sta     ICAX1,x
        pla
        sta     ICBAL,x
        tya
        sta     ICBAH,x
        lda     ARGB+1
        sta     ICAX2,x
        lda     #C_OPEN
        jmp     ex_cio

.if WITH_LPRINT
pname:  .byte   "P:", EOL
.endif
sname:  .byte   "S:", EOL

; The channel X closed (whether or not it was open).
ex_close:
        lda     #C_CLOSE
        sta     ICCOM,x
        jmp     CIOV

; Channels 1-7 closed.
ex_closeall:
        ldx     #$70
@l:     jsr     ex_close
        txa
        sec
        sbc     #$10
        tax
        bne     @l
        rts

; The four voices silent.
ex_quiet:
        lda     #0
        ldx     #7
@l:     sta     AUDF1,x
        dex
        bpl     @l
        rts

; ---------------------------------------------------------------------------------------
; INPUT [#n;] v, ...: lines read into LBUFF ("?" shown on E:); numbers separated by
; commas; a string takes the rest of its line.
st_input:
        jsr     ex_optchan
@read:  lda     IODVC
        bne     @get
        lda     #'?'
        jsr     ex_putc
@get:   lda     #0
        sta     PCOL
        ldx     IODVC
        jsr     ed_getline
        jsr     ex_ciochk
        jsr     ed_lbuffcix
@var:   jsr     ex_item
        bcs     @bad
        jsr     ex_peek
        cmp     #T_COMMA
        bne     @done
        inc     STINDEX
        ldy     CIX
        lda     (INBUFF),y
        cmp     #EOL
        beq     @read           ; the line is used up: another one
        cmp     #','
        bne     @bad
        inc     CIX
        bne     @var
@done:  rts
@bad:   jmp     ex_inerr

; The variable at STINDEX gets the item at (INBUFF),CIX: a number (carry set when there is
; none, or something other than ',' or EOL follows it), or the text up to EOL, or up to a
; comma with A = ',' on entry at ex_item_to.
ex_item:
        lda     #EOL
ex_item_to:
        sta     ETMP+2
        jsr     ex_tokkind
        bmi     @string
        txa
        jsr     ex_numtarget
        jsr     AFP
        bcs     @done
        jsr     ex_storefr0
        ldy     CIX
        lda     (INBUFF),y
        cmp     #EOL
        beq     @ok
        cmp     #','
        beq     @ok
        sec
        rts
@string:
        txa
        jsr     ex_strtarget
        lda     CIX             ; FR0 = the text, FR0+2 its length
        clc
        adc     INBUFF
        sta     FR0
        lda     INBUFF+1
        adc     #0
        sta     FR0+1
        ldy     CIX
@l:     lda     (INBUFF),y
        cmp     #EOL
        beq     @end
        cmp     ETMP+2
        beq     @end
        iny
        bne     @l
@end:   tya
        sec
        sbc     CIX
        sta     FR0+2
        sty     CIX
        lda     #0
        sta     FR0+3
        jsr     ex_strstore
@ok:    clc
@done:  rts

; ---------------------------------------------------------------------------------------
; READ v, ...: the items of the DATA statements in turn (DATALN, DATAD: the line and the
; offset of the next item; DATAD = 0: the line's first DATA statement).
st_read:
        jsr     ex_data
        lda     #','
        jsr     ex_item_to
        bcs     @bad
        ldy     CIX             ; past the item's comma, or on to the next line
@l:     lda     (INBUFF),y
        cmp     #EOL
        beq     @eol
        iny
        cmp     #','
        bne     @l
        sty     DATAD
        beq     @more           ; (the comparison's Z)
@eol:   lda     #0
        sta     DATAD
        inc     DATALN
        bne     @more
        inc     DATALN+1
@more:  jsr     ex_peek
        cmp     #T_COMMA
        bne     @done
        inc     STINDEX
        bne     st_read
@done:  rts
@bad:   jmp     ex_inerr

; INBUFF, CIX = the next DATA item (error 6 when there is none); STMCUR kept.
ex_data:
        lda     STMCUR
        pha
        lda     STMCUR+1
        pha
        lda     DATALN
        ldx     DATALN+1
        jsr     ED_LINE
        bcc     @line
        lda     #0
        sta     DATAD
@line:  ldy     #1
        lda     (STMCUR),y
        bmi     @none
        sta     DATALN+1
        dey
        lda     (STMCUR),y
        sta     DATALN
        lda     DATAD
        bne     @item
        ldy     #3              ; the line's DATA statement
@st:    sty     ETMP
        ldy     #2
        lda     (STMCUR),y
        cmp     ETMP
        beq     @next
        bcc     @next
        ldy     ETMP
        iny
        lda     (STMCUR),y
        cmp     #S_DATA
        beq     @found
        dey
        lda     (STMCUR),y
        tay
        bne     @st
@found: iny
        sty     DATAD
        bne     @item
@next:  ldy     #2
        lda     (STMCUR),y
        clc
        adc     STMCUR
        sta     STMCUR
        bcc     @line
        inc     STMCUR+1
        bne     @line
@item:  lda     STMCUR
        sta     INBUFF
        lda     STMCUR+1
        sta     INBUFF+1
        lda     DATAD
        sta     CIX
        clc
        .byte   $24             ; (skips the sec)
@none:  sec
        pla
        sta     STMCUR+1
        pla
        sta     STMCUR
        bcs     @err
        rts
@err:   lda     #ERR_DATA
        jmp     ex_error

; RESTORE [n].
st_restore:
        lda     #0
        sta     FR0
        sta     FR0+1
        jsr     ex_atend
        beq     @set
        jsr     EX_EVAL_INT
@set:   lda     FR0
        sta     DATALN
        lda     FR0+1
        sta     DATALN+1
        lda     #0
        sta     DATAD
        rts

; ---------------------------------------------------------------------------------------
; OPEN #n, aux1, aux2, name$.
st_open:
        jsr     ex_chan
        ldx     #2
        jsr     ex_bytes
        ldx     IODVC
        lda     #C_OPEN
ex_auxcio:                      ; the name, the aux bytes ARGB, ARGB+1, then command A
        pha
        jsr     ex_name
        lda     ARGB
        sta     ICAX1,x
        lda     ARGB+1
        sta     ICAX2,x
        pla
        jmp     ex_cio

; XIO cmd, #n, aux1, aux2, name$.
st_xio: jsr     ex_evalbyte
        lda     FR0
        pha
        inc     STINDEX
        jsr     ex_chan
        ldx     #2
        jsr     ex_bytes
        pla
        jmp     ex_auxcio

; The string FR0 (address), FR0+2 (length) in LBUFF (at most 127 characters) with an EOL.
ex_tolbuff:
        ldy     FR0+2
        lda     FR0+3
        bne     @cut
        cpy     #127
        bcc     @eol
@cut:   ldy     #127
@eol:   lda     #EOL
        sta     LBUFF,y
@l:     dey
        bmi     @done
        lda     (FR0),y
        sta     LBUFF,y
        jmp     @l
@done:  rts

; The string expression as a device name in LBUFF (with EOL), ICBAL of IODVC at it;
; X = IODVC.
ex_name:
        jsr     EX_EVAL_STRING
        jsr     ex_tolbuff
        ldx     IODVC
        jmp     ed_lbuff

; CLOSE #n.
st_close:
        jsr     ex_chan
        lda     #C_CLOSE
        jmp     ex_cio

; The numeric variable at STINDEX (with its subscripts) = A (low), Y (high); past a
; comma after it.
ex_letint:
        pha
        tya
        pha
        jsr     ex_gettok
        jsr     ex_numtarget
        pla
        sta     FR0+1
        pla
        sta     FR0
        jsr     IFP
        jsr     ex_storefr0
        jmp     ex_skipcomma

; GET #n, v; LOCATE x, y, v (channel 6); STATUS #n, v: the byte (the status) to v.
st_get: jsr     ex_chan
getvar: ldy     #C_GETCHR
        jsr     ex_cio1
        ldy     #0
        beq     ex_letint
st_locate:
        jsr     ex_xy
        bne     getvar          ; (X = $60)
st_status:                      ; (its status is the value, not an error)
        jsr     ex_chan
        ldx     IODVC
        lda     #C_STATUS
        sta     ICCOM,x
        jsr     CIOV
        tya
        ldy     #0
        beq     ex_letint

; PUT #n, b.
st_put: jsr     ex_chan
        jsr     ex_evalbyte
        lda     FR0
        ldy     #C_PUTCHR
        jmp     ex_cio1

; NOTE #n, sector, byte; POINT #n, sector, byte: ICAX3-4 and ICAX5.
st_note:
        jsr     ex_chan
        lda     #C_NOTE
        jsr     ex_cio
        ldx     IODVC
        lda     ICAX3,x
        ldy     ICAX4,x
        jsr     ex_letint
        ldx     IODVC
        lda     ICAX5,x
        ldy     #0
        beq     ex_letint

st_point:
        jsr     ex_chan
        jsr     EX_EVAL_INT
        ldx     IODVC
        lda     FR0
        sta     ICAX3,x
        lda     FR0+1
        sta     ICAX4,x
        inc     STINDEX
        jsr     ex_evalbyte
        ldx     IODVC
        lda     FR0
        sta     ICAX5,x
        lda     #C_POINT
        jmp     ex_cio

; ---------------------------------------------------------------------------------------
; GRAPHICS n: S: opened on channel 6 in mode n (16 added: no text window; 32: the screen
; not cleared).
st_graphics:
        jsr     ex_evalbyte
        ldx     #$60
        stx     IODVC
        jsr     ex_close
        lda     FR0
        sta     ARGB+1
        and     #$30
        eor     #$10
        ora     #$0c
        tax
        lda     #<sname
        ldy     #>sname
        jmp     ex_opendev

; COLOR n.
st_color:
        jsr     ex_evalbyte
        lda     FR0
        sta     COLOR
        rts

; POSITION x, y (ex_xy: IODVC and X then $60).
st_position:
ex_xy:  jsr     EX_EVAL_INT
        lda     FR0
        sta     COLCRS
        lda     FR0+1
        sta     COLCRS+1
        inc     STINDEX
        jsr     ex_evalbyte
        lda     FR0
        sta     ROWCRS
        jsr     ex_skipcomma
        ldx     #$60            ; the graphics channel for PLOT, DRAWTO and LOCATE
        stx     IODVC
        rts

; PLOT x, y: the point in COLOR.
st_plot:
        jsr     ex_xy
        lda     COLOR
        ldy     #C_PUTCHR
        jmp     ex_cio1

; DRAWTO x, y: a line to the point in COLOR.
st_drawto:
        jsr     ex_xy
        lda     COLOR
        sta     ATACHR
        lda     #$0c
        sta     ICAX1,x
        lda     #0
        sta     ICAX2,x
        lda     #C_DRAW
        jmp     ex_cio

; SETCOLOR register, hue, luminance.
st_setcolor:
        ldx     #3
        jsr     ex_bytes
        ldx     ARGB
        cpx     #5
        bcs     @bad
        lda     ARGB+1
        asl
        asl
        asl
        asl
        clc
        adc     ARGB+2
        sta     COLOR0,x
        rts
@bad:   jmp     ex_valerr

; SOUND voice, pitch, distortion, volume.
st_sound:
        ldx     #4
        jsr     ex_bytes
        lda     ARGB
        cmp     #4
        bcs     @bad
        asl
        tax
        lda     ARGB+1
        sta     AUDF1,x
        lda     ARGB+2
        asl
        asl
        asl
        asl
        clc
        adc     ARGB+3
        sta     AUDC1,x
        lda     #0
        sta     AUDCTL
        lda     #3
        sta     SKCTL
        rts
@bad:   jmp     ex_valerr
