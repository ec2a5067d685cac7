// The resident kit's operations as a program calls them: the slots and
// stacks, finding a resident copy over INT 2Fh, going resident, release, pop-up
// requests, user calls and the beep.
#include "pc/bios_data.h"
#include "pc/kit_state.h"

using namespace kit_detail;

namespace {

constexpr uint16_t release_wait_ticks = 36; // two seconds

Registers& multiplex(uint16_t function, int16_t id_number) {
    Registers& r = kit_registers;
    r.ax = multiplex_id;
    r.bx = function;
    r.cx = static_cast<uint16_t>(id_number);
    const FarPtr identifier = data_address(kit.identifier, sizeof kit.identifier);
    r.ds = identifier.segment;
    r.si = identifier.offset;
    bios_call(0x2F, r);
    return r;
}

STARTUP_ONLY bool resident_answers(Registers& r) { return r.ax == 0xFFFF && r.bx == resident_answer; }

} // namespace

STARTUP_ONLY void kit_startup() {
    kit.tick_slot = nullptr;
    kit.background_slot = nullptr;
    kit.popup_slot = nullptr;
    kit.pending_slot = nullptr;
    kit.user_slot = nullptr;
    kit.install_slot = nullptr;
    kit.popup_stack_top = nullptr;
    kit.private_stack_top = nullptr;
}

STARTUP_ONLY void kit_set_routine(KitSlot slot, void (*routine)()) {
    if (slot == KitSlot::tick) kit.tick_slot = routine;
    if (slot == KitSlot::background) kit.background_slot = routine;
    if (slot == KitSlot::popup) kit.popup_slot = routine;
}
STARTUP_ONLY void kit_set_routine(KitSlot slot, uint16_t (*routine)()) {
    if (slot == KitSlot::pending) kit.pending_slot = routine;
}
STARTUP_ONLY void kit_set_routine(KitSlot slot, void (*routine)(FarPtr)) {
    if (slot == KitSlot::user_call) kit.user_slot = routine;
}
STARTUP_ONLY void kit_set_routine(KitSlot slot, void (*routine)(uint8_t)) {
    if (slot == KitSlot::install) kit.install_slot = routine;
}

STARTUP_ONLY void kit_set_stacks(uint8_t* popup_stack, uint8_t* private_stack) {
    kit.popup_stack_top = popup_stack;
    kit.private_stack_top = private_stack;
}

STARTUP_ONLY int16_t kit_check_resident(const uint8_t identifier_text[8], int16_t& id_number) {
    for (uint8_t i = 0; i < sizeof kit.identifier; ++i) kit.identifier[i] = identifier_text[i];
    Registers& r = multiplex(function_check, 0);
    id_number = static_cast<int16_t>(r.cx);
    if (resident_answers(r)) {
        kit.resident_code_segment = r.dx;
        kit.resident_data_segment = r.es;
        return -1;
    }
    kit.own_id = id_number;
    return 0;
}

STARTUP_ONLY int16_t DoTsrInit(uint8_t hot_key_scan_code, uint8_t shift_mask, uint16_t kit_options,
                               uint16_t paragraphs) {
    if (kit.resident) return 1;
    // Never keep less than the code and data the hooks run in. The block is
    // cut to size first: a DOS that refuses it would refuse to keep it, and
    // nothing is hooked yet. Not below what the program holds while it
    // starts: this code may lie above what is kept, and a DOS may use memory
    // given back at once (FreeDOS did, over the start-up code).
    uint16_t needed = static_cast<uint16_t>(program_top_segment() - psp_segment);
    if (paragraphs < needed) paragraphs = needed;
    const uint16_t starting = static_cast<uint16_t>(program_start_up_top_segment() - psp_segment);
    kit_registers.es = psp_segment;
    if (dos_call(0x4A00, paragraphs > starting ? paragraphs : starting).flags & carry_flag) return 1;
    kit.hot_key = hot_key_scan_code;
    kit.hot_shifts = shift_mask;
    kit.options = kit_options;

    Registers& r = dos_call(0x3400);
    kit.dos_busy_flag = FarPtr{r.bx, r.es};
    uint8_t major = low_byte(dos_call(0x3000).ax);
    // The critical-error flag lies just before InDOS from DOS 3 on, after it before.
    kit.critical_error_flag = FarPtr{static_cast<uint16_t>(kit.dos_busy_flag.offset + (major >= 3 ? -1 : 1)),
                                     kit.dos_busy_flag.segment};

    for (uint8_t i = 0; i < hook_count; ++i) kit.old_vectors[i] = read_vector(hooked_numbers[i]);
    chain_kit_entry(KitEntry::disk, kit.old_vectors[static_cast<uint8_t>(KitEntry::disk)]);
    chain_kit_entry(KitEntry::intercept, kit.old_vectors[static_cast<uint8_t>(KitEntry::intercept)]);
    for (uint8_t i = 0; i < hook_count; ++i) write_vector(hooked_numbers[i], own_vector(i));

    if (kit.install_slot) kit.install_slot(0);

    // The environment is not needed resident.
    uint16_t environment = far_read16(psp_segment, 0x2C);
    if (environment != 0) {
        Registers e{};
        e.ax = 0x4900;
        e.es = environment;
        bios_call(0x21, e);
        far_write16(psp_segment, 0x2C, 0);
    }

    // No tick may start a run until DOS has kept the program: a run may take
    // the review snapshot, which holds this code until then.
    const uint16_t flags = interrupts_off();
    kit.resident = true;
    keep_resident(paragraphs);

    // DOS refused to keep us.
    kit.resident = false;
    restore_interrupts(flags);
    kit_unhook();
    return 1;
}

// The resident copy goes at its next safe moment: a tick, or the idle calls
// made here while waiting. Until it is gone it still answers the check.
STARTUP_ONLY bool kit_release(int16_t id_number) {
    multiplex(function_release, id_number);
    // Bounded by the BIOS tick count, and by a count of its own should the
    // ticks have stopped.
    const uint16_t start = far_read16(bios_data::segment, bios_data::tick_count);
    for (uint16_t tries = 0; tries != 0xFFFF; ++tries) {
        if (!resident_answers(multiplex(function_check, 0))) return true;
        if (static_cast<uint16_t>(far_read16(bios_data::segment, bios_data::tick_count) - start) >
            release_wait_ticks)
            break;
        Registers idle{};
        bios_call(0x28, idle);
    }
    return false;
}

STARTUP_ONLY uint8_t kit_resident_hooks(KitHook* hooks, uint8_t capacity) {
    for (uint8_t i = 0; i < hook_count && i < capacity; ++i)
        hooks[i] = KitHook{hooked_numbers[i], FarPtr{unpacked(own_vector(i)).offset, kit.resident_code_segment}};
    return hook_count;
}

// The core's entries and objects lie at the same offsets in the resident copy.
STARTUP_ONLY FarPtr resident_entry_address(Entry entry) {
    return FarPtr{entry_address(entry).offset, kit.resident_code_segment};
}

STARTUP_ONLY void resident_copy_in(void* destination, const void* object, uint16_t count) {
    copy_from_copy(destination, kit.resident_data_segment, object, count);
}

void kit_request_popup(int16_t id_number) {
    if (kit.resident && id_number == kit.own_id)
        kit.popup_wanted = true;
    else
        multiplex(function_popup, id_number);
}

void kit_call_user(int16_t id_number, FarPtr argument) {
    if (kit.resident && id_number == kit.own_id) {
        call_user_now(argument);
        return;
    }
    kit_registers.di = argument.offset;
    kit_registers.es = argument.segment;
    multiplex(function_call_user, id_number);
}

// The edge signal: seven tones falling by 48 Hz, each held for about a timer tick.
void kit_beep() {
    constexpr uint16_t highest = 1056, lowest = 768, step = 48, tick_milliseconds = 55;
    for (uint16_t frequency = highest; frequency >= lowest; frequency -= step)
        speaker_tone(frequency, tick_milliseconds);
}
