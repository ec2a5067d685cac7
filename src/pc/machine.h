// The machine primitives the PC layer is built on, and the kit bodies the
// machine enters. Each platform gives these: platform/dos from real mode (a
// few assembly routines and the start-up code), platform/sim from the
// simulated PC. Everything above them (the kit's policy, the console on BIOS
// calls) is the same code in both builds.
#pragma once
#include "pc/platform.h"

// A far address packed as the vector table holds it: offset in the low word.
inline uint32_t packed(FarPtr p) { return p.offset | static_cast<uint32_t>(p.segment) << 16; }
inline FarPtr unpacked(uint32_t v) {
    return FarPtr{static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)};
}

extern "C" {
// The program's PSP, and where its code and data lie.
extern uint16_t psp_segment;
extern uint16_t data_segment;
extern uint16_t code_segment;
// The top of the stack the program started on (pop-ups run there).
extern uint8_t main_stack_top[];
// Disk calls (INT 13h) under way; the kit's disk entry counts them.
extern volatile uint8_t disk_busy;
// Calls of another program inside a memory manager through our guards
// (platform.h: xms_guarded_entry, ems_guarded_filter): nothing starts during one.
extern volatile uint8_t manager_busy;
// Keyboard interrupts in our handler now: nothing starts inside one, whose
// BIOS handler may allow interrupts before it ends its own (its keys would
// wait until the run is over: a pop-up or review mode would hear none).
extern volatile uint8_t keyboard_depth;

// The flags before, with interrupts held off.
uint16_t interrupts_off();
void restore_interrupts(uint16_t flags);
void enable_interrupts();
void port_write(uint16_t port, uint8_t value);
uint32_t read_vector(uint8_t number);
void write_vector(uint8_t number, uint32_t routine);
// routine(argument) with the stack at `stack_top` (null: the current stack).
void run_on_stack(void (*routine)(uint32_t), uint8_t* stack_top, uint32_t argument);
// DOS's keep (INT 21h function 31h): ends the program, keeping `paragraphs`
// of its memory. Comes back only when DOS refuses.
void keep_resident(uint16_t paragraphs);
}

// The kit's entries: where each hooked vector points while it is the kit's,
// and the Ctrl+Break and critical-error routines of its runs.
enum class KitEntry : uint8_t {
    timer,
    keyboard_services,
    idle,
    multiplex,
    disk,
    intercept,
    ctrl_break,
    critical_error,
};
uint32_t kit_entry_vector(KitEntry entry);
// The disk and intercept entries are small and go on through a vector of
// their own, which this sets.
void chain_kit_entry(KitEntry entry, uint32_t previous);
// The stack segment of the program that the interrupt whose registers these
// are stopped, as its entry found it.
uint16_t stopped_stack_segment(const Registers& registers);
// Waits for the next interrupt in a loop that polls (a key wait). A real
// processor needs nothing: interrupts come while it polls.
void wait_for_interrupt();
// `count` bytes of what `object` (an object of this program) holds in the
// copy of the program whose data lie at `segment`.
void copy_from_copy(void* destination, uint16_t segment, const void* object, uint16_t count);

// ---- entered by the machine ------------------------------------------------------
// Bodies of the kit's entries timer to multiplex (the disk, intercept,
// Ctrl+Break and critical-error entries are the machine's alone).
FarPtr kit_timer(Registers& registers);
FarPtr kit_keyboard_services(Registers& registers);
FarPtr kit_idle(Registers& registers);
FarPtr kit_multiplex(Registers& registers);
// What the kit holds in a program freshly loaded: nothing resident, no slot,
// no request. A DOS program's data start so; a second copy in the simulated
// PC, which begins as a snapshot of the resident one, is given it.
void kit_fresh_state();

