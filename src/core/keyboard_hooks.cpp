// The INT 9 and INT 5 handlers and the key ring they fill for key echo.
#include "core/core.h"
#include "pc/key_codes.h"
#include "platform/platform.h"
#include "tracking/tracking.h"

constinit volatile bool key_echo_on = false;
constinit volatile bool review_requested = false;

constinit volatile uint8_t key_ring[key_ring_size] = {};
constinit volatile uint8_t ring_write_index = 0;
constinit volatile uint8_t ring_read_index = 0;
constinit volatile uint8_t ring_count = 0;

namespace {

constexpr uint16_t keyboard_port = 0x60;
constexpr uint8_t first_unnamed_code = scan::f12 + 1; // names exist for 01h to 58h
constexpr uint16_t click_frequency = 880;
constexpr uint16_t click_milliseconds = 1;

// Only the keyboard handler calls this, so the write index needs no guard.
void queue_key(uint8_t code) {
    // A full ring drops the new key rather than overwrite one not yet spoken.
    if (ring_count >= key_ring_size) return;
    uint8_t next = static_cast<uint8_t>(ring_write_index + 1);
    if (next > key_ring_size) next = 1;
    ring_write_index = next;
    if (ring_read_index == 0) ring_read_index = 1;
    key_ring[next - 1] = code;
    ring_count = static_cast<uint8_t>(ring_count + 1);
}

} // namespace

STARTUP_ONLY void reset_key_ring() {
    ring_write_index = 0;
    ring_read_index = 0;
    ring_count = 0;
}

FarPtr keyboard_handler(Registers& registers) {
    const uint8_t code = port_read(keyboard_port);
    // Break codes and the E0h/E1h prefixes are all 80h or above; 00h is a
    // keyboard error, not a key.
    if (code != 0 && code < first_unnamed_code && key_echo_on && !is_null(int7e_routine))
        queue_key(code);
    tracking_key(code);
    speaker_tone(click_frequency, click_milliseconds);
    call_interrupt_routine(old_int9, registers);
    return FarPtr{0, 0};
}

FarPtr print_screen_handler(Registers&) {
    // Swallowed: Print Screen asks for review mode and never prints.
    review_requested = true;
    return FarPtr{0, 0};
}

void toggle_key_echo() { key_echo_on = !key_echo_on; }
