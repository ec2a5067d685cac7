// The numeric entry forms: the read window's bounds and the scan line, both
// read through one small two-digit field.
#include "menus/menus.h"

#include "pc/console.h"
#include "pc/key_codes.h"
#include "pc/platform.h"
#include "screen/screen.h"
#include "state/system_state.h"
#include "pc/table.h"

namespace {


FAR_TEXT constexpr auto window_heading = counted("ENTER NEW WINDOW PARAMETERS FOR READING SCREEN.");
FAR_TEXT constexpr auto start_row_prompt = counted("START ROW=");
FAR_TEXT constexpr auto end_row_prompt = counted("END ROW=");
FAR_TEXT constexpr auto start_column_prompt = counted("START COLUMN=");
FAR_TEXT constexpr auto end_column_prompt = counted("END COLUMN=");
FAR_TEXT constexpr auto scan_heading = counted("CHANGE SCAN/UPDATE SCREEN LINE.");
FAR_TEXT constexpr auto scan_prompt = counted("NEW SCANNING LINE=");

// The four bounds in the order they are asked, rows on screen rows 9 to 12.
constexpr const uint8_t* window_prompts[4] = {
    &start_row_prompt.length, &end_row_prompt.length,
    &start_column_prompt.length, &end_column_prompt.length};
constinit uint8_t* const window_bounds[4] = {
    window_start_rows, window_end_rows, window_start_columns, window_end_columns};

// A BIOS claiming no columns describes no text screen; refusing every column
// would leave the form, and the program behind it, stuck for good, so the
// check then allows any column a byte can hold.
uint16_t columns_now() {
    const uint16_t columns = screen_columns();
    return columns == 0 ? 255 : columns;
}

void write_counted(const uint8_t* counted_text) {
    TextBuffer buffer;
    counted_text = readable_text(counted_text, buffer);
    console_write(counted_text + 1, counted_text[0]);
}

// One attempt at a prompt: the prompt at column 1 of its row, then the field
// right after it, offering the current value.
bool ask(uint8_t row, const uint8_t* prompt, uint8_t& value) {
    console_goto(1, row);
    write_counted(prompt);
    return number_field(value);
}

} // namespace

bool number_field(uint8_t& value) {
    uint8_t digits[2];
    uint8_t count = 0;
    uint8_t key = 0;
    while (count < 2 && key != key_enter) {
        key = console_read_key();
        if (key >= '0' && key <= '9') {
            digits[count++] = key;
            console_write_char(key);
        } else if (key == key_backspace) {
            if (count > 0) {
                --count;
                uint8_t column, row, start_line, end_line;
                read_cursor(column, row, start_line, end_line);
                console_goto(static_cast<uint8_t>(column - 1), row);
                console_write_char(' ');
                console_goto(static_cast<uint8_t>(column - 1), row);
            }
        } else if (key == key_escape) {
            return false; // the current value is offered as it stands
        }
    }
    if (count == 0) {
        value = 0;
        return true;
    }
    uint8_t number = 0;
    for (uint8_t i = 0; i < count; ++i) number = static_cast<uint8_t>(number * 10 + (digits[i] - '0'));
    value = number;
    return false;
}

void window_form() {
    console_clear();
    write_centred(5, window_heading);
    uint8_t accepted[4];
    for (uint8_t bound = 0; bound < 4; ++bound) {
        // An end bound may not lie before the start just accepted.
        const uint16_t lowest = (bound & 1) ? accepted[bound - 1] : 1;
        for (;;) {
            uint8_t value = window_bounds[bound][active_window - 1];
            const bool error = ask(static_cast<uint8_t>(9 + bound), window_prompts[bound], value);
            const uint16_t highest = bound < 2 ? screen_rows() : columns_now();
            if (!error && value >= lowest && value <= highest) {
                accepted[bound] = value;
                break;
            }
        }
    }
    // The window changes only once all four bounds are good.
    for (uint8_t bound = 0; bound < 4; ++bound) window_bounds[bound][active_window - 1] = accepted[bound];
    console_clear();
}

void scan_line_form() {
    console_clear();
    console_set_attribute(heading_attribute);
    write_centred(1, scan_heading);
    console_set_attribute(text_attribute);
    uint8_t value;
    for (;;) {
        value = scan_line.row;
        const bool error = ask(15, &scan_prompt.length, value);
        if (!error && value <= screen_rows()) break; // 0 is allowed: no scan line
    }
    scan_line.row = value;
    console_clear();
}
