// What the files of the DOS platform share: the machine routines of machine.S
// and entries.S beyond the PC layer's primitives (pc/machine.h).
#pragma once
#include "pc/machine.h"

extern "C" {
// From the linker script: addresses, not objects.
extern uint8_t interrupt_stack_top[];
extern uint8_t resident_top_paragraphs[];
extern uint8_t kept_top_paragraphs[];
extern uint8_t dos_entries[];
extern uint8_t video_entry[];
extern uint8_t dos_output_entry[];
extern uint8_t fast_console_entry[];
extern uint8_t dos_disk_entry[];
extern uint8_t dos_old_int13[];
extern uint8_t dos_break_entry[];
extern uint8_t dos_critical_entry[];
extern uint8_t dos_intercept_entry[];
extern uint8_t dos_old_int15[];
extern volatile uint8_t keyboard_code;

void dos_interrupt_call(uint32_t routine, Registers* registers);
uint16_t dos_driver_call(uint32_t entry, uint32_t ax_and_count, const uint16_t* words);
// Points chatter's entries at their checks again (entries.S).
void dos_entries_look_again();
}
// Whether the big tables are in a memory manager's (memory_managers.cpp).
extern bool tables_in_manager;
extern "C" {
[[noreturn]] void dos_exit(uint8_t code);
uint32_t platform_interrupt(Registers* registers, uint32_t entry_number);
}

// The common interrupt entries (entries.S): the system's own (Entry), then
// the kit's timer to multiplex (KitEntry), numbered by entry_numbers.h.
constexpr uint8_t kit_first_entry = KIT_FIRST_ENTRY;
static_assert(static_cast<uint8_t>(KitEntry::multiplex) + 1 == KIT_COMMON_ENTRIES);

inline uint16_t code_offset(const void* label) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(label));
}
// An address in our code segment.
inline FarPtr code_address(const void* label) { return FarPtr{code_offset(label), code_segment}; }
FarPtr common_entry_address(uint8_t entry_number);
