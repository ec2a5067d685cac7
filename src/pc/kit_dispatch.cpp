// The resident kit's interrupt side: its bodies for the timer, the keyboard
// services, DOS's idle call and the multiplex, the keys it takes from the
// system's keyboard handler, and the dispatch that decides at each of them
// what may run.
//
// Runs and where they may start:
//   tick routine    every timer tick, at interrupt level;
//   pop-up          hot key or request, when DOS is safe and nothing else runs;
//   background      when DOS is safe and the pending query says so; inside a
//                   pop-up only while it waits for a key;
//   user call       on request, never inside a background run;
//   release         when DOS is safe and nothing runs.
// Pop-ups and background runs see our PSP and DTA, and our Ctrl+Break and
// critical-error handlers, for as long as they run.
#include "pc/bios_data.h"
#include "pc/kit_state.h"
#include "pc/table.h"

// The sources (From, below) a background run has started from, for a check to
// read out of the resident copy (DOSCHECK /D): which of DOS's idle call and
// our own key wait a DOS gives.
constinit volatile uint8_t background_paths = 0;

namespace kit_detail {

constinit KitState kit = {};
constinit Registers kit_registers = {};

namespace {

// Ctrl+Alt+P stands in for Print Screen where the machine gives no scan code.
constexpr uint8_t print_screen_stand_in = 0x19;
constexpr uint8_t ctrl_alt = bios_data::ctrl | bios_data::alt;

// Where a dispatch comes from: a timer tick, DOS's idle call (INT 28h), or
// our own wait inside a BIOS key read.
enum From : uint8_t { from_tick = 1, from_idle_call = 2, from_key_wait = 4 };

constexpr uint8_t hook_timer = static_cast<uint8_t>(KitEntry::timer);
constexpr uint8_t hook_services = static_cast<uint8_t>(KitEntry::keyboard_services);
constexpr uint8_t hook_idle = static_cast<uint8_t>(KitEntry::idle);
constexpr uint8_t hook_multiplex = static_cast<uint8_t>(KitEntry::multiplex);

void chain_call(uint8_t hook) {
    Registers scratch{};
    call_interrupt_routine(old_vector(hook), scratch);
}

// What a run changes in the machine's state and puts back afterwards.
struct Surroundings {
    uint16_t psp;
    FarPtr dta;
    uint32_t break_vector;
    uint32_t critical_vector;
};

void enter(Surroundings& s) {
    s.psp = dos_call(0x5100, 0, 0, 0).bx;
    dos_call(0x5000, psp_segment, 0, 0);
    Registers& r = dos_call(0x2F00, 0, 0, 0);
    s.dta = FarPtr{r.bx, r.es};
    dos_call(0x1A00, 0, 0x80, psp_segment);
    s.break_vector = read_vector(0x23);
    s.critical_vector = read_vector(0x24);
    write_vector(0x23, kit_entry_vector(KitEntry::ctrl_break));
    write_vector(0x24, kit_entry_vector(KitEntry::critical_error));
}

void leave(const Surroundings& s) {
    write_vector(0x23, s.break_vector);
    write_vector(0x24, s.critical_vector);
    dos_call(0x1A00, 0, s.dta.offset, s.dta.segment);
    dos_call(0x5000, s.psp, 0, 0);
}

void call_popup(uint32_t) { kit.popup_slot(); }
void call_beep(uint32_t) { kit_beep(); }
void call_background(uint32_t) { kit.background_slot(); }
void call_user(uint32_t argument) { kit.user_slot(unpacked(argument)); }
void call_install(uint32_t argument) { kit.install_slot(static_cast<uint8_t>(argument)); }

// Runs one routine with interrupts allowed; called with them held off.
void run(uint8_t kind, void (*routine)(uint32_t), uint8_t* stack_top, uint32_t argument) {
    Surroundings s;
    kit.running = static_cast<uint8_t>(kit.running | kind);
    if (kind != run_user) enter(s);
    enable_interrupts();
    run_on_stack(routine, stack_top, argument);
    interrupts_off();
    if (kind != run_user) leave(s);
    kit.running = static_cast<uint8_t>(kit.running & static_cast<uint8_t>(~kind));
}

bool all_vectors_ours() {
    for (uint8_t i = 0; i < hook_count; ++i)
        if (read_vector(hooked_numbers[i]) != own_vector(i)) return false;
    return true;
}

void release_now() {
    if (!all_vectors_ours()) return; // someone hooked on top of us: stay, try again later
    kit.release_wanted = false;
    kit_unhook();
    kit.resident = false;
    if (kit.install_slot) run(run_release, call_install, kit.private_stack_top, 1);
    Registers r{};
    r.ax = 0x4900;
    r.es = psp_segment;
    bios_call(0x21, r);
}

// `stopped_stack`: the stack segment of the program the interrupt stopped;
// 0 for DOS's idle call, which DOS makes where its other stack is free.
bool dos_is_safe(bool idle, uint16_t stopped_stack) {
    // A program stopped on a stack in DOS's own data is inside a DOS call
    // whatever InDOS says: FreeDOS's INT 21h counts itself out and only then
    // leaves its stack, and a DOS call of ours would start at that stack's
    // top, over the stopped call's way back.
    if (far_read8(kit.critical_error_flag.segment, kit.critical_error_flag.offset) != 0 ||
        disk_busy != 0 || manager_busy != 0 || keyboard_depth != 0 ||
        stopped_stack == kit.dos_busy_flag.segment)
        return false;
    // At an idle moment DOS may be inside its own keyboard wait (InDOS 1).
    return far_read8(kit.dos_busy_flag.segment, kit.dos_busy_flag.offset) <= (idle ? 1 : 0);
}

bool text_mode() {
    uint8_t mode = far_read8(bios_data::segment, bios_data::video_mode);
    return mode <= 3 || mode == 7;
}

// Called with interrupts held off; idle when the foreground waits (INT 28h,
// a key wait), otherwise at a timer tick.
void dispatch(uint8_t from, uint16_t stopped_stack) {
    const bool idle = from != from_tick;
    if (!kit.resident) return;
    // A tick never starts anything inside a run: the run may be in the middle
    // of a BIOS call or of speaking.
    if (!idle && kit.running != 0) return;
    if (!dos_is_safe(idle, stopped_stack)) return;
    if (kit.release_wanted && kit.running == 0) {
        release_now();
        return;
    }
    // A pop-up that a background run asks for comes at this same safe
    // moment, and the run that was waiting for it right after: a second turn.
    for (uint8_t turn = 0; turn < 2; ++turn) {
        if (kit.popup_wanted && kit.running == 0 && kit.popup_slot) {
            kit.popup_wanted = false;
            // Refused, the beep sounds in its place: it needs neither our
            // surroundings nor a stack of its own.
            if ((kit.options & option_text_modes_only) && !text_mode())
                run(run_user, call_beep, nullptr, 0);
            else
                run(run_popup, call_popup, kit.popup_stack_top ? kit.popup_stack_top : main_stack_top, 0);
        }
        if (!(kit.options & option_background) || (kit.running & (run_background | run_user)) ||
            !kit.pending_slot || !kit.background_slot || kit.pending_slot() == 0)
            return;
        background_paths = static_cast<uint8_t>(background_paths | from);
        run(run_background, call_background, kit.private_stack_top, 0);
        if (!kit.popup_wanted) return;
    }
}

// The key is taken here: the keyboard gets its acknowledgement and the
// interrupt controller its end of interrupt, which the BIOS would have sent.
void acknowledge_keyboard() {
    uint8_t control = port_read(0x61);
    port_write(0x61, control | 0x80);
    port_write(0x61, control);
    port_write(0x20, 0x20);
}

} // namespace

Registers& dos_call(uint16_t ax, uint16_t bx, uint16_t dx, uint16_t ds) {
    Registers& r = kit_registers;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    r.ds = ds;
    bios_call(0x21, r);
    return r;
}

FarPtr old_vector(uint8_t hook) { return unpacked(kit.old_vectors[hook]); }

void kit_unhook() {
    for (uint8_t i = 0; i < hook_count; ++i) write_vector(hooked_numbers[i], kit.old_vectors[i]);
}

void call_user_now(FarPtr argument) {
    if (!(kit.options & option_user_calls) || !kit.user_slot ||
        (kit.running & (run_background | run_user)))
        return;
    uint16_t flags = interrupts_off();
    run(run_user, call_user, kit.private_stack_top, packed(argument));
    restore_interrupts(flags);
}

} // namespace kit_detail

using namespace kit_detail;

// ---- interrupt bodies ---------------------------------------------------------------
FarPtr kit_timer(Registers& registers) {
    chain_call(hook_timer); // the BIOS counts the tick and ends the interrupt first
    if ((kit.options & option_tick) && kit.tick_slot) kit.tick_slot();
    dispatch(from_tick, stopped_stack_segment(registers));
    return FarPtr{0, 0};
}

bool kit_key_taken(uint8_t code) {
    uint8_t shifts = far_read8(bios_data::segment, bios_data::shift_flags) & 0x0F;
    if (kit.resident && shifts == kit.hot_shifts && code == kit.hot_key && (kit.options & option_popups)) {
        acknowledge_keyboard();
        kit.popup_wanted = true;
        return true;
    }
    if (kit.resident && shifts == ctrl_alt && code == print_screen_stand_in) {
        acknowledge_keyboard();
        Registers r{};
        bios_call(0x05, r);
        return true;
    }
    return false;
}

FarPtr kit_keyboard_services(Registers& registers) {
    uint8_t function = high_byte(registers.ax);
    if (kit.resident && (function == 0x00 || function == 0x10)) {
        // Wait for the key here, so that the wait gives idle moments.
        enable_interrupts();
        for (;;) {
            Registers probe{};
            probe.ax = static_cast<uint16_t>((function + 1) << 8);
            call_interrupt_routine(old_vector(hook_services), probe);
            if (!(probe.flags & zero_flag) || !kit.resident) break;
            interrupts_off();
            dispatch(from_key_wait, stopped_stack_segment(registers));
            enable_interrupts();
            wait_for_interrupt();
        }
    }
    return old_vector(hook_services);
}

FarPtr kit_idle(Registers&) {
    chain_call(hook_idle);
    interrupts_off();
    dispatch(from_idle_call, 0);
    return FarPtr{0, 0};
}

FarPtr kit_multiplex(Registers& r) {
    if (r.ax != multiplex_id) return old_vector(hook_multiplex);
    if (r.bx == function_check) {
        for (uint8_t i = 0; i < sizeof kit.identifier; ++i) {
            if (far_read8(r.ds, static_cast<uint16_t>(r.si + i)) != kit.identifier[i]) {
                ++r.cx; // one more copy of the kit: the next number is taken
                return old_vector(hook_multiplex);
            }
        }
        r.ax = 0xFFFF;
        r.bx = resident_answer;
        r.cx = static_cast<uint16_t>(kit.own_id);
        // Where this copy lies, for a second start that removes it.
        r.dx = code_segment;
        r.es = data_segment;
        return FarPtr{0, 0};
    }
    if (static_cast<int16_t>(r.cx) != kit.own_id) return old_vector(hook_multiplex);
    if (r.bx == function_release)
        kit.release_wanted = true;
    else if (r.bx == function_popup)
        kit.popup_wanted = true;
    else if (r.bx == function_call_user)
        call_user_now(FarPtr{r.di, r.es});
    else
        return old_vector(hook_multiplex);
    r.ax = 0;
    return FarPtr{0, 0};
}

void kit_fresh_state() {
    kit = KitState{};
    background_paths = 0;
}
