// The INT 9 and INT 5 handlers and the key ring they fill for key echo.
#include "core/core.h"
#include "pc/bios_data.h"
#include "pc/key_codes.h"
#include "pc/kit.h"
#include "pc/platform.h"
#include "speech/speech.h"
#include "tracking/tracking.h"

constinit KeyEcho key_echo = {};

namespace {

constexpr uint16_t keyboard_port = 0x60;
constexpr uint8_t first_unnamed_code = scan::f12 + 1; // names exist for 01h to 58h
constexpr uint16_t click_frequency = 880;
constexpr uint16_t click_milliseconds = 1;

// Only the keyboard handler calls this, so the write index needs no guard.
void queue_key(uint8_t code) {
    // A full ring drops the new key rather than overwrite one not yet spoken.
    if (key_echo.count >= key_ring_size) return;
    uint8_t next = static_cast<uint8_t>(key_echo.write_index + 1);
    if (next > key_ring_size) next = 1;
    key_echo.write_index = next;
    if (key_echo.read_index == 0) key_echo.read_index = 1;
    key_echo.ring[next - 1] = code;
    key_echo.count = static_cast<uint8_t>(key_echo.count + 1);
}

} // namespace

STARTUP_ONLY void reset_key_ring() {
    key_echo.write_index = 0;
    key_echo.read_index = 0;
    key_echo.count = 0;
}

FarPtr keyboard_handler(Registers& registers) {
    const uint8_t code = port_read(keyboard_port);
    const uint16_t tail = far_read16(bios_data::segment, bios_data::keyboard_tail);
    tracking_key(code);
    // The BIOS reads port 60h before the click: while the click lasts the
    // keyboard puts the next byte of a key there, and on a machine that
    // takes that byte's interrupt back when it is read (DOSBox-X), the BIOS
    // reading it now would be its only reader: the byte after each E0h
    // prefix, or a release just after it, would be lost. The kit's keys (the
    // hot key, Ctrl+Alt+P) never reach it.
    if (!kit_key_taken(code)) call_interrupt_routine(installation.record.old_int9, registers);
    speaker_tone(click_frequency, click_milliseconds);
    // Queued once the BIOS has had it: a key that reached its buffer stopped
    // speech, and so cut the names still waiting before it. (The keys the kit
    // takes, the hot key's among them, never get there: those queued with
    // them are still said.) Break codes and the E0h/E1h prefixes are all 80h
    // or above; 00h is a keyboard error, not a key.
    if (code != 0 && code < first_unnamed_code && key_echo.on && !is_null(installation.int7e_routine))
        queue_key(far_read16(bios_data::segment, bios_data::keyboard_tail) != tail
                      ? static_cast<uint8_t>(code | cuts_earlier_names)
                      : code);
    return FarPtr{0, 0};
}

FarPtr print_screen_handler(Registers&) {
    // Swallowed: Print Screen asks for review mode and never prints. It
    // stops speech as every key does; the driver never sees it as one.
    requests.review_requested = true;
    if (!is_null(installation.int7e_routine)) driver_stop();
    return FarPtr{0, 0};
}

void toggle_key_echo() { key_echo.on = !key_echo.on; }
