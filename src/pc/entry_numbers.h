// The numbers of the interrupt entries that take the DOS build's common path
// (entries.S), written once for C++ (Entry, KitEntry, the handler table of
// platform/dos) and for the assembly, which lays the entries out
// ENTRY_SPACING bytes apart in this order. Plain #defines, so that the
// assembler's preprocessor reads them too.
#pragma once

// The system's own (Entry).
#define ENTRY_KEYBOARD 0
#define ENTRY_PRINT_SCREEN 1
#define ENTRY_VIDEO 2
#define ENTRY_DOS_OUTPUT 3
#define ENTRY_FAST_CONSOLE 4
// Then the kit's timer to multiplex (KitEntry), in KitEntry's order.
#define KIT_FIRST_ENTRY 5
#define KIT_COMMON_ENTRIES 4
#define COMMON_ENTRY_COUNT (KIT_FIRST_ENTRY + KIT_COMMON_ENTRIES)

#define ENTRY_SPACING 8
