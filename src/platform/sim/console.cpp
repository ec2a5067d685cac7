// The text console, built on the BIOS services through the vector table, so
// that a hooked INT 10h or INT 16h sees the console's calls as it would in DOS.
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

// Draws text at the BIOS cursor one character at a time and reads keys and edited lines through
// INT 16h. Written text is also gathered in line_text, and console_end_line turns it into one
// logged event; clearing the screen or moving the cursor discards it. Callers count columns and
// rows from 1, while the internal helpers count from 0 as the BIOS does.
uint8_t attribute = 0x07;
bool have_pending = false;    // the second half of an extended key
uint8_t pending_scan = 0;
// Kept apart from line_text because a write of length 0 still counts: ending that line logs an
// empty event.
bool line_written = false;    // console_write since the last line end
std::string line_text;

// The BIOS data area holds the number of the last row, so 24 there means 25 rows.
uint8_t rows() { return static_cast<uint8_t>(bda8(0x84) + 1); }
uint16_t columns() { return bda16(0x4A); }
uint8_t page() { return bda8(0x62); }

void video(uint16_t ax, uint16_t bx, uint16_t cx = 0, uint16_t dx = 0) {
    Registers r{};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    bios_call(0x10, r);
}

void where0(uint8_t& column, uint8_t& row) {
    Registers r{};
    r.ax = 0x0300;
    r.bx = static_cast<uint16_t>(page() << 8);
    bios_call(0x10, r);
    column = low_byte(r.dx);
    row = high_byte(r.dx);
}

void move0(uint8_t column, uint8_t row) {
    video(0x0200, static_cast<uint16_t>(page() << 8), 0, static_cast<uint16_t>(row << 8 | column));
}

// Down one row, scrolling the screen up at the bottom.
void next_row(uint8_t& row) {
    if (row + 1 < rows()) {
        ++row;
        return;
    }
    // Scrolls the window from 0,0 to the bottom right corner, 184Fh on an 80 by 25 screen. The row
    // stays as it was, since the blank line is now there.
    video(0x0601, static_cast<uint16_t>(attribute << 8), 0,
          static_cast<uint16_t>((rows() - 1) << 8 | low_byte(columns() - 1)));
}

// Function 09h leaves the cursor in place, so it is advanced by hand. On 80 columns, a write in
// column 79 wraps at once, scrolling if that was the bottom row.
void put(uint8_t c) {
    video(static_cast<uint16_t>(0x0900 | c), static_cast<uint16_t>(page() << 8 | attribute), 1);
    uint8_t column, row;
    where0(column, row);
    if (column + 1 >= columns()) {
        column = 0;
        next_row(row);
    } else {
        ++column;
    }
    move0(column, row);
}

} // namespace

void console_reset() {
    attribute = 0x07;
    have_pending = false;
    line_written = false;
    line_text.clear();
}

} // namespace sim::detail

using namespace sim::detail;

void console_clear() {
    video(static_cast<uint16_t>(0x0600), static_cast<uint16_t>(attribute << 8), 0,
          static_cast<uint16_t>((rows() - 1) << 8 | low_byte(columns() - 1)));
    move0(0, 0);
    line_written = false;
    line_text.clear();
}

void console_set_attribute(uint8_t a) { attribute = a; }

void console_goto(uint8_t column, uint8_t row) {
    // Testing for zero keeps the subtraction below from wrapping to 255. A rejected position
    // leaves both the cursor and the gathered line alone.
    if (column == 0 || row == 0 || column > columns() || row > rows()) return;
    move0(static_cast<uint8_t>(column - 1), static_cast<uint8_t>(row - 1));
    line_written = false;
    line_text.clear();
}

void console_where(uint8_t& column, uint8_t& row) {
    where0(column, row);
    ++column;
    ++row;
}

void console_write(const uint8_t* text, uint8_t length) {
    for (uint8_t i = 0; i < length; ++i) put(text[i]);
    line_text.append(reinterpret_cast<const char*>(text), length);
    line_written = true;
}

void console_write_char(uint8_t character) {
    put(character);
    line_text += static_cast<char>(character);
    line_written = true;
}

void console_end_line() {
    if (line_written) sim::add_event("console \"" + sim::escape(line_text) + "\"");
    line_written = false;
    line_text.clear();
    uint8_t column, row;
    where0(column, row);
    next_row(row);
    move0(0, row);
}

uint8_t console_read_key() {
    if (have_pending) {
        have_pending = false;
        return pending_scan;
    }
    Registers r{};
    r.ax = 0x0000;
    bios_call(0x16, r);
    const uint8_t ascii = low_byte(r.ax);
    if (ascii == 0 || ascii == 0xE0) {
        // An extended key takes two calls: F1 arrives as 3B00h, giving 0 now and 3Bh next time
        // without another BIOS call.
        pending_scan = high_byte(r.ax);
        have_pending = true;
        return 0;
    }
    return ascii;
}

bool console_key_waiting() {
    if (have_pending) return true;
    Registers r{};
    // Function 01h only peeks, so the key stays in the buffer for console_read_key; the zero flag
    // means none is waiting.
    r.ax = 0x0100;
    bios_call(0x16, r);
    return !(r.flags & 0x40);
}

// The buffer needs capacity + 1 bytes, because byte 0 holds the length.
void console_read_line(uint8_t* counted_text, uint8_t capacity) {
    uint8_t length = 0;
    for (;;) {
        const uint8_t c = console_read_key();
        if (c == 0) {   // an extended key: its scan code is dropped too
            console_read_key();
            continue;
        }
        if (c == 13) break;
        if (c == 8) {
            // Backspace stops at the start of the input, so a prompt before it is not erased.
            if (length == 0) continue;
            --length;
            uint8_t column, row;
            where0(column, row);
            if (column > 0) {
                move0(static_cast<uint8_t>(column - 1), row);
                video(0x0920, static_cast<uint16_t>(page() << 8 | attribute), 1);
            }
            continue;
        }
        if (c < 32 || length >= capacity) continue;
        counted_text[1 + length++] = c;
        // The echo bypasses line_text, so typed characters do not appear in the logged line.
        put(c);
    }
    counted_text[0] = length;
    uint8_t column, row;
    where0(column, row);
    next_row(row);
    move0(0, row);
}
