// The resident kit: six user slots, going resident with a hot key, pop-ups,
// background runs at DOS-idle moments, calls of the user routine, and release.
// Copies find each other through INT 2Fh (AX = 5453h) and a registry in
// memory shared by every copy.
#include <string.h>

#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

constexpr uint16_t option_popups = 0x10, option_background = 0x20, option_tick = 0x40,
                   option_call_user = 0x100, option_text_only = 0x1000;

// The vectors the kit takes over when the program goes resident; the timer
// through the user tick (INT 1Ch) that the BIOS timer issues.
constexpr uint8_t hooked[] = {0x1C, 0x09, 0x28, 0x16, 0x2F};
constexpr int hook_count = sizeof hooked;

struct Kit {
    void (*plain[6])();
    uint16_t (*query[6])();
    void (*pointer[6])(FarPtr);
    void (*byte[6])(uint8_t);
    uint8_t identifier[8];
    bool resident;
    int16_t number;
    uint16_t paragraphs;
    uint8_t hot_scan, hot_mask;
    uint16_t options;
    FarPtr old[hook_count];
    bool hot_key_pending, popup_pending;
    bool in_background, in_popup, in_user;
};
Kit kit;
// The copy kit_check_resident found (a second start).
uint16_t resident_segment;

FarPtr kit_address(int i) {
    return FarPtr{static_cast<uint16_t>(kit_offset + 16 * i), program_segment()};
}

void clear_slots() {
    for (int i = 0; i < 6; ++i) {
        kit.plain[i] = nullptr;
        kit.query[i] = nullptr;
        kit.pointer[i] = nullptr;
        kit.byte[i] = nullptr;
    }
}

uint16_t run_slot(int slot, FarPtr argument = FarPtr{0, 0}) {
    if (kit.plain[slot]) kit.plain[slot]();
    else if (kit.query[slot]) return kit.query[slot]();
    else if (kit.pointer[slot]) kit.pointer[slot](argument);
    else if (kit.byte[slot]) kit.byte[slot](low_byte(argument.offset));
    return 0;
}

KitEntry* entry_of(int16_t number) {
    for (KitEntry& e : shared->kit)
        if (e.used && e.number == number) return &e;
    return nullptr;
}

// A pop-up runs when one is pending, DOS is safe and nothing of the kit's
// own is under way; outside the text modes it is refused with a beep.
void try_popup() {
    if (!kit.resident || !(kit.hot_key_pending || kit.popup_pending)) return;
    if (!(kit.options & option_popups)) return;
    if (shared->dos_busy || kit.in_background || kit.in_popup || kit.in_user) return;
    kit.hot_key_pending = kit.popup_pending = false;
    const uint8_t mode = bda8(0x49);
    if ((kit.options & option_text_only) && mode > 3 && mode != 7) {
        kit_beep();
        return;
    }
    kit.in_popup = true;
    run_slot(2);
    kit.in_popup = false;
}

// Release only when every vector the kit took still leads to it.
void try_release() {
    for (int i = 0; i < hook_count; ++i)
        if (!same_address(get_vector(hooked[i]), kit_address(i))) return;
    for (int i = 0; i < hook_count; ++i) set_vector(hooked[i], kit.old[i]);
    if (KitEntry* e = entry_of(kit.number)) *e = KitEntry{};
    kit.resident = false;
    run_slot(5, FarPtr{1, 0});
    kit.paragraphs = 0;
}

FarPtr timer(Registers& r) {
    call_interrupt_routine(kit.old[0], r);
    if (kit.resident && (kit.options & option_tick)) run_slot(0);
    // As at an idle moment, a release asked for goes at a tick when DOS is safe.
    if (!shared->dos_busy && !kit.in_background && !kit.in_popup && !kit.in_user)
        kit_release_moment();
    if (!kit.resident) return FarPtr{0, 0};
    try_popup();
    return FarPtr{0, 0};
}

FarPtr keyboard(Registers&) {
    const uint8_t code = port_read(0x60);
    if ((kit.options & option_popups) && code == kit.hot_scan &&
        (bda8(0x17) & 0x0F) == kit.hot_mask) {
        kit.hot_key_pending = true;
        return FarPtr{0, 0};   // the hot key goes no further
    }
    return kit.old[1];
}

FarPtr dos_idle(Registers&) {
    kit_idle_moment();
    return kit.old[2];
}

// A program waiting in INT 16h for a key is a DOS-idle moment.
FarPtr keyboard_services(Registers& r) {
    const uint8_t function = high_byte(r.ax);
    if (function != 0x00 && function != 0x10) return kit.old[3];
    auto key_waiting = [function] {
        Registers probe{};
        probe.ax = static_cast<uint16_t>((function | 1) << 8);
        call_interrupt_routine(kit.old[3], probe);
        return !(probe.flags & 0x40);
    };
    while (!key_waiting()) {
        kit_idle_moment();
        if (key_waiting() || !kit.resident) break;
        wait_for_input();
    }
    return kit.old[3];
}

FarPtr multiplex(Registers& r) {
    if (r.ax != 0x5453) return kit.old[4];
    if (r.bx == 0x00) {
        uint8_t asked[8];
        far_copy_in(asked, r.ds, r.si, 8);
        for (const KitEntry& e : shared->kit)
            if (e.used && memcmp(e.identifier, asked, 8) == 0) {
                r.ax = 0xFFFF;
                r.cx = static_cast<uint16_t>(e.number);
                r.dx = e.segment;
                return FarPtr{0, 0};
            }
        return kit.old[4];
    }
    if (r.bx == 0x12) {
        if (KitEntry* e = entry_of(static_cast<int16_t>(r.cx))) {
            e->release_pending = true;
            r.ax = 0;
            return FarPtr{0, 0};
        }
    }
    return kit.old[4];
}

} // namespace

void kit_reset() { kit = Kit{}; }
bool kit_resident_here() { return kit.resident; }
uint16_t kit_paragraphs() { return kit.resident ? kit.paragraphs : 0; }

// A hot key pops up as soon as its key strokes are over, when DOS is safe.
void kit_after_keys() { try_popup(); }

void kit_release_moment() {
    // A second copy's process holds only a copy of the resident kit.
    if (!kit.resident || in_second_copy()) return;
    if (const KitEntry* e = entry_of(kit.number); e && e->release_pending) try_release();
}

void kit_idle_moment() {
    if (!kit.resident) return;
    kit_release_moment();
    if (!kit.resident) return;
    try_popup();
    if (!(kit.options & option_background) || shared->dos_busy) return;
    if (kit.in_background || kit.in_user) return;
    if (run_slot(3) == 0) return;
    kit.in_background = true;
    run_slot(1);
    kit.in_background = false;
    try_popup();   // one the background run asked for
}

} // namespace sim::detail

using namespace sim::detail;

// ---- platform.h --------------------------------------------------------------------

void kit_startup() { clear_slots(); }

void kit_set_routine(uint8_t slot, void (*routine)()) {
    if (slot < 6) kit.plain[slot] = routine;
}
void kit_set_routine(uint8_t slot, uint16_t (*routine)()) {
    if (slot < 6) kit.query[slot] = routine;
}
void kit_set_routine(uint8_t slot, void (*routine)(FarPtr)) {
    if (slot < 6) kit.pointer[slot] = routine;
}
void kit_set_routine(uint8_t slot, void (*routine)(uint8_t)) {
    if (slot < 6) kit.byte[slot] = routine;
}

void kit_set_stacks(uint8_t*, uint8_t*) {}   // the host stack serves every context

int16_t kit_check_resident(const uint8_t identifier[8], int16_t& id_number) {
    memcpy(kit.identifier, identifier, 8);
    Registers r{};
    r.ax = 0x5453;
    r.bx = 0;
    const FarPtr text = data_address(identifier, 8);
    r.ds = text.segment;
    r.si = text.offset;
    bios_call(0x2F, r);
    if (r.ax == 0xFFFF) {
        id_number = static_cast<int16_t>(r.cx);
        resident_segment = r.dx;
        return -1;
    }
    id_number = shared->next_kit_number;
    return 0;
}

int16_t DoTsrInit(uint8_t hot_key_scan_code, uint8_t shift_mask, uint16_t options,
                  uint16_t paragraphs) {
    if (sim::setup().tsr_init_fails || kit.resident) return 1;
    KitEntry* free_entry = nullptr;
    for (KitEntry& e : shared->kit)
        if (!e.used) {
            free_entry = &e;
            break;
        }
    if (!free_entry) return 1;
    kit.number = shared->next_kit_number++;
    *free_entry = KitEntry{true, false, {}, kit.number, paragraphs, program_segment()};
    memcpy(free_entry->identifier, kit.identifier, 8);
    kit.hot_scan = hot_key_scan_code;
    kit.hot_mask = shift_mask;
    kit.options = options;
    kit.paragraphs = paragraphs;
    kit.hot_key_pending = kit.popup_pending = false;
    using Handler = FarPtr (*)(Registers&);
    constexpr Handler handlers[hook_count] = {timer, keyboard, dos_idle, keyboard_services, multiplex};
    for (int i = 0; i < hook_count; ++i) {
        place_routine(kit_address(i), handlers[i]);
        kit.old[i] = get_vector(hooked[i]);
        set_vector(hooked[i], kit_address(i));
    }
    kit.resident = true;
    run_slot(5, FarPtr{0, 0});
    end_program_resident();
}

// Waits as the DOS kit does, for as many safe moments as two seconds of
// ticks give, until the copy's entry in the registry is gone.
bool kit_release(int16_t id_number) {
    Registers r{};
    r.ax = 0x5453;
    r.bx = 0x12;
    r.cx = static_cast<uint16_t>(id_number);
    bios_call(0x2F, r);
    for (int moment = 0; moment < 36 && entry_of(id_number); ++moment) resident_moment();
    return !entry_of(id_number);
}

uint8_t kit_resident_hooks(KitHook* hooks, uint8_t capacity) {
    for (int i = 0; i < hook_count && i < capacity; ++i)
        hooks[i] = KitHook{hooked[i], FarPtr{static_cast<uint16_t>(kit_offset + 16 * i), resident_segment}};
    return hook_count;
}

FarPtr resident_entry_address(Entry entry) {
    return FarPtr{static_cast<uint16_t>(entry_offset + 16 * static_cast<uint8_t>(entry)), resident_segment};
}

void resident_copy_in(void* destination, const void* object, uint16_t count) {
    resident_read(destination, object, count);
}

void kit_request_popup(int16_t) { kit.popup_pending = true; }

void kit_call_user(int16_t, FarPtr argument) {
    if (!(kit.options & option_call_user) && kit.resident) return;
    if (kit.in_background || kit.in_user) return;
    kit.in_user = true;
    run_slot(4, argument);
    kit.in_user = false;
}

// Seven falling tones of one tick each, logged as one beep.
void kit_beep() {
    sim::add_event("beep");
    advance_time(7 * 55);
}

namespace sim {

uint16_t resident_paragraphs() { return kit_paragraphs(); }

} // namespace sim
