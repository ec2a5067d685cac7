// Small machine routines of the DOS platform: far memory, ports, vectors, the
// one way out to a foreign interrupt routine, the far call to the speech
// driver, running a routine on another stack, and the memory routines the
// compiler may call.
//
// Called from compiled code with calll (4-byte return address); arguments in
// EAX, EDX, ECX, then on the stack; EBX, ESI, EDI, EBP, DS and ES preserved.
// DS = ES = SS = the data segment in all compiled code.
#include "pc/register_block.h"

        .code16
        .text

// uint8_t far_read8(uint16_t segment, uint16_t offset)
        .globl  far_read8
far_read8:
        movw    %ax, %fs
        movzwl  %dx, %edx
        movzbl  %fs:(%edx), %eax
        retl

// uint16_t far_read16(uint16_t segment, uint16_t offset)
        .globl  far_read16
far_read16:
        movw    %ax, %fs
        movzwl  %dx, %edx
        movzwl  %fs:(%edx), %eax
        retl

// void far_write8(uint16_t segment, uint16_t offset, uint8_t value)
        .globl  far_write8
far_write8:
        movw    %ax, %fs
        movzwl  %dx, %edx
        movb    %cl, %fs:(%edx)
        retl

// void far_write16(uint16_t segment, uint16_t offset, uint16_t value)
        .globl  far_write16
far_write16:
        movw    %ax, %fs
        movzwl  %dx, %edx
        movw    %cx, %fs:(%edx)
        retl

// void far_copy_in(void* destination, uint16_t segment, uint16_t offset, uint16_t count)
        .globl  far_copy_in
far_copy_in:
        pushl   %esi
        pushl   %edi
        pushw   %ds
        movzwl  %ax, %edi
        movzwl  %cx, %esi
        movzwl  14(%esp), %ecx
        movw    %dx, %ds
        cld
        rep movsb
        popw    %ds
        popl    %edi
        popl    %esi
        retl

// void far_copy_out(uint16_t segment, uint16_t offset, const void* source, uint16_t count)
        .globl  far_copy_out
far_copy_out:
        pushl   %esi
        pushl   %edi
        pushw   %es
        movw    %ax, %es
        movzwl  %dx, %edi
        movzwl  %cx, %esi
        movzwl  14(%esp), %ecx
        cld
        rep movsb
        popw    %es
        popl    %edi
        popl    %esi
        retl

// void far_move(uint16_t to_segment, uint16_t to_offset, uint16_t from_segment,
//               uint16_t from_offset, uint16_t count)
// From the top down when the target lies above the source in one segment, so
// that an overlapping span is read before it is written over.
        .globl  far_move
far_move:
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        movw    %ax, %es
        movw    %dx, %di
        movw    16(%esp), %si
        movw    %cx, %ds
        cmpw    %ax, %cx
        movw    20(%esp), %cx
        jne     1f
        cmpw    %si, %di
        jbe     1f
        jcxz    1f
        addw    %cx, %si
        decw    %si
        addw    %cx, %di
        decw    %di
        std
1:      rep movsb
        cld
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        retl

// uint8_t port_read(uint16_t port)
// Port 60h read inside one of our keyboard handlers gives the scan code of
// this interrupt, even once the controller has moved on to the next byte.
        .globl  port_read
port_read:
        cmpw    $0x60, %ax
        jne     1f
        cmpb    $0, keyboard_depth
        je      1f
        movzbl  keyboard_code, %eax
        retl
1:      movw    %ax, %dx
        inb     %dx, %al
        movzbl  %al, %eax
        retl

// void port_write(uint16_t port, uint8_t value)
        .globl  port_write
port_write:
        xchgl   %eax, %edx
        outb    %al, %dx
        retl

// void decrement_indivisibly(volatile uint8_t* count)
        .globl  decrement_indivisibly
decrement_indivisibly:
        pushfw
        cli
        decb    (%eax)
        popfw
        retl

// uint16_t interrupts_off(): the flags before, interrupts held off.
        .globl  interrupts_off
interrupts_off:
        pushfw
        cli
        popw    %ax
        movzwl  %ax, %eax
        retl

// void restore_interrupts(uint16_t flags)
        .globl  restore_interrupts
restore_interrupts:
        pushw   %ax
        popfw
        retl

        .globl  enable_interrupts
enable_interrupts:
        sti
        retl

// uint32_t read_vector(uint8_t number): segment in the high word.
        .globl  read_vector
read_vector:
        movzbl  %al, %eax
        shll    $2, %eax
        xorw    %dx, %dx
        movw    %dx, %fs
        pushfw
        cli
        movl    %fs:(%eax), %eax
        popfw
        retl

// void write_vector(uint8_t number, uint32_t routine)
        .globl  write_vector
write_vector:
        movzbl  %al, %eax
        shll    $2, %eax
        xorw    %cx, %cx
        movw    %cx, %fs
        pushfw
        cli
        movl    %edx, %fs:(%eax)
        popfw
        retl

// void dos_interrupt_call(uint32_t routine, Registers* registers)
// Enters `routine` as an INT instruction would (flags pushed, interrupts off,
// far call) with the registers of the block, its status flags among them,
// and stores what it returns (flags included) back into the block: a routine
// that answers nothing in its flags gives the block's back unchanged. While the routine runs, an interrupt
// that arrives on a foreign stack is given stack space below this frame and
// below what the routine may keep on our stack before it moves to a stack of
// its own: FreeDOS's INT 21h saves the caller's registers there, 24 bytes
// with the INT frame, then takes interrupts on its own stack. The block's
// layout is register_block.h's.
        .set    foreign_call_room, 64
        .globl  dos_interrupt_call
dos_interrupt_call:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushw   %ds
        pushw   %es
        pushl   entry_esp
        pushl   %edx
        pushl   %eax
        leal    -foreign_call_room(%esp), %ecx
        movl    %ecx, entry_esp
        movl    %edx, %esi
        pushfw                          // the INT's flags: ours, with the block's status flags
        popw    %cx
        andw    $(0xFFFF ^ STATUS_FLAGS), %cx
        movw    REGISTERS_FLAGS(%esi), %ax
        andw    $STATUS_FLAGS, %ax
        orw     %ax, %cx
        pushw   %cx
        pushw   REGISTERS_SI(%esi)
        movw    REGISTERS_AX(%esi), %ax
        movw    REGISTERS_BX(%esi), %bx
        movw    REGISTERS_CX(%esi), %cx
        movw    REGISTERS_DX(%esi), %dx
        movw    REGISTERS_DI(%esi), %di
        movw    REGISTERS_BP(%esi), %bp
        movw    REGISTERS_ES(%esi), %es
        movw    REGISTERS_DS(%esi), %ds
        popw    %si
        cli
        lcallw  *%ss:2(%esp)
        pushfw
        pushw   %ds
        pushw   %si
        pushw   %ss
        popw    %ds
        movl    10(%esp), %esi
        movw    %ax, REGISTERS_AX(%esi)
        movw    %bx, REGISTERS_BX(%esi)
        movw    %cx, REGISTERS_CX(%esi)
        movw    %dx, REGISTERS_DX(%esi)
        movw    %di, REGISTERS_DI(%esi)
        movw    %bp, REGISTERS_BP(%esi)
        movw    %es, REGISTERS_ES(%esi)
        popw    REGISTERS_SI(%esi)
        popw    REGISTERS_DS(%esi)
        popw    REGISTERS_FLAGS(%esi)
        addl    $8, %esp
        popl    entry_esp
        popw    %es
        popw    %ds
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cld
        retl

// uint16_t dos_driver_call(uint32_t entry, uint32_t ax_and_count, const uint16_t* words)
// AX in the low word (AL the command, AH what the driver may take from it),
// the number of words in the next byte. BP pushed, SP saved, the words pushed
// in order, AX loaded, far call, SP restored, BP popped: a driver may return
// with or without removing its arguments. The driver's AX is the result.
        .globl  dos_driver_call
dos_driver_call:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        pushl   entry_esp
        movl    %eax, driver_target
        movl    %edx, %ebx
        movl    %ecx, %esi
        pushw   %bp
        movl    %esp, driver_saved_sp
        leal    -128(%esp), %ecx
        movl    %ecx, entry_esp
        movl    %ebx, %ecx
        shrl    $16, %ecx
        movzbl  %cl, %ecx
        jcxz    2f
1:      pushw   (%esi)
        addl    $2, %esi
        loop    1b
2:      movw    %bx, %ax
        lcallw  *driver_target
        movl    %ss:driver_saved_sp, %esp
        pushw   %ss
        popw    %ds
        pushw   %ss
        popw    %es
        popw    %bp
        popl    entry_esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        cld
        retl

// void run_on_stack(void (*routine)(uint32_t), uint8_t* stack_top, uint32_t argument)
// Runs routine(argument) with ESP = stack_top (null: on the current stack).
        .globl  run_on_stack
run_on_stack:
        pushl   %ebx
        movl    %esp, %ebx
        testl   %edx, %edx
        jz      1f
        movl    %edx, %esp
1:      pushl   %ebx
        xchgl   %eax, %ecx
        calll   *%ecx
        popl    %esp
        popl    %ebx
        retl

// void keep_resident(uint16_t paragraphs): ends the program and keeps its memory.
// Not through dos_interrupt_call: the call never returns, so the stack point
// that routine gives interrupts for its duration would stay set for good, on
// the main stack that pop-ups run on later. Comes back only if DOS refuses.
        .globl  keep_resident
keep_resident:
        movw    %ax, %dx
        movw    $0x3100, %ax
        int     $0x21
        retl

// void dos_exit(uint8_t code)
        .globl  dos_exit
dos_exit:
        movb    $0x4C, %ah
        int     $0x21

// The memory routines the compiler may call for copies of records.
        .globl  memcpy, memmove, memset, memcmp
memcpy:
memmove:
        pushl   %esi
        pushl   %edi
        movl    %eax, %edi
        movl    %edx, %esi
        cld
        cmpl    %esi, %edi
        jbe     1f
        leal    -1(%esi,%ecx), %esi
        leal    -1(%edi,%ecx), %edi
        std
1:      rep movsb
        cld
        popl    %edi
        popl    %esi
        retl

memset:
        pushl   %edi
        pushl   %eax
        movl    %eax, %edi
        movb    %dl, %al
        cld
        rep stosb
        popl    %eax
        popl    %edi
        retl

memcmp:
        pushl   %esi
        pushl   %edi
        movl    %eax, %esi
        movl    %edx, %edi
        xorl    %eax, %eax
        cld
        repe cmpsb
        je      1f
        movzbl  -1(%esi), %eax
        movzbl  -1(%edi), %edx
        subl    %edx, %eax
1:      popl    %edi
        popl    %esi
        retl

        .data
        .globl  entry_esp
        .p2align 2
// Where an interrupt that arrives on a foreign stack gets its stack.
entry_esp:      .long interrupt_stack_top

        .bss
        .p2align 2
driver_target:  .skip 4
driver_saved_sp: .skip 4

        .section .note.GNU-stack,"",@progbits
