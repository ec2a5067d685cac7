// DOS's process services as a resident program meets them: the version, the
// InDOS flag and the critical-error flag before it (in DOS's own data), the
// current PSP and disk transfer area, resizing and freeing a program's block,
// and keeping a program resident. Also DOS's idle call, which its console
// input issues while it waits for a key.
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

// DOS's own data, where the flags and the current process live.
constexpr uint16_t dos_data = 0x0070;
constexpr uint16_t critical_error_at = 0x0100;
constexpr uint16_t in_dos_at = 0x0101;
constexpr uint16_t current_psp_at = 0x0102;
constexpr uint16_t dta_offset_at = 0x0104;
constexpr uint16_t dta_segment_at = 0x0106;
// Where programs keep their stacks: in their own memory, above DOS's.
constexpr uint16_t program_stacks = 0x1000;
// The shell's PSP, current again when a program ends.
constexpr uint16_t shell_psp = 0x0060;
constexpr uint8_t dos_major = 5;

bool dos_call_ending = false;

uint8_t in_dos() { return far_read8(dos_data, in_dos_at); }

// The calls DOS serves on the caller's stack (FreeDOS: these and 25h, 35h);
// every other one moves to one of DOS's stacks, at its top.
bool on_callers_stack(uint8_t function) {
    return function == 0x25 || function == 0x33 || function == 0x35 || function == 0x50 || function == 0x51 ||
           function == 0x62;
}
void set_in_dos(uint8_t value) { far_write8(dos_data, in_dos_at, value); }

KeptBlock* kept_block(uint16_t psp) {
    for (KeptBlock& b : shared->kept)
        if (b.paragraphs != 0 && b.psp == psp) return &b;
    return nullptr;
}

void keep(uint16_t psp, uint16_t paragraphs, Registers& r) {
    KeptBlock* free_block = nullptr;
    for (KeptBlock& b : shared->kept)
        if (b.paragraphs == 0) free_block = &b;
    if (!free_block || paragraphs == 0) {
        r.flags |= carry_flag;
        return;
    }
    *free_block = KeptBlock{psp, paragraphs};
    far_write16(dos_data, current_psp_at, shell_psp);
}

} // namespace

void dos_reset() {
    for (KeptBlock& b : shared->kept) b = KeptBlock{0, 0};
    far_write8(dos_data, critical_error_at, 0);
    set_in_dos(0);
    dos_call_ending = false;
    far_write16(dos_data, current_psp_at, first_program_segment);
    far_write16(dos_data, dta_offset_at, 0x80);
    far_write16(dos_data, dta_segment_at, first_program_segment);
}

// A program starts with its own PSP current and its DTA in that PSP.
void dos_start_program(uint16_t psp) {
    far_write16(dos_data, current_psp_at, psp);
    far_write16(dos_data, dta_offset_at, 0x80);
    far_write16(dos_data, dta_segment_at, psp);
}

void dos_end_program() { far_write16(dos_data, current_psp_at, shell_psp); }

uint16_t foreground_stack_segment() { return dos_call_ending ? dos_data : program_stacks; }

void dos_call_entered(uint8_t function) {
    if (dos_call_ending && !on_callers_stack(function))
        sim::add_event("crash \"a DOS call took DOS's stack from the call it stopped\"");
}

void dos_process_services(Registers& r) {
    switch (high_byte(r.ax)) {
    case 0x1A:
        far_write16(dos_data, dta_offset_at, r.dx);
        far_write16(dos_data, dta_segment_at, r.ds);
        break;
    case 0x2F:
        r.bx = far_read16(dos_data, dta_offset_at);
        r.es = far_read16(dos_data, dta_segment_at);
        break;
    case 0x30: r.ax = dos_major; break;
    case 0x31: keep(far_read16(dos_data, current_psp_at), r.dx, r); break;
    case 0x34:
        r.bx = in_dos_at;
        r.es = dos_data;
        break;
    // A program's block is the one at its PSP: it may be cut to any size
    // that holds the program, never grown past it.
    case 0x4A:
        if (sim::setup().tsr_init_fails || r.bx == 0 || r.bx > program_paragraphs) {
            r.flags |= carry_flag;
            r.ax = 8; // not enough memory
        }
        break;
    case 0x49:
        if (KeptBlock* b = kept_block(r.es)) *b = KeptBlock{0, 0};
        break;
    case 0x50: far_write16(dos_data, current_psp_at, r.bx); break;
    case 0x51: r.bx = far_read16(dos_data, current_psp_at); break;
    default: break;
    }
}

void dos_idle_call() {
    set_in_dos(static_cast<uint8_t>(in_dos() + 1));
    Registers r{};
    bios_call(0x28, r);
    set_in_dos(static_cast<uint8_t>(in_dos() - 1));
}

bool program_kept() {
    for (const KeptBlock& b : shared->kept)
        if (b.paragraphs != 0) return true;
    return false;
}

} // namespace sim::detail

using namespace sim::detail;

namespace sim {

void idle(int count) {
    submit([count] {
        for (int i = 0; i < count; ++i) dos_idle_call();
    });
}

void set_dos_busy(bool busy) {
    if (!shared) power_on();
    set_in_dos(busy ? 1 : 0);
}

void set_dos_call_ending(bool ending) {
    if (!shared) power_on();
    dos_call_ending = ending && setup().dos_own_stacks;
}

uint16_t resident_paragraphs() {
    uint16_t paragraphs = 0;
    if (!shared) return 0;
    for (const KeptBlock& b : shared->kept) paragraphs += b.paragraphs;
    return paragraphs;
}

} // namespace sim
