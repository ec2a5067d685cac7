// The text console, on the BIOS video (INT 10h) and keyboard (INT 16h)
// services through the vector table, so that a program hooking them sees the
// console's calls as it sees any other program's.
//
// Rows and columns are 1-based. A move outside the screen is ignored; writing
// wraps at the right edge and scrolls at the bottom; the current attribute
// colours what is written.
#pragma once
#include <stdint.h>

void console_clear();
void console_set_attribute(uint8_t attribute);
void console_goto(uint8_t column, uint8_t row);
void console_where(uint8_t& column, uint8_t& row);
void console_write(const uint8_t* text, uint8_t length);
void console_write_char(uint8_t character);
// Column 1 of the next row, scrolling the screen up at the bottom.
void console_end_line();
// One key; an extended key arrives as 0, then its scan code on the next read.
uint8_t console_read_key();
bool console_key_waiting();
// Reads a line with echo until Enter into a counted text (length byte first);
// characters beyond `capacity` and extended keys are dropped. Enter is not
// echoed: the cursor stays after the last character, for the caller to move.
void console_read_line(uint8_t* counted_text, uint8_t capacity);

// What the console keeps between calls. A program starts with it as here.
struct ConsoleState {
    uint8_t attribute = 0x07;
    bool scan_code_waiting = false; // the second half of an extended key
    uint8_t waiting_scan_code = 0;
};
extern ConsoleState console_state;
