; The tokenizer: the line in LBUFF checked and turned into the token buffer at LOMEM
; (line number, length, statements), with new variables added to the name and value
; tables; a syntax error is shown ("ERROR-   " and the line, the failing character in
; inverse video) and a numbered line stored as a syntax-error line. Also the name tables
; LIST uses.

        .include "basic.inc"
        .include "editor.inc"
        .macpack longbranch

        .export tk_line, tk_letter, tk_name_stmt, tk_name_op, tk_name_walk
        .import ed_put, ed_print_inline, ed_store, mm_expand_a, ed_lbuffcix

PK_SUB  = $01                   ; a subscript or slice: its commas are $3C
PK_KEEP = $40                   ; a plain parenthesis: the type inside stays
PK_STR  = $80                   ; the result is a string

        .segment "CODE"

; Returns with the line tokenized; a syntax error (shown and, with a number, stored) goes
; on at ED_EDIT, whatever the tokenizer had on the stack.
tk_line:
        jsr     ed_lbuffcix
        ldy     #1              ; not a program line until its number is read
        lda     #$80
        sta     (LOMEM),y
        jsr     SKPSPC
        jsr     ISDIGT
        bcs     @direct
        lda     CIX
        sta     TKSTART
        jsr     AFP
        jsr     FPI
        bcs     @bad
        ldx     FR0
        lda     FR0+1
        bpl     @num
@bad:   jmp     tk_err_here     ; 32768 and up are no program line
@direct:
        lda     #$80
        ldx     #0
@num:   ldy     #1
        sta     (LOMEM),y
        txa
        dey
        sta     (LOMEM),y
        lda     #3
        sta     COX
        jsr     SKPSPC
        lda     CIX
        sta     LSTART
        jsr     tk_char
        cmp     #EOL
        bne     tk_stmt
        ldy     #2
        lda     #3
        sta     (LOMEM),y
        rts

; One statement: its offset byte, its token, its operands.
tk_stmt:
        lda     COX
        sta     STMST
        jsr     tk_emit
        jsr     SKPSPC
        lda     #0
        ldx     #S_ILET
        jsr     tk_match_stmt
        bcc     @kw
        jsr     tk_char         ; no keyword: an assignment when a name begins
        jsr     tk_letter
        bcs     tk_err
        lda     #S_ILET
@kw:    sta     STOK
        jsr     tk_emit
        ldx     #0
        stx     DEPTH
        stx     DIMF
        stx     ASSIGN
        cmp     #S_DATA+1       ; REM, DATA
        bcc     tk_raw
        jsr     tk_noop
        beq     @none
        cmp     #S_DIM
        beq     @dim
        cmp     #S_COM
        bne     @let
@dim:   sec
        ror     DIMF
@let:   cmp     #S_LET
        beq     @asg
        cmp     #S_ILET
        beq     @asg
        cmp     #S_FOR
        bne     @go
@asg:   sec
        ror     ASSIGN
@go:    lda     #$80
        .byte   $2c             ; (skips the lda #0)
@none:  lda     #0              ; nothing may follow but ':' or the end
        jmp     tk_state

; REM and DATA: the rest of the line as it is, with its $9B.
tk_raw:
        jsr     SKPSPC
tk_raw_copy:
@l:     jsr     tk_char
        inc     CIX
        jsr     tk_emit
        cmp     #EOL
        bne     @l
tk_line_end:                    ; the line's length and its last statement's offset byte
        ldy     #2
        jsr     tk_put_cox
tk_stmt_end:                    ; the statement's offset byte
        ldy     STMST
tk_put_cox:
        lda     COX
        sta     (LOMEM),y
        rts

; ---- Syntax error: show the line with the failing character in inverse video; a
; numbered line is stored as statement $37 holding its text.
tk_err:                         ; (OUTCH is 0 while a line is entered)
        jsr     ed_print_inline
        .byte   EOL, "ERROR-   ", 0
        ldy     #0
@l:     lda     LBUFF,y
        cmp     #EOL
        beq     @eol
        cpy     CIX
        bne     @put
        eor     #$80
@put:   jsr     ed_put
        iny
        bpl     @l
@eol:   cpy     CIX
        bne     @end
        lda     #$a0            ; the line ended too early: an inverse blank there
        jsr     ed_put
@end:   lda     #EOL
        jsr     ed_put
        ldy     #1
        lda     (LOMEM),y
        bmi     @done           ; a direct line is not kept
        lda     #3
        sta     COX
        sta     STMST
        jsr     tk_emit
        lda     #S_ERROR
        jsr     tk_emit
        lda     LSTART
        sta     CIX
        jsr     tk_raw_copy
        jsr     ed_store
@done:  jmp     ED_EDIT

tk_comma:
        inc     CIX
        lda     #T_COMMA
        ldx     DEPTH
        beq     tk_sep
        ldy     PSTK-1,x
        tya
        lsr     a
        lda     #T_COMMA
        bcc     @emit
        lda     #T_ACOMMA
@emit:  jsr     tk_emit
        jmp     tk_need
tk_semi:
        inc     CIX
        lda     #T_SEMI
tk_sep: jsr     tk_emit
        lda     #$80
        .byte   $2c             ; (skips the lda #0)
tk_state0:                      ; (A = 0: an operator, a separator or the end next)
        lda     #0
        jmp     tk_state
tk_rparen:
        ldx     DEPTH
        bne     tk_rpin
tk_errj:
        jmp     tk_err
tk_rpin:
        inc     CIX
        dec     DEPTH
        lda     PSTK-1,x
        and     #PK_KEEP
        bne     @keep
        lda     PSTK-1,x
        sta     LTYPE
@keep:  lda     #T_RPAREN
        jsr     tk_emit
        bne     tk_state0

tk_at_end:                      ; (A = the character)
        tax
        lda     DEPTH
        ora     ASSIGN
        bne     tk_errj
        bit     TKFL
        bvs     tk_errj
        cpx     #EOL
        beq     tk_at_eol
        inc     CIX
        lda     #T_EOS
        jsr     tk_emit
tk_nextstmt:                    ; the statement's offset byte, then the next statement
        jsr     tk_stmt_end
        jmp     tk_stmt
tk_at_eol:
        lda     #T_EOL
        jsr     tk_emit
        jmp     tk_line_end

; ---- Operands: numbers, strings, variables, functions, operators and parentheses, each
; checked to come where an operand or an operator may.
tk_operand_loop:
        jsr     SKPSPC
        lda     CIX
        sta     TKSTART
        jsr     tk_char
        cmp     #EOL
        beq     tk_at_end
        cmp     #':'
        beq     tk_at_end
        bit     TKFL
        jmi     tk_want_operand
        cmp     #','
        jeq     tk_comma
        cmp     #';'
        beq     tk_semi
        cmp     #')'
        beq     tk_rparen
        bit     TKFL            ; a statement without operands
        bvs     @op
        lda     STOK
        jsr     tk_noop
        beq     tk_err2
@op:    lda     #T_ONGOTO
        ldx     #T_LPAREN
        jsr     tk_match_op
        bcs     tk_err2
        cmp     #T_NOT          ; NOT only before an operand
        beq     tk_err_here
        cmp     #T_THEN
        beq     tk_then
        cmp     #T_LE
        bcc     @binary
        cmp     #T_EQ+1
        bcs     @binary
        ldx     DEPTH           ; '=' of an assignment
        bne     @cmp
        bit     ASSIGN
        bpl     @cmp
        cmp     #T_EQ
        bne     tk_err_here
        lda     #0
        sta     ASSIGN
        lda     #T_NASSIGN
        bit     LTYPE
        bpl     @binary
        lda     #T_SASSIGN
        bne     @binary
@cmp:   bit     LTYPE           ; comparing strings
        bpl     @binary
        clc
        adc     #T_SLE-T_LE
@binary:
        jsr     tk_emit
tk_need:
        lda     #$c0
tk_state:
        sta     TKFL
        jmp     tk_operand_loop
tk_err_here:                    ; the error marked where the token began
        lda     TKSTART
        sta     CIX
tk_err2:
        jmp     tk_err

; THEN: a line number ends the line, anything else begins a statement.
tk_then:
        ldx     DEPTH
        bne     tk_err2
        jsr     tk_emit
        jsr     SKPSPC
        jsr     ISDIGT
        bcs     @stmt
        jsr     tk_number
        jmp     tk_state0
@stmt:  jmp     tk_nextstmt

tk_want_operand:
        cmp     #','
        beq     @sep
        cmp     #';'
        bne     @opnd
@sep:   bit     TKFL
        bvs     tk_err2
        cmp     #','
        jeq     tk_comma
        jmp     tk_semi
@opnd:  cmp     #'"'
        jeq     tk_string
        cmp     #'.'
        beq     @num
        jsr     ISDIGT
        bcs     @notnum
@num:   jsr     tk_number
        lda     #0
        sta     LTYPE
        beq     tk_state
@notnum:
        jsr     tk_char
        inc     CIX
        ldx     #T_UPLUS
        cmp     #'+'
        beq     @unary
        inx
        cmp     #'-'
        beq     @unary
        ldx     #T_HASH
        cmp     #'#'
        beq     @unary
        cmp     #'('
        bne     @word
        lda     #T_LPAREN
        jsr     tk_emit
        lda     #PK_KEEP
        jsr     tk_push
@need:  bne     tk_need         ; (tk_emit and tk_push return with Z clear)
@unary: txa
        jsr     tk_emit
        bne     @need
@word:  dec     CIX
        lda     #F_STR          ; a function, then its parenthesis
        ldx     #T_COUNT
        jsr     tk_match_op
        bcs     @not
        jsr     tk_emit
        sta     VTYPE
        jsr     SKPSPC
        jsr     tk_char
        cmp     #'('
        jne     tk_err2
        inc     CIX
        lda     #T_FLPAREN
        jsr     tk_emit
        ldx     VTYPE
        lda     #0
        cpx     #F_CHR+1
        bcs     @fnum
        lda     #PK_STR
@fnum:  jsr     tk_push
        bne     @need
@not:   lda     #T_NOT
        ldx     #T_NOT+1
        jsr     tk_match_op
        bcs     tk_variable
        jsr     tk_emit
        bne     @need

tk_string:
        inc     CIX
        lda     #T_STR
        jsr     tk_emit
        lda     COX             ; its length, filled in at its end
        pha
        jsr     tk_emit
@l:     jsr     tk_char
        cmp     #EOL            ; a string may end with the line
        beq     @end
        inc     CIX
        cmp     #'"'
        beq     @end
        jsr     tk_emit
        bne     @l
@end:   pla
        sta     ZC
        tay
        clc                     ; COX - ZC - 1
        lda     COX
        sbc     ZC
        sta     (LOMEM),y
        lda     #PK_STR
        sta     LTYPE
        jmp     tk_state0

; A number constant: $0E and its six bytes.
tk_number:
        jsr     AFP
        bcs     tk_err3
        lda     #T_NUM
        jsr     tk_emit
        ldx     #0
@l:     lda     FR0,x
        jsr     tk_emit
        inx
        cpx     #6
        bne     @l
        rts
tk_err3:
        jmp     tk_err

; A variable: its name looked up in the name table (or added with a value entry), its
; token, and the parenthesis of an array or a string slice.
tk_variable:
        jsr     tk_char
        jsr     tk_letter
        bcs     tk_err3
        ldy     CIX
@l:     iny
        lda     (INBUFF),y
        jsr     tk_letter
        bcc     @l
        cmp     #'0'
        bcc     @sfx
        cmp     #'9'+1
        bcc     @l
@sfx:   ldx     #VT_STRING
        cmp     #'$'
        beq     @take
        ldx     #VT_ARRAY
        cmp     #'('
        beq     @take
        ldx     #VT_NUM
        dey
@take:  iny
        stx     VTYPE
        tya
        sec
        sbc     CIX
        sta     NAMELEN
        jsr     tk_name_ptr
        lda     VNTP
        sta     ZA
        lda     VNTP+1
        sta     ZA+1
        lda     #0
        sta     VARN
@entry: ldy     #0
        lda     (ZA),y
        beq     @new
@c:     jsr     tk_name_char
        cmp     (ZA),y
        bne     @skip
        iny
        cpy     NAMELEN
        bne     @c
        beq     @found
@skip:  lda     (ZA),y          ; on to the next name (a table that a file brought
        bmi     @end            ; with no end in 256 bytes is not searched further)
        iny
        bne     @skip
        beq     @new
@end:   iny
        jsr     tk_advance
        inc     VARN
        bne     @entry
@new:   sec                     ; its number: the value table's entries so far
        lda     STMTAB
        sbc     VVTP
        sta     ZC
        lda     STMTAB+1
        sbc     VVTP+1
        ldx     #3
@div:   lsr     a
        ror     ZC
        dex
        bne     @div
        tax
        bne     @many
        lda     ZC
        sta     VARN
        bpl     @room
@many:  lda     #ERR_VARS
        jmp     ED_ERROR
@room:  lda     NAMELEN         ; the name at the end of the name table (SRCP)
        ldx     #VNTD
        jsr     mm_expand_a
        jsr     tk_name_ptr
        ldy     #0
@cp:    jsr     tk_name_char
        sta     (SRCP),y
        iny
        cpy     NAMELEN
        bne     @cp
        lda     #8              ; its value entry at the end of the value table (SRCP)
        ldx     #STMTAB
        jsr     mm_expand_a
        ldy     #7
        lda     #0
@z:     sta     (SRCP),y
        dey
        bne     @z
        lda     VARN
        iny
        sta     (SRCP),y
        dey
        lda     VTYPE
        sta     (SRCP),y
@found: clc
        lda     CIX
        adc     NAMELEN
        sta     CIX
        lda     VARN
        ora     #T_VAR
        jsr     tk_emit
        lda     VTYPE
        bmi     @str
        beq     @scalar
        ldx     #T_ALPAREN      ; an array: its '(' came with the name
        bit     DIMF
        bpl     @arr
        inx
@arr:   txa
        jsr     tk_emit
        lda     #PK_SUB
        jsr     tk_push
        jmp     tk_need
@scalar:
        sta     LTYPE
        jmp     tk_state
@str:   sta     LTYPE
        jsr     SKPSPC
        jsr     tk_char
        cmp     #'('
        bne     @plain
        inc     CIX
        lda     #T_SLPAREN
        bit     DIMF
        bpl     @sl
        lda     #T_DSLPAREN
@sl:    jsr     tk_emit
        lda     #PK_SUB|PK_STR
        jsr     tk_push
        jmp     tk_need
@plain: jmp     tk_state0

; Z set when statement A takes no operands; keeps A.
tk_noop:
        ldy     #tk_noops_end-tk_noops-1
@no:    cmp     tk_noops,y
        beq     @rts
        dey
        bpl     @no
@rts:   rts

; A = character Y of the name at ZB, bit 7 set on its last (NAMELEN); keeps Y.
tk_name_char:
        lda     (ZB),y
        iny
        cpy     NAMELEN
        bne     @mid
        ora     #$80
@mid:   dey
        rts

; ZB = the input at CIX.
tk_name_ptr:
        clc
        lda     INBUFF
        adc     CIX
        sta     ZB
        lda     INBUFF+1
        adc     #0
        sta     ZB+1
        rts

; Push the kind of a parenthesis (A); too deep a nesting is a syntax error.
tk_push:
        ldx     DEPTH
        cpx     #PMAX
        jcs     tk_err_here
        sta     PSTK,x
        inc     DEPTH
        rts

; Put A into the token buffer; keeps A, X. A line over 255 bytes is error 14.
tk_emit:
        ldy     COX
        sta     (LOMEM),y
        inc     COX
        beq     @long
        rts
@long:  lda     #ERR_LONG
        jmp     ED_ERROR

; A = the input character at CIX.
tk_char:
        ldy     CIX
        lda     (INBUFF),y
        rts

; Carry clear when A is a letter.
tk_letter:
        cmp     #'A'
        bcc     @no
        cmp     #'Z'+1
        rts
@no:    sec
        rts

; ---- Names. Match the input at CIX against the statement names (tk_match_stmt) or the
; operator and function names (tk_match_op) from token A up to (not with) token X:
; carry clear, A the token and CIX past the name when one matches. Statement names may be
; cut short with '.'.
tk_match_stmt:
        ldy     #$80
        bne     tk_match
tk_match_op:
        ldy     #0
tk_match:
        sty     ZC              ; bit 7: '.' allowed (and N from the ldy)
        sta     MTOK
        stx     MEND
        bmi     @s
        jsr     tk_name_op
        beq     @go
@s:     jsr     tk_name_stmt
@go:    jsr     tk_name_ptr
@entry: ldy     #0
@ch:    lda     (ZB),y
        cmp     #'.'
        bne     @cmp
        cpy     #0
        beq     @cmp
        bit     ZC
        bpl     @cmp
        iny
        bne     @hit
@cmp:   eor     (ZA),y
        beq     @same
        cmp     #$80
        beq     @last
@skip:  lda     (ZA),y
        iny
        asl     a
        bcc     @skip
        jsr     tk_advance
        inc     MTOK
        lda     MTOK
        cmp     MEND
        bcc     @entry
        rts                     ; carry set: none
@same:  iny
        bne     @ch
@last:  iny
@hit:   tya
        clc
        adc     CIX
        sta     CIX
        lda     MTOK
        clc
        rts

; ZA = the name of statement A (tk_name_stmt) or of operator or function A (tk_name_op),
; or of entry A of the names at X (low) Y (high) (tk_name_walk); keeps X none.
tk_name_stmt:
        ldx     #<stmt_names
        ldy     #>stmt_names
        bne     tk_name_walk
tk_name_op:
        sec
        sbc     #T_NUM
        ldx     #<op_names
        ldy     #>op_names
tk_name_walk:
        stx     ZA
        sty     ZA+1
        tax
        beq     @done
@n:     ldy     #0
@c:     lda     (ZA),y
        bmi     @e
        iny
        bne     @c
        rts                     ; no name ends within 256 bytes (a file's table)
@e:     iny
        jsr     tk_advance
        dex
        bne     @n
@done:  rts

; ZA up by Y.
tk_advance:
        tya
        clc
        adc     ZA
        sta     ZA
        bcc     @rts
        inc     ZA+1
@rts:   rts

        .segment "RODATA"
; Statements taking no operands.
tk_noops:
        .byte   S_BYE, S_CONT, S_CLR, S_DEG, S_END, S_NEW, S_RAD, S_RETURN, S_STOP, S_POP
        .byte   S_DOS, S_CSAVE, S_CLOAD
tk_noops_end:

.macro  NAME text
        .repeat .strlen(text)-1, i
        .byte   .strat(text, i)
        .endrepeat
        .byte   .strat(text, .strlen(text)-1) | $80
.endmacro

; The published names in token order; the last character has bit 7 set, a name of no
; characters is a lone $80.
stmt_names:
        NAME    "REM"
        NAME    "DATA"
        NAME    "INPUT"
        NAME    "COLOR"
        NAME    "LIST"
        NAME    "ENTER"
        NAME    "LET"
        NAME    "IF"
        NAME    "FOR"
        NAME    "NEXT"
        NAME    "GOTO"
        NAME    "GO TO"
        NAME    "GOSUB"
        NAME    "TRAP"
        NAME    "BYE"
        NAME    "CONT"
        NAME    "COM"
        NAME    "CLOSE"
        NAME    "CLR"
        NAME    "DEG"
        NAME    "DIM"
        NAME    "END"
        NAME    "NEW"
        NAME    "OPEN"
        NAME    "LOAD"
        NAME    "SAVE"
        NAME    "STATUS"
        NAME    "NOTE"
        NAME    "POINT"
        NAME    "XIO"
        NAME    "ON"
        NAME    "POKE"
        NAME    "PRINT"
        NAME    "RAD"
        NAME    "READ"
        NAME    "RESTORE"
        NAME    "RETURN"
        NAME    "RUN"
        NAME    "STOP"
        NAME    "POP"
        NAME    "?"
        NAME    "GET"
        NAME    "PUT"
        NAME    "GRAPHICS"
        NAME    "PLOT"
        NAME    "POSITION"
        NAME    "DOS"
        NAME    "DRAWTO"
        NAME    "SETCOLOR"
        NAME    "LOCATE"
        NAME    "SOUND"
        NAME    "LPRINT"
        NAME    "CSAVE"
        NAME    "CLOAD"
        .byte   $80             ; the implied LET
        NAME    "ERROR-"

; From token $0E: the constants and two unused tokens have no name.
op_names:
        .byte   $80, $80, $80, $80
        NAME    ","
        NAME    "$"
        NAME    ":"
        NAME    ";"
        .byte   $80             ; end of line
        NAME    "GOTO"
        NAME    "GOSUB"
        NAME    "TO"
        NAME    "STEP"
        NAME    "THEN"
        NAME    "#"
        NAME    "<="
        NAME    "<>"
        NAME    ">="
        NAME    "<"
        NAME    ">"
        NAME    "="
        NAME    "^"
        NAME    "*"
        NAME    "+"
        NAME    "-"
        NAME    "/"
        NAME    "NOT"
        NAME    "OR"
        NAME    "AND"
        NAME    "("
        NAME    ")"
        NAME    "="
        NAME    "="
        NAME    "<="
        NAME    "<>"
        NAME    ">="
        NAME    "<"
        NAME    ">"
        NAME    "="
        NAME    "+"
        NAME    "-"
        NAME    "("
        .byte   $80             ; an array's '(' is part of its name
        .byte   $80
        NAME    "("
        NAME    "("
        NAME    ","
        NAME    "STR$"
        NAME    "CHR$"
        NAME    "USR"
        NAME    "ASC"
        NAME    "VAL"
        NAME    "LEN"
        NAME    "ADR"
        NAME    "ATN"
        NAME    "COS"
        NAME    "PEEK"
        NAME    "SIN"
        NAME    "RND"
        NAME    "FRE"
        NAME    "EXP"
        NAME    "LOG"
        NAME    "CLOG"
        NAME    "SQR"
        NAME    "SGN"
        NAME    "ABS"
        NAME    "INT"
        NAME    "PADDLE"
        NAME    "STICK"
        NAME    "PTRIG"
        NAME    "STRIG"
