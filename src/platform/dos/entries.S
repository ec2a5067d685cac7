// Interrupt entries. Each entry pushes its number and joins one common path,
// which saves every register of the interrupted program (FS and GS too),
// loads our data segment, moves to our stack unless already on it, and hands
// platform_interrupt() the registers as a block. Its result says where the
// interrupt goes on: 0 returns from the interrupt with the registers as the
// body left them; any other segment:offset is entered with the registers and
// flags restored, as if the interrupt had gone there directly.
        .code16
        .text

// Entries are 8 bytes apart, in the order of the entry numbers of platform.cpp.
        .globl  dos_entries
        .p2align 3
dos_entries:
        .irp    number, 0, 1, 2, 3, 4, 5, 6, 7, 8
        .p2align 3
        pushw   %ax
        pushw   $\number
        jmp     interrupt_common
        .endr

// Frame on the interrupted stack, from BP:
//   0 EDI  4 ESI  8 EBP  12 ESP  16 EBX  20 EDX  24 ECX  28 EAX
//  32 GS  34 FS  36 ES  38 DS  40 flags at entry  42 entry number, then
//  where to go on (offset)  44 (segment)  46 IP  48 CS  50 FLAGS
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
        // The interrupted SS:ESP, then a Registers block pushed from flags
        // down to AX: its layout is checked where it is declared (platform.h).
1:      pushw   %dx
        pushl   %ebx
        pushw   %fs:50(%bp)
        pushw   %fs:36(%bp)
        pushw   %fs:38(%bp)
        pushw   %fs:8(%bp)
        pushw   %fs:0(%bp)
        pushw   %fs:4(%bp)
        pushw   %fs:20(%bp)
        pushw   %fs:24(%bp)
        pushw   %fs:16(%bp)
        pushw   %fs:28(%bp)
        movzwl  %fs:42(%bp), %edx
        movl    %esp, %eax
        cld
        calll   platform_interrupt
        cli
        movw    24(%esp), %fs           // the interrupted SS, past the block's 20 bytes and ESP
        popw    %fs:28(%bp)
        popw    %fs:16(%bp)
        popw    %fs:24(%bp)
        popw    %fs:20(%bp)
        popw    %fs:4(%bp)
        popw    %fs:0(%bp)
        popw    %fs:8(%bp)
        popw    %fs:38(%bp)
        popw    %fs:36(%bp)
        // Only the status flags (pc/interrupt_flags.h) come from the block;
        // IF, TF and DF stay the interrupted program's. For an entry that
        // answers nothing in its flags, the block holds them as they came.
        popw    %cx
        andw    $0x08D5, %cx
        movw    %fs:50(%bp), %dx
        andw    $0xF72A, %dx
        orw     %cx, %dx
        movw    %dx, %fs:50(%bp)
        testl   %eax, %eax
        jnz     2f
        movw    %cs, %ax
        shll    $16, %eax
        movw    $return_from_interrupt, %ax
2:      movl    %eax, %fs:42(%bp)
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
        jmp     dos_entries + 8 * \number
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
        jmp     dos_entries + 8 * 2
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
        output_call 3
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
        output_call 4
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
