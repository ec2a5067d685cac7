# Included by the test programs that write a report of counted lines into
# a file: `line` appends one line of the report, `write_file` writes the
# report held in `text`, `finish_report` ends the program with it.

# The report from `text` up to DI into the file named at `report_name` and
# onto standard output, then exit code 0.
finish_report:
        mov     %di, %cx
        sub     $text, %cx
        push    %cx
        mov     $report_name, %dx
        call    write_file
        pop     %cx
        mov     $1, %bx                 # and to standard output
        mov     $text, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x4C00, %ax
        int     $0x21

# Appends "<word at BX> <32-bit number at BP>" and CR LF at DI; BX moves
# past the word.
line:   mov     (%bx), %al
        inc     %bx
        test    %al, %al
        jz      1f
        stosb
        jmp     line
1:      mov     $' ', %al
        stosb
        mov     (%bp), %ax
        mov     2(%bp), %dx
        push    %bx
        xor     %bx, %bx                # digits pushed, lowest first
2:      push    %ax                     # DX:AX / 10 in two steps
        mov     %dx, %ax
        xor     %dx, %dx
        mov     $10, %cx
        div     %cx
        mov     %ax, %si                # the high word's quotient
        pop     %ax
        div     %cx
        add     $'0', %dl
        push    %dx
        inc     %bx
        mov     %si, %dx
        mov     %ax, %cx
        or      %dx, %cx
        jnz     2b
3:      pop     %ax
        stosb
        dec     %bx
        jnz     3b
        pop     %bx
        mov     $0x0A0D, %ax
        stosw
        ret

# Writes CX bytes from `text` into the file named at DX.
write_file:
        push    %cx
        mov     $0x3C00, %ax
        xor     %cx, %cx
        int     $0x21
        pop     %cx
        jc      1f
        mov     %ax, %bx
        mov     $text, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
1:      ret
