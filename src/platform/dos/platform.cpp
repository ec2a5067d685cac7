// platform.h for real-mode DOS: vectors, interrupt entries, BIOS and DOS calls,
// the speaker, files and the program's memory block.
#include "platform/dos/dos.h"
#include "pc/interrupt_flags.h"

// ---- vectors, addresses, entries ------------------------------------------------
FarPtr get_vector(uint8_t interrupt_number) { return unpacked(read_vector(interrupt_number)); }
void set_vector(uint8_t interrupt_number, FarPtr routine) {
    write_vector(interrupt_number, packed(routine));
}

FarPtr data_address(const void* object, uint16_t) { return FarPtr{code_offset(object), data_segment}; }

// The body of each common entry, by its number (entry_numbers.h); entry
// number n is dos_entries + ENTRY_SPACING * n (entries.S).
struct InterruptBodies {
    InterruptBody at[COMMON_ENTRY_COUNT];
};
constexpr uint8_t common_number(KitEntry entry) {
    return static_cast<uint8_t>(kit_first_entry + static_cast<uint8_t>(entry));
}
constexpr InterruptBodies interrupt_bodies = [] {
    InterruptBodies bodies{};
    bodies.at[ENTRY_KEYBOARD] = keyboard_handler;
    bodies.at[ENTRY_PRINT_SCREEN] = print_screen_handler;
    bodies.at[ENTRY_VIDEO] = int10_hook;
    bodies.at[ENTRY_DOS_OUTPUT] = dos_output_hook;
    bodies.at[ENTRY_FAST_CONSOLE] = fast_console_hook;
    bodies.at[common_number(KitEntry::timer)] = kit_timer;
    bodies.at[common_number(KitEntry::keyboard_services)] = kit_keyboard_services;
    bodies.at[common_number(KitEntry::idle)] = kit_idle;
    bodies.at[common_number(KitEntry::multiplex)] = kit_multiplex;
    return bodies;
}();
static_assert([] {
    for (InterruptBody body : interrupt_bodies.at)
        if (body == nullptr) return false;
    return true;
}(), "every common entry has a body");

FarPtr common_entry_address(uint8_t entry_number) {
    return FarPtr{static_cast<uint16_t>(code_offset(dos_entries) + ENTRY_SPACING * entry_number),
                  code_segment};
}
void entries_look_again() { dos_entries_look_again(); }

// DOS's output vectors and INT 10h enter through filters of their own
// (entries.S), which look at chatter_deaf from the start.
FarPtr entry_address(Entry entry) {
    dos_entries_look_again();
    if (entry == Entry::video) return code_address(video_entry);
    if (entry == Entry::dos_output) return code_address(dos_output_entry);
    if (entry == Entry::fast_console) return code_address(fast_console_entry);
    return common_entry_address(static_cast<uint8_t>(entry));
}

// The common entry keeps the stopped program's SS:ESP just above the block.
uint16_t stopped_stack_segment(const Registers& registers) {
    return *reinterpret_cast<const uint16_t*>(reinterpret_cast<const uint8_t*>(&registers) +
                                              REGISTERS_STOPPED_SS);
}

// The disk, intercept, Ctrl+Break and critical-error entries are small ones
// of their own in entries.S, the last of KitEntry; the others go through the
// common path.
constexpr uint8_t small_number(KitEntry entry) {
    return static_cast<uint8_t>(static_cast<uint8_t>(entry) - static_cast<uint8_t>(KitEntry::disk));
}
struct SmallKitEntries {
    uint8_t* at[small_number(KitEntry::critical_error) + 1];
};
constexpr SmallKitEntries small_kit_entries = [] {
    SmallKitEntries entries{};
    entries.at[small_number(KitEntry::disk)] = dos_disk_entry;
    entries.at[small_number(KitEntry::intercept)] = dos_intercept_entry;
    entries.at[small_number(KitEntry::ctrl_break)] = dos_break_entry;
    entries.at[small_number(KitEntry::critical_error)] = dos_critical_entry;
    return entries;
}();
uint32_t kit_entry_vector(KitEntry entry) {
    const uint8_t n = static_cast<uint8_t>(entry);
    if (entry >= KitEntry::disk)
        return packed(code_address(small_kit_entries.at[n - static_cast<uint8_t>(KitEntry::disk)]));
    return packed(common_entry_address(common_number(entry)));
}

// The small entries go on through a vector kept in their code.
STARTUP_ONLY void chain_kit_entry(KitEntry entry, uint32_t previous) {
    const uint16_t at = code_offset(entry == KitEntry::disk ? dos_old_int13 : dos_old_int15);
    far_write16(code_segment, at, static_cast<uint16_t>(previous));
    far_write16(code_segment, static_cast<uint16_t>(at + 2), static_cast<uint16_t>(previous >> 16));
}

// Interrupts come while a loop polls.
void wait_for_interrupt() {}

// Both copies are the same program: an object lies at the same offset in each.
STARTUP_ONLY void copy_from_copy(void* destination, uint16_t segment, const void* object, uint16_t count) {
    far_copy_in(destination, segment, code_offset(object), count);
}

namespace {
// Bit n set: common entry n answers in its flags (entry numbers as above).
constexpr uint16_t entries_answering_in_flags = [] {
    uint16_t mask = 0;
    for (uint8_t n = 0; n < kit_first_entry; ++n)
        if (answers_in_flags(static_cast<Entry>(n))) mask = static_cast<uint16_t>(mask | 1u << n);
    for (uint8_t n = 0; n <= static_cast<uint8_t>(KitEntry::multiplex); ++n)
        if (answers_in_flags(static_cast<KitEntry>(n)))
            mask = static_cast<uint16_t>(mask | 1u << common_number(static_cast<KitEntry>(n)));
    return mask;
}();
} // namespace

extern "C" uint32_t platform_interrupt(Registers* registers, uint32_t entry_number) {
    // BIOS video and DOS output calls run with interrupts allowed; chatter's
    // bodies may speak from inside them.
    if (entry_number >= static_cast<uint8_t>(Entry::video) &&
        entry_number <= static_cast<uint8_t>(Entry::fast_console))
        enable_interrupts();
    // A keyboard interrupt's scan code is read once, as it begins; our
    // handler and the BIOS (through INT 15h) get that one. One that comes
    // inside the BIOS's handler, once it has read its byte, reads its own.
    bool keyboard = entry_number == static_cast<uint8_t>(Entry::keyboard);
    if (keyboard) {
        keyboard_depth = 0;
        keyboard_code = port_read(0x60);
        keyboard_depth = 1;
    }
    const uint16_t entered = registers->flags;
    uint32_t next = packed(interrupt_bodies.at[entry_number](*registers));
    if (keyboard) keyboard_depth = 0;
    // The entry copies the block's status flags into the interrupted frame.
    if (!(entries_answering_in_flags >> entry_number & 1)) registers->flags = entered;
    return next;
}

void call_interrupt_routine(FarPtr routine, Registers& registers) {
    dos_interrupt_call(packed(routine), &registers);
}

void bios_call(uint8_t interrupt_number, Registers& registers) {
    dos_interrupt_call(read_vector(interrupt_number), &registers);
}

// ---- the speaker ----------------------------------------------------------------
namespace {
uint16_t channel2_count() {
    uint16_t flags = interrupts_off();
    port_write(0x43, 0x80); // latch channel 2
    uint16_t count = port_read(0x42);
    count |= static_cast<uint16_t>(port_read(0x42)) << 8;
    restore_interrupts(flags);
    return count;
}

// Waits by the count of timer channel 2, which runs while the speaker gate is
// open whether or not interrupts are allowed. In the square-wave mode the count
// falls by 2 at 1.193182 MHz. A count that stops moving ends the wait.
void wait_milliseconds(uint16_t milliseconds) {
    uint32_t remaining = static_cast<uint32_t>(milliseconds) * 2386;
    uint16_t last = channel2_count();
    uint16_t unchanged = 0;
    while (remaining != 0) {
        uint16_t now = channel2_count();
        if (now == last) {
            if (++unchanged == 20000) return;
            continue;
        }
        unchanged = 0;
        // Counting restarted at the divisor: count only what was left before.
        uint16_t step = now < last ? static_cast<uint16_t>(last - now) : last;
        last = now;
        if (step >= remaining) return;
        remaining -= step;
    }
}
} // namespace

void speaker_tone(uint16_t frequency, uint16_t milliseconds) {
    // Below 19 Hz the divisor does not fit: a rest of the same length.
    uint16_t divisor = frequency >= 19 ? static_cast<uint16_t>(1193182u / frequency) : 0;
    uint16_t flags = interrupts_off();
    port_write(0x43, 0xB6);
    port_write(0x42, low_byte(divisor));
    port_write(0x42, high_byte(divisor));
    uint8_t closed = port_read(0x61) & 0xFC;
    port_write(0x61, closed | (divisor != 0 ? 3 : 1));
    restore_interrupts(flags);
    wait_milliseconds(milliseconds);
    port_write(0x61, closed);
}

// ---- DOS -----------------------------------------------------------------------------
namespace {
Registers dos_registers;

// INT 21h with DS = our data segment; false when DOS reports a failure (carry).
bool dos_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    Registers& r = dos_registers;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    r.ds = data_segment;
    r.es = data_segment;
    bios_call(0x21, r);
    return !(r.flags & carry_flag);
}
int16_t handle_or_failure(bool ok) { return ok ? static_cast<int16_t>(dos_registers.ax) : -1; }
uint16_t count_or_nothing(bool ok) { return ok ? dos_registers.ax : 0; }
} // namespace

// Opened by name, asked by IOCTL 4400h whether it is a device (DX bit 7):
// a file of that name on the drive is not one.
STARTUP_ONLY bool dos_device_present(const char* name) {
    const int16_t handle = file_open(name, 0);
    if (handle < 0) return false;
    const bool device = dos_call(0x4400, static_cast<uint16_t>(handle), 0, 0) && (dos_registers.dx & 0x80);
    file_close(handle);
    return device;
}

int16_t file_create(const char* path) {
    return handle_or_failure(dos_call(0x3C00, 0, 0, code_offset(path)));
}

int16_t file_open(const char* path, uint8_t access_mode) {
    return handle_or_failure(dos_call(static_cast<uint16_t>(0x3D00 | access_mode), 0, 0, code_offset(path)));
}

void file_seek(int16_t handle, uint32_t position) {
    if (handle < 0) return;
    dos_call(0x4200, static_cast<uint16_t>(handle), static_cast<uint16_t>(position >> 16),
             static_cast<uint16_t>(position));
}

uint16_t file_read(int16_t handle, void* buffer, uint16_t count) {
    if (handle < 0) return 0;
    return count_or_nothing(dos_call(0x3F00, static_cast<uint16_t>(handle), count, code_offset(buffer)));
}

uint16_t file_write(int16_t handle, const void* buffer, uint16_t count) {
    if (handle < 0) return 0;
    return count_or_nothing(dos_call(0x4000, static_cast<uint16_t>(handle), count, code_offset(buffer)));
}

bool file_close(int16_t handle) {
    return handle >= 0 && dos_call(0x3E00, static_cast<uint16_t>(handle), 0, 0);
}

bool file_delete(const char* path) { return dos_call(0x4100, 0, 0, code_offset(path)); }

bool file_rename(const char* from, const char* to) {
    dos_registers.di = code_offset(to);
    return dos_call(0x5600, 0, 0, code_offset(from));
}

uint16_t program_segment() { return psp_segment; }
STARTUP_ONLY uint16_t program_start_up_top_segment() {
    return static_cast<uint16_t>(psp_segment + code_offset(resident_top_paragraphs));
}

STARTUP_ONLY uint16_t program_top_segment() {
    const uint8_t* top = tables_in_manager ? kept_top_paragraphs : resident_top_paragraphs;
    return static_cast<uint16_t>(psp_segment + code_offset(top));
}

// ---- the speech driver ------------------------------------------------------------------
uint16_t driver_far_call(FarPtr entry, uint16_t ax, const uint16_t* words, uint8_t count) {
    return dos_driver_call(packed(entry), ax | static_cast<uint32_t>(count) << 16, words);
}

// Static objects with destructors would register them here; the program never
// runs them (it ends by DOS exit or stays resident).
extern "C" int __cxa_atexit(void (*)(void*), void*, void*) { return 0; }
extern "C" {
void* __dso_handle;
}
