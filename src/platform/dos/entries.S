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
        .irp    number, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9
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
        // Only the status flags come from the body; IF, TF and DF stay the
        // interrupted program's.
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

// Chatter's entries while it is deaf (chatter.h) pass every call straight on
// at the far address kept at `vector` in our data, every register and flag
// as the caller left them; while it hears, they go on below the macro, the
// same. The first call of an entry after chatter went deaf or after a tick
// copies that address to `target` in our code and sets the entry's own `bit`
// in chatter_deaf; its calls after that, until the next tick, jump through
// `target` at once. Only a nested call of the same entry can write `target`
// meanwhile, and only with the same address.
        .macro  pass_on_while_deaf vector, target, bit
        pushfw
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        testb   $\bit, chatter_deaf
        jnz     2f
        cmpb    $0, chatter_deaf
        je      3f
        orb     $\bit, chatter_deaf
        pushl   \vector
        popl    %cs:\target
2:      popw    %ds
        popfw
        ljmpw   *%cs:\target
3:      popw    %ds
        popfw
        .endm

// INT 10h while chatter listens.
        .globl  video_entry
video_entry:
        pass_on_while_deaf old_int10, video_target, 0x02
        jmp     dos_entries + 8 * 2
video_target:
        .long   0

// INT 21h while chatter listens: console output to the body, the rest
// straight on.
        .globl  dos_output_entry, fast_console_entry
dos_output_entry:
        pass_on_while_deaf old_int21, dos_output_target, 0x04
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
dos_output_target:
        .long   0

// INT 29h: inside DOS's own output call the text is heard already.
fast_console_entry:
        pass_on_while_deaf old_int29, fast_console_target, 0x08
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
fast_console_target:
        .long   0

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
// the key click lies between that read and the BIOS's own, and by then the
// keyboard controller may already show the next byte (DOSBox sends it 0.3 ms
// after a read), which the BIOS would take twice and the first lost.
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
