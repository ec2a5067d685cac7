# LINES50.COM: the text screen in 80 columns by 50 rows (the 8x8 font on
# VGA), as a user who wants more on the screen sets it.
        .code16
        .text
        .globl  _start
_start: mov     $0x0003, %ax            # 80x25 colour text, cleared
        int     $0x10
        mov     $0x1112, %ax            # the 8x8 font into block 0: 50 rows
        xor     %bl, %bl
        int     $0x10
        mov     $0x4C00, %ax
        int     $0x21
