# SOAK.COM: a foreground program for long runs. Once a tick it writes
# "Soak round XXXX." (XXXX: the round, hex) straight into video memory on
# row 1 and by teletype (INT 10h, AH=0Eh) on row 25, first checking that both
# rows still hold the previous round's text (a pop-up must put the screen
# back as it was). It reads every waiting key through the BIOS and ends on
# "z", writing SOAK.TXT:
#   rounds XXXX checksum XXXX mismatches XXXX keys XXXX keysum XXXX
# The checksum runs over every character it wrote (rotate left by 1, then
# add the byte, from 0), the key sum adds the characters of the keys read.
        .code16
        .text
        .globl  _start
        .set    LENGTH, 16
_start:
        cld
        sti
        mov     $0xB800, %ax
        mov     %ax, %es
round:  call    wait_tick
        cmpw    $0, rounds
        je      1f
        xor     %di, %di                # row 1
        call    check_row
        mov     $24*160, %di            # row 25
        call    check_row
1:      incw    rounds
        call    make_line
        xor     %di, %di                # straight into video memory
        mov     $line, %si
        mov     $LENGTH, %cx
2:      lodsb
        call    add_sum
        stosb
        movb    $0x07, %es:(%di)
        inc     %di
        loop    2b
        mov     $0x02, %ah              # the cursor to row 25, column 1
        xor     %bx, %bx
        mov     $0x1800, %dx
        int     $0x10
        mov     $line, %si
        mov     $LENGTH, %cx
3:      lodsb
        call    add_sum
        push    %cx
        push    %si
        mov     $0x0E, %ah
        mov     $0x0007, %bx
        int     $0x10
        pop     %si
        pop     %cx
        loop    3b
4:      mov     $0x01, %ah              # the keys waiting
        int     $0x16
        jz      round
        xor     %ah, %ah
        int     $0x16
        cmp     $'z', %al
        je      finish
        incw    keys
        xor     %ah, %ah
        add     %ax, keysum
        jmp     4b

finish: mov     $report, %di
        push    %ds
        pop     %es
        mov     $fields, %bx
5:      mov     (%bx), %si              # label
        test    %si, %si
        jz      6f
7:      lodsb
        test    %al, %al
        jz      8f
        stosb
        jmp     7b
8:      mov     2(%bx), %si
        mov     (%si), %ax
        call    hex
        add     $4, %bx
        jmp     5b
6:      mov     $0x0A0D, %ax
        stosw
        mov     %di, %si
        sub     $report, %si            # the length
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $report_name, %dx
        int     $0x21
        jc      9f
        mov     %ax, %bx
        mov     %si, %cx
        mov     $report, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
9:      mov     $0x4C00, %ax
        int     $0x21

# Waits for the BIOS tick count to move.
wait_tick:
        push    %es
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %bx
1:      hlt
        cmp     %es:0x46C, %bx
        je      1b
        pop     %es
        ret

# Counts a mismatch when the row at ES:DI does not begin with `line`.
check_row:
        mov     $line, %si
        mov     $LENGTH, %cx
1:      lodsb
        cmp     %es:(%di), %al
        jne     2f
        add     $2, %di
        loop    1b
        ret
2:      incw    mismatches
        ret

# line := "Soak round XXXX." for the current round.
make_line:
        push    %es
        push    %ds
        pop     %es
        mov     $line+11, %di
        mov     rounds, %ax
        call    hex
        pop     %es
        ret

# The checksum takes AL.
add_sum:
        push    %ax
        xor     %ah, %ah
        rolw    $1, checksum
        add     %ax, checksum
        pop     %ax
        ret

# Four hex digits of AX at ES:DI, DI advanced.
hex:    mov     $4, %cx
1:      rol     $4, %ax
        push    %ax
        and     $0x0F, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     2f
        add     $'A'-'9'-1, %al
2:      stosb
        pop     %ax
        loop    1b
        ret

        .data
line:           .ascii  "Soak round 0000."
report_name:    .asciz  "SOAK.TXT"
l_rounds:       .asciz  "rounds "
l_checksum:     .asciz  " checksum "
l_mismatches:   .asciz  " mismatches "
l_keys:         .asciz  " keys "
l_keysum:       .asciz  " keysum "
        .balign 2
fields:         .word   l_rounds, rounds, l_checksum, checksum, l_mismatches, mismatches
                .word   l_keys, keys, l_keysum, keysum, 0
rounds:         .word   0
checksum:       .word   0
mismatches:     .word   0
keys:           .word   0
keysum:         .word   0
        .bss
report:         .space  128
