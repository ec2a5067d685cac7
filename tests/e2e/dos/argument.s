# Included by the test programs that take an argument of two characters.
# AL := the first non-blank character of the command tail and AH := the
# character after it; either one missing is left as BL / BH give it.
argument:
        mov     $0x81, %si
        mov     0x80, %cl
        xor     %ch, %ch
1:      jcxz    2f
        lodsb
        dec     %cx
        cmp     $' ', %al
        je      1b
        mov     %al, %bl
        jcxz    2f
        lodsb
        mov     %al, %bh
2:      mov     %bx, %ax
        ret
