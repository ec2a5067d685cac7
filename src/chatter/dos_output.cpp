// Chatter of DOS's own console output. A DOS that writes the console without
// the BIOS video vector (DOSBox's does) is heard here instead: each character
// a program hands DOS for the console goes to the chatter callback as the
// teletype call it stands for, on the active page. A DOS that does pass the
// BIOS (FreeDOS, MS-DOS) is heard here too, and the platform's entries keep
// its BIOS calls out of chatter while the DOS call runs, so nothing is heard
// twice.
#include "chatter/chatter.h"
#include "pc/kit.h"
#include "pc/platform.h"

#include "pc/screen_geometry.h"
#include "state/system_state.h"

constinit FarPtr old_int21 = {0, 0};
constinit FarPtr old_int29 = {0, 0};
constinit volatile bool dos_output_running = false;

namespace {

constexpr uint8_t int23 = 0x23;
constexpr uint16_t is_device = 0x80;
constexpr uint16_t is_console_output = 0x02;
constexpr uint8_t write_string = 0x13;
constexpr uint8_t characters_only = 0x01; // its write mode without attribute bytes

// A bare iret for INT 23h while DOS is asked about a handle: with BREAK ON
// any DOS call may see a Ctrl+C, and DOS must not end the program inside a
// call of ours.
constinit uint8_t ignore_break[1] = {0xCF};

// Output that DOS sends to a file or another device (DIR > FILE) is not
// the screen's.
bool is_console(uint16_t handle) {
    Registers question{};
    question.ax = 0x4400;
    question.bx = handle;
    const FarPtr saved_break = get_vector(int23);
    set_vector(int23, data_address(ignore_break, sizeof ignore_break));
    call_interrupt_routine(old_int21, question);
    set_vector(int23, saved_break);
    if (question.flags & carry_flag) return false;
    return (question.dx & (is_device | is_console_output)) == (is_device | is_console_output);
}

// The callback hears a DOS call as the BIOS's write-string call it stands
// for, on the active page: one run of it for the whole call, however long.
void hear(FarPtr text, uint16_t count) {
    captured_call.ax = write_string << 8 | characters_only;
    captured_call.bx = static_cast<uint16_t>(active_page() << 8);
    captured_call.cx = count;
    captured_call.es = text.segment;
    captured_call.bp = text.offset;
    kit_call_user(installation.kit_id_number, FarPtr{0, 0});
}

// A character passed in a register: the register's low byte, in our data.
[[gnu::noinline]] void hear_low_byte(const uint16_t& word) { hear(data_address(&word, 1), 1); }

// Puts `entry` in the vector unless chatter's is there already, keeping the
// handler it found; a previous handler of 0:0 means not hooked now.
[[gnu::noinline]] void hook(uint8_t number, Entry entry, FarPtr& previous) {
    if (!is_null(previous)) return;
    previous = get_vector(number);
    set_vector(number, entry_address(entry));
}

[[gnu::noinline]] bool points_here(uint8_t number, Entry entry) {
    return same_address(get_vector(number), entry_address(entry));
}

// A program that hooked the vector on top of ours keeps it; ours stays in
// its chain and passes everything on.
[[gnu::noinline]] void unhook(uint8_t number, Entry entry, FarPtr& previous) {
    if (is_null(previous) || !points_here(number, entry)) return;
    set_vector(number, previous);
    previous = FarPtr{0, 0};
}

[[gnu::noinline]] bool hooked_elsewhere(uint8_t number, Entry entry, FarPtr previous) {
    return !is_null(previous) && !points_here(number, entry);
}

} // namespace

FarPtr dos_output_hook(Registers& registers) {
    const uint8_t function = high_byte(registers.ax);
    const uint8_t character = low_byte(registers.dx);
    if (function == 0x06 && character == 0xFF) return old_int21; // input
    // Functions 02h, 06h and 09h write to standard output, which may be redirected.
    if (!is_console(function == 0x40 ? registers.bx : 1)) return old_int21;
    if (function == 0x02 || function == 0x06) {
        hear_low_byte(registers.dx);
        return old_int21;
    }
    // 40h: CX bytes; 09h: up to the "$", at most a segment's worth without one.
    uint16_t count = registers.cx;
    if (function == 0x09)
        for (count = 0; count != 0xFFFF; ++count)
            if (far_read8(registers.ds, static_cast<uint16_t>(registers.dx + count)) == '$') break;
    if (count != 0) hear(FarPtr{registers.dx, registers.ds}, count);
    return old_int21;
}

FarPtr fast_console_hook(Registers& registers) {
    hear_low_byte(registers.ax);
    return old_int29;
}

void chatter_hooks_on() {
    set_vector(0x10, entry_address(Entry::video));
    hook(0x21, Entry::dos_output, old_int21);
    hook(0x29, Entry::fast_console, old_int29);
}

void chatter_hooks_off() {
    set_vector(0x10, old_int10);
    unhook(0x21, Entry::dos_output, old_int21);
    unhook(0x29, Entry::fast_console, old_int29);
}

bool chatter_dos_hooks_ours() {
    return !hooked_elsewhere(0x21, Entry::dos_output, old_int21) &&
           !hooked_elsewhere(0x29, Entry::fast_console, old_int29);
}

STARTUP_ONLY void chatter_resident_hooks(ChatterHooks& hooks) {
    resident_copy_in(&hooks.video_hooked, &chatter_on, sizeof hooks.video_hooked);
    resident_copy_in(&hooks.before_int21, &old_int21, sizeof hooks.before_int21);
    resident_copy_in(&hooks.before_int29, &old_int29, sizeof hooks.before_int29);
}
