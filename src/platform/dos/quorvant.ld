/* Memory layout of the DOS program.
 *
 * The file is a small MZ image without relocations whose entry is CS = PSP,
 * IP = 100h, so the code is addressed exactly as in a .COM file, but the file
 * may be longer than 64 KB. The code segment is the PSP; the data segment
 * (DS = ES = SS) starts at the first paragraph after the code, set up by
 * crt0.S. Everything but .text lives in the data segment: constants, jump
 * tables and strings are read through DS.
 *
 *   file:    [MZ header 32 bytes][code][data]
 *   memory:  PSP:0000 PSP   PSP:0100 code   DATA:0010 data, .bss, stacks
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

header_size = 32;
main_stack_size = 2048;
interrupt_stack_size = 1536;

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
        SHORT(0xFFFF)                                   /* as much as DOS gives */
        SHORT(data_paragraph - 0x10)                    /* SS, relative to PSP+10h */
        SHORT(main_stack_top)                           /* SP */
        SHORT(0)                                        /* no checksum */
        SHORT(0x100)                                    /* IP */
        SHORT(0xFFF0)                                   /* CS = PSP, as in a .COM */
        SHORT(0x1C)                                     /* relocation table (empty) */
        SHORT(0)                                        /* no overlay */
        LONG(0)
    }

    .text 0x100 : AT(header_size)
    {
        *(.start)
        *(.text .text.*)
        . = ALIGN(16);
        code_end = .;
    }

    /* Offsets in the data segment start at 10h so that no object sits at 0. */
    data_paragraph = code_end / 16;
    data_file_start = header_size + code_end - 0x100;

    .data 0x10 : AT(data_file_start + 0x10)
    {
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
        init_array_start = .;
        KEEP(*(.init_array .init_array.* .ctors .ctors.*))
        init_array_end = .;
        . = ALIGN(2);
        data_end = .;
    }
    image_file_size = data_file_start + data_end;

    .bss (NOLOAD) : AT(image_file_size)
    {
        bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        bss_end = .;
    }

    /* The stacks are not cleared by the start-up code: it runs on one of them. */
    .stacks (NOLOAD) : AT(image_file_size + SIZEOF(.bss))
    {
        . += interrupt_stack_size;
        interrupt_stack_top = .;
        . += main_stack_size;
        main_stack_top = .;
        . = ALIGN(16);
        stacks_end = .;
    }

    extra_paragraphs = (stacks_end - data_end + 15) / 16;
    resident_top_paragraphs = data_paragraph + stacks_end / 16;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}

ASSERT(code_end <= 0x10000, "the code does not fit in one 64 KB segment")
ASSERT(stacks_end < 0x10000, "data, .bss and stacks do not fit in one 64 KB segment")
