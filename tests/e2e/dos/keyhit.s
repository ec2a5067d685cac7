# KEYHIT.COM: exit code 1 when a key was waiting (it is read), else 0; it
# never waits. A batch loops until a key is typed: `if errorlevel 1 goto`.
        .code16
        .text
        .globl  _start
_start: mov     $1, %ah
        int     $0x16
        mov     $0x4C00, %ax
        jz      1f
        xor     %ah, %ah
        int     $0x16
        mov     $0x4C01, %ax
1:      int     $0x21
