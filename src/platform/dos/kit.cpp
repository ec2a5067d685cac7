// The resident kit: finding a resident copy over INT 2Fh, going resident,
// the routine slots run at ticks, at DOS-idle moments and on the hot key, and
// release.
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
#include "platform/dos/dos.h"

// The sources (From, below) a background run has started from, for a check to
// read out of the resident copy (DOSCHECK /D): which of DOS's idle call and
// our own key wait a DOS gives.
constinit volatile uint8_t background_paths = 0;

namespace {
constexpr uint16_t option_popups = 0x10;
constexpr uint16_t option_background = 0x20;
constexpr uint16_t option_tick = 0x40;
constexpr uint16_t option_user_calls = 0x100;
constexpr uint16_t option_text_modes_only = 0x1000;

constexpr uint16_t kit_multiplex_id = 0x5453;
// BX of a resident copy's answer, so that a stray AX = FFFFh is not taken for one.
constexpr uint16_t kit_answer = 0x4B54;
constexpr uint16_t function_check = 0x00;
constexpr uint16_t function_release = 0x12;
constexpr uint16_t function_call_user = 0x20;
constexpr uint16_t function_popup = 0x22;

// Ctrl+Alt+P stands in for Print Screen where the machine gives no scan code.
constexpr uint8_t print_screen_stand_in = 0x19;
constexpr uint8_t ctrl_alt = 0x0C;

enum Run : uint8_t { run_popup = 1, run_background = 2, run_user = 4, run_release = 8 };

// Where a dispatch comes from: a timer tick, DOS's idle call (INT 28h), or
// our own wait inside a BIOS key read.
enum From : uint8_t { from_tick = 1, from_idle_call = 2, from_key_wait = 4 };

// The vectors the kit takes over, and where each one points while it is ours.
constexpr uint8_t hooked_numbers[] = {0x08, 0x09, 0x16, 0x28, 0x2F, 0x13, 0x15};
constexpr uint8_t hook_timer = 0, hook_keyboard = 1, hook_services = 2, hook_idle = 3,
                  hook_multiplex = 4, hook_disk = 5, hook_intercept = 6;
constexpr uint8_t hook_count = sizeof hooked_numbers;
uint32_t old_vectors[hook_count];

STARTUP_ONLY void write_code_vector(uint16_t at, uint32_t value) {
    far_write16(code_segment, at, static_cast<uint16_t>(value));
    far_write16(code_segment, static_cast<uint16_t>(at + 2), static_cast<uint16_t>(value >> 16));
}

void (*tick_slot)();
void (*background_slot)();
void (*popup_slot)();
uint16_t (*pending_slot)();
void (*user_slot)(FarPtr);
void (*install_slot)(uint8_t);
uint8_t* popup_stack_top;
uint8_t* private_stack_top;

uint8_t identifier[8];
int16_t own_id;
uint8_t hot_key;
uint8_t hot_shifts;
uint16_t options;
FarPtr dos_busy_flag;
FarPtr critical_error_flag;

// Where the copy that answered kit_check_resident lies (a second start).
uint16_t resident_code_segment;
uint16_t resident_data_segment;
constexpr uint16_t release_wait_ticks = 36; // two seconds

bool resident;
volatile bool popup_wanted;
volatile bool release_wanted;
volatile uint8_t running;

uint32_t own_vector(uint8_t hook) {
    if (hook == hook_disk) return packed(code_address(dos_disk_entry));
    if (hook == hook_intercept) return packed(code_address(dos_intercept_entry));
    return packed(kit_entry_address(static_cast<uint8_t>(kit_timer_entry + hook)));
}

FarPtr old_vector(uint8_t hook) { return unpacked(old_vectors[hook]); }

void chain_call(uint8_t hook) {
    Registers scratch{};
    call_interrupt_routine(old_vector(hook), scratch);
}

Registers dos_registers;
Registers& dos(uint16_t ax, uint16_t bx, uint16_t dx, uint16_t ds) {
    Registers& r = dos_registers;
    r.ax = ax;
    r.bx = bx;
    r.dx = dx;
    r.ds = ds;
    bios_call(0x21, r);
    return r;
}

// What a run changes in the machine's state and puts back afterwards.
struct Surroundings {
    uint16_t psp;
    FarPtr dta;
    uint32_t break_vector;
    uint32_t critical_vector;
};

void enter(Surroundings& s) {
    s.psp = dos(0x5100, 0, 0, 0).bx;
    dos(0x5000, psp_segment, 0, 0);
    Registers& r = dos(0x2F00, 0, 0, 0);
    s.dta = FarPtr{r.bx, r.es};
    dos(0x1A00, 0, 0x80, psp_segment);
    s.break_vector = dos_get_vector(0x23);
    s.critical_vector = dos_get_vector(0x24);
    dos_set_vector(0x23, packed(code_address(dos_break_entry)));
    dos_set_vector(0x24, packed(code_address(dos_critical_entry)));
}

void leave(const Surroundings& s) {
    dos_set_vector(0x23, s.break_vector);
    dos_set_vector(0x24, s.critical_vector);
    dos(0x1A00, 0, s.dta.offset, s.dta.segment);
    dos(0x5000, s.psp, 0, 0);
}

void call_popup(uint32_t) { popup_slot(); }
void call_background(uint32_t) { background_slot(); }
void call_user(uint32_t argument) { user_slot(unpacked(argument)); }
void call_install(uint32_t argument) { install_slot(static_cast<uint8_t>(argument)); }

uint32_t stack_of(uint8_t* top) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(top)); }

// Runs one routine with interrupts allowed; called with them held off.
void run(uint8_t kind, void (*routine)(uint32_t), uint8_t* stack_top, uint32_t argument) {
    Surroundings s;
    running = static_cast<uint8_t>(running | kind);
    if (kind != run_user) enter(s);
    dos_enable_interrupts();
    dos_run_on_stack(routine, stack_of(stack_top), argument);
    dos_interrupts_off();
    if (kind != run_user) leave(s);
    running = static_cast<uint8_t>(running & static_cast<uint8_t>(~kind));
}

bool all_vectors_ours() {
    for (uint8_t i = 0; i < hook_count; ++i)
        if (dos_get_vector(hooked_numbers[i]) != own_vector(i)) return false;
    return true;
}

void unhook() {
    for (uint8_t i = 0; i < hook_count; ++i) dos_set_vector(hooked_numbers[i], old_vectors[i]);
}

void release_now() {
    if (!all_vectors_ours()) return; // someone hooked on top of us: stay, try again later
    release_wanted = false;
    unhook();
    resident = false;
    if (install_slot) run(run_release, call_install, private_stack_top, 1);
    Registers r{};
    r.ax = 0x4900;
    r.es = psp_segment;
    bios_call(0x21, r);
}

bool dos_is_safe(bool idle) {
    if (far_read8(critical_error_flag.segment, critical_error_flag.offset) != 0 || disk_busy != 0)
        return false;
    // At an idle moment DOS may be inside its own keyboard wait (InDOS 1).
    return far_read8(dos_busy_flag.segment, dos_busy_flag.offset) <= (idle ? 1 : 0);
}

bool text_mode() {
    uint8_t mode = far_read8(0x40, 0x49);
    return mode <= 3 || mode == 7;
}

// Called with interrupts held off; idle when the foreground waits (INT 28h,
// a key wait), otherwise at a timer tick.
void dispatch(uint8_t from) {
    const bool idle = from != from_tick;
    if (!resident) return;
    // A tick never starts anything inside a run: the run may be in the middle
    // of a BIOS call or of speaking.
    if (!idle && running != 0) return;
    if (!dos_is_safe(idle)) return;
    if (release_wanted && running == 0) {
        release_now();
        return;
    }
    if (popup_wanted && running == 0 && popup_slot) {
        popup_wanted = false;
        if ((options & option_text_modes_only) && !text_mode()) {
            running = static_cast<uint8_t>(running | run_popup);
            dos_enable_interrupts();
            kit_beep();
            dos_interrupts_off();
            running = static_cast<uint8_t>(running & static_cast<uint8_t>(~run_popup));
            return;
        }
        run(run_popup, call_popup, popup_stack_top ? popup_stack_top : main_stack_top, 0);
        return;
    }
    if ((options & option_background) && !(running & (run_background | run_user)) && pending_slot &&
        background_slot && pending_slot() != 0) {
        background_paths = static_cast<uint8_t>(background_paths | from);
        run(run_background, call_background, private_stack_top, 0);
    }
}

void call_user_now(FarPtr argument) {
    if (!(options & option_user_calls) || !user_slot || (running & (run_background | run_user))) return;
    uint16_t flags = dos_interrupts_off();
    run(run_user, call_user, private_stack_top, packed(argument));
    dos_restore_flags(flags);
}

void acknowledge_keyboard() {
    uint8_t control = port_read(0x61);
    dos_port_write(0x61, control | 0x80);
    dos_port_write(0x61, control);
    dos_port_write(0x20, 0x20);
}

Registers& multiplex(uint16_t function, int16_t id_number) {
    Registers& r = dos_registers;
    r.ax = kit_multiplex_id;
    r.bx = function;
    r.cx = static_cast<uint16_t>(id_number);
    r.ds = data_segment;
    r.si = code_offset(identifier);
    bios_call(0x2F, r);
    return r;
}
} // namespace

// ---- interrupt bodies ---------------------------------------------------------------
FarPtr kit_timer(Registers&) {
    chain_call(hook_timer); // the BIOS counts the tick and ends the interrupt first
    if ((options & option_tick) && tick_slot) tick_slot();
    dispatch(from_tick);
    return FarPtr{0, 0};
}

FarPtr kit_keyboard(Registers&) {
    // The scan code this interrupt began with, though the click of the
    // system's handler may have let the controller move on since.
    uint8_t code = port_read(0x60);
    uint8_t shifts = far_read8(0x40, 0x17) & 0x0F;
    if (resident && shifts == hot_shifts && code == hot_key && (options & option_popups)) {
        acknowledge_keyboard();
        popup_wanted = true;
        return FarPtr{0, 0};
    }
    if (resident && shifts == ctrl_alt && code == print_screen_stand_in) {
        acknowledge_keyboard();
        Registers r{};
        bios_call(0x05, r);
        return FarPtr{0, 0};
    }
    return old_vector(hook_keyboard);
}

FarPtr kit_keyboard_services(Registers& registers) {
    uint8_t function = high_byte(registers.ax);
    if (resident && (function == 0x00 || function == 0x10)) {
        // Wait for the key here, so that the wait gives idle moments.
        dos_enable_interrupts();
        for (;;) {
            Registers probe{};
            probe.ax = static_cast<uint16_t>((function + 1) << 8);
            call_interrupt_routine(old_vector(hook_services), probe);
            if (!(probe.flags & zero_flag) || !resident) break;
            dos_interrupts_off();
            dispatch(from_key_wait);
            dos_enable_interrupts();
        }
    }
    return old_vector(hook_services);
}

FarPtr kit_idle(Registers&) {
    chain_call(hook_idle);
    dos_interrupts_off();
    dispatch(from_idle_call);
    return FarPtr{0, 0};
}

FarPtr kit_multiplex(Registers& r) {
    if (r.ax != kit_multiplex_id) return old_vector(hook_multiplex);
    if (r.bx == function_check) {
        uint8_t asked[8];
        far_copy_in(asked, r.ds, r.si, sizeof asked);
        for (uint8_t i = 0; i < sizeof asked; ++i) {
            if (asked[i] != identifier[i]) {
                ++r.cx; // one more copy of the kit: the next number is taken
                return old_vector(hook_multiplex);
            }
        }
        r.ax = 0xFFFF;
        r.bx = kit_answer;
        r.cx = static_cast<uint16_t>(own_id);
        // Where this copy lies, for a second start that removes it.
        r.dx = code_segment;
        r.es = data_segment;
        return FarPtr{0, 0};
    }
    if (static_cast<int16_t>(r.cx) != own_id) return old_vector(hook_multiplex);
    if (r.bx == function_release)
        release_wanted = true;
    else if (r.bx == function_popup)
        popup_wanted = true;
    else if (r.bx == function_call_user)
        call_user_now(FarPtr{r.di, r.es});
    else
        return old_vector(hook_multiplex);
    r.ax = 0;
    return FarPtr{0, 0};
}

// ---- the operations ----------------------------------------------------------------------
STARTUP_ONLY void kit_startup() {
    tick_slot = nullptr;
    background_slot = nullptr;
    popup_slot = nullptr;
    pending_slot = nullptr;
    user_slot = nullptr;
    install_slot = nullptr;
    popup_stack_top = nullptr;
    private_stack_top = nullptr;
}

STARTUP_ONLY void kit_set_routine(uint8_t slot, void (*routine)()) {
    if (slot == 0) tick_slot = routine;
    if (slot == 1) background_slot = routine;
    if (slot == 2) popup_slot = routine;
}
STARTUP_ONLY void kit_set_routine(uint8_t slot, uint16_t (*routine)()) {
    if (slot == 3) pending_slot = routine;
}
STARTUP_ONLY void kit_set_routine(uint8_t slot, void (*routine)(FarPtr)) {
    if (slot == 4) user_slot = routine;
}
STARTUP_ONLY void kit_set_routine(uint8_t slot, void (*routine)(uint8_t)) {
    if (slot == 5) install_slot = routine;
}

STARTUP_ONLY void kit_set_stacks(uint8_t* popup_stack, uint8_t* private_stack) {
    popup_stack_top = popup_stack;
    private_stack_top = private_stack;
}

STARTUP_ONLY bool resident_answers(Registers& r) { return r.ax == 0xFFFF && r.bx == kit_answer; }

STARTUP_ONLY int16_t kit_check_resident(const uint8_t identifier_text[8], int16_t& id_number) {
    for (uint8_t i = 0; i < sizeof identifier; ++i) identifier[i] = identifier_text[i];
    Registers& r = multiplex(function_check, 0);
    id_number = static_cast<int16_t>(r.cx);
    if (resident_answers(r)) {
        resident_code_segment = r.dx;
        resident_data_segment = r.es;
        return -1;
    }
    own_id = id_number;
    return 0;
}

STARTUP_ONLY int16_t DoTsrInit(uint8_t hot_key_scan_code, uint8_t shift_mask, uint16_t kit_options,
                  uint16_t paragraphs) {
    if (resident) return 1;
    hot_key = hot_key_scan_code;
    hot_shifts = shift_mask;
    options = kit_options;

    Registers& r = dos(0x3400, 0, 0, 0);
    dos_busy_flag = FarPtr{r.bx, r.es};
    uint8_t major = low_byte(dos(0x3000, 0, 0, 0).ax);
    // The critical-error flag lies just before InDOS from DOS 3 on, after it before.
    critical_error_flag = FarPtr{static_cast<uint16_t>(dos_busy_flag.offset + (major >= 3 ? -1 : 1)),
                                 dos_busy_flag.segment};

    for (uint8_t i = 0; i < hook_count; ++i) old_vectors[i] = dos_get_vector(hooked_numbers[i]);
    // The two small entries of entries.S go on through a vector kept in code.
    write_code_vector(code_offset(dos_old_int13), old_vectors[hook_disk]);
    write_code_vector(code_offset(dos_old_int15), old_vectors[hook_intercept]);
    for (uint8_t i = 0; i < hook_count; ++i) dos_set_vector(hooked_numbers[i], own_vector(i));

    if (install_slot) install_slot(0);

    // The environment is not needed resident.
    uint16_t environment = far_read16(psp_segment, 0x2C);
    if (environment != 0) {
        Registers e{};
        e.ax = 0x4900;
        e.es = environment;
        bios_call(0x21, e);
        far_write16(psp_segment, 0x2C, 0);
    }

    // Never keep less than the code and data the hooks run in.
    uint16_t needed = static_cast<uint16_t>(program_top_segment() - psp_segment);
    if (paragraphs < needed) paragraphs = needed;
    // No tick may start a run until DOS has kept the program: a run may take
    // the review snapshot, which holds this code until then.
    const uint16_t flags = dos_interrupts_off();
    resident = true;
    dos_keep(paragraphs);

    // DOS refused to keep us.
    resident = false;
    dos_restore_flags(flags);
    unhook();
    return 1;
}

// The resident copy goes at its next safe moment: a tick, or the idle calls
// made here while waiting. Until it is gone it still answers the check.
STARTUP_ONLY bool kit_release(int16_t id_number) {
    multiplex(function_release, id_number);
    // Bounded by the BIOS tick count, and by a count of its own should the
    // ticks have stopped.
    const uint16_t start = far_read16(0x40, 0x6C);
    for (uint16_t tries = 0; tries != 0xFFFF; ++tries) {
        if (!resident_answers(multiplex(function_check, 0))) return true;
        if (static_cast<uint16_t>(far_read16(0x40, 0x6C) - start) > release_wait_ticks) break;
        Registers idle{};
        bios_call(0x28, idle);
    }
    return false;
}

STARTUP_ONLY uint8_t kit_resident_hooks(KitHook* hooks, uint8_t capacity) {
    for (uint8_t i = 0; i < hook_count && i < capacity; ++i)
        hooks[i] = KitHook{hooked_numbers[i], FarPtr{unpacked(own_vector(i)).offset, resident_code_segment}};
    return hook_count;
}

// The core's entries and objects lie at the same offsets in the resident copy.
STARTUP_ONLY FarPtr resident_entry_address(Entry entry) {
    return FarPtr{entry_address(entry).offset, resident_code_segment};
}

STARTUP_ONLY void resident_copy_in(void* destination, const void* object, uint16_t count) {
    far_copy_in(destination, resident_data_segment, code_offset(object), count);
}

void kit_request_popup(int16_t id_number) {
    if (resident && id_number == own_id)
        popup_wanted = true;
    else
        multiplex(function_popup, id_number);
}

void kit_call_user(int16_t id_number, FarPtr argument) {
    if (resident && id_number == own_id) {
        call_user_now(argument);
        return;
    }
    dos_registers.di = argument.offset;
    dos_registers.es = argument.segment;
    multiplex(function_call_user, id_number);
}

void kit_beep() {
    for (uint16_t frequency = 1056; frequency >= 768; frequency -= 48) speaker_tone(frequency, 55);
}
