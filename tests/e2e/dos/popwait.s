# POPWAIT.COM mn: a foreground program that waits, without reading keys,
# until it has been held still for at least 9 timer ticks and runs again:
# a pop-up (the main menu, review mode) came and went. It lets 9 more ticks
# pass (the resident program's background runs see the screen put back),
# then, by mode m:
#   w  nothing more;
#   b  writes "Written through the BIOS." and CR LF by teletype (INT 10h,
#      AH=0Eh, on the active page);
#   l  the same line 30 times: a long listing;
#   v  writes "The scan line changed." straight into video memory, over the
#      first 40 columns of row 3.
# Makes READYn.TXT once it waits. Ends by writing DONEn.TXT: "ok", or
# "timeout" when no pop-up came within
# 4000 ticks. The program is woken by every interrupt (HLT) and looks at the
# BIOS tick count each time, so only a pop-up (or a long stop) makes a gap.
        .code16
        .text
        .globl  _start
_start:
        cld
        mov     mode, %bl               # the two characters of the argument
        mov     done_name+4, %bh
        call    argument
        mov     %al, mode
        mov     %ah, done_name+4
        mov     %ah, ready_name+5
        mov     $ready_name, %dx
        mov     $ok, %si
        call    write_text
        sti
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %bx          # the last count seen
        mov     $4000, %bp              # ticks left before giving up
3:      hlt
        mov     %es:0x46C, %ax
        mov     %ax, %dx
        sub     %bx, %dx                # ticks since the last look
        mov     %ax, %bx
        cmp     $9, %dx
        jae     gap
        sub     %dx, %bp
        ja      3b
        mov     $timeout, %si
        jmp     finish

gap:    mov     %es:0x46C, %bx          # 9 ticks more: the screen put back is seen first
        add     $9, %bx
1:      hlt
        cmp     %es:0x46C, %bx
        jg      1b
        mov     $1, %cx
        cmpb    $'b', mode
        je      2f
        cmpb    $'l', mode
        jne     4f
        mov     $30, %cx
2:      mov     $bios_text, %si
5:      lodsb
        test    %al, %al
        jz      3f
        mov     $0x0E, %ah
        mov     $0x40, %bx
        mov     %bx, %es
        mov     %es:0x62, %bh           # the active page
        mov     $7, %bl
        int     $0x10
        jmp     5b
3:      loop    2b
        jmp     7f
4:      cmpb    $'v', mode
        jne     7f
        mov     $0xB800, %ax
        mov     %ax, %es
        mov     $2*160, %di             # row 3, column 1
        mov     $video_text, %si
        mov     $40, %cx
6:      lodsb
        stosb
        inc     %di                     # keep the attribute
        loop    6b
7:      mov     $ok, %si
finish: push    %ds
        pop     %es
        mov     $done_name, %dx
        call    write_text
        mov     $0x4C00, %ax
        int     $0x21

# Writes the zero-ended text at SI into the file named at DX.
write_text:
        push    %si
        mov     $0x3C00, %ax
        xor     %cx, %cx
        int     $0x21
        pop     %dx
        jc      9f
        mov     %ax, %bx
        mov     %dx, %si
        xor     %cx, %cx
8:      lodsb
        test    %al, %al
        jz      1f
        inc     %cx
        jmp     8b
1:      mov     $0x40, %ah
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
9:      ret

        .include "argument.s"

        .data
mode:           .byte   'w'
done_name:      .asciz  "DONE0.TXT"
ready_name:     .asciz  "READY0.TXT"
ok:             .asciz  "ok"
timeout:        .asciz  "timeout"
bios_text:      .asciz  "Written through the BIOS.\r\n"
video_text:     .ascii  "The scan line changed.                  "
