# BENCH.COM n[b]: counts rounds of work over 36 timer ticks and writes the
# count (hex) into BENCHn.TXT. With "b", every 256th round also writes a
# character through the BIOS (INT 10h, AH=0Eh), as a chatty program would.
        .code16
        .text
        .globl  _start
_start:
        cld
        mov     file_name+5, %bl
        mov     mode, %bh
        call    argument
        mov     %al, file_name+5
        mov     %ah, mode
        sti
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %bx
3:      cmp     %es:0x46C, %bx          # start on a tick's edge
        je      3b
        mov     %es:0x46C, %bx
        add     $36, %bx
        mov     %bx, end_tick
        xor     %si, %si                # the count, DI:SI
        xor     %di, %di
4:      add     $1, %si
        adc     $0, %di
        mov     $7, %cx                 # a little work per round
5:      rol     %cl, %ax
        loop    5b
        cmpb    $'b', mode
        jne     6f
        test    $0xFF, %si
        jnz     6f
        mov     $0x0E41, %ax            # "A"
        test    $0x3F00, %si
        jnz     7f
        mov     $0x0E0D, %ax            # a new line now and then
        int     $0x10
        mov     $0x0E0A, %ax
7:      xor     %bx, %bx
        int     $0x10
        xor     %ax, %ax
        mov     %ax, %es
        mov     end_tick, %bx           # (BX held the page)
6:      cmp     %es:0x46C, %bx          # until the count reaches BX
        jg      4b
        mov     $text, %bx
        mov     %di, %ax
        call    hex
        mov     %si, %ax
        call    hex
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $file_name, %dx
        int     $0x21
        jc      9f
        mov     %ax, %bx
        mov     $0x40, %ah
        mov     $8, %cx
        mov     $text, %dx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
9:      mov     $0x4C00, %ax
        int     $0x21

hex:    mov     $4, %cx
1:      rol     $4, %ax
        mov     %al, %dl
        and     $0x0F, %dl
        add     $'0', %dl
        cmp     $'9', %dl
        jbe     2f
        add     $7, %dl
2:      mov     %dl, (%bx)
        inc     %bx
        loop    1b
        ret

        .include "argument.s"

        .data
mode:           .byte   0
file_name:      .asciz  "BENCH0.TXT"
end_tick:       .word   0
text:           .ascii  "00000000"
