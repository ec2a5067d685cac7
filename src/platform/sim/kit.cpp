// The machine under the resident kit, as the simulated PC gives it: where the
// kit's entries lie in the program's code, the small entries of its own (the
// disk count, the keyboard intercept, Ctrl+Break, critical errors), and the
// primitives the kit's policy (src/pc) runs on.
#include "pc/interrupt_flags.h"
#include "pc/machine.h"
#include "platform/sim/machine.h"

extern "C" {
// Runs need no stack of their own here: the host stack serves every context,
// and this only names the main stack.
uint8_t main_stack_top[4];
volatile uint8_t disk_busy = 0;
volatile uint8_t manager_busy = 0;
volatile uint8_t keyboard_depth = 0;
}

namespace sim::detail {

namespace {

// What the disk and intercept entries go on to.
uint32_t old_int13 = 0;
uint32_t old_int15 = 0;

Routine body_of(KitEntry entry) {
    switch (entry) {
    case KitEntry::timer: return kit_timer;
    case KitEntry::keyboard_services: return kit_keyboard_services;
    case KitEntry::idle: return kit_idle;
    case KitEntry::multiplex: return kit_multiplex;
    case KitEntry::disk:
        return [](Registers& r) {
            disk_busy = static_cast<uint8_t>(disk_busy + 1);
            call_interrupt_routine(unpacked(old_int13), r);
            disk_busy = static_cast<uint8_t>(disk_busy - 1);
            return FarPtr{0, 0};
        };
    // Inside the system's keyboard handlers the BIOS is handed the scan
    // code read when the outermost began, whatever port 60h shows by then.
    case KitEntry::intercept:
        return [](Registers& r) {
            if (high_byte(r.ax) == 0x4F)
                r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | intercepted_scan_code(low_byte(r.ax)));
            return unpacked(old_int15);
        };
    case KitEntry::ctrl_break: return [](Registers&) { return FarPtr{0, 0}; };
    case KitEntry::critical_error:
        return [](Registers& r) {
            r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | 3); // fail the call
            return FarPtr{0, 0};
        };
    }
    return [](Registers&) { return FarPtr{0, 0}; };
}

} // namespace

void kit_machine_reset() {
    old_int13 = old_int15 = 0;
    disk_busy = 0;
    manager_busy = 0;
    keyboard_depth = 0;
}

} // namespace sim::detail

using namespace sim::detail;

// ---- pc/machine.h --------------------------------------------------------------------

uint32_t kit_entry_vector(KitEntry entry) {
    const FarPtr at{static_cast<uint16_t>(kit_offset + 16 * static_cast<uint8_t>(entry)), code_segment};
    if (!has_routine(at)) place_routine(at, entered_as_interrupt(answers_in_flags(entry), body_of(entry)));
    return packed(at);
}

void chain_kit_entry(KitEntry entry, uint32_t previous) {
    (entry == KitEntry::disk ? old_int13 : old_int15) = previous;
}

uint16_t stopped_stack_segment(const Registers&) { return foreground_stack_segment(); }

// Only one routine runs at a time on the simulated CPU, and interrupts come
// only while it waits for input: there is nothing to hold off.
uint16_t interrupts_off() { return 0x0200; }
void restore_interrupts(uint16_t) {}
void enable_interrupts() {}

void run_on_stack(void (*routine)(uint32_t), uint8_t*, uint32_t argument) { routine(argument); }

void wait_for_interrupt() { wait_for_input(); }

// DOS ends the program by a long jump back to its start (run_as_program),
// outside any interrupt routine of the machine.
void keep_resident(uint16_t paragraphs) {
    Registers r{};
    r.ax = 0x3100;
    r.dx = paragraphs;
    bios_call(0x21, r);
    if (!(r.flags & carry_flag)) end_program_resident();
}

// The other copy's objects are the same host objects in its process.
void copy_from_copy(void* destination, uint16_t, const void* object, uint16_t count) {
    resident_read(destination, object, count);
}
