# TICKOUT.COM: stays resident and, at every timer tick (INT 1Ch), sends the
# low byte of the BIOS tick count to COM2, so that the host can wait on the
# guest's own clock rather than its own: under load an emulator's guest runs
# slower than the host's clock. A byte that finds the line still busy is
# left out; the host counts by the values, not by the bytes. Loaded before
# everything else, so that it never stands in the way of a removal.
        .code16
        .text
        .globl  _start
_start: jmp     install

old_tick:
        .long   0

tick:   push    %ax
        push    %dx
        push    %ds
        xor     %ax, %ax
        mov     %ax, %ds
        mov     $0x2FD, %dx             # line status
        in      %dx, %al
        test    $0x20, %al              # the transmitter takes a byte
        jz      1f
        mov     0x46C, %al
        mov     $0x2F8, %dx
        out     %al, %dx
1:      pop     %ds
        pop     %dx
        pop     %ax
        ljmp    *%cs:old_tick

install:
        # COM2 at 9600 baud, 8 bits, no parity, one stop bit, no interrupts.
        mov     $0x2FB, %dx
        mov     $0x80, %al              # the divisor latch
        out     %al, %dx
        mov     $0x2F8, %dx
        mov     $12, %al
        out     %al, %dx
        inc     %dx
        xor     %al, %al
        out     %al, %dx
        mov     $0x2FB, %dx
        mov     $0x03, %al
        out     %al, %dx
        mov     $0x2F9, %dx
        xor     %al, %al
        out     %al, %dx
        mov     $0x2FC, %dx
        mov     $0x03, %al              # DTR and RTS
        out     %al, %dx
        mov     $0x351C, %ax
        int     $0x21
        mov     %bx, old_tick
        mov     %es, old_tick+2
        mov     $0x251C, %ax
        mov     $tick, %dx
        int     $0x21
        mov     %ds:0x2C, %es           # the environment is not needed
        mov     $0x49, %ah
        int     $0x21
        mov     $(install - _start + 0x100 + 15) / 16, %dx
        mov     $0x3100, %ax
        int     $0x21
