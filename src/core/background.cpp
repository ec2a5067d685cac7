// The background routine: the speaking the interrupt handlers leave for a
// quiet moment (chatter's quiet spell, the scan line, key echo) and the review
// handshake with the pop-up routine.
#include "chatter/chatter.h"
#include "core/core.h"
#include "pc/key_codes.h"
#include "pc/kit.h"
#include "review/review.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "tracking/tracking.h"

constinit Requests requests = {};
constinit ScanLine scan_line = {};

namespace {

FAR_TEXT constexpr auto graphics_notice =
    counted("You are in a graphics mode, can not read graphics characters!");

// Scan codes of the keys whose repeats, while held, are spoken only once.
constexpr uint8_t modifier_codes[] = {scan::ctrl, scan::alt, scan::left_shift, scan::right_shift};

constinit CountedString<80> scan_text = {};

void watch_scan_line() {
    read_screen_row(scan_line.row, active_start_column(), active_end_column(), scan_text);
    if (scan_text.equals(scan_line.last_text)) return;
    scan_line.last_text.assign(scan_text);
    speak(scan_text);
}

uint8_t advanced(uint8_t index) {
    return index >= key_ring_size ? 1 : static_cast<uint8_t>(index + 1);
}

bool is_modifier(uint8_t code) {
    for (uint8_t m : modifier_codes)
        if (code == m) return true;
    return false;
}

uint8_t key_at(uint8_t index) {
    return (index >= 1 && index <= key_ring_size) ? key_echo.ring[index - 1] : 0;
}

// Whether a key waiting after the one at `read` reached the BIOS buffer: it
// stopped speech and so cut this name before it could be said.
bool cut_later(uint8_t read) {
    for (uint8_t later = key_echo.count; later > 1; --later) {
        read = advanced(read);
        if (key_at(read) & cuts_earlier_names) return true;
    }
    return false;
}

// Speaks the oldest waiting key whose name no later key has cut (said after
// their cut, names would only make the echo lag behind the typing). False
// when a held modifier's repeat was passed over, which ends this run.
bool echo_one_key() {
    uint8_t code;
    bool cut;
    do {
        const uint8_t read = key_echo.read_index;
        code = static_cast<uint8_t>(key_at(read) & ~cuts_earlier_names);
        cut = cut_later(read);
        decrement_indivisibly(&key_echo.count);
        key_echo.read_index = advanced(read);
    } while (cut && key_echo.count != 0);
    if (cut) return true;
    CountedString<key_name_capacity> said;
    key_name(code, said);
    if (is_modifier(code) && said.equals(key_echo.last_name)) {
        take_back_voice();
        requests.work_pending = 0;
        return false;
    }
    key_echo.last_name.assign(said);
    speak(said);
    return true;
}

void serve_review_request() {
    if (!requests.review_requested) return;
    if (!requests.popup_entered) {
        requests.popup_requested = true;
        kit_request_popup(installation.kit_id_number);
        return;
    }
    // Review mode writes through the BIOS; chatter must not hear it.
    chatter_hooks_off();
    review_mode();
    tracking_restart();
    if (chatter_on && !requests.menu_active) chatter_hooks_on();
    requests.review_requested = false;
    if (!requests.menu_active) requests.popup_entered = false;
}

} // namespace

// Kit slot 3. A tick with nothing to do (nothing else makes a run worth its
// cost: the voice sent and read back) is over as if its run had been made.
// A pop-up asked for is never without its review request; a scan line set
// counts even while chatter, which it gives way to, is on.
uint16_t pending_query() {
    if (key_echo.count == 0 && !requests.review_requested && scan_line.row == 0 && !tracking_on &&
        !chatter_waiting())
        requests.work_pending = 0;
    return requests.work_pending;
}

void background_routine() {
    send_voice_settings();
    chatter_quiet_tick();
    if (scan_line.row != 0 && key_echo.count == 0 && !chatter_on) watch_scan_line();
    if (key_echo.count != 0 && !echo_one_key()) return;
    // A pop-up asked for at the last run and never given: the kit refuses
    // pop-ups in graphics modes.
    if (requests.popup_requested) {
        requests.review_requested = false;
        driver_say(graphics_notice);
        requests.popup_requested = false;
    }
    follow_screen();
    serve_review_request();
    take_back_voice();
    // A pop-up asked for in this run: the run that enters review mode is still
    // to come, and the kit gives it at once after the pop-up.
    requests.work_pending = requests.popup_requested;
}
