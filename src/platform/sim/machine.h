// The inside of the simulated PC, shared by its device files. Nothing outside
// src/platform/sim includes this.
#pragma once
#include <functional>
#include <stdint.h>
#include <string>

#include "pc/platform.h"
#include "platform/sim/sim.h"

namespace sim::detail {

// ---- fixed places in the simulated memory -------------------------------------
constexpr uint16_t bios_data = 0x0040;
constexpr uint16_t bios_code = 0xF000;
constexpr uint16_t driver_segment = 0x0800;
constexpr uint16_t driver_offset = 0x0010;
constexpr uint16_t driver_key_offset = 0x0100;
constexpr uint16_t foreground_segment = 0x5000;   // a foreground program's data
constexpr uint16_t first_program_segment = 0x1000;
constexpr uint16_t second_program_segment = 0x2000;
constexpr uint16_t program_paragraphs = 0x0A00;
// Inside the program's segment: its code (entries, kit handlers), the window
// through which its host data is seen, and its stack.
constexpr uint16_t entry_offset = 0x0100;
constexpr uint16_t kit_offset = 0x0200;
constexpr uint16_t window_start = 0x2000;
constexpr uint16_t window_end = 0x8000;
constexpr uint16_t stack_top = 0x9000;

constexpr uint32_t memory_size = 0x100000;

// ---- memory ---------------------------------------------------------------------
uint32_t linear(uint16_t segment, uint16_t offset);
uint8_t read8(uint32_t address);
void write8(uint32_t address, uint8_t value);
uint16_t read16(uint32_t address);
void write16(uint32_t address, uint16_t value);
inline uint8_t bda8(uint16_t offset) { return read8(linear(bios_data, offset)); }
inline uint16_t bda16(uint16_t offset) { return read16(linear(bios_data, offset)); }
inline void set_bda8(uint16_t offset, uint8_t v) { write8(linear(bios_data, offset), v); }
inline void set_bda16(uint16_t offset, uint16_t v) { write16(linear(bios_data, offset), v); }
void forget_data_window();
// Before a call into another copy's process: the program's objects reached
// through far addresses are copied into the memory that process sees; after
// it, whatever that process wrote there comes back.
void publish_data_window();
void absorb_data_window();

// Memory every copy of the program sees, kept in pages shared with forked copies.
// A program DOS keeps resident: its PSP and the paragraphs kept.
struct KeptBlock {
    uint16_t psp;
    uint16_t paragraphs;
};
constexpr int kept_blocks = 4;
constexpr uint32_t extended_size = 1u << 20;
constexpr uint32_t expanded_size = 1u << 20;
struct Shared {
    uint8_t memory[memory_size];
    // Behind the memory managers: extended memory (XMS) and the expanded
    // memory's pages (EMS).
    uint8_t extended[extended_size];
    uint8_t expanded[expanded_size];
    KeptBlock kept[kept_blocks];
    uint32_t milliseconds;
    uint32_t log_used;
    char log[8u << 20];
};
extern Shared* shared;

// ---- host routines at far addresses -----------------------------------------------
// A routine returns where the interrupt continues (null: return from it).
using Routine = std::function<FarPtr(Registers&)>;
void place_routine(FarPtr address, Routine routine);
void place_plain_routine(FarPtr address, std::function<void(Registers&)> routine);
bool has_routine(FarPtr address);
// A body behind one of our interrupt entries, wrapped as the DOS build's
// common entry treats it: the body's status flags reach the caller only
// where the entry answers in its flags.
Routine entered_as_interrupt(bool answers_in_flags, Routine body);
// Calls what lies at a far address, as a far call (the speech driver).
void far_call(FarPtr address, Registers& registers);

// ---- the CPU --------------------------------------------------------------------------
bool on_cpu();
// Runs an action on the CPU and returns once it waits for input again.
void submit(const std::function<void()>& action);
// On the CPU: runs the next input action, handing the baton back to the
// caller first when there is none yet.
void wait_for_input();
// Runs a routine as the program's code: DoTsrInit ends it by a long jump.
// Returns false when it ended that way.
bool run_as_program(const std::function<void()>& routine);
[[noreturn]] void end_program_resident();
bool in_second_copy();
// Whether the CPU runs an action at the DOS prompt, with no program waiting.
bool at_dos_prompt();
// Runs the one routine at a far address; false when none lies there. `next`
// is where the interrupt goes on (null: return from it).
bool run_routine_at(FarPtr address, Registers& registers, FarPtr& next);
// Whether a far address lies in the code of the resident copy while this is
// a second copy: such a routine runs in the resident copy's process.
bool resident_copy_code(FarPtr address);
// A second copy's requests to the resident copy, which runs in the process
// that started it: the bytes of one of its objects, or one routine of its
// code run on the registers given.
void resident_read(void* destination, const void* object, uint16_t count);
FarPtr resident_routine(FarPtr address, Registers& registers);

// ---- devices ----------------------------------------------------------------------------
void bios_install();   // vectors and BIOS data area of a fresh machine
FarPtr bios_address(uint8_t n);
void video_install();
void video_set_mode(uint8_t mode);
uint16_t video_segment();
uint16_t page_size();
void set_page_size();
void video_interrupt(Registers& r);
void dos_console_install();
void keyboard_install();
void hardware_key(uint8_t code);   // one keyboard interrupt
void driver_install();
bool marked_key_routine(FarPtr at, Registers& registers);
// The console's state as a program starts with it, and nothing noted.
void console_reset();
// Notes a BIOS video call for the console lines (before it is carried out).
void note_console_line(const Registers& registers);
void files_reset();
void kit_machine_reset();
// The interrupt controller: an interrupt request line raised (0 timer, 1
// keyboard) enters its vector and stays in service until its end of interrupt.
void pic_reset();
// The memory managers, each as its Setup asks (nothing when not asked for).
void xms_install();
void ems_install();
// At every timer tick and keyboard interrupt, as the foreground program
// would see them: the check of its EMS pages.
void ems_interrupt_check();
void raise_irq(uint8_t line);
// A device's request, taken once the routine in service (if any) returns;
// withdrawn, it is not taken at all.
void request_irq(uint8_t line);
void withdraw_irq(uint8_t line);
// Takes the requests made, each when its line is free.
void take_irq_requests();
// The keyboard controller: time passing lets it move on to its next byte.
void keyboard_time_passed();
// The system's keyboard handlers (entries keyboard and kit keyboard) read
// port 60h once, in the outermost; the inner ones and the BIOS, through the
// keyboard intercept, get that code, as the DOS build's entries give it.
Routine keyboard_entry(InterruptBody body);
uint8_t intercepted_scan_code(uint8_t bios_code);
// DOS's process services (INT 21h functions beyond the console's).
void dos_reset();
void dos_process_services(Registers& r);
void dos_start_program(uint16_t psp);
void dos_end_program();
// DOS's console input waiting for a key: an idle call (INT 28h) with InDOS raised.
void dos_idle_call();
// The stack segment of the program an interrupt stopped, for the entries.
uint16_t foreground_stack_segment();
// Every INT 21h call, first: a call made while a stopped one still needs
// DOS's stack (set_dos_call_ending) crashes the machine.
void dos_call_entered(uint8_t function);
// The full-screen program (sim.h) takes its keys and counts its clock.
void full_screen_keys();
void full_screen_tick();
bool program_kept();
void program_reset();
void advance_time(uint32_t milliseconds);

// A memory manager's calls as the tests watch them (the XMS driver, the EMS
// manager): one made while another is inside it crashes the machine, and a
// test may run something inside the next one.
struct ManagerCalls {
    const char* whose; // "XMS driver", "EMS manager"
    int depth = 0;
    std::function<void()> during_next;

    void reset() {
        depth = 0;
        during_next = nullptr;
    }
    void enter(Registers& r, void (*carry_out)(Registers&)) {
        if (++depth > 1) sim::add_event(std::string("crash \"") + whose + " entered again from inside a call\"");
        if (during_next) {
            const std::function<void()> during = during_next;
            during_next = nullptr;
            during();
        }
        carry_out(r);
        --depth;
    }
};

} // namespace sim::detail
