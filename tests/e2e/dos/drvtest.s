# DRVTEST.COM: calls the speech driver as the screen reader does and writes
# what it saw into DRVTEST.TXT, one "name value" line each (values in hex).
# The harness compares those lines, and the frames that reached the host,
# with what they should be.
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

        call    stop_checks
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

# Speech cut short by a key, once per key, asked through the vector.
stop_checks:
        call    patch
        mov     $stop_me, %ax           # a key while speaking: one stop
        call    say
        call    push_key
        call    wait_ticks
        mov     $same_key, %ax          # the same key still waiting: no stop
        call    say
        call    wait_ticks
        call    take_key

        mov     $loud, %ax              # the vector answers "no key" for now
        call    say
        call    point_at_quiet
        call    push_key
        call    wait_ticks
        call    point_back
        call    wait_ticks              # now it answers: a stop
        call    take_key

        call    point_at_quiet          # said while the vector was quiet
        mov     $protected, %ax
        call    say
        call    point_back
        call    push_key
        call    wait_ticks
        call    take_key

        mov     $the_end, %ax
        call    say
        call    unpatch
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

# Lets four timer ticks pass (the BIOS tick count at 0040:006C).
wait_ticks:
        sti
        xor     %ax, %ax
        mov     %ax, %es
        mov     %es:0x46C, %bx
        add     $4, %bx
1:      hlt
        cmp     %es:0x46C, %bx          # until the count reaches BX
        jg      1b
        ret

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
same_key:
        .byte   15
        .ascii  "Same key again."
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
report_end:     .word   0

        .bss
report_buffer:  .space  1024
