/* Memory layout of the DOS program.
 *
 * The file is a small MZ image without relocations, every part stored at
 * its place in memory (the gaps are zeros in the file), but for the code
 * only the tables in expanded memory run, which waits in the start-up room
 * until it is copied over the XMS code's room. In memory, from the
 * PSP up: the data segment (DS = ES = SS = the PSP, objects from offset
 * 100h: constants, .data, .bss, then the stacks), the resident code, and
 * above what is always kept: the start-up room, then the big tables' room
 * in the program's data (section .tables). When a memory manager takes the
 * big tables, going resident keeps everything up to the end of the manager
 * code room (the XMS or the EMS code, whichever runs) and gives the rest
 * back (the code only the tables in DOS memory run, which lies last, too);
 * otherwise everything up to the end of the tables.
 *
 * The start-up room is a buffer that is first used once the program is
 * resident (section .startup_room: the review snapshot when it stays in the
 * program's data, taken before every read). Until then it holds what runs
 * and is read only before the program goes resident or in a second start:
 * the start-up code (section .transient), its texts (.transient_data) and
 * the EMS code, with the far texts above the review snapshot's 8000 bytes.
 * The code segment begins 10h below the resident code, so that the resident
 * code and the start-up code above it are one segment of near calls, and no
 * routine sits at offset 0.
 *
 *   file:    [MZ header 32 bytes][data][zeros: .bss, stacks][resident code][start-up code, texts]
 *   memory:  PSP:0000 PSP   PSP:0100 data, .bss, stacks | resident code | room | tables
 *            (code segment: stacks' end - 10h)   kept with a manager ^   kept without ^
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

header_size = 32;
/* About 1.5 times the deepest use measured in DOSBox (test e2e_stack_depth:
 * main 674, interrupt 564 bytes with chatter of DOS output and the tables
 * moved through a memory manager): room for paths the measuring session does
 * not take, such as interrupts nesting in a disk call or in a real DOS
 * kernel's console output. */
main_stack_size = 1024;
interrupt_stack_size = 848;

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
        SHORT(code_paragraph - 0x10)                    /* CS, relative to PSP+10h */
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

    code_paragraph = stacks_end / 16 - 1;
    code_base = code_paragraph * 16;

    /* Offsets in the code segment from here on. */
    .text 0x10 : AT(header_size + stacks_end - 0x100)
    {
        resident_code_start = .;
        *(.text .text.*)
        . = ALIGN(16);
        /* The manager code room: what the tables in extended memory alone
         * run, stored here, or what the tables in expanded memory alone run,
         * copied over it when they go there (load_expanded_memory_code). */
        manager_code_start = .;
        *(.xms_code .xms_code.*)
        . = ALIGN(16);
        xms_code_end = .;
    }
    /* Runs in the manager code room; stored in the start-up room after the
     * start-up texts. */
    .ems_code manager_code_start : AT(header_size + ems_code_load - 0x100)
    {
        *(.ems_code .ems_code.*)
        . = ALIGN(16);
        ems_code_end = .;
    }
    ems_code_size = ems_code_end - manager_code_start;
    manager_code_end = MAX(xms_code_end, ems_code_end);

    /* What the tables in DOS memory alone run: kept only then. */
    .dos_tables_code manager_code_end : AT(header_size + code_base + manager_code_end - 0x100)
    {
        dos_tables_code_start = .;
        *(.dos_tables_code .dos_tables_code.*)
        . = ALIGN(16);
        resident_code_end = .;
    }
    resident_code_size = resident_code_end - resident_code_start;
    /* The end of what is kept when a manager holds the big tables (a data
     * segment offset). */
    kept_end = code_base + resident_code_end;

    .transient kept_end - code_base : AT(header_size + kept_end - 0x100)
    {
        transient_start = .;
        *(.transient .transient.*)
        . = ALIGN(16);
        transient_end = .;
    }

    /* The start-up texts, addressed through DS like all data, after the
     * start-up code in the room. */
    .transient_data kept_end + SIZEOF(.transient) : AT(header_size + kept_end - 0x100 + SIZEOF(.transient))
    {
        *(.transient_data .transient_data.*)
        . = ALIGN(16);
    }
    startup_size = transient_end - transient_start + SIZEOF(.transient_data);
    startup_data_start = kept_end + SIZEOF(.transient);
    startup_data_end = startup_data_start + SIZEOF(.transient_data);
    /* Where the code only expanded memory's tables run waits (a data segment
     * offset) until they go there. */
    ems_code_load = startup_data_end;

    /* The review snapshot, the start-up code and texts it holds before
     * going resident, and the far texts above them (the fill of the file's
     * last page is loaded, not kept). */
    .room kept_end (NOLOAD) :
    {
        room_start = .;
        *(.startup_room .startup_room.*)
        . = MAX(., far_texts_end);
        . = ALIGN(16);
        room_end = .;
    }

    /* The texts the big tables hold once a manager has them (FAR_TEXT,
     * pc/table.h), above the review snapshot's 8000 bytes of the room:
     * without a manager they stay there, kept with the room. Resident code
     * names them by their address and reads them through the table layer.
     * The file fills its last 512-byte page after them: DOSBox 0.74 loads
     * whole pages, whatever the header says of the last one, and would ask
     * for the rest of the page on top of the memory the header asks for. */
    far_texts_at = kept_end + 8000;
    .far_texts far_texts_at : AT(header_size + far_texts_at - 0x100)
    {
        far_texts_start = .;
        *(.far_texts .far_texts.*)
        far_texts_end = .;
        . += file_fill;
    }

    /* The big tables when no memory manager takes them (cleared by the
     * start-up code). */
    .tables room_end (NOLOAD) :
    {
        tables_start = .;
        *(.tables .tables.*)
        . = ALIGN(16);
        tables_end = .;
    }

    /* crt0.S moves the code to where it runs: here the places are the same. */
    resident_code_load = resident_code_start;

    image_end = header_size + far_texts_end - 0x100;
    file_fill = (512 - image_end % 512) % 512;
    image_file_size = image_end + file_fill;
    /* At least one: with none at all (and no maximum) DOS would load the image
     * at the top of its block, away from the PSP. */
    extra_paragraphs = tables_end >= far_texts_end + file_fill + 16 ?
                       (tables_end - far_texts_end - file_fill) / 16 : 1;
    /* What stays resident (with the PSP), without and with a memory manager. */
    resident_top_paragraphs = tables_end / 16;
    kept_top_paragraphs = (code_base + manager_code_end) / 16;
    /* What DOS allocates at load time, the PSP included. */
    load_paragraphs = (image_file_size - header_size + 0x100) / 16 + extra_paragraphs;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) *(.group) }
}

ASSERT(kept_end + startup_size <= 0x10000 + code_base, "the code does not fit in one 64 KB segment")
ASSERT(tables_end <= 0x10000, "data, stacks, code and tables do not fit in one 64 KB segment")
ASSERT(ems_code_load + ems_code_size <= far_texts_at, "the start-up code reaches into the far texts")
ASSERT(room_start + 8000 <= far_texts_at, "the review snapshot reaches into the far texts")
/* texts_capacity of pc/table.h. */
ASSERT(far_texts_end - far_texts_start <= 4096, "the far texts do not fit their table")
