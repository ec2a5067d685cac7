# KEYCOUNT.COM: a foreground program with a keyboard hook of its own, as
# some programs have: its INT 9 handler counts the calls and passes each on
# to the vector it found. It reads keys through the BIOS and writes each by
# teletype. Esc empties the line it keeps (200 characters at most); Return
# puts its vector back, writes the line into LINE.TXT (the line, CR LF,
# "int 9 calls N", CR LF) and ends. Makes KREADY.TXT once it waits.
        .code16
        .text
        .globl  _start
_start: cld
        mov     $0x3509, %ax            # ES:BX = the keyboard vector now
        int     $0x21
        mov     %bx, old_vector
        mov     %es, old_vector+2
        push    %ds
        pop     %es
        mov     $handler, %dx
        mov     $0x2509, %ax
        int     $0x21
        mov     $ready_name, %dx
        xor     %cx, %cx
        call    write_file
        mov     $line, %di

next:   xor     %ah, %ah
        int     $0x16
        cmp     $27, %al
        jne     1f
        mov     $line, %di              # Esc: the line begins again
        jmp     next
1:      cmp     $13, %al
        je      finish
        test    %al, %al
        jz      next                    # a key with no character
        cmp     $line + LINE_MOST, %di
        jae     2f
        stosb
2:      mov     $0x0E, %ah
        push    %es
        mov     $0x40, %bx
        mov     %bx, %es
        mov     %es:0x62, %bh           # the active page
        pop     %es
        mov     $7, %bl
        int     $0x10
        jmp     next

finish: push    %ds
        lds     old_vector, %dx
        mov     $0x2509, %ax
        int     $0x21
        pop     %ds
        mov     $0x0A0D, %ax
        stosw
        mov     $calls_word, %si
        mov     $calls_word_end - calls_word, %cx
        rep movsb
        mov     calls, %ax              # the count in decimal
        xor     %cx, %cx
        mov     $10, %bx
3:      xor     %dx, %dx
        div     %bx
        add     $'0', %dl
        push    %dx
        inc     %cx
        test    %ax, %ax
        jnz     3b
4:      pop     %ax
        stosb
        loop    4b
        mov     $0x0A0D, %ax
        stosw
        mov     %di, %cx
        sub     $line, %cx
        mov     $line_name, %dx
        call    write_file
        mov     $0x4C00, %ax
        int     $0x21

handler:
        incw    %cs:calls
        ljmp    *%cs:old_vector

# Writes CX bytes from `line` into the file named at DX.
write_file:
        push    %cx
        mov     $0x3C00, %ax
        xor     %cx, %cx
        int     $0x21
        pop     %cx
        jc      1f
        mov     %ax, %bx
        mov     $line, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
1:      ret

        .equ    LINE_MOST, 200

        .data
        .p2align 1
old_vector:     .word   0, 0
calls:          .word   0
calls_word:     .ascii  "int 9 calls "
calls_word_end:
ready_name:     .asciz  "KREADY.TXT"
line_name:      .asciz  "LINE.TXT"
        .bss
line:           .space  LINE_MOST + 32
