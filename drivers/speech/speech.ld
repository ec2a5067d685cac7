/* Memory layout of SPEECH.COM.
 *
 * The file is a 32-byte MZ header without relocations, then the code as a
 * .COM would have it: entry CS = SS = PSP, IP = 100h, DS = ES = PSP. DOS
 * loads a file that starts with "MZ" as an EXE whatever its name, and gives
 * an EXE only what its header asks for. A plain .COM gets at least 64 KB and
 * as much as the largest free block, so a high-first load (LH) never finds an
 * upper memory block big enough and lands low; asking for no more than the
 * installer uses lets it go high.
 *
 *   file:    [MZ header][resident part][installer]
 *   memory:  PSP:0000 PSP | PSP:0100 resident part | installer, with the
 *            output ring laid over it up to resident_end | stack
 *
 * The stack lies above both the installer and the ring, so that nothing the
 * installer does, nor a timer tick during it, can overwrite the other. Only
 * the installer runs on it; once resident the driver runs on its callers'
 * stacks, and INT 21h AH=31h gives this memory back.
 */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

header_size = 32;
install_stack_size = 512;

SECTIONS
{
    .header 0 : AT(0)
    {
        SHORT(0x5A4D)                                   /* "MZ" */
        SHORT(image_file_size % 512)                    /* bytes in the last page */
        SHORT((image_file_size + 511) / 512)            /* pages of 512 bytes */
        SHORT(0)                                        /* no relocations */
        SHORT(header_size / 16)                         /* header paragraphs */
        SHORT(extra_paragraphs)                         /* memory needed beyond the file */
        SHORT(extra_paragraphs)                         /* and no more */
        SHORT(0xFFF0)                                   /* SS = PSP */
        SHORT(stack_top)                                /* SP */
        SHORT(0)                                        /* no checksum */
        SHORT(0x100)                                    /* IP */
        SHORT(0xFFF0)                                   /* CS = PSP, as in a .COM */
        SHORT(0x1C)                                     /* relocation table (empty) */
        SHORT(0)                                        /* no overlay */
        LONG(0)
    }

    .text 0x100 : AT(header_size)
    {
        *(.text .text.* .data .data.* .rodata .rodata.* .bss .bss.* COMMON)
        file_end = .;
    }
    image_file_size = header_size + file_end - 0x100;

    /* DOS loads the image at PSP:0100 and rounds it up to whole paragraphs;
     * what it gives beyond is counted from there. */
    loaded_end = ALIGN(file_end, 16);
    stack_top = ALIGN(MAX(loaded_end, resident_end) + install_stack_size, 16);
    extra_paragraphs = (stack_top - loaded_end) / 16;

    /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}

ASSERT(stack_top < 0x10000, "the driver does not fit in one 64 KB segment")
