# DOSOUT.COM: a program that writes the console through DOS, one line each
# way: INT 21h function 09h, function 40h to handle 1 (standard output),
# function 02h a character at a time, and INT 29h a character at a time.
# Then it checks that DOS's answers in the flags come back: the carry of a
# write to a handle that is not open, the zero flag of function 06h with no
# key waiting; a lost one is written out (and so heard).
        .code16
        .text
        .globl  _start
_start:
        cld
        mov     $0x09, %ah
        mov     $printed, %dx
        int     $0x21
        mov     $0x40, %ah
        mov     $1, %bx
        mov     $written_end - written, %cx
        mov     $written, %dx
        int     $0x21
        mov     $by_char, %si
1:      lodsb
        test    %al, %al
        jz      2f
        mov     %al, %dl
        mov     $0x02, %ah
        int     $0x21
        jmp     1b
2:      mov     $fast, %si
3:      lodsb
        test    %al, %al
        jz      4f
        int     $0x29
        jmp     3b
4:      mov     $0x40, %ah
        mov     $99, %bx
        mov     $1, %cx
        mov     $printed, %dx
        int     $0x21
        jc      5f
        mov     $carry_lost, %dx
        mov     $0x09, %ah
        int     $0x21
5:      mov     $0x06, %ah
        mov     $0xFF, %dl
        int     $0x21
        jz      6f
        mov     $zero_lost, %dx
        mov     $0x09, %ah
        int     $0x21
6:      mov     $0x4C00, %ax
        int     $0x21

        .data
printed:        .ascii  "Printed by DOS.\r\n$"
written:        .ascii  "Written to standard output.\r\n"
written_end:
by_char:        .asciz  "One character at a time.\r\n"
fast:           .asciz  "Fast console output.\r\n"
carry_lost:     .ascii  "The carry was lost.\r\n$"
zero_lost:      .ascii  "The zero flag was lost.\r\n$"
