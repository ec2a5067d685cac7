# TICKS.COM: lets nine timer ticks (half a second) pass, so that what the
# serial line still holds reaches the host before DOSBox ends.
        .code16
        .text
        .globl  _start
_start: sti
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %bx
        add     $9, %bx
1:      hlt
        cmp     %es:0x46C, %bx          # until the count reaches BX
        jg      1b
        mov     $0x4C00, %ax
        int     $0x21
