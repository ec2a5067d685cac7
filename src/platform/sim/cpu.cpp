// The simulated CPU: a thread that runs all system code while the caller
// waits, the table of host routines behind far addresses, and the interrupt
// dispatch through the vector table.
//
// Caller and CPU pass a baton: the caller queues an action and waits; the CPU
// runs actions until it needs input that has not come (a key, a tick) and
// hands the baton back. An action that arrives while the CPU waits inside a
// routine runs right there, as an interrupt would.
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <setjmp.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "pc/interrupt_flags.h"
#include "pc/machine.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

// One per machine. Powering off retires the machine's CPU: its thread,
// parked on its baton (perhaps deep inside a routine waiting for a key), is
// woken and unwound, and nothing of the old machine runs again.
struct Cpu {
    std::mutex mutex;
    std::condition_variable changed;
    bool cpu_turn = false;
    bool retired = false;
    std::deque<std::function<void()>> queue;
    std::thread thread;
};

Cpu* current = nullptr;
thread_local Cpu* mine = nullptr;
bool second_copy = false;
// Input waits under way on the CPU: 1 while it runs an action at the top,
// where nothing of a program waits.
int waits = 0;

std::map<uint32_t, Routine> routines;

Setup machine_setup;

// The long jump target of the program now running on the CPU.
jmp_buf* program_exit = nullptr;

void cpu_main(Cpu* cpu) {
    mine = cpu;
    for (;;) wait_for_input();
}

std::string hex4(uint16_t v) {
    char text[8];
    snprintf(text, sizeof text, "%04X", v);
    return text;
}

std::string where(FarPtr p) { return hex4(p.segment) + ":" + hex4(p.offset); }

// As the deaf path of chatter's entries.
bool pass_on_while_deaf(FarPtr) { return chatter_deaf; }

FarPtr output_call(InterruptBody body, Registers& registers) {
    dos_output_running = true;
    const FarPtr next = body(registers);
    if (!is_null(next)) call_interrupt_routine(next, registers);
    dos_output_running = false;
    return FarPtr{0, 0};
}

} // namespace

bool on_cpu() { return mine != nullptr; }
bool in_second_copy() { return second_copy; }
bool at_dos_prompt() { return on_cpu() && waits == 1; }

void submit(const std::function<void()>& action) {
    if (on_cpu()) {   // a routine on the CPU drives the machine itself
        action();
        return;
    }
    if (!current) sim::power_on();
    Cpu* cpu = current;
    std::unique_lock<std::mutex> lock(cpu->mutex);
    cpu->queue.push_back(action);
    cpu->cpu_turn = true;
    cpu->changed.notify_all();
    cpu->changed.wait(lock, [cpu] { return !cpu->cpu_turn; });
}

void wait_for_input() {
    Cpu* cpu = mine;
    std::function<void()> action;
    {
        std::unique_lock<std::mutex> lock(cpu->mutex);
        if (cpu->queue.empty()) {
            if (second_copy) {
                // Nobody drives a second copy: it would wait for ever.
                sim::add_event("crash \"a second copy waits for input\"");
                fflush(nullptr);
                _exit(255);
            }
            cpu->cpu_turn = false;
            cpu->changed.notify_all();
            cpu->changed.wait(lock, [cpu] { return cpu->retired || (cpu->cpu_turn && !cpu->queue.empty()); });
            if (cpu->retired) {
                lock.unlock();
                pthread_exit(nullptr); // unwinds whatever routine was waiting
            }
        }
        action = std::move(cpu->queue.front());
        cpu->queue.pop_front();
    }
    ++waits;
    action();
    --waits;
}

bool run_as_program(const std::function<void()>& routine) {
    jmp_buf here;
    jmp_buf* outer = program_exit;
    program_exit = &here;
    bool returned = false;
    if (setjmp(here) == 0) {
        routine();
        returned = true;
    }
    program_exit = outer;
    return returned;
}

void end_program_resident() {
    if (!program_exit) {
        sim::add_event("crash \"went resident outside a program\"");
        fflush(nullptr);
        _exit(254);
    }
    longjmp(*program_exit, 1);
}

void mark_second_copy() { second_copy = true; }

void place_routine(FarPtr address, Routine routine) {
    routines[linear(address.segment, address.offset)] = std::move(routine);
}

void place_plain_routine(FarPtr address, std::function<void(Registers&)> routine) {
    place_routine(address, [routine](Registers& r) {
        routine(r);
        return FarPtr{0, 0};
    });
}

Routine entered_as_interrupt(bool answers_in_flags, Routine body) {
    return [answers_in_flags, body](Registers& r) {
        const uint16_t entered = r.flags;
        const FarPtr next = body(r);
        r.flags = flags_returned(answers_in_flags, entered, r.flags);
        return next;
    };
}

bool run_routine_at(FarPtr address, Registers& registers, FarPtr& next) {
    auto it = routines.find(linear(address.segment, address.offset));
    if (it == routines.end()) return false;
    // Copy: a routine may replace itself in the table while it runs.
    Routine body = it->second;
    next = body(registers);
    return true;
}

bool resident_copy_code(FarPtr address) {
    if (!second_copy) return false;
    const uint32_t at = linear(address.segment, address.offset);
    const uint32_t start = linear(first_program_segment, 0);
    return at >= start && at < start + program_paragraphs * 16u;
}

bool has_routine(FarPtr address) {
    return routines.count(linear(address.segment, address.offset)) != 0;
}

// A far call follows the jumps it finds where no routine is placed: a short
// jump (EB) and a far jump (EA), as a hooked driver entry holds.
void far_call(FarPtr address, Registers& registers) {
    for (int jumps = 0; jumps < 8; ++jumps) {
        auto it = routines.find(linear(address.segment, address.offset));
        if (it != routines.end()) {
            it->second(registers);
            return;
        }
        const uint8_t op = read8(linear(address.segment, address.offset));
        const auto at = [&](int i) { return read8(linear(address.segment, static_cast<uint16_t>(address.offset + i))); };
        if (op == 0xEB) {
            address.offset = static_cast<uint16_t>(address.offset + 2 + static_cast<int8_t>(at(1)));
        } else if (op == 0xEA) {
            address = FarPtr{static_cast<uint16_t>(at(1) | at(2) << 8), static_cast<uint16_t>(at(3) | at(4) << 8)};
        } else {
            break;
        }
    }
    sim::add_event("crash \"far call to " + where(address) + " finds no code\"");
}

} // namespace sim::detail

using namespace sim::detail;

// ---- platform.h --------------------------------------------------------------------

void call_interrupt_routine(FarPtr routine, Registers& registers) {
    FarPtr at = routine;
    for (int jumps = 0; jumps < 100; ++jumps) {
        // The resident copy's code runs on its data, in its process.
        FarPtr next{0, 0};
        if (resident_copy_code(at)) {
            next = resident_routine(at, registers);
            if (is_null(next)) return;
            at = next;
            continue;
        }
        if (run_routine_at(at, registers, next)) {
            if (is_null(next)) return;
            at = next;
            continue;
        }
        // xor ax,ax; iret: the quiet routine some programs keep in their data.
        if (far_read8(at.segment, at.offset) == 0x31 &&
            far_read8(at.segment, static_cast<uint16_t>(at.offset + 1)) == 0xC0 &&
            far_read8(at.segment, static_cast<uint16_t>(at.offset + 2)) == 0xCF) {
            registers.ax = 0;
            return;
        }
        if (far_read8(at.segment, at.offset) == 0xCF) return;   // a bare iret
        if (marked_key_routine(at, registers)) return;
        sim::add_event("crash \"interrupt routine at " + where(at) + " is no known code\"");
        return;
    }
    sim::add_event("crash \"interrupt routines jump in a circle\"");
}

void far_call_routine(FarPtr routine, Registers& registers) { far_call(routine, registers); }

void bios_call(uint8_t interrupt_number, Registers& registers) {
    call_interrupt_routine(get_vector(interrupt_number), registers);
}

// The simulated entries look at chatter_deaf at every call.
void entries_look_again() {}

namespace {
Routine entry_body(Entry entry) {
    switch (entry) {
    case Entry::keyboard: return keyboard_entry(keyboard_handler);
    case Entry::print_screen: return print_screen_handler;
    // As the DOS build's filters (entries.S): nothing reaches the bodies
    // while chatter is deaf, only console output reaches DOS's, and DOS
    // carries the call out with dos_output_running set.
    case Entry::video:
        return [](Registers& r) { return pass_on_while_deaf(old_int10) ? old_int10 : int10_hook(r); };
    case Entry::dos_output:
        return [](Registers& r) {
            const uint8_t function = high_byte(r.ax);
            if (function != 0x02 && function != 0x06 && function != 0x09 && function != 0x40)
                return old_int21;
            if (pass_on_while_deaf(old_int21)) return old_int21;
            return output_call(dos_output_hook, r);
        };
    case Entry::fast_console:
        return [](Registers& r) {
            if (dos_output_running || pass_on_while_deaf(old_int29)) return old_int29;
            return output_call(fast_console_hook, r);
        };
    }
    return [](Registers&) { return FarPtr{0, 0}; };
}
} // namespace

FarPtr entry_address(Entry entry) {
    const FarPtr at{static_cast<uint16_t>(entry_offset + 16 * static_cast<uint8_t>(entry)),
                    program_segment()};
    if (has_routine(at)) return at;
    place_routine(at, entered_as_interrupt(answers_in_flags(entry), entry_body(entry)));
    return at;
}

// ---- sim.h ---------------------------------------------------------------------------
namespace sim {

void power_on(const Setup& s) {
    if (current && !on_cpu()) {
        {
            std::lock_guard<std::mutex> lock(current->mutex);
            current->retired = true;
        }
        current->changed.notify_all();
        current->thread.join();
        delete current;
    }
    // (Powered on from the CPU itself, the old thread is this one: it simply
    // stops being the machine's CPU.)
    current = new Cpu;
    mine = nullptr;
    second_copy = false;
    waits = 0;
    if (!shared) {
        void* pages = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE,
                           MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (pages == MAP_FAILED) {
            perror("simulated PC memory");
            _exit(1);
        }
        shared = static_cast<Shared*>(pages);
    }
    memset(shared->memory, 0, sizeof shared->memory);
    shared->milliseconds = 0;
    shared->log_used = 0;
    machine_setup = s;
    routines.clear();
    forget_data_window();
    program_reset();
    bios_install();
    keyboard_install();
    video_install();
    dos_console_install();
    driver_install();
    console_reset();
    files_reset();
    pic_reset();
    dos_reset();
    xms_install();
    ems_install();
    kit_machine_reset();
    kit_fresh_state(); // no program has run on this machine
    current->thread = std::thread(cpu_main, current);
}

const Setup& setup() { return machine_setup; }

void run(const std::function<void()>& routine) {
    // The routine may still be waiting for keys when this returns: the
    // action keeps its own copy.
    submit([routine] {
        if (!run_as_program(routine)) add_event("resident");
    });
}

void install_routine_at(FarPtr address, const std::function<void(Registers&)>& routine) {
    place_plain_routine(address, routine);
}

} // namespace sim
