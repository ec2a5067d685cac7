// What the files of the DOS platform share: the machine routines of machine.S
// and entries.S, and the kit's interrupt bodies.
#pragma once
#include "platform/platform.h"

extern "C" {
// Set by the start-up code.
extern uint16_t psp_segment;
extern uint16_t data_segment;
extern uint16_t code_segment;
// From the linker script: addresses, not objects.
extern uint8_t main_stack_top[];
extern uint8_t interrupt_stack_top[];
extern uint8_t resident_top_paragraphs[];
extern uint8_t dos_entries[];
extern uint8_t dos_output_entry[];
extern uint8_t fast_console_entry[];
extern uint8_t dos_disk_entry[];
extern uint8_t dos_old_int13[];
extern uint8_t dos_break_entry[];
extern uint8_t dos_critical_entry[];
extern uint8_t dos_intercept_entry[];
extern uint8_t dos_old_int15[];
extern volatile uint8_t disk_busy;
extern volatile uint8_t keyboard_depth;
extern volatile uint8_t keyboard_code;

void dos_port_write(uint16_t port, uint8_t value);
uint16_t dos_interrupts_off();
void dos_restore_flags(uint16_t flags);
void dos_enable_interrupts();
uint32_t dos_get_vector(uint8_t number);
void dos_set_vector(uint8_t number, uint32_t routine);
void dos_interrupt_call(uint32_t routine, Registers* registers);
void dos_driver_call(uint32_t entry, uint32_t ax_and_count, const uint16_t* words);
void dos_run_on_stack(void (*routine)(uint32_t), uint32_t stack_top, uint32_t argument);
void dos_keep(uint16_t paragraphs);
[[noreturn]] void dos_exit(uint8_t code);
uint32_t platform_interrupt(Registers* registers, uint32_t entry_number);
}

// Interrupt entries beyond the system's own three (Entry): the kit's.
enum KitEntry : uint8_t {
    kit_timer_entry = 5,
    kit_keyboard_entry,
    kit_keyboard_services_entry,
    kit_idle_entry,
    kit_multiplex_entry,
};

inline uint32_t packed(FarPtr p) { return p.offset | static_cast<uint32_t>(p.segment) << 16; }
inline FarPtr unpacked(uint32_t v) {
    return FarPtr{static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)};
}
inline uint16_t code_offset(const void* label) {
    return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(label));
}
// An address in our code segment.
inline FarPtr code_address(const void* label) { return FarPtr{code_offset(label), code_segment}; }
FarPtr kit_entry_address(uint8_t entry_number);

// Bodies of the kit's interrupt entries (kit.cpp).
FarPtr kit_timer(Registers& registers);
FarPtr kit_keyboard(Registers& registers);
FarPtr kit_keyboard_services(Registers& registers);
FarPtr kit_idle(Registers& registers);
FarPtr kit_multiplex(Registers& registers);

constexpr uint16_t zero_flag = 0x40;
constexpr uint16_t carry_flag = 0x01;
