# FREEMEM.COM n: the largest free block of conventional memory, in bytes
# (decimal), into FREEn.TXT: what a memory report's free line would show, for
# a DOS that has no MEM. Asked for all of memory, DOS fails the request and
# gives the largest block it could have given; this program's own block is
# given back first, so that only what others hold is counted.
        .code16
        .text
        .globl  _start
_start:
        cld
        mov     name+4, %bl
        mov     %bl, %bh
        call    argument
        mov     %al, name+4
        # Keep 64 KB (the .COM segment), give back what DOS gave beyond it.
        mov     $0x4A00, %ax
        mov     $0x1000, %bx
        int     $0x21
        mov     $0x4800, %ax
        mov     $0xFFFF, %bx
        int     $0x21
        # BX paragraphs; the free block then is BX*16 bytes, plus the 64 KB
        # we hold and its block header (this program's block is free again
        # when it ends and DOS merges it with its neighbour).
        mov     %bx, %ax
        mov     $16, %cx
        mul     %cx                     # DX:AX = BX*16
        add     $0x0010, %ax            # our header
        adc     $0x0001, %dx            # our 64 KB
        # DX:AX as decimal, at the end of `digits` backwards.
        mov     $digits_end, %di
        mov     $10, %cx
1:      mov     %ax, %si                # divide DX:AX by 10 in two steps
        mov     %dx, %ax
        xor     %dx, %dx
        div     %cx
        mov     %ax, %bx                # high quotient
        mov     %si, %ax
        div     %cx                     # DX = remainder
        dec     %di
        add     $'0', %dl
        mov     %dl, (%di)
        mov     %bx, %dx
        mov     %dx, %si
        or      %ax, %si
        jnz     1b
        mov     %di, %si                # the first digit
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $name, %dx
        int     $0x21
        jc      2f
        mov     %ax, %bx
        mov     $digits_end+2, %cx
        sub     %si, %cx
        mov     %si, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
2:      mov     $0x4C00, %ax
        int     $0x21

        .include "argument.s"

        .data
name:           .asciz  "FREE0.TXT"
digits:         .space  10
digits_end:     .byte   13, 10
