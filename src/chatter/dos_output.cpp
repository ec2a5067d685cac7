// Chatter of DOS's own console output. A DOS that writes the console without
// the BIOS video vector (DOSBox's does) is heard here instead: each character
// a program hands DOS for the console goes to the chatter callback as the
// teletype call it stands for, on the active page. A DOS that does pass the
// BIOS (FreeDOS, MS-DOS) is heard here too, and the platform's entries keep
// its BIOS calls out of chatter while the DOS call runs, so nothing is heard
// twice.
#include "chatter/chatter.h"
#include "platform/platform.h"

#include "core/core.h"

constinit FarPtr old_int21 = {0, 0};
constinit FarPtr old_int29 = {0, 0};
constinit volatile bool dos_output_running = false;

namespace {

constexpr uint8_t int23 = 0x23;
constexpr uint16_t carry_flag = 0x01;
constexpr uint16_t is_device = 0x80;
constexpr uint16_t is_console_output = 0x02;
constexpr uint8_t teletype = 0x0E;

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

void hear(uint8_t character) {
    captured_call.ax = static_cast<uint16_t>(teletype << 8 | character);
    captured_call.bx = static_cast<uint16_t>(far_read8(0x40, 0x62) << 8);
    captured_call.cx = 1;
    captured_call.es = 0;
    captured_call.bp = 0;
    kit_call_user(kit_id_number, FarPtr{0, 0});
}

// The DOS vectors chatter puts in, each with the handler it found there; a
// previous handler of 0:0 means the vector is not hooked now.
struct DosVector {
    uint8_t number;
    Entry entry;
    FarPtr* previous;
};
constinit DosVector const dos_vectors[] = {
    {0x21, Entry::dos_output, &old_int21},
    {0x29, Entry::fast_console, &old_int29},
};

bool points_here(const DosVector& v) { return same_address(get_vector(v.number), entry_address(v.entry)); }

} // namespace

FarPtr dos_output_hook(Registers& registers) {
    const uint8_t function = high_byte(registers.ax);
    if (function == 0x06 && low_byte(registers.dx) == 0xFF) return old_int21; // input
    // Functions 02h, 06h and 09h write to standard output, which may be redirected.
    if (!is_console(function == 0x40 ? registers.bx : 1)) return old_int21;
    switch (function) {
    case 0x02:
    case 0x06:
        hear(low_byte(registers.dx));
        break;
    case 0x09: {
        // Up to the "$", at most one segment's worth when there is none.
        uint16_t at = registers.dx;
        for (uint16_t n = 0xFFFF; n != 0; --n) {
            const uint8_t character = far_read8(registers.ds, at);
            if (character == '$') break;
            hear(character);
            at = static_cast<uint16_t>(at + 1);
        }
        break;
    }
    case 0x40: {
        uint16_t at = registers.dx;
        for (uint16_t n = registers.cx; n != 0; --n) {
            hear(far_read8(registers.ds, at));
            at = static_cast<uint16_t>(at + 1);
        }
        break;
    }
    default:
        break;
    }
    return old_int21;
}

FarPtr fast_console_hook(Registers& registers) {
    hear(low_byte(registers.ax));
    return old_int29;
}

void chatter_hooks_on() {
    set_vector(0x10, entry_address(Entry::video));
    for (const DosVector& v : dos_vectors) {
        if (!is_null(*v.previous)) continue;
        *v.previous = get_vector(v.number);
        set_vector(v.number, entry_address(v.entry));
    }
}

void chatter_hooks_off() {
    set_vector(0x10, old_int10);
    // A program that hooked a DOS vector on top of ours keeps it; ours stays
    // in its chain and passes everything on.
    for (const DosVector& v : dos_vectors) {
        if (is_null(*v.previous) || !points_here(v)) continue;
        set_vector(v.number, *v.previous);
        *v.previous = FarPtr{0, 0};
    }
}

bool chatter_dos_hooks_ours() {
    for (const DosVector& v : dos_vectors)
        if (!is_null(*v.previous) && !points_here(v)) return false;
    return true;
}
