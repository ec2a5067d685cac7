// The BIOS as the system meets it: the vector table, the BIOS data area, the
// timer, the Print Screen routine, the keyboard services (INT 16h), the
// speaker and time.
#include "pc/machine.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

constexpr uint16_t buffer_start = 0x1E;
constexpr uint16_t buffer_end = 0x3E;

uint16_t next_slot(uint16_t at) {
    at = static_cast<uint16_t>(at + 2);
    return at >= buffer_end ? buffer_start : at;
}

bool buffer_empty() { return bda16(0x1A) == bda16(0x1C); }

uint16_t take_word() {
    const uint16_t head = bda16(0x1A);
    const uint16_t word = bda16(head);
    set_bda16(0x1A, next_slot(head));
    return word;
}

// The buffer keeps what the enhanced keyboard adds as DOSBox's BIOS does:
// Alt with Esc, Backspace or a punctuation key, and Alt with the keypad's
// operators, carry F0h as their character; codes past 84h (F11, F12, Ctrl
// and Alt with the grey keys) are new too. The plain services (00h, 01h) pass
// over all of these and hand the grey keys on as ordinary extended keys; the
// extended ones (10h, 11h) give every key, with F0h made 00h.
bool enhanced_only(uint16_t word) {
    const uint8_t scan = high_byte(word), character = low_byte(word);
    if (scan == 0 || scan == 0xE0) return false;
    if (character == 0xF0) return true;
    return (character == 0 || character == 0xE0) && scan > 0x84;
}

uint16_t as_plain(uint16_t word) {
    if (high_byte(word) == 0xE0)   // keypad Enter and slash
        return static_cast<uint16_t>((low_byte(word) == 0x0D || low_byte(word) == 0x0A ? 0x1C00 : 0x3500) |
                                     low_byte(word));
    if (low_byte(word) == 0xE0 && high_byte(word) != 0) return word & 0xFF00;
    return word;
}

uint16_t as_extended(uint16_t word) {
    if (low_byte(word) == 0xF0 && high_byte(word) != 0) return word & 0xFF00;
    return word;
}

// The plain services drop the keys they do not know from the buffer.
void drop_enhanced_keys() {
    while (!buffer_empty() && enhanced_only(bda16(bda16(0x1A)))) take_word();
}

void keyboard_services(Registers& r) {
    switch (high_byte(r.ax)) {
    case 0x00:
        for (;;) {
            drop_enhanced_keys();
            if (!buffer_empty()) break;
            wait_for_input();
        }
        r.ax = as_plain(take_word());
        break;
    case 0x10:
        while (buffer_empty()) wait_for_input();
        r.ax = as_extended(take_word());
        break;
    case 0x01:
    case 0x11: {
        const bool plain = high_byte(r.ax) == 0x01;
        if (plain) drop_enhanced_keys();
        if (buffer_empty()) {
            r.flags |= zero_flag;
        } else {
            r.flags &= static_cast<uint16_t>(~zero_flag);
            const uint16_t word = bda16(bda16(0x1A));
            r.ax = plain ? as_plain(word) : as_extended(word);
        }
        break;
    }
    case 0x02: r.ax = static_cast<uint16_t>((r.ax & 0xFF00) | bda8(0x17)); break;
    default: break;
    }
}

void timer(Registers&) {
    uint32_t count = bda16(0x6C) | static_cast<uint32_t>(bda16(0x6E)) << 16;
    if (++count >= 0x1800B0) count = 0;   // midnight
    set_bda16(0x6C, static_cast<uint16_t>(count));
    set_bda16(0x6E, static_cast<uint16_t>(count >> 16));
    ems_interrupt_check();
    Registers user{};
    bios_call(0x1C, user);
    port_write(0x20, 0x20); // end of interrupt, after the user tick as in a PC BIOS
}

} // namespace

// Every BIOS and DOS routine has its own address in the BIOS segment, and an
// iret there for routines that do nothing.
FarPtr bios_address(uint8_t n) {
    return FarPtr{static_cast<uint16_t>(0xE000 + n * 8u), bios_code};
}

void bios_install() {
    for (int n = 0; n < 0x30; ++n) {
        const FarPtr at = bios_address(static_cast<uint8_t>(n));
        write8(linear(at.segment, at.offset), 0xCF);
        set_vector(static_cast<uint8_t>(n), at);
    }
    place_plain_routine(bios_address(0x05), [](Registers&) { sim::add_event("print"); });
    place_plain_routine(bios_address(0x08), timer);
    place_plain_routine(bios_address(0x16), keyboard_services);

    const Setup& s = sim::setup();
    set_bda16(0x08, s.printer_port);
    set_bda16(0x10, 0x0021);   // equipment: a colour adapter, no floppies counted
    set_bda16(0x13, 640);
    set_bda8(0x17, 0);
    set_bda8(0x18, 0);
    set_bda16(0x1A, buffer_start);
    set_bda16(0x1C, buffer_start);
    set_bda16(0x80, buffer_start);
    set_bda16(0x82, buffer_end);
}

void advance_time(uint32_t milliseconds) {
    shared->milliseconds += milliseconds;
    if (milliseconds != 0) keyboard_time_passed();
}

} // namespace sim::detail

using namespace sim::detail;

// ---- platform.h --------------------------------------------------------------------

// The kit's beep is seven falling tones of one tick each; the log names the
// whole signal once, as a listener hears it.
namespace {
constexpr uint16_t beep_first = 1056, beep_step = 48, beep_last = 768, beep_milliseconds = 55;
uint32_t beep_log_start = 0;
uint16_t beep_next = 0;
} // namespace

void speaker_tone(uint16_t frequency, uint16_t milliseconds) {
    const bool beep_tone = milliseconds == beep_milliseconds;
    if (beep_tone && frequency == beep_first) {
        beep_log_start = shared ? shared->log_used : 0;
        beep_next = beep_first;
    }
    sim::add_event("tone " + std::to_string(frequency) + " " + std::to_string(milliseconds));
    advance_time(milliseconds);
    if (!beep_tone || frequency != beep_next) {
        beep_next = 0;
        return;
    }
    beep_next = static_cast<uint16_t>(frequency - beep_step);
    if (frequency == beep_last && shared) {
        shared->log_used = beep_log_start;
        sim::add_event("beep");
        beep_next = 0;
    }
}

// Only one routine runs at a time on the simulated CPU.
void decrement_indivisibly(volatile uint8_t* count) { *count = static_cast<uint8_t>(*count - 1); }

// ---- sim.h ---------------------------------------------------------------------------
namespace sim {

int keys_waiting() {
    int n = 0;
    for (uint16_t at = bda16(0x1A); at != bda16(0x1C) && n < 16; at = next_slot(at)) ++n;
    return n;
}

void tick(int count) {
    submit([count] {
        for (int i = 0; i < count; ++i) {
            raise_irq(0);
            advance_time(55);
            full_screen_tick();
        }
    });
}

uint32_t ticks() { return bda16(0x6C) | static_cast<uint32_t>(bda16(0x6E)) << 16; }

} // namespace sim
