# FULLSCR.COM: a full-screen program of the kind tracking follows. Writes
# only straight into video memory (B800h): a title bar, a menu of five items
# with a highlight bar (Up, Down; Enter opens a dialog box, Esc or Enter
# closes it), three lines of text with the BIOS cursor in them (Tab goes
# between menu and text; Left, Right, Ctrl+Left, Ctrl+Right, Up, Down), and
# on the bottom row a count of seconds that changes by itself. q ends it.
        .code16
        .text
        .globl  _start

        .set    PLAIN, 0x07
        .set    BOX, 0x1F
        .set    BAR, 0x70
        .set    LINE, 40                # bytes a text line is kept in

_start:
        cld
        mov     $0xB800, %ax
        mov     %ax, %es
        xor     %di, %di                # the whole screen blank
        mov     $0x0720, %ax
        mov     $2000, %cx
        rep stosw
        xor     %di, %di                # the title bar and the status bar
        mov     $(BAR << 8 | ' '), %ax
        mov     $80, %cx
        rep stosw
        mov     $(24 * 160), %di
        mov     $80, %cx
        rep stosw
        mov     $title, %si
        mov     $2, %di
        mov     $BAR, %ah
        call    put_text
        mov     $status, %si
        mov     $(24 * 160 + 2), %di
        call    put_text
        call    draw_menu
        xor     %bx, %bx                # the three text lines
1:      mov     %bx, %ax
        mov     $LINE, %dl
        mul     %dl
        add     $lines, %ax
        mov     %ax, %si
        mov     %bx, %ax
        add     $9, %ax
        mov     $160, %dx
        mul     %dx
        mov     %ax, %di
        mov     $PLAIN, %ah
        mov     $LINE, %cx
        call    put_count
        inc     %bx
        cmp     $3, %bx
        jb      1b
        call    place_cursor

main_loop:
        mov     $1, %ah
        int     $0x16
        jz      idle
        xor     %ah, %ah
        int     $0x16
        call    handle
        jmp     main_loop
idle:   call    draw_clock
        sti
        hlt
        jmp     main_loop

# AX: the key read.
handle:
        cmpb    $0, dialog
        je      2f
        cmp     $0x1B, %al
        je      1f
        cmp     $0x0D, %al
        jne     9f
1:      movb    $0, dialog
        jmp     draw_dialog
2:      cmp     $'q', %al
        jne     3f
        mov     $0x0200, %ax            # the cursor to the bottom row, then out
        xor     %bx, %bx
        mov     $0x1700, %dx
        int     $0x10
        mov     $0x4C00, %ax
        int     $0x21
3:      cmp     $0x09, %al
        jne     4f
        xorb    $1, in_text
        jmp     place_cursor
4:      cmpb    $0, in_text
        jne     text_key
        cmp     $0x48, %ah              # the menu: Up, Down, Enter
        jne     5f
        cmpb    $0, selected
        je      9f
        decb    selected
        jmp     draw_menu
5:      cmp     $0x50, %ah
        jne     6f
        cmpb    $4, selected
        je      9f
        incb    selected
        jmp     draw_menu
6:      cmp     $0x0D, %al
        jne     9f
        movb    $1, dialog
        jmp     draw_dialog
9:      ret

# The text: Left, Right, Up, Down a cell or a row; Ctrl+Right to the start of
# the next word, Ctrl+Left to the start of this or the previous one.
text_key:
        mov     %ah, %cl
        movzbw  text_row, %bx           # SI: the line, BX: the column
        mov     %bx, %ax
        mov     $LINE, %dl
        mul     %dl
        add     $lines, %ax
        mov     %ax, %si
        movzbw  text_column, %bx
        cmp     $0x4B, %cl
        jne     1f
        test    %bx, %bx
        jz      8f
        dec     %bx
        jmp     8f
1:      cmp     $0x4D, %cl
        jne     2f
        cmp     $79, %bx
        jae     8f
        inc     %bx
        jmp     8f
2:      cmp     $0x48, %cl
        jne     3f
        cmpb    $0, text_row
        je      8f
        decb    text_row
        jmp     8f
3:      cmp     $0x50, %cl
        jne     4f
        cmpb    $2, text_row
        je      8f
        incb    text_row
        jmp     8f
4:      cmp     $0x74, %cl
        jne     6f
5:      cmp     $(LINE - 1), %bx
        jae     8f
        cmpb    $' ', (%bx,%si)
        je      7f
        inc     %bx
        jmp     5b
7:      cmp     $(LINE - 1), %bx
        jae     8f
        cmpb    $' ', (%bx,%si)
        jne     8f
        inc     %bx
        jmp     7b
6:      cmp     $0x73, %cl
        jne     8f
1:      test    %bx, %bx
        jz      8f
        cmpb    $' ', -1(%bx,%si)
        jne     2f
        dec     %bx
        jmp     1b
2:      test    %bx, %bx
        jz      8f
        cmpb    $' ', -1(%bx,%si)
        je      8f
        dec     %bx
        jmp     2b
8:      mov     %bl, text_column
        jmp     place_cursor

# Writes the NUL-ended text at SI to video offset DI in attribute AH.
put_text:
        lodsb
        test    %al, %al
        jz      1f
        stosw
        jmp     put_text
1:      ret

# Writes CX characters from SI to video offset DI in attribute AH.
put_count:
        lodsb
        stosw
        loop    put_count
        ret

draw_menu:
        push    %bx
        xor     %bx, %bx
1:      mov     %bx, %ax
        mov     $13, %dl
        mul     %dl
        add     $items, %ax
        mov     %ax, %si
        mov     %bx, %ax
        add     $2, %ax
        mov     $160, %dx
        mul     %dx
        add     $4, %ax
        mov     %ax, %di
        mov     $BOX, %ah
        cmp     selected, %bl
        jne     2f
        mov     $BAR, %ah
2:      call    put_text
        inc     %bx
        cmp     $5, %bx
        jb      1b
        pop     %bx
        ret

draw_dialog:
        mov     $dialog_rows, %si
        mov     $(14 * 160 + 29 * 2), %di
        mov     $4, %bx
1:      push    %di
        mov     $BOX, %ah
        cmpb    $0, dialog
        jne     2f
        mov     $blank_row, %si         # closing: the rows blank again
        mov     $PLAIN, %ah
2:      mov     $22, %cx
        call    put_count
        pop     %di
        add     $160, %di
        dec     %bx
        jnz     1b
        cmpb    $0, dialog
        je      3f
        mov     $ok_text, %si
        mov     $(16 * 160 + 33 * 2), %di
        mov     $BAR, %ah
        call    put_text
3:      ret

# A count of seconds (the tick count's low word / 18) at row 25, column 72,
# drawn when it changes.
draw_clock:
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
        mov     %es:0x6C, %ax           # the low word: the quotient fits
        xor     %dx, %dx
        pop     %es
        mov     $18, %cx
        div     %cx
        cmp     shown, %ax
        je      2f
        mov     %ax, shown
        mov     $(24 * 160 + 76 * 2), %di
        mov     $5, %cx
        mov     $10, %bx
1:      xor     %dx, %dx
        div     %bx
        add     $'0', %dl
        mov     $BAR, %dh
        mov     %dx, %es:(%di)
        sub     $2, %di
        loop    1b
2:      ret

# The BIOS cursor: in the text at its row and column, below the screen (out
# of sight) while the menu has the keys.
place_cursor:
        mov     $0x1900, %dx
        cmpb    $0, in_text
        je      1f
        mov     text_row, %dh
        add     $9, %dh
        mov     text_column, %dl
1:      mov     $0x0200, %ax
        xor     %bx, %bx
        int     $0x10
        ret

        .data
title:          .asciz  "EDIT DEMO   Tab: menu or text   Enter: open   Esc: close   q: quit"
status:         .asciz  "F1 Help"
items:          .asciz  " Open       "
                .asciz  " Save       "
                .asciz  " Print      "
                .asciz  " Settings   "
                .asciz  " Quit       "
lines:          .ascii  "The quick brown fox                     "
                .ascii  "jumps over the lazy dog                 "
                .ascii  "and runs away                           "
dialog_rows:    .ascii  "+--------------------+"
                .ascii  "| Save the changes?  |"
                .ascii  "|   OK     Cancel    |"
                .ascii  "+--------------------+"
blank_row:      .ascii  "                      "
ok_text:        .asciz  "OK"
selected:       .byte   0
in_text:        .byte   0
dialog:         .byte   0
text_row:       .byte   0
text_column:    .byte   0
shown:          .word   0xFFFF
