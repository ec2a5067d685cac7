# WAITKEY.COM kn: a foreground program that reads keys through the BIOS.
# Creates READYn.TXT once it waits, keeps every key it reads (character
# then scan code, two bytes each) and, when it reads character k, writes
# them into KEYSn.TXT and ends.
        .code16
        .text
        .globl  _start
_start:
        cld
        mov     end_key, %bl            # the two characters of the argument
        mov     ready_name+5, %bh
        call    argument
        mov     %al, end_key
        mov     %ah, ready_name+5
        mov     %ah, keys_name+4
        mov     $ready_name, %dx
        xor     %si, %si
        call    write_file
        mov     $keys, %di
3:      xor     %ah, %ah
        int     $0x16
        cmp     $keys+1024, %di         # keep the first 512 keys
        jae     4f
        mov     %ax, (%di)
        add     $2, %di
4:      cmp     end_key, %al
        jne     3b
        mov     %di, %si
        sub     $keys, %si
        mov     $keys_name, %dx
        call    write_file
        mov     $0x4C00, %ax
        int     $0x21

# Writes SI bytes from `keys` into the file named at DX.
write_file:
        mov     $0x3C00, %ax
        xor     %cx, %cx
        int     $0x21
        jc      1f
        mov     %ax, %bx
        mov     %si, %cx
        mov     $keys, %dx
        mov     $0x40, %ah
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
1:      ret

        .include "argument.s"

        .data
end_key:        .byte   'z'
ready_name:     .asciz  "READY0.TXT"
keys_name:      .asciz  "KEYS0.TXT"
        .bss
keys:           .space  1024
