// The ten read windows, the system cursor and the lines cut from the review
// snapshot.
#include "pc/console.h"
#include "pc/key_codes.h"
#include "pc/platform.h"
#include "screen/screen.h"
#include "speech/speech.h"

constinit uint8_t window_start_rows[window_count] = {};
constinit uint8_t window_end_rows[window_count] = {};
constinit uint8_t window_start_columns[window_count] = {};
constinit uint8_t window_end_columns[window_count] = {};
constinit uint8_t active_window = 1;
constinit uint8_t system_cursor_column = 1;
constinit uint8_t system_cursor_row = 1;

namespace {

// The one row asked for last: every reader takes its row's text before it
// asks for another, so a line is cut when asked, not kept for every row.
constinit CountedString<80> current_line = {};
constexpr auto active_window_now = counted("Active Window Now=");

bool stored(uint16_t row) { return row >= 1 && row <= line_table_rows; }

} // namespace

STARTUP_ONLY void reset_read_windows() {
    const uint8_t rows = screen_rows();
    const uint8_t columns = low_byte(screen_columns());
    for (uint8_t n = 0; n < window_count; ++n) {
        window_start_rows[n] = 1;
        window_end_rows[n] = rows;
        window_start_columns[n] = 1;
        window_end_columns[n] = columns;
    }
    active_window = 1;
}

const CountedString<80>& line_table_entry(uint8_t row) {
    current_line.clear();
    if (!stored(row)) return current_line;
    // A 16-bit column so that an end column of 255 still ends the loop.
    const uint16_t last = active_end_column();
    for (uint16_t column = active_start_column(); column <= last; ++column)
        current_line.append(char_at(row, static_cast<uint8_t>(column)));
    return current_line;
}

void select_window(const uint8_t& key) {
    if (key < scan::f1 || key > scan::f10) return;
    active_window = static_cast<uint8_t>(key - scan::f1 + 1);   // F1 is window 1
    CountedString<active_window_now.length + 2> said;
    said.assign(active_window_now);
    said.append_number(active_window);
    speak(said);
}

void rebuild_window_lines(uint8_t& review_row, uint8_t& review_column) {
    const uint16_t columns = screen_columns();
    uint8_t& start_column = active_start_column();
    uint8_t& end_column = active_end_column();
    // Halved, not clipped: this is how a window made for 80 columns maps onto
    // a 40-column screen.
    if (start_column > columns) start_column = static_cast<uint8_t>(start_column / 2);
    if (end_column > columns) end_column = static_cast<uint8_t>(end_column / 2);
    const uint8_t rows = screen_rows();
    uint8_t& start_row = active_start_row();
    uint8_t& end_row = active_end_row();
    if (start_row > rows) start_row = rows;
    if (end_row > rows) end_row = rows;

    review_row = system_cursor_row;
    review_column = system_cursor_column;
    if (review_row > end_row || review_row < start_row) review_row = start_row;
    if (review_column > end_column || review_column < start_column) review_column = start_column;
    console_goto(review_column, review_row);
    system_cursor_column = review_column;
    system_cursor_row = review_row;
}

void speak_line(const uint8_t& row) { speak(line_table_entry(row)); }

namespace {

// The system cursor's row from one column to another, straight from the
// snapshot, into the one shared line as a row is; the system cursor's own
// cell belongs to both part lines.
const CountedString<80>& mark_text(uint8_t first, uint8_t last) {
    current_line.clear();
    for (uint16_t column = first; column <= last; ++column)
        current_line.append(char_at(system_cursor_row, static_cast<uint8_t>(column)));
    return current_line;
}

} // namespace

const CountedString<80>& text_after_mark() { return mark_text(system_cursor_column, active_end_column()); }
const CountedString<80>& text_before_mark() { return mark_text(active_start_column(), system_cursor_column); }
