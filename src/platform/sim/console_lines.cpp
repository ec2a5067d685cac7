// The lines a user sees written on the console, as "console" events. The
// BIOS video services note what is written at the cursor (functions 09h and
// 0Ah) and how the cursor then moves: on past each character, to the start
// of the next row when the writing wraps at the right edge, and to the start
// of the next row (or of the bottom row, just scrolled up) when the line
// ends; that ends the noted line and logs it. Any other move, a clear or
// other output leaves the line unfinished and forgets it.
#include "pc/bios_data.h"
#include "pc/console.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

struct NotedLine {
    bool open = false;
    uint8_t page = 0;
    bool wrapping = false; // the last write was in the last column
    bool scrolled = false; // the screen scrolled up since that write
    std::string text;
};
NotedLine noted;

void cursor_of(uint8_t page, uint8_t& column, uint8_t& row) {
    const uint16_t at = static_cast<uint16_t>(::bios_data::cursor_positions + 2 * (page & 7));
    column = bda8(at);
    row = bda8(static_cast<uint16_t>(at + 1));
}

void forget() { noted = NotedLine{}; }

void note_write(const Registers& r) {
    const uint8_t page = high_byte(r.bx);
    if (!noted.open || noted.page != page) {
        forget();
        noted.open = true;
        noted.page = page;
    }
    uint8_t column, row;
    cursor_of(page, column, row);
    // A count beyond a screen's cells writes no more than the screen holds.
    noted.text.append(r.cx < 0x2000 ? r.cx : 0x2000, static_cast<char>(low_byte(r.ax)));
    noted.wrapping = column + 1u >= bda16(::bios_data::screen_columns);
    noted.scrolled = false;
}

void note_move(const Registers& r) {
    if (!noted.open) return;
    if (high_byte(r.bx) != noted.page) return forget();
    uint8_t column, row;
    cursor_of(noted.page, column, row);
    const uint8_t to_column = low_byte(r.dx), to_row = high_byte(r.dx);
    const bool next_row = to_column == 0 && (to_row == row + 1 || (noted.scrolled && to_row == row));
    if (next_row && noted.wrapping) {
        noted.wrapping = false;
        noted.scrolled = false;
        return;
    }
    if (to_row == row && to_column == column + 1 && !noted.wrapping) return;
    if (next_row) sim::add_event("console \"" + sim::escape(noted.text) + "\"");
    forget();
}

} // namespace

void note_console_line(const Registers& r) {
    switch (high_byte(r.ax)) {
    case 0x09:
    case 0x0A: note_write(r); break;
    case 0x02: note_move(r); break;
    case 0x06:
        // The whole screen up by one: the line moved up with it.
        if (low_byte(r.ax) == 1 && r.cx == 0) {
            noted.scrolled = true;
            break;
        }
        forget();
        break;
    case 0x01:
    case 0x03:
    case 0x08:
    case 0x0F: break; // nothing written, nothing moved
    default: forget(); break;
    }
}

// Each copy of the program starts with its console as loaded, and nothing noted.
void console_reset() {
    console_state = ConsoleState{};
    forget();
}

} // namespace sim::detail
