/* Memory layout of the DOS program.
 *
 * The file is a small MZ image without relocations. In memory, from the PSP
 * up: the data segment (DS = ES = SS = the PSP, objects from offset 100h:
 * constants, .data, .bss, the start-up room, then the stacks), then the
 * resident code. Everything up to the end of the resident code stays
 * resident, and nothing above it is asked for at load time.
 *
 * The start-up room is a buffer that is first used once the program is
 * resident (section .startup_room: the review snapshot, taken before every
 * read). Until then it holds what runs and is read only before the program
 * goes resident or in a second start: the start-up code (section .transient)
 * and its texts (.transient_data). The code segment begins 10h below the
 * room, so that the start-up code and the resident code above the stacks
 * are one segment of near calls, and no routine sits at offset 0.
 *
 * The file holds no .bss: DOS loads the start-up code and texts right after
 * .data, where .bss will be, then the resident code; the start-up code
 * (crt0.S) copies the resident code up above the stacks and itself into the
 * room, and jumps there before .bss is cleared. When .bss is too small to
 * hold the loaded copy below the room, everything is stored at its final
 * place instead (the gaps are zeros in the file) and the copies are copies
 * onto themselves.
 *
 *   file:    [MZ header 32 bytes][data][start-up code, texts][resident code]
 *   memory:  PSP:0000 PSP   PSP:0100 data, .bss, room, stacks   resident code
 *            (code segment: room - 10h)
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

header_size = 32;
/* About 1.5 times the deepest use measured in DOSBox (test e2e_stack_depth:
 * main 658, interrupt 664 bytes with chatter of DOS output): room for paths the
 * measuring session does not take, such as interrupts nesting in a disk call
 * or in a real DOS kernel's console output. */
main_stack_size = 1024;
interrupt_stack_size = 1280;

SECTIONS
{
    /* Built from the layout below; DOS reads it and loads the rest at PSP+10h. */
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                   /* "MZ" */
        SHORT((image_file_size - 1) % 512 + 1)          /* bytes in the last page, 1 to 512 */
        SHORT((image_file_size + 511) / 512)            /* pages of 512 bytes */
        SHORT(0)                                        /* no relocations */
        SHORT(header_size / 16)                         /* header paragraphs */
        SHORT(extra_paragraphs)                         /* memory needed beyond the file */
        SHORT(extra_paragraphs)                         /* and no more, so LH can load it high */
        SHORT(0xFFF0)                                   /* SS = PSP, relative to PSP+10h */
        SHORT(main_stack_top)                           /* SP */
        SHORT(0)                                        /* no checksum */
        SHORT(_start)                                   /* IP */
        SHORT(code_load_offset / 16 - 1 - 0x10)         /* CS where DOS loads the start-up code */
        SHORT(0x1C)                                     /* relocation table (empty) */
        SHORT(0)                                        /* no overlay */
        LONG(0)
    }

    /* Offsets in the data segment are those of the PSP: no object sits below 100h. */
    .data 0x100 : AT(header_size)
    {
        *(.rodata .rodata.*)
        constants_end = .;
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
        . = ALIGN(16);
        bss_end = .;
    }

    /* At least as large as what it holds before going resident. */
    .room (NOLOAD) :
    {
        room_start = .;
        *(.startup_room .startup_room.*)
        . = MAX(., room_start + startup_size);
        . = ALIGN(16);
        room_end = .;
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

    code_paragraph = room_start / 16 - 1;
    code_base = code_paragraph * 16;
    compact = data_end + startup_size + resident_code_size + 512 <= room_start;
    code_load_offset = compact ? data_end : room_start;
    resident_code_load_offset = compact ? data_end + startup_size : stacks_end;

    /* Offsets in the code segment from here on. */
    .transient 0x10 : AT(header_size + code_load_offset - 0x100)
    {
        transient_start = .;
        *(.transient .transient.*)
        . = ALIGN(16);
        transient_end = .;
    }

    /* The start-up texts, addressed through DS like all data, after the
     * start-up code in the room. */
    .transient_data room_start + SIZEOF(.transient) :
        AT(header_size + code_load_offset - 0x100 + SIZEOF(.transient))
    {
        *(.transient_data .transient_data.*)
        . = ALIGN(16);
    }
    startup_size = SIZEOF(.transient) + SIZEOF(.transient_data);
    startup_data_start = room_start + SIZEOF(.transient);
    startup_data_end = room_start + startup_size;

    .text stacks_end - code_base : AT(header_size + resident_code_load_offset - 0x100)
    {
        resident_code_start = .;
        *(.text .text.*)
        . = ALIGN(16);
        resident_code_end = .;
        /* The file fills its last 512-byte page: DOSBox 0.74 loads whole
         * pages, whatever the header says of the last one, and would ask
         * for the rest of the page on top of the memory the header asks
         * for. The fill is loaded below the start-up room, and not copied. */
        . += file_fill;
    }
    resident_code_size = resident_code_end - resident_code_start;
    file_fill = (512 - (header_size + resident_code_load_offset - 0x100 + resident_code_size) % 512) % 512;
    /* Where crt0.S finds the loaded resident code, in the start-up code's segment. */
    resident_code_load = resident_code_load_offset - code_load_offset + 0x10;

    image_file_size = header_size + resident_code_load_offset - 0x100 + resident_code_size + file_fill;
    /* At least one: with none at all (and no maximum) DOS would load the image
     * at the top of its block, away from the PSP. */
    extra_paragraphs = stacks_end >= resident_code_load_offset + file_fill + 16 ?
                       (stacks_end - resident_code_load_offset - file_fill) / 16 : 1;
    resident_top_paragraphs = code_paragraph + resident_code_end / 16;
    /* What DOS allocates at load time, the PSP included. */
    load_paragraphs = (image_file_size - header_size + 0x100) / 16 + extra_paragraphs;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}

ASSERT(resident_code_end <= 0x10000, "the code does not fit in one 64 KB segment")
ASSERT(stacks_end < 0x10000, "data, .bss and stacks do not fit in one 64 KB segment")
ASSERT(startup_size <= room_end - room_start, "the start-up code does not fit its room")
