# SCRDUMP.COM n: writes the text of the active screen page into SCREENn.TXT,
# one line per row, every column kept (CR LF after each row).
        .code16
        .text
        .globl  _start
_start:
        cld
        mov     file_name+6, %bl        # "0" without an argument
        call    argument
        mov     %al, file_name+6
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $file_name, %dx
        int     $0x21
        jc      done
        mov     %ax, handle
        mov     $0x40, %ax
        mov     %ax, %es
        mov     $0xB800, %bx
        cmpb    $7, %es:0x49
        jne     1f
        mov     $0xB000, %bx
1:      mov     %es:0x4E, %si           # the active page's start
        mov     %es:0x4A, %cx           # columns
        cmp     $255, %cx
        jbe     2f
        mov     $255, %cx
2:      mov     %cx, columns
        mov     %es:0x84, %al           # rows - 1 (0 on old machines: 25 rows)
        xor     %ah, %ah
        inc     %ax
        cmp     $1, %ax
        jne     3f
        mov     $25, %ax
3:      mov     %ax, rows
        mov     %bx, %es
row:    mov     $line, %di
        mov     columns, %cx
4:      mov     %es:(%si), %al
        add     $2, %si
        mov     %al, (%di)
        inc     %di
        loop    4b
        movw    $0x0A0D, (%di)
        mov     columns, %cx
        add     $2, %cx
        mov     handle, %bx
        mov     $line, %dx
        mov     $0x40, %ah
        int     $0x21
        decw    rows
        jnz     row
        mov     handle, %bx
        mov     $0x3E, %ah
        int     $0x21
done:   mov     $0x4C00, %ax
        int     $0x21

        .include "argument.s"

        .data
file_name:      .asciz  "SCREEN0.TXT"
        .bss
handle:         .space  2
columns:        .space  2
rows:           .space  2
line:           .space  260
