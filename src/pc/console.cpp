// The text console on the BIOS services, one for both builds.
#include "pc/console.h"

#include "pc/key_codes.h"
#include "pc/screen_geometry.h"
#include "pc/platform.h"

// Draws text and reads keys through BIOS calls, with every video request passing through one
// shared register block. Public positions count from 1, while the helpers inside count from 0 as
// the BIOS does. The cursor's place is not stored here but asked of the BIOS when needed, so only
// the attribute and half of an extended key last between calls.
constinit ConsoleState console_state = {};

namespace {

// One block for every video call: it keeps the console's stack use small
// inside other programs' interrupts.
Registers video_registers;

// The reference returned is to the shared block, so the next video call overwrites it; copy out
// any result first, as cursor_now does with DX.
Registers& video(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx) {
    Registers& r = video_registers;
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    bios_call(0x10, r);
    return r;
}
// The active page in BH, as the video services take it.
uint16_t page_bx() { return static_cast<uint16_t>(active_page()) << 8; }
uint16_t attribute_bh() { return static_cast<uint16_t>(console_state.attribute) << 8; }
uint8_t right_column() { return static_cast<uint8_t>(screen_columns() - 1); }

// Row goes in the high byte and column in the low: column0 4, row0 2 gives 0204h.
void place_cursor(uint8_t column0, uint8_t row0) {
    video(0x0200, page_bx(), 0, static_cast<uint16_t>(row0 << 8 | column0));
}
uint16_t cursor_now() { return video(0x0300, page_bx(), 0, 0).dx; }

// Column 0 of the next row, scrolling the screen up at the bottom.
void next_row(uint8_t row0) {
    if (row0 >= bottom_row()) {
        row0 = bottom_row();
        // Scrolls the full screen up one line; the blank line that appears takes the current
        // attribute.
        video(0x0601, attribute_bh(), 0, static_cast<uint16_t>(row0 << 8 | right_column()));
    } else {
        ++row0;
    }
    place_cursor(0, row0);
}

// Hands back the low flags byte because service 01h reports an empty keyboard buffer in the zero
// flag.
uint8_t keyboard_services(uint8_t function, uint16_t& ax) {
    Registers r{};
    r.ax = static_cast<uint16_t>(function << 8);
    bios_call(0x16, r);
    ax = r.ax;
    return static_cast<uint8_t>(r.flags);
}

} // namespace

void console_clear() {
    // A line count of 0 in AL blanks the whole area instead of scrolling it.
    video(0x0600, attribute_bh(), 0, static_cast<uint16_t>(bottom_row() << 8 | right_column()));
    place_cursor(0, 0);
}

void console_set_attribute(uint8_t attribute) { console_state.attribute = attribute; }

void console_goto(uint8_t column, uint8_t row) {
    if (column == 0 || row == 0 || column - 1 > right_column() || row - 1 > bottom_row()) return;
    place_cursor(static_cast<uint8_t>(column - 1), static_cast<uint8_t>(row - 1));
}

void console_where(uint8_t& column, uint8_t& row) {
    uint16_t dx = cursor_now();
    column = static_cast<uint8_t>(low_byte(dx) + 1);
    row = static_cast<uint8_t>(high_byte(dx) + 1);
}

void console_write_char(uint8_t character) {
    uint16_t dx = cursor_now();
    // Service 09h leaves the cursor where it was, hence the position read beforehand and the
    // explicit move below.
    video(static_cast<uint16_t>(0x0900 | character), page_bx() | console_state.attribute, 1, 0);
    uint8_t column0 = low_byte(dx);
    if (column0 >= right_column())
        next_row(high_byte(dx));
    else
        place_cursor(static_cast<uint8_t>(column0 + 1), high_byte(dx));
}

void console_write(const uint8_t* text, uint8_t length) {
    for (uint8_t i = 0; i < length; ++i) console_write_char(text[i]);
}

STARTUP_ONLY void console_end_line() { next_row(high_byte(cursor_now())); }

uint8_t console_read_key() {
    if (console_state.scan_code_waiting) {
        console_state.scan_code_waiting = false;
        return console_state.waiting_scan_code;
    }
    uint16_t ax;
    keyboard_services(0x00, ax);
    uint8_t character = low_byte(ax);
    if (character == 0 || character == 0xE0) {
        console_state.scan_code_waiting = true;
        console_state.waiting_scan_code = high_byte(ax);
        return 0;
    }
    return character;
}

bool console_key_waiting() {
    uint16_t ax;
    // A held scan code counts as a waiting key, since the next read returns it without asking the
    // BIOS.
    return console_state.scan_code_waiting || !(keyboard_services(0x01, ax) & zero_flag);
}

// The buffer needs capacity + 1 bytes, one being the length, which is kept current after each key.
void console_read_line(uint8_t* counted_text, uint8_t capacity) {
    uint8_t& length = counted_text[0];
    length = 0;
    for (;;) {
        uint8_t key = console_read_key();
        if (key == 0) {
            console_read_key(); // an extended key has no place in a line
        } else if (key == key_enter) {
            return;
        } else if (key == key_backspace) {
            if (length == 0) continue;
            --length;
            uint8_t column, row;
            console_where(column, row);
            if (column > 1) {
                console_goto(static_cast<uint8_t>(column - 1), row);
                console_write_char(' ');
                // Writing the blank moved the cursor right again, so it is put back for the next
                // character.
                console_goto(static_cast<uint8_t>(column - 1), row);
            }
        } else if (key >= ' ' && length < capacity) {
            counted_text[++length] = key;
            console_write_char(key);
        }
    }
}
