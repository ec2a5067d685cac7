// Interrupt entries. Each entry pushes its number and joins one common path,
// which saves every register of the interrupted program (FS and GS too),
// loads our data segment, moves to our stack unless already on it, and hands
// platform_interrupt() the registers as a block. Its result says where the
// interrupt goes on: 0 returns from the interrupt with the registers as the
// body left them; any other segment:offset is entered with the registers and
// flags restored, as if the interrupt had gone there directly.
#include "pc/entry_numbers.h"
#include "pc/register_block.h"

        .code16
        .text

// Entries are ENTRY_SPACING bytes apart, in the order of their numbers
// (entry_numbers.h).
        .globl  dos_entries
        .balign ENTRY_SPACING
dos_entries:
        .set    entry_number, 0
        .rept   COMMON_ENTRY_COUNT
        .balign ENTRY_SPACING
        pushw   %ax
        pushw   $entry_number
        jmp     interrupt_common
        .set    entry_number, entry_number + 1
        .endr

// Frame on the interrupted stack, from BP: pushal's registers (ESP at 12),
// GS at 32 and FS at 34, then these, the flags at entry at 40, the entry
// number where the far address to go on to is put (offset 42, segment 44),
// and the interrupt's IP (46), CS (48) and FLAGS.
        .set    frame_edi, 0
        .set    frame_esi, 4
        .set    frame_ebp, 8
        .set    frame_ebx, 16
        .set    frame_edx, 20
        .set    frame_ecx, 24
        .set    frame_eax, 28
        .set    frame_es, 36
        .set    frame_ds, 38
        .set    frame_next, 42
        .set    frame_flags, 50

// The Registers block is built by pushes from its last field down and taken
// back by pops from its first; the assembler checks that each lands on the
// field it names (register_block.h).
        .macro  push_field source, field
        .set    block_at, block_at - 2
        .if     block_at != \field
        .error  "a push misses its field of Registers"
        .endif
        pushw   \source
        .endm
        .macro  pop_field destination, field
        .if     block_at != \field
        .error  "a pop misses its field of Registers"
        .endif
        .set    block_at, block_at + 2
        popw    \destination
        .endm

interrupt_common:
        pushfw
        pushw   %ds
        pushw   %es
        pushw   %fs
        pushw   %gs
        pushal
        movw    %sp, %bp
        movw    %cs:code_data_segment, %ax
        movw    %ax, %ds
        movw    %ax, %es
        movw    %ss, %dx
        movw    %dx, %fs
        movl    %esp, %ebx
        cmpw    %ax, %dx
        je      1f
        movw    %ax, %ss
        movl    entry_esp, %esp
        // The interrupted SS:ESP, then a Registers block.
1:      pushw   %dx
        pushl   %ebx
        .set    block_at, REGISTERS_SIZE
        push_field %fs:frame_flags(%bp), REGISTERS_FLAGS
        push_field %fs:frame_es(%bp), REGISTERS_ES
        push_field %fs:frame_ds(%bp), REGISTERS_DS
        push_field %fs:frame_ebp(%bp), REGISTERS_BP
        push_field %fs:frame_edi(%bp), REGISTERS_DI
        push_field %fs:frame_esi(%bp), REGISTERS_SI
        push_field %fs:frame_edx(%bp), REGISTERS_DX
        push_field %fs:frame_ecx(%bp), REGISTERS_CX
        push_field %fs:frame_ebx(%bp), REGISTERS_BX
        push_field %fs:frame_eax(%bp), REGISTERS_AX
        movzwl  %fs:frame_next(%bp), %edx
        movl    %esp, %eax
        cld
        calll   platform_interrupt
        cli
        movw    REGISTERS_STOPPED_SS(%esp), %fs  // the interrupted SS
        pop_field %fs:frame_eax(%bp), REGISTERS_AX
        pop_field %fs:frame_ebx(%bp), REGISTERS_BX
        pop_field %fs:frame_ecx(%bp), REGISTERS_CX
        pop_field %fs:frame_edx(%bp), REGISTERS_DX
        pop_field %fs:frame_esi(%bp), REGISTERS_SI
        pop_field %fs:frame_edi(%bp), REGISTERS_DI
        pop_field %fs:frame_ebp(%bp), REGISTERS_BP
        pop_field %fs:frame_ds(%bp), REGISTERS_DS
        pop_field %fs:frame_es(%bp), REGISTERS_ES
        // Only the status flags (pc/interrupt_flags.h) come from the block;
        // IF, TF and DF stay the interrupted program's. For an entry that
        // answers nothing in its flags, the block holds them as they came.
        pop_field %cx, REGISTERS_FLAGS
        andw    $STATUS_FLAGS, %cx
        movw    %fs:frame_flags(%bp), %dx
        andw    $(0xFFFF ^ STATUS_FLAGS), %dx
        orw     %cx, %dx
        movw    %dx, %fs:frame_flags(%bp)
        testl   %eax, %eax
        jnz     2f
        movw    %cs, %ax
        shll    $16, %eax
        movw    $return_from_interrupt, %ax
2:      movl    %eax, %fs:frame_next(%bp)
        popl    %ebx
        popw    %dx
        movw    %dx, %ss
        movl    %ebx, %esp
        popal
        popw    %gs
        popw    %fs
        popw    %es
        popw    %ds
        popfw
        lretw
return_from_interrupt:
        iret

// Goes on at the far address kept at `vector` in our data, with every
// register and flag as the caller left them.
        .macro  chain_to vector
        pushw   %ax                     // room for the address (pushes keep the flags)
        pushw   %ax
        pushw   %bp
        movw    %sp, %bp
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        pushw   \vector+2
        popw    4(%bp)
        pushw   \vector
        popw    2(%bp)
        popw    %ds
        popw    %bp
        lretw
        .endm

// Enters body `number` through the common path as if by an INT whose return
// leads to dos_output_done, with dos_output_running set. The body's previous
// handler, DOS, so runs on the caller's own stack: a Ctrl+C that ends the
// program inside the call leaves nothing of ours behind.
        .macro  output_call number
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        movb    $1, dos_output_running
        popw    %ds
        pushw   %ax                     // room for the INT frame
        pushw   %ax
        pushw   %ax
        pushw   %bp
        movw    %sp, %bp
        pushw   %ax
        movw    12(%bp), %ax            // the caller's flags
        movw    %ax, 6(%bp)
        movw    %cs, 4(%bp)
        movw    $dos_output_done, 2(%bp)
        popw    %ax
        popw    %bp
        jmp     dos_entries + ENTRY_SPACING * \number
        .endm

// Chatter's entries begin with a jump through a `way` kept in our code: to
// their check, or, once a call found chatter deaf (chatter.h), straight to
// the handler before ours, so that a flood of output passes in one jump a
// call. The check points the way at the far address kept at `vector` in our
// data; the tick that ends the deafness points the ways back at the checks
// (dos_entries_look_again). Every register and flag goes on as the caller
// left them; while chatter hears, the code after the macro runs. Only a
// nested call of the same entry can write the way meanwhile, and only with
// the same address.
        .macro  pass_on_while_deaf vector, way
        pushfw
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        cmpb    $0, chatter_deaf
        je      3f
        pushl   \vector
        popl    %cs:\way
        popw    %ds
        popfw
        ljmpw   *%cs:\way
3:      popw    %ds
        popfw
        .endm

        .globl  video_entry, dos_output_entry, fast_console_entry

// INT 10h while chatter listens.
video_entry:
        ljmpw   *%cs:video_way
video_check:
        pass_on_while_deaf old_int10, video_way
        jmp     dos_entries + ENTRY_SPACING * ENTRY_VIDEO
video_way:
        .long   0

// INT 21h while chatter listens: console output to the body, the rest
// straight on.
dos_output_entry:
        ljmpw   *%cs:dos_output_way
dos_output_check:
        pass_on_while_deaf old_int21, dos_output_way
        pushfw
        cmpb    $0x02, %ah
        je      1f
        cmpb    $0x06, %ah
        je      1f
        cmpb    $0x09, %ah
        je      1f
        cmpb    $0x40, %ah
        je      1f
        popfw
        chain_to old_int21
1:      popfw
        output_call ENTRY_DOS_OUTPUT
dos_output_way:
        .long   0

// INT 29h: inside DOS's own output call the text is heard already.
fast_console_entry:
        ljmpw   *%cs:fast_console_way
fast_console_check:
        pass_on_while_deaf old_int29, fast_console_way
        pushfw
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        cmpb    $0, dos_output_running
        popw    %ds
        jne     1f
        popfw
        output_call ENTRY_FAST_CONSOLE
1:      popfw
        chain_to old_int29
fast_console_way:
        .long   0

// void dos_entries_look_again(): every way back at its check.
        .globl  dos_entries_look_again
dos_entries_look_again:
        movw    $video_check, %cs:video_way
        movw    %cs, %cs:video_way + 2
        movw    $dos_output_check, %cs:dos_output_way
        movw    %cs, %cs:dos_output_way + 2
        movw    $fast_console_check, %cs:fast_console_way
        movw    %cs, %cs:fast_console_way + 2
        retl

// DOS's status flags (carry) go back to the caller.
dos_output_done:
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        movb    $0, dos_output_running
        popw    %ds
        lretw   $2

// INT 13h: counts disk calls in progress, so that nothing is started in the
// middle of one.
        .globl  dos_disk_entry, dos_old_int13
dos_disk_entry:
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        incb    disk_busy
        popw    %ds
        pushfw
        lcallw  *%cs:dos_old_int13
        pushfw
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        decb    disk_busy
        popw    %ds
        popfw
        lretw   $2
dos_old_int13:
        .long   0

// INT 15h: the keyboard intercept (AH = 4Fh, AL = scan code) that the BIOS's
// INT 9 handler calls after reading port 60h itself. Inside our keyboard
// handlers the BIOS is handed the scan code read when the interrupt began:
// the keyboard controller may show the next byte 0.3 ms after a read (DOSBox),
// and a BIOS that read it would take it twice and the first lost. Our
// handlers chain to the BIOS before anything that takes time (the click).
        .globl  dos_intercept_entry, dos_old_int15
dos_intercept_entry:
        pushfw
        cmpb    $0x4F, %ah
        jne     1f
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        cmpb    $0, keyboard_depth
        je      2f
        movb    keyboard_code, %al
2:      popw    %ds
1:      popfw
        ljmpw   *%cs:dos_old_int15
dos_old_int15:
        .long   0

// Ctrl+Break and critical errors while the system runs on its own: ignored,
// and a failing DOS call fails instead of asking the user.
        .globl  dos_break_entry, dos_critical_entry
dos_break_entry:
        iret
dos_critical_entry:
        movb    $3, %al
        iret

        .bss
        .globl  disk_busy, keyboard_depth, keyboard_code
disk_busy:      .skip 1
// Keyboard handlers of ours active now, and the scan code the outermost read.
keyboard_depth: .skip 1
keyboard_code:  .skip 1

        .section .note.GNU-stack,"",@progbits
