# FLAGCHK.COM nn: checks that interrupts (a key press, the timer) hand the
# program back its status flags as they were. Round after round it sets one
# of a table of flag patterns (CF, PF, AF, ZF, SF, DF and OF each set alone,
# each clear alone, all clear, all set; IF always on), lets time pass in a
# run of `loop`, which changes no flag, then compares the flags it has with
# the pattern and counts each flag found changed. It ends when it reads "z"
# (looked for once round the table), or after nn seconds of the BIOS tick count
# (default 30). Makes FLAGRDY.TXT once it runs; at the end writes its report
# into FLAGS.TXT and to standard output:
#   rounds N
#   CF n   PF n   AF n   ZF n   SF n   IF n   DF n   OF n   (a line each)
#   ended by key | ended by time
        .code16
        .text
        .globl  _start
_start:
        cld
        mov     $'3', %bl
        mov     $'0', %bh
        call    argument
        sub     $'0', %al               # seconds = tens * 10 + units
        mov     $10, %cl
        mul     %cl
        sub     $'0', %ah
        add     %ah, %al
        xor     %ah, %ah
        mov     $182, %cx               # 18.2 ticks a second
        mul     %cx
        mov     $10, %cx
        div     %cx
        mov     %ax, limit
        mov     $ready_name, %dx        # an empty file: the rounds begin
        xor     %cx, %cx
        call    write_file
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %ax
        mov     %ax, start_tick
        xor     %si, %si                # the pattern's place in the table

round:  mov     patterns(%si), %ax
        mov     %ax, expected
        push    %ax
        popf
        mov     $DELAY, %cx
1:      loop    1b                      # time for an interrupt to come
        pushf
        pop     %ax
        cld
        sti
        xor     expected, %ax
        and     $CHECKED, %ax
        jz      3f
        mov     $flag_bits, %bx         # count each flag that changed
        mov     $counts, %di
2:      test    (%bx), %ax
        jz      4f
        addw    $1, (%di)
        adcw    $0, 2(%di)
4:      add     $2, %bx
        add     $4, %di
        cmp     $flag_bits_end, %bx
        jb      2b
3:      addw    $1, rounds
        adcw    $0, rounds+2
        add     $2, %si
        cmp     $patterns_end - patterns, %si
        jb      round
        xor     %si, %si                # once round the table: a key waiting?
        mov     $1, %ah                 # (rarely, so that keys come in the loop)
        int     $0x16
        jz      6f
        xor     %ah, %ah
        int     $0x16
        cmp     $'z', %al
        jne     6f
        movw    $by_key, ending
        jmp     report
6:      mov     %es:0x46C, %ax
        sub     start_tick, %ax
        cmp     limit, %ax
        jb      round

report: push    %ds
        pop     %es
        mov     $text, %di
        mov     $rounds_word, %bx
        mov     $rounds, %bp
        call    line
        mov     $flag_names, %bx
        mov     $counts, %bp
7:      call    line
        add     $4, %bp
        cmp     $counts_end, %bp
        jb      7b
        mov     ending, %si
8:      lodsb
        test    %al, %al
        jz      finish_report
        stosb
        jmp     8b

        .include "report.s"

        .include "argument.s"

        .equ    DELAY, 20000
        .equ    CF, 0x0001
        .equ    PF, 0x0004
        .equ    AF, 0x0010
        .equ    ZF, 0x0040
        .equ    SF, 0x0080
        .equ    IF, 0x0200
        .equ    DF, 0x0400
        .equ    OF, 0x0800
        .equ    STATUS, CF | PF | AF | ZF | SF | DF | OF
        .equ    CHECKED, STATUS | IF
        .equ    BASE, 0x0002 | IF       # bit 1 is always set

        .data
        .p2align 1
patterns:
        .word   BASE, BASE | STATUS
        .word   BASE | CF, BASE | PF, BASE | AF, BASE | ZF, BASE | SF, BASE | DF, BASE | OF
        .word   BASE | (STATUS & ~CF), BASE | (STATUS & ~PF), BASE | (STATUS & ~AF)
        .word   BASE | (STATUS & ~ZF), BASE | (STATUS & ~SF), BASE | (STATUS & ~DF)
        .word   BASE | (STATUS & ~OF)
patterns_end:
flag_bits:
        .word   CF, PF, AF, ZF, SF, IF, DF, OF
flag_bits_end:
rounds_word:    .asciz  "rounds"
flag_names:     .asciz  "CF", "PF", "AF", "ZF", "SF", "IF", "DF", "OF"
by_key:         .asciz  "ended by key\r\n"
by_time:        .asciz  "ended by time\r\n"
ending:         .word   by_time
ready_name:     .asciz  "FLAGRDY.TXT"
report_name:    .asciz  "FLAGS.TXT"
        .p2align 1
rounds:         .long   0               # the counts start at zero: in .data
counts:         .fill   8, 4, 0
counts_end:
        .bss
        .p2align 1
limit:          .space  2
start_tick:     .space  2
expected:       .space  2
text:           .space  256
