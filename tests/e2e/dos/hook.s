# HOOK.COM nn: a small resident program that takes over interrupt nn (two
# hex digits) after whatever was loaded before it, as any later TSR would:
# its handler passes every call on to the vector it found. Started again
# with the same nn while the vector still leads to it, it puts that vector
# back and frees its memory. Exit code 0 installed (resident), 1 removed.
        .code16
        .text
        .globl  _start
_start:
        jmp     install

# What stays resident: the vector found, a marker, the handler.
        .p2align 1
old_vector:     .word   0, 0
marker:         .ascii  "HOOKTSR!"
handler:
        ljmp    *%cs:old_vector
resident_end:

        .equ    marker_back, handler - marker
        .equ    old_back, handler - old_vector

install:
        cld
        mov     $'0', %bl
        mov     %bl, %bh
        call    argument
        call    hex_digit               # AL, AH: the digits
        mov     %al, %dl
        mov     %ah, %al
        call    hex_digit
        shl     $4, %dl
        or      %al, %dl
        mov     %dl, number

        mov     number, %al             # ES:BX = the vector now
        mov     $0x35, %ah
        int     $0x21
        mov     %bx, %di
        sub     $marker_back, %di
        mov     $marker, %si
        mov     $8, %cx
        repe cmpsb
        je      remove

        mov     %bx, old_vector         # install over what is there
        mov     %es, old_vector+2
        mov     number, %al
        mov     $handler, %dx
        mov     $0x25, %ah
        int     $0x21
        mov     0x2C, %es               # the environment is not needed
        mov     $0x49, %ah
        int     $0x21
        mov     $0x3100, %ax
        mov     $resident_end + 15, %dx    # paragraphs from the PSP up
        shr     $4, %dx
        int     $0x21

remove: push    %ds                     # ES: the resident copy's segment
        mov     %bx, %si
        sub     $old_back, %si
        mov     %es:(%si), %dx
        mov     %es:2(%si), %ax
        mov     %ax, %ds
        mov     %cs:number, %al
        mov     $0x25, %ah
        int     $0x21
        pop     %ds
        mov     $0x49, %ah              # ES is its PSP (a .COM)
        int     $0x21
        mov     $0x4C01, %ax
        int     $0x21

# AL: a hex digit's character -> its value.
hex_digit:
        cmp     $'9', %al
        jbe     1f
        and     $0xDF, %al
        sub     $7, %al
1:      sub     $'0', %al
        and     $0x0F, %al
        ret

        .include "argument.s"

        .data
number: .byte   0
