// Start-up of the DOS program: the resident code and the start-up code moved
// to their places (see quorvant.ld), a cleared .bss, the stacks painted, then
// quorvant_main(), whose result is the exit code.
//
// DOS enters with DS = ES = PSP, SS:SP on the main stack and CS at the code
// segment: the file holds every part at its place.
        .code16
        .set    stack_paint, 0xA5
        .weak   private_stack

        .section .transient, "ax"
        .globl _start
_start:
        cli
        movw    %es, %bx
        movw    %bx, %ss
        movl    $main_stack_top, %esp
        sti
        cld
        // The resident code above the stacks, then this code and its texts
        // into the start-up room: copies onto themselves while the file
        // holds every part at its place (quorvant.ld).
        movw    %cs, %ax
        movw    %ax, %ds
        movw    $code_paragraph, %ax
        addw    %bx, %ax
        movw    %ax, %es
        movw    $resident_code_load, %si
        movw    $resident_code_start, %di
        movw    $resident_code_size, %cx
        rep movsb
        movw    $transient_start, %si
        movw    %si, %di
        movw    $startup_size, %cx
        rep movsb
        pushw   %es
        pushw   $1f
        lretw
1:      movw    %bx, %ds
        movw    %bx, %es
        movw    %bx, %cs:code_data_segment
        movw    $bss_start, %di
        movw    $bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        // The big tables' room in our data, above the start-up room.
        movw    $tables_start, %di
        movw    $tables_end, %cx
        subw    %di, %cx
        rep stosb
        movw    %bx, psp_segment
        movw    %bx, data_segment
        movw    %cs, code_segment
        // The stacks carry a pattern, so that how deep each has been is
        // seen in memory afterwards (below the main stack's top: in use).
        movb    $stack_paint, %al
        movw    $interrupt_stack_bottom, %di
        movw    $main_stack_top - 16, %cx
        subw    %di, %cx
        rep stosb
        movw    $private_stack, %di      // the core's, 2048 bytes
        testw   %di, %di
        jz      2f
        movw    $2048, %cx
        rep stosb
2:      // Constructors of static objects, should any exist.
        movl    $init_array_start, %esi
3:      cmpl    $init_array_end, %esi
        jae     4f
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     3b
4:      calll   quorvant_main
        movb    $0x4C, %ah
        int     $0x21

// The data segment, where interrupt entries find it before DS is loaded.
        .text
        .globl  code_data_segment
code_data_segment:
        .word   0

        .bss
        .globl  psp_segment, data_segment, code_segment
        .p2align 1
psp_segment:    .skip 2
data_segment:   .skip 2
code_segment:   .skip 2

        .section .note.GNU-stack,"",@progbits
