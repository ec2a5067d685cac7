// Start-up of the DOS program: segments, a cleared .bss, the main stack, then
// quorvant_main(), whose result is the exit code.
//
// DOS enters with CS = PSP, IP = 100h (see quorvant.ld) and SS:SP already on
// the main stack in the data segment.
        .code16
        .section .start, "ax"
        .globl _start
_start:
        cli
        movw    %cs, %ax
        movw    $data_paragraph, %bx
        addw    %ax, %bx
        movw    %bx, %ss
        movl    $main_stack_top, %esp
        sti
        movw    %bx, %ds
        movw    %bx, %es
        movw    %bx, %cs:code_data_segment
        cld
        movw    $bss_start, %di
        movw    $bss_end, %cx
        subw    %di, %cx
        xorb    %al, %al
        rep stosb
        movw    %cs, psp_segment
        movw    %bx, data_segment
        // Constructors of static objects, should any exist.
        movl    $init_array_start, %esi
1:      cmpl    $init_array_end, %esi
        jae     2f
        pushl   %esi
        calll   *(%esi)
        popl    %esi
        addl    $4, %esi
        jmp     1b
2:      calll   _Z13quorvant_mainv
        movb    $0x4C, %ah
        int     $0x21

// The data segment, where interrupt entries find it before DS is loaded.
        .globl  code_data_segment
code_data_segment:
        .word   0

        .bss
        .globl  psp_segment, data_segment
        .p2align 1
psp_segment:    .skip 2
data_segment:   .skip 2

        .section .note.GNU-stack,"",@progbits
