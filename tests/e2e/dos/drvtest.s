# DRVTEST.COM: calls the speech driver as the screen reader does and writes
# what it saw into DRVTEST.TXT, one "name value" line each (values in hex).
# The harness compares those lines, and the frames that reached the host,
# with what they should be.
#   DRVTEST      the call protocol and the key-waiting routine
#   DRVTEST k    says texts and waits for the keys the harness types, to see
#                which key presses stop speech
#   DRVTEST p    paced says: how many ticks each one held the caller
        .code16
        .text
        .globl  _start

        .equ    KEY_A, 0x1E61           # scan code and character of "a"

# Writes "name hex-of-AX" as one line of the report.
        .macro  report name
        mov     $1f, %si
        call    line
        .section .rodata
1:      .asciz  "\name"
        .text
        .endm

# Far call to the driver, command \cmd, with every register the driver
# must keep set to a known value first; reports "\name_kept 1" when they all
# came back and DS, SS and SP are as before the call.
        .macro  call_driver cmd, name
        mov     $\cmd, %ax
        or      $0x5500, %ax            # AH carries nothing
        call    call_checked
        report  \name\()_kept
        .endm

_start:
        cld
        mov     $report_buffer, %di
        mov     %di, report_end
        xor     %bx, %bx
        call    argument
        mov     %al, mode

        # Find the driver as the screen reader does.
        mov     $candidates, %si
1:      lodsb
        test    %al, %al
        jz      no_driver
        xor     %bx, %bx
        mov     %bx, %es
        mov     %al, %bl
        shl     $2, %bx
        les     %es:(%bx), %bx
        cmpw    $0x0B3C, %es:(%bx)
        jne     1b
        cmpw    $0xFB3C, %es:2(%bx)
        jne     1b
        add     $4, %bx
        mov     %bx, driver_entry
        mov     %es, driver_entry+2
        xor     %ah, %ah
        push    %ds
        pop     %es
        report  vector

        cmpb    $'k', mode
        je      key_session
        cmpb    $'p', mode
        je      pacing_session
        call    key_waiting_checks      # before any say: no key is looked for yet
        call_driver 1, init

        # Voice: mode 0, tone 1, fourth 5, pitch 7, speed 3, pushed in that
        # order. SP after the call tells whether the driver removed them.
        mov     %sp, saved_stack
        push    $0
        push    $1
        push    $5
        push    $7
        push    $3
        call_driver 2, voice
        mov     stack_after, %ax
        sub     stack_before, %ax
        mov     saved_stack, %sp
        report  voice_arguments_removed

        mov     $hello, %ax
        call    say
        report  say_kept
        mov     $empty, %ax
        call    say
        mov     $long_text, %ax
        call    say
        call_driver 5, unknown
        mov     $the_end, %ax
        call    say
        call    write_report
        mov     $0x4C00, %ax
        int     $0x21

no_driver:
        mov     $0, %ax
        report  vector_missing
        call    write_report
        mov     $0x4C01, %ax
        int     $0x21

# say: the counted text at DS:AX, pushed as segment then offset.
say:    mov     %sp, saved_stack
        push    %ds
        push    %ax
        mov     $0x5507, %ax
        call    call_checked
        mov     saved_stack, %sp
        ret

# Far call with AX as given, the arguments already pushed; every other
# register holds a pattern the driver must give back. AX := 1 when it did
# (and DS, SS came back as before). SP is put back afterwards; the SP the
# driver returned with is kept in stack_after.
call_checked:
        pop     return_here
        mov     %sp, stack_before
        mov     %ss, stack_segment
        mov     %bp, saved_bp
        mov     $0x1111, %bx
        mov     $0x2222, %cx
        mov     $0x3333, %dx
        mov     $0x4444, %si
        mov     $0x5555, %di
        mov     $0x6666, %bp
        push    %ds
        pop     %es
        lcall   *driver_entry
        mov     %sp, %cs:stack_after
        cmp     $0x1111, %bx
        jne     1f
        cmp     $0x2222, %cx
        jne     1f
        cmp     $0x3333, %dx
        jne     1f
        cmp     $0x4444, %si
        jne     1f
        cmp     $0x5555, %di
        jne     1f
        cmp     $0x6666, %bp
        jne     1f
        mov     %es, %ax
        mov     %ds, %bx
        cmp     %ax, %bx
        jne     1f
        mov     %cs, %ax                # a COM program: DS = CS
        cmp     %ax, %bx
        jne     1f
        mov     %ss, %ax
        cmp     %cs:stack_segment, %ax
        jne     1f
        mov     $1, %ax
        jmp     2f
1:      xor     %ax, %ax
2:      mov     %cs:saved_bp, %bp
        mov     %cs:stack_before, %sp
        jmp     *%cs:return_here

# The key-waiting routine behind INT 7Eh, before and after the patch.
key_waiting_checks:
        call    routine_address         # ES:BX
        mov     $marker, %si
        lea     2(%bx), %di
        mov     $10, %cx
        repe    cmpsb
        mov     $0, %ax
        jne     1f
        inc     %ax
1:      push    %ds
        pop     %es
        report  marker_found
        call    routine_address
        mov     %es:34(%bx), %ax
        mov     %ax, saved_word
        push    %ds
        pop     %es
        report  word_at_34

        call    push_key
        int     $0x7E
        report  unpatched_key
        call    take_key
        int     $0x7E
        report  unpatched_no_key
        call    patch
        call    push_key
        int     $0x7E
        report  patched_key
        call    take_key
        int     $0x7E
        report  patched_no_key
        call    unpatch
        call    push_key
        int     $0x7E
        report  restored_key
        call    take_key
        ret

# Speech cut short by key presses (typed by the harness), asked through the
# vector; Ctrl alone too, Shift alone never; a text said under a quiet
# routine is kept whole until the next one.
key_session:
        call    patch
        mov     $stop_me, %ax
        call    say
        call    wait_key
        mov     $ctrl_text, %ax
        call    say
        mov     $0x04, %cl
        call    wait_shift_state
        mov     $shift_text, %ax
        call    say
        mov     $0x03, %cl
        call    wait_shift_state
        call    point_at_quiet          # said while the vector was quiet
        mov     $protected, %ax
        call    say
        call    wait_key
        call    point_back
        call    wait_key
        mov     $loud, %ax
        call    say
        call    wait_key
        mov     $the_end, %ax
        call    say
        call    unpatch
        jmp     finish

# Ticks that paced and plain says hold the caller, with a key waiting too.
pacing_session:
        call    patch
        mov     $paced_text, %si
        mov     $0x0107, %bx
        call    say_timed
        report  paced_ticks
        mov     $paced_text, %si
        mov     $0x0107, %bx
        call    say_timed
        report  paced_again_ticks
        mov     $paced_text, %si
        mov     $0x0007, %bx
        call    say_timed
        report  plain_ticks
        call    push_key
        mov     $held_back, %si
        mov     $0x0107, %bx
        call    say_timed
        report  key_waiting_ticks
        call    take_key
        mov     $the_end, %ax
        call    say
        call    unpatch
finish: call    write_report
        mov     $0x4C00, %ax
        int     $0x21

# Says the counted text at SI with AX = BX; AX := the ticks the call took.
say_timed:
        push    %bp
        mov     %sp, saved_stack
        call    ticks_now
        mov     %ax, ticks_before
        push    %ds
        push    %si
        mov     %bx, %ax
        lcall   *driver_entry
        mov     saved_stack, %sp
        pop     %bp
        call    ticks_now
        sub     ticks_before, %ax
        ret

ticks_now:
        push    %es
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %ax
        pop     %es
        ret

# Reads one key, waiting for it.
wait_key:
        xor     %ah, %ah
        int     $0x16
        ret

# Waits until a shift state of CL (BIOS byte 0040:0017) has gone down and up.
wait_shift_state:
        push    %es
        mov     $0x40, %ax
        mov     %ax, %es
1:      test    %es:0x17, %cl
        jz      1b
2:      test    %es:0x17, %cl
        jnz     2b
        pop     %es
        ret

routine_address:
        xor     %bx, %bx
        mov     %bx, %es
        les     %es:0x1F8, %bx
        ret

patch:  call    routine_address
        movw    $0x9090, %es:34(%bx)
        ret

unpatch:
        call    routine_address
        mov     saved_word, %ax
        mov     %ax, %es:34(%bx)
        ret

point_at_quiet:
        cli
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x1F8, %ax
        mov     %ax, vector_7e
        mov     %es:0x1FA, %ax
        mov     %ax, vector_7e+2
        movw    $quiet_routine, %es:0x1F8
        mov     %cs, %es:0x1FA
        sti
        ret

point_back:
        cli
        xor     %ax, %ax
        mov     %ax, %es
        mov     vector_7e, %ax
        mov     %ax, %es:0x1F8
        mov     vector_7e+2, %ax
        mov     %ax, %es:0x1FA
        sti
        ret

push_key:
        mov     $0x05, %ah
        mov     $KEY_A, %cx
        int     $0x16
        ret

take_key:
        mov     $0x01, %ah              # only when one is there: never wait
        int     $0x16
        jz      1f
        xor     %ah, %ah
        int     $0x16
1:      ret

# Appends "name value\r\n" with the name at SI and the value in AX.
line:   mov     %ax, saved_ax
        push    %ds
        pop     %es
        mov     report_end, %di
1:      lodsb
        test    %al, %al
        jz      2f
        stosb
        jmp     1b
2:      mov     $' ', %al
        stosb
        mov     saved_ax, %dx
        mov     $4, %cx
3:      rol     $4, %dx
        mov     %dl, %al
        and     $0x0F, %al
        add     $'0', %al
        cmp     $'9', %al
        jbe     4f
        add     $7, %al
4:      stosb
        loop    3b
        mov     $0x0A0D, %ax
        stosw
        mov     %di, report_end
        ret

write_report:
        mov     $0x3C00, %ax
        xor     %cx, %cx
        mov     $report_name, %dx
        int     $0x21
        jc      1f
        mov     %ax, %bx
        mov     $0x40, %ah
        mov     report_end, %cx
        sub     $report_buffer, %cx
        mov     $report_buffer, %dx
        int     $0x21
        mov     $0x3E, %ah
        int     $0x21
1:      ret

        .include "argument.s"

        .section .rodata
candidates:
        .byte   0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67
        .byte   0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFC, 0xFD, 0
marker: .ascii  "QVSPEECH"
        .byte   0, 0
quiet_routine:
        .byte   0x31, 0xC0, 0xCF, 0x90
hello:  .byte   15
        .ascii  "Hello from DOS."
empty:  .byte   0
long_text:
        .byte   255
        .rept   25
        .ascii  "0123456789"
        .endr
        .ascii  "abcde"
stop_me:
        .byte   8
        .ascii  "Stop me."
ctrl_text:
        .byte   5
        .ascii  "Ctrl."
shift_text:
        .byte   6
        .ascii  "Shift."
paced_text:
        .byte   21
        .ascii  "Paced, half a second."
held_back:
        .byte   10
        .ascii  "Held back."
loud:   .byte   5
        .ascii  "Loud."
protected:
        .byte   10
        .ascii  "Protected."
the_end:
        .byte   4
        .ascii  "End."
report_name:
        .asciz  "DRVTEST.TXT"

        .data
driver_entry:   .word   0, 0
saved_stack:    .word   0
stack_before:   .word   0
stack_segment:  .word   0
stack_after:    .word   0
saved_bp:       .word   0
return_here:    .word   0
saved_word:     .word   0
saved_ax:       .word   0
vector_7e:      .word   0, 0
ticks_before:   .word   0
mode:           .byte   0
report_end:     .word   0

        .bss
report_buffer:  .space  1024
