# EMSCHK.COM [x]: a foreground program that uses expanded memory itself and
# checks, at every timer tick, that its own pages are still mapped as it left
# them, whatever a resident program does with the manager meanwhile. It takes
# four pages, maps its logical pages 0 to 3 into physical pages 0 to 3 of the
# frame and writes a mark of its own (four bytes at the start and four at the
# end, different for each page) into each. Its INT 8 handler reads the marks
# from the frame on entry (as the tick found the machine) and again after the
# handler it found has run (as the programs under it left the machine); it
# never calls INT 67h itself, as a wrong mapping shows as wrong marks. A tick
# counts as wrong when either reading found a page not as it was left. The
# main loop reads them too between looks at the keyboard.
#
# With the argument f the timer runs 64 times as fast (the BIOS and the
# programs under this one still get every 64th tick, 18.2 a second), so that
# even a mapping changed for a millisecond is seen: a wrong page may last no
# longer than a resident program's copy from or to its own page.
#
# With the argument x it spoils its own mapping once to show that the check
# sees it: from tick 36 to tick 72 physical page 0 holds logical page 1.
#
# Makes EMSRDY.TXT once it checks; reads keys (INT 16h 1, then 0 only when
# one waits) until "z"; then puts INT 8 back, frees its pages and writes into
# EMSCHK.TXT and to standard output:
#   ticks N          (ticks checked)
#   wrong M          (ticks with a page not as left)
#   wrong on entry E (of them, found so as the tick came)
#   loops L          (readings of the main loop)
#   wrong in loop K
#   ended by key
# or "no ems" when there is no manager (or it refuses the pages).
        .code16
        .text
        .globl  _start
_start: cld
        mov     $'-', %bl
        mov     %bl, %bh
        call    argument
        mov     %al, mode
        call    find_manager
        jc      no_ems
        mov     $0x4100, %ax            # the page frame's segment
        int     $0x67
        test    %ah, %ah
        jnz     no_ems
        mov     %bx, frame
        mov     $0x4300, %ax            # four pages
        mov     $PAGES, %bx
        int     $0x67
        test    %ah, %ah
        jnz     no_ems
        mov     %dx, handle
        xor     %bx, %bx                # logical page n into physical page n
1:      mov     %bl, %al
        mov     $0x44, %ah
        mov     handle, %dx
        push    %bx
        int     $0x67
        pop     %bx
        test    %ah, %ah
        jnz     refused
        inc     %bx
        cmp     $PAGES, %bx
        jb      1b
        call    write_marks
        mov     $0x3508, %ax            # ES:BX = the timer vector now
        int     $0x21
        mov     %bx, old_timer
        mov     %es, old_timer+2
        mov     $timer, %dx
        mov     $0x2508, %ax
        int     $0x21
        cmpb    $'f', mode
        jne     1f
        mov     $FAST_DIVISOR, %bx
        call    set_timer
        movb    $FAST_FACTOR, chain_every
1:        push    %ds
        pop     %es
        mov     $ready_name, %dx        # an empty file: the checks run
        xor     %cx, %cx
        call    write_file

main:   addw    $1, loops
        adcw    $0, loops+2
        call    check_pages
        jz      1f
        addw    $1, loop_wrong
        adcw    $0, loop_wrong+2
1:      cmpb    $'x', mode
        jne     2f
        call    spoil
2:      mov     $1, %ah                 # a key waiting?
        int     $0x16
        jz      main
        xor     %ah, %ah
        int     $0x16
        cmp     $'z', %al
        jne     main

        cli                             # the timer back, then the pages
        xor     %bx, %bx                # (65536: 18.2 ticks a second)
        call    set_timer
        push    %ds
        lds     old_timer, %dx
        mov     $0x2508, %ax
        int     $0x21
        pop     %ds
        sti
        mov     $0x4500, %ax
        mov     handle, %dx
        int     $0x67
        mov     $text, %di
        mov     $words, %bx
        mov     $counts, %bp
3:      call    line
        add     $4, %bp
        cmp     $counts_end, %bp
        jb      3b
        mov     $by_key, %si
        jmp     report

refused:
        mov     $0x4500, %ax            # give back what was taken
        mov     handle, %dx
        int     $0x67
no_ems: push    %ds
        pop     %es
        mov     $text, %di
        mov     $no_ems_text, %si
report: lodsb
        test    %al, %al
        jz      finish_report
        stosb
        jmp     report

# CF clear when INT 67h leads to a manager: its device name stands 10 bytes
# into the segment the vector points to, and it answers status 0.
find_manager:
        push    %es
        mov     $0x3567, %ax
        int     $0x21
        mov     $10, %di
        mov     $manager_name, %si
        mov     $8, %cx
        repe cmpsb
        pop     %es
        jne     1f
        mov     $0x4000, %ax
        int     $0x67
        test    %ah, %ah
        jnz     1f
        clc
        ret
1:      stc
        ret

# Writes each page's mark at its start and at its end.
write_marks:
        push    %es
        mov     frame, %es
        mov     $marks, %si
        xor     %ax, %ax                # the page's offset in the frame
1:      mov     %ax, %di
        movsw
        movsw
        mov     %ax, %di
        add     $PAGE_BYTES - MARK_BYTES, %di
        movsw
        movsw
        add     $PAGE_BYTES, %ax
        jnz     1b                      # four pages of 16 KB: 64 KB, back to 0
        pop     %es
        ret

# ZF set when every page holds its own marks. DS ours, DF clear; keeps
# every register but the flags. Reads memory only: it runs in the timer's
# interrupt too, where the manager may be in use.
check_pages:
        push    %es
        push    %si
        push    %di
        push    %cx
        push    %ax
        mov     frame, %es
        mov     $marks, %si
        xor     %ax, %ax
1:      mov     %ax, %di
        mov     $MARK_BYTES / 2, %cx
        repe cmpsw
        jne     2f
        mov     %ax, %di
        add     $PAGE_BYTES - MARK_BYTES, %di
        mov     $MARK_BYTES / 2, %cx
        repe cmpsw
        jne     2f
        add     $PAGE_BYTES, %ax
        jnz     1b
2:      pop     %ax
        pop     %cx
        pop     %di
        pop     %si
        pop     %es
        ret

# The teeth of the check (argument x): logical page 1 into physical page 0
# from tick SPOIL_FROM on, logical page 0 back from tick SPOIL_UNTIL on.
spoil:  mov     ticks, %ax
        cmpb    $0, spoiled
        jne     1f
        cmp     $SPOIL_FROM, %ax
        jb      2f
        mov     $1, %bx
        movb    $1, spoiled
        jmp     3f
1:      cmpb    $1, spoiled
        jne     2f
        cmp     $SPOIL_UNTIL, %ax
        jb      2f
        xor     %bx, %bx
        movb    $2, spoiled
3:      mov     $0x4400, %ax            # physical page 0 := logical page BX
        mov     handle, %dx
        int     $0x67
2:      ret

# The timer's channel 0 counts from BX (0: 65536) down, a tick each time.
set_timer:
        mov     $0x36, %al              # channel 0, low then high byte, mode 3
        out     %al, $0x43
        mov     %bl, %al
        out     %al, $0x40
        mov     %bh, %al
        out     %al, $0x40
        ret

# The timer: the pages read on entry, the handler found called (it chains
# on and sends the end of interrupt; a fast tick not passed on sends its
# own), the pages read again, then counted. Interrupts stay off here except
# inside the handler called, so a tick nested there counts in its own run;
# the counts change with them off.
timer:  push    %ds
        push    %ax
        push    %cs
        pop     %ds
        cld
        xor     %al, %al
        call    check_pages
        jz      1f
        mov     $WRONG_ON_ENTRY, %al
1:      decb    chain_countdown
        jnz     4f
        mov     chain_every, %ah
        mov     %ah, chain_countdown
        pushf
        lcall   *old_timer
        jmp     5f
4:      push    %ax
        mov     $0x20, %al              # end of interrupt
        out     %al, $0x20
        pop     %ax
5:      push    %cs                     # the handler called may leave DS so
        pop     %ds
        cld
        call    check_pages
        jz      2f
        or      $WRONG_AFTER, %al
2:      addw    $1, ticks
        adcw    $0, ticks+2
        test    %al, %al
        jz      3f
        addw    $1, wrong
        adcw    $0, wrong+2
        test    $WRONG_ON_ENTRY, %al
        jz      3f
        addw    $1, wrong_on_entry
        adcw    $0, wrong_on_entry+2
3:      pop     %ax
        pop     %ds
        iret

        .include "report.s"

        .include "argument.s"

        .equ    PAGES, 4
        .equ    PAGE_BYTES, 0x4000
        .equ    MARK_BYTES, 4
        .equ    WRONG_ON_ENTRY, 1
        .equ    WRONG_AFTER, 2
        .equ    SPOIL_FROM, 36
        .equ    SPOIL_UNTIL, 72
        .equ    FAST_FACTOR, 64
        .equ    FAST_DIVISOR, 65536 / FAST_FACTOR

        .data
        .p2align 1
# Each page's mark at its start, then at its end.
marks:  .ascii  "EMS0", "end0", "EMS1", "end1", "EMS2", "end2", "EMS3", "end3"
manager_name:   .ascii  "EMMXXXX0"
words:  .asciz  "ticks", "wrong", "wrong on entry", "loops", "wrong in loop"
by_key:         .asciz  "ended by key\r\n"
no_ems_text:    .asciz  "no ems\r\n"
ready_name:     .asciz  "EMSRDY.TXT"
report_name:    .asciz  "EMSCHK.TXT"
spoiled:        .byte   0
chain_every:    .byte   1               # ticks per tick passed on
chain_countdown: .byte  1
mode:           .byte   0
        .p2align 1
counts:                                 # in the order of `words`; from zero
ticks:          .long   0
wrong:          .long   0
wrong_on_entry: .long   0
loops:          .long   0
loop_wrong:     .long   0
counts_end:
        .bss
        .p2align 1
old_timer:      .space  4
frame:          .space  2
handle:         .space  2
text:           .space  256
