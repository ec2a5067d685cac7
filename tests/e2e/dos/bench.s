# BENCH.COM n[m]: counts rounds of work over 36 timer ticks and writes the
# count (hex) into BENCHn.TXT. Every 256th round also writes a character, as
# a chatty program would, by mode m: "b" through the BIOS (INT 10h, AH=0Eh),
# "d" through DOS (INT 21h, AH=02h); mode "v" instead redraws the whole screen
# straight into video memory at every tick. Every 32nd character is a full stop and
# every 64th line ends, so that chatter speaks many short phrases and the
# count moves in small steps rather than whole 255-character flushes.
# Modes "B" and "D" flood instead: 10,000 lines written as fast as the mode
# takes them, and the count is the ticks they took.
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
        cmp     $'B', %ah
        je      1f
        cmp     $'D', %ah
        jne     2f
1:      orb     $0x20, mode             # written as "b" or "d" would be
        movb    $1, flood
2:
        sti
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %bx
3:      cmp     %es:0x46C, %bx          # start on a tick's edge
        je      3b
        mov     %es:0x46C, %bx
        mov     %bx, start_tick
        xor     %si, %si                # the count, DI:SI
        xor     %di, %di
        cmpb    $0, flood
        jne     flood_lines
4:      add     $1, %si
        adc     $0, %di
        mov     $7, %cx                 # a little work per round
5:      rol     %cl, %ax
        loop    5b
        test    $0xFF, %si
        jnz     6f
        cmpb    $'b', mode
        je      7f
        cmpb    $'d', mode
        jne     6f
7:      mov     $'A', %al
        test    $0x1F00, %si
        jnz     8f
        mov     $'.', %al
        test    $0x3F00, %si
        jnz     8f
        mov     $0x0D, %al              # a new line now and then
        call    put
        mov     $0x0A, %al
8:      call    put
        xor     %ax, %ax
        mov     %ax, %es
6:      cmpb    $'v', mode
        jne     10f
        mov     %es:0x46C, %ax
        cmp     last_tick, %ax
        je      10f
        mov     %ax, last_tick
        call    redraw
10:     mov     %es:0x46C, %ax          # ticks since the start, unsigned, so
        sub     start_tick, %ax         # that the count's wrap does not matter
        cmp     $36, %ax
        jb      4b
report: mov     $text, %bx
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

flood_lines:
        mov     $10000, %bp
1:      mov     $flood_line, %si
2:      lodsb
        test    %al, %al
        jz      3f
        call    put
        jmp     2b
3:      dec     %bp
        jnz     1b
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %si
        sub     start_tick, %si
        jmp     report

# Writes the character in AL as the mode says; keeps SI and DI.
put:    cmpb    $'d', mode
        je      1f
        mov     $0x0E, %ah
        xor     %bx, %bx
        int     $0x10
        ret
1:      mov     %al, %dl
        mov     $0x02, %ah
        int     $0x21
        ret

# The whole screen, 2000 cells of one letter that changes each tick; keeps
# SI, DI and ES.
redraw: push    %di
        push    %es
        mov     $0xB800, %ax
        mov     %ax, %es
        xor     %di, %di
        mov     last_tick, %al
        and     $15, %al
        add     $'A', %al
        mov     $0x07, %ah
        mov     $2000, %cx
        rep stosw
        pop     %es
        pop     %di
        ret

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
flood:          .byte   0
flood_line:     .asciz  "A line of a flood of output.\r\n"
file_name:      .asciz  "BENCH0.TXT"
start_tick:     .word   0
last_tick:      .word   0
text:           .ascii  "00000000"
