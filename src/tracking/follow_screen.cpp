// Tracking in the resident program: the keys arm it, each background run
// checks whether the screen has settled, and then the rules of
// screen_changes say what to speak. The screen before the keys is kept in
// the menu's screen copy, which nothing else uses outside the menu; the
// screen after them is read from video memory a row at a time.
#include "tracking/tracking.h"

#include "chatter/chatter.h"
#include "pc/bios_data.h"
#include "pc/command_tail.h"
#include "pc/key_codes.h"
#include "pc/platform.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "state/system_state.h"
#include "tracking/screen_changes.h"

using namespace tracking;

constinit bool tracking_on = false;

namespace {

// Measured in background runs, one a tick (55 ms): a screen is settled when
// one check finds it as the one before found it, after it changed.
constexpr uint8_t settle_checks = 1;
// A screen that has not changed at all this long after the keys has nothing
// to say; one that never stops changing is compared after the longest wait.
constexpr uint8_t nothing_changed_checks = 9;
constexpr uint8_t longest_wait_checks = 36;
// Between keys, how often the screen is compared for changes of its own.
constexpr uint8_t idle_checks = 9;

FAR_TEXT constexpr auto on_said = counted("tracking on");
FAR_TEXT constexpr auto off_said = counted("tracking off");

constexpr const ScreenSnapshot& before_screen = menu_snapshot;
// The page on view, found at each background run.
constinit uint16_t video_segment = 0;
constinit uint16_t video_offset = 0;

constinit QuietRegion quiet[quiet_region_count] = {};
constinit bool fresh = true; // the copy before the keys must be taken afresh
constinit bool armed = false;
constinit bool typed = false;
constinit bool changed = false;
constinit uint8_t checks = 0;
constinit uint8_t steady = 0;
constinit uint16_t last_sum = 0;
constinit uint16_t before_cursor = 0;
// Left by the keyboard handler for the next background run.
constinit volatile bool key_waiting = false;
constinit volatile bool other_key = false;
constinit volatile uint16_t key_cursor = 0;

bool character_key(uint8_t code) {
    return (code >= scan::digit_1 && code <= scan::backspace) ||
           (code >= 0x10 && code <= scan::right_bracket) || (code >= 0x1E && code <= scan::back_quote) ||
           (code >= scan::backslash && code <= scan::slash) || code == scan::space;
}

bool shift_key(uint8_t code) {
    return code == scan::ctrl || code == scan::alt || code == scan::left_shift ||
           code == scan::right_shift || code == scan::caps_lock || code == scan::num_lock ||
           code == scan::scroll_lock;
}

uint16_t cursor_word() {
    return far_read16(bios_data::segment,
                      static_cast<uint16_t>(bios_data::cursor_positions + 2 * (active_page() & 7)));
}

void read_copy(const void*, uint16_t offset, uint8_t* into, uint8_t count) {
    table_read(before_screen.table, offset, into, count);
}

void read_video(const void*, uint16_t offset, uint8_t* into, uint8_t count) {
    far_copy_in(into, video_segment, static_cast<uint16_t>(video_offset + offset), count);
}

uint8_t character_on_screen(const Geometry& g, uint8_t row, uint8_t column) {
    return far_read8(video_segment,
                     static_cast<uint16_t>(video_offset + 2 * ((row - 1) * g.columns + (column - 1))));
}

Screen screen_before(uint16_t cursor) {
    return Screen{read_copy, nullptr, static_cast<uint8_t>(low_byte(cursor) + 1),
                  static_cast<uint8_t>(high_byte(cursor) + 1)};
}

Screen screen_now() {
    const uint16_t cursor = cursor_word();
    return Screen{read_video, nullptr, static_cast<uint8_t>(low_byte(cursor) + 1),
                  static_cast<uint8_t>(high_byte(cursor) + 1)};
}

bool geometry(Geometry& g) {
    const uint16_t columns = screen_columns();
    if (columns == 0 || columns > 255) return false;
    g.rows = screen_rows();
    g.columns = static_cast<uint8_t>(columns);
    g.window_first = active_start_column();
    g.window_last = active_end_column() < g.columns ? active_end_column() : g.columns;
    screen_page(video_segment, video_offset);
    return true;
}

bool keys_unread() {
    return far_read16(bios_data::segment, bios_data::keyboard_head) !=
           far_read16(bios_data::segment, bios_data::keyboard_tail);
}

// A key the handler leaves meanwhile stays waiting: the program has not
// had it yet, so the copy is the screen before it.
void start_afresh(const Geometry& g) {
    take_snapshot(before_screen);
    last_sum = static_cast<uint16_t>(screen_sum(screen_now(), g, quiet) + cursor_word());
    armed = false;
    chatter_heard = false;
}

// Blanks and what boxes and rules are drawn with, in ASCII or the line
// drawing characters.
bool border(uint8_t c) {
    return c <= ' ' || c == '|' || c == '+' || c == '-' || c == '=' || (c >= 0xB0 && c <= 0xDF) || c == 0xFF;
}

// Columns first..last of a row of the screen after, without the borders at
// either end; false when there is nothing else.
bool speak_span(const Geometry& g, uint8_t row, uint8_t first, uint8_t last) {
    CountedString<255> span; // on the background's own stack: a row is at most 255 columns
    span.clear();
    uint8_t kept = 0;
    for (uint8_t c = first; c <= last && c >= 1; ++c) {
        const uint8_t ch = character_on_screen(g, row, c);
        if (border(ch) && span.length == 0) continue;
        span.append(ch);
        if (!border(ch)) kept = span.length;
    }
    if (kept == 0) return false;
    speak(span.text, kept);
    return true;
}

void speak_character(const Geometry& g, uint8_t row, uint8_t column) {
    CharacterName name;
    character_name(character_on_screen(g, row, column), name);
    speak(name);
}

void speak_finding(const Finding& f, const Geometry& g) {
    switch (f.what) {
    case Heard::nothing: return;
    case Heard::character: speak_character(g, f.row, f.first); return;
    case Heard::block:
        if (f.highlight_row != 0) speak_span(g, f.highlight_row, f.highlight_first, f.highlight_last);
        for (uint8_t r = f.row; r <= f.last_row && r >= 1; ++r) speak_span(g, r, f.first, f.last);
        return;
    default:
        if (!speak_span(g, f.row, f.first, f.last) && f.what == Heard::row)
            speak_character(g, f.row, f.first);
        return;
    }
}

void settle(const Geometry& g) {
    // What chatter heard since the copy before was taken it has said
    // already: that text came through the BIOS or DOS.
    if (!(chatter_on && chatter_heard)) {
        const Finding f = find_changes(screen_before(before_cursor), screen_now(), g, typed, quiet);
        speak_finding(f, g);
    }
    start_afresh(g);
}

} // namespace

STARTUP_ONLY void reset_tracking() {
    tracking_on = false;
    fresh = true;
    armed = false;
    key_waiting = false;
    for (QuietRegion& q : quiet) q = QuietRegion{};
}

STARTUP_ONLY void tracking_start_option() {
    CountedString<127> tail;
    command_tail(tail.raw(), tail.capacity);
    for (uint8_t i = 0; i + 1 < tail.length; ++i)
        if (tail.text[i] == '/' && (tail.text[i + 1] | 0x20) == 't') tracking_on = true;
}

void toggle_tracking() {
    tracking_on = !tracking_on;
    tracking_restart();
    driver_say_counted(tracking_on ? on_said.raw() : off_said.raw());
}

void tracking_restart() { fresh = true; }

void tracking_key(uint8_t code) {
    if (!tracking_on || code == 0 || code >= scan::released || shift_key(code) || requests.menu_active ||
        requests.popup_entered || requests.review_requested)
        return;
    if (!key_waiting) key_cursor = cursor_word();
    const uint8_t shifts = far_read8(bios_data::segment, bios_data::shift_flags);
    if (!character_key(code) || (shifts & (bios_data::ctrl | bios_data::alt))) other_key = true;
    key_waiting = true;
}

void follow_screen() {
    Geometry g;
    if (!tracking_on || requests.menu_active || requests.popup_entered || !geometry(g)) return;
    if (fresh) {
        // Keys that review mode or the menu read are not the program's.
        fresh = false;
        key_waiting = false;
        other_key = false;
        start_afresh(g);
        return;
    }
    if (key_waiting) {
        key_waiting = false;
        if (!armed) {
            armed = true;
            typed = true;
            changed = false;
            before_cursor = key_cursor;
        }
        if (other_key) typed = false;
        other_key = false;
        checks = 0;
        steady = 0;
    }
    ++checks;
    if (!armed) {
        if (checks < idle_checks) return;
        checks = 0;
        learn_quiet(screen_before(0), screen_now(), g, quiet);
        start_afresh(g);
        return;
    }
    if (keys_unread() && checks < longest_wait_checks) return;
    // A cursor that moved is a change too: a text editor may move nothing else.
    const uint16_t sum = static_cast<uint16_t>(screen_sum(screen_now(), g, quiet) + cursor_word());
    if (sum != last_sum) {
        last_sum = sum;
        changed = true;
        steady = 0;
        if (checks < longest_wait_checks) return;
    } else if (!changed) {
        if (checks < nothing_changed_checks) return;
    } else if (++steady < settle_checks) {
        return;
    }
    settle(g);
}
