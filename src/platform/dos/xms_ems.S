// The far call into a memory manager's entry (the XMS driver's), which ends
// with RETF rather than IRET, and the guarded entry other programs are given
// for the XMS driver while we are resident.
//
// Called from compiled code with calll; arguments in EAX, EDX; EBX, ESI,
// EDI, EBP, DS and ES preserved (see machine.S).
        .code16
        .text

// void dos_far_call(uint32_t routine, Registers* registers)
// Calls `routine` (segment in the high word) with the registers of the
// block and stores what it returns (flags included) back into the block,
// through dos_interrupt_call: that enters a small routine of ours as an
// interrupt, which puts interrupts back as the caller had them, makes the
// far call and returns leaving the routine's flags. Our calls into a
// manager never nest (one run of ours at a time), so one slot holds the
// routine.
        .globl  dos_far_call
dos_far_call:
        movl    %eax, %cs:far_call_target
        movw    %cs, %ax
        shll    $16, %eax
        movw    $far_call_as_interrupt, %ax
        jmp     dos_interrupt_call

far_call_as_interrupt:
        pushw   %bp
        movw    %sp, %bp
        testb   $0x02, 7(%bp)           // IF of the flags the INT pushed
        popw    %bp
        jz      1f
        sti
1:      lcallw  *%cs:far_call_target
        lretw   $2                      // the INT's flags dropped, the routine's kept
far_call_target:
        .long   0

// The XMS driver's entry for other programs: counts the call in
// manager_busy while it is inside the driver, so that no run of ours starts
// then. The driver's answer (registers and flags) goes back unchanged. With
// the code only the tables in extended memory run.
        .section .xms_code.guard, "ax"
        .globl  xms_guard, xms_driver_entry
xms_guard:
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        incb    manager_busy
        popw    %ds
        lcallw  *%cs:xms_driver_entry
        pushfw
        pushw   %ds
        movw    %cs:code_data_segment, %ds
        decb    manager_busy
        popw    %ds
        popfw
        lretw
xms_driver_entry:
        .long   0

// INT 67h for everyone while the tables are in expanded memory: counts the
// call in manager_busy while the manager carries it out. The filter's own
// segment starts at ems_filter_block, so that the manager's name stands 10
// bytes into it, where programs look for an EMS manager; everything it reads
// of its own is addressed from there. In a section of its own, so that a
// build that never uses expanded memory drops it.
        .section .ems_code.filter, "ax"
        .p2align 4
        .globl  ems_filter_block, ems_filter_previous, ems_filter_data
ems_filter_block:
        .skip   10, 0
        .ascii  "EMMXXXX0"
ems_filter:                                     // ems_filter_block + 12h
        pushw   %ds
        movw    %cs:(ems_filter_data - ems_filter_block), %ds
        incb    manager_busy
        popw    %ds
        pushfw
        lcallw  *%cs:(ems_filter_previous - ems_filter_block)
        pushw   %ds
        movw    %cs:(ems_filter_data - ems_filter_block), %ds
        decb    manager_busy
        popw    %ds
        // The manager answers in AH, not in the flags: the caller gets its
        // own flags back, interrupts as they were (a manager returns from
        // its INT with them off, as our INT found them).
        iretw
ems_filter_previous:
        .long   0
ems_filter_data:
        .word   0
        .set    ems_filter_offset, ems_filter - ems_filter_block
        .globl  ems_filter_offset

        .bss
        .globl  manager_busy
manager_busy:   .skip 1

        .section .note.GNU-stack,"",@progbits
