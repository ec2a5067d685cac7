/* Memory layout of the DOS program.
 *
 * The file is a small MZ image without relocations. In memory, from the PSP
 * up: the data segment (DS = ES = SS = the PSP, objects from offset 100h:
 * constants, .data, .bss, then the stacks), then the code segment (near calls
 * only): the resident code first, then the code that runs only before the
 * program goes resident or in a second start (section .transient). Everything
 * below the transient code stays resident; the rest goes back to DOS.
 *
 * The file holds no .bss: the code follows .data in the file and the start-up
 * code (crt0.S) moves it up to its place above the stacks before .bss is
 * cleared. When .bss is too small for the code to be loaded below the stacks,
 * the code is stored at its final place instead (the gap is zeros in the file)
 * and the move copies it onto itself.
 *
 *   file:    [MZ header 32 bytes][data][code]
 *   memory:  PSP:0000 PSP   PSP:0100 data, .bss, stacks   CODE:0010 code
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

header_size = 32;
/* About twice the deepest use measured in DOSBox (test e2e_stack_depth: main
 * 676, interrupt 626 bytes): room for paths the measuring session does not
 * take, such as interrupts nesting in a disk call. */
main_stack_size = 1280;
interrupt_stack_size = 1280;

SECTIONS
{
    /* Built from the layout below; DOS reads it and loads the rest at PSP+10h. */
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                   /* "MZ" */
        SHORT(image_file_size % 512)                    /* bytes in the last page */
        SHORT((image_file_size + 511) / 512)            /* pages of 512 bytes */
        SHORT(0)                                        /* no relocations */
        SHORT(header_size / 16)                         /* header paragraphs */
        SHORT(extra_paragraphs)                         /* memory needed beyond the file */
        SHORT(extra_paragraphs)                         /* and no more, so LH can load it high */
        SHORT(0xFFF0)                                   /* SS = PSP, relative to PSP+10h */
        SHORT(main_stack_top)                           /* SP */
        SHORT(0)                                        /* no checksum */
        SHORT(_start)                                   /* IP */
        SHORT(code_load_paragraph - 0x10)               /* CS where DOS loads the code */
        SHORT(0x1C)                                     /* relocation table (empty) */
        SHORT(0)                                        /* no overlay */
        LONG(0)
    }

    /* Offsets in the data segment are those of the PSP: no object sits below 100h. */
    .data 0x100 : AT(header_size)
    {
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
        init_array_start = .;
        KEEP(*(.init_array .init_array.* .ctors .ctors.*))
        init_array_end = .;
        . = ALIGN(16);
        data_end = .;
    }

    .bss (NOLOAD) :
    {
        bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        bss_end = .;
    }

    /* The stacks are not cleared by the start-up code: it runs on one of them. */
    .stacks (NOLOAD) :
    {
        interrupt_stack_bottom = .;
        . += interrupt_stack_size;
        interrupt_stack_top = .;
        main_stack_bottom = .;
        . += main_stack_size;
        main_stack_top = .;
        . = ALIGN(16);
        stacks_end = .;
    }

    /* The code segment starts 10h below the stacks' end, so that no routine
     * sits at offset 0. */
    code_paragraph = stacks_end / 16 - 1;
    code_load_offset = (data_end + code_size <= bss_end) ? data_end : stacks_end;
    code_load_paragraph = code_load_offset / 16 - 1;

    .text 0x10 : AT(header_size + code_load_offset - 0x100)
    {
        *(.text .text.*)
        . = ALIGN(16);
        resident_code_end = .;
        *(.transient .transient.*)
        . = ALIGN(16);
        code_end = .;
    }
    code_size = code_end - 0x10;

    image_file_size = header_size + code_load_offset - 0x100 + code_size;
    /* At least one: with none at all (and no maximum) DOS would load the image
     * at the top of its block, away from the PSP. */
    extra_paragraphs = MAX((stacks_end - code_load_offset) / 16, 1);
    resident_top_paragraphs = code_paragraph + resident_code_end / 16;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}

ASSERT(code_end <= 0x10000, "the code does not fit in one 64 KB segment")
ASSERT(stacks_end < 0x10000, "data, .bss and stacks do not fit in one 64 KB segment")
