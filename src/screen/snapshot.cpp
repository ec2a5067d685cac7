// The review snapshot, the BIOS cursor services and centred lines.
#include "pc/console.h"
#include "pc/platform.h"
#include "screen/screen.h"
#include "pc/table.h"

namespace {

constexpr uint16_t snapshot_cells = snapshot_bytes / 2;

} // namespace

// Pages are laid out as the BIOS does: the screen's cells rounded up to a
// multiple of 4 KB each.
void screen_page(uint16_t& segment, uint16_t& offset) {
    Registers registers = {};
    registers.ax = 0x0F00;
    bios_call(0x10, registers);
    segment = video_mode() == 7 ? 0xB000 : 0xB800;
    const uint32_t page_bytes =
        (static_cast<uint32_t>(screen_rows()) * high_byte(registers.ax) * 2u + 0xFFFu) & ~0xFFFu;
    const uint32_t start = page_bytes * high_byte(registers.bx);
    // A copy must not run past the end of the segment; an impossible page
    // falls back to the first one.
    offset = start > 0x10000u - snapshot_bytes ? 0 : static_cast<uint16_t>(start);
}

void take_snapshot(const ScreenSnapshot& snapshot) {
    uint16_t segment, offset;
    screen_page(segment, offset);
    table_copy_in(snapshot.table, 0, segment, offset, snapshot_bytes);
}

void restore_snapshot(const ScreenSnapshot& snapshot) {
    uint16_t segment, offset;
    screen_page(segment, offset);
    table_copy_out(snapshot.table, 0, segment, offset, snapshot_bytes);
}

uint8_t char_at(uint8_t row, uint8_t column) {
    const uint16_t index = static_cast<uint16_t>((row - 1) * screen_columns() + column);
    const uint16_t cell = static_cast<uint16_t>(index - 1);
    // A cell the snapshot does not hold (a big screen, a column past the
    // width) reads as a blank rather than as whatever lies beyond it.
    if (cell >= snapshot_cells) return ' ';
    uint8_t character;
    table_read(review_snapshot.table, static_cast<uint16_t>(2 * cell), &character, 1);
    return character;
}

void read_screen_row(uint8_t row, uint16_t first, uint16_t last, CountedString<80>& text) {
    uint16_t segment, offset;
    screen_page(segment, offset);
    text.clear();
    const uint16_t row_start = static_cast<uint16_t>((row - 1) * screen_columns());
    for (uint16_t column = first; column <= last && text.length < text.capacity; ++column) {
        const uint16_t cell = static_cast<uint16_t>(row_start + column - 1);
        text.append(cell >= snapshot_cells ? ' ' : far_read8(segment, static_cast<uint16_t>(offset + 2 * cell)));
    }
}

void read_cursor(uint8_t& column, uint8_t& row, uint8_t& start_line, uint8_t& end_line) {
    Registers registers = {};
    registers.ax = 0x0300;
    bios_call(0x10, registers);
    column = static_cast<uint8_t>(low_byte(registers.dx) + 1);
    row = static_cast<uint8_t>(high_byte(registers.dx) + 1);
    start_line = high_byte(registers.cx);
    end_line = low_byte(registers.cx);
}

void set_cursor_shape(uint8_t start_line, uint8_t end_line) {
    Registers registers = {};
    registers.ax = 0x0100;
    registers.cx = static_cast<uint16_t>(start_line << 8 | end_line);
    bios_call(0x10, registers);
}

void write_centred_counted(uint8_t row, const uint8_t* counted_text) {
    TextBuffer buffer;
    counted_text = readable_text(counted_text, buffer);
    const uint8_t length = counted_text[0];
    uint8_t column = static_cast<uint8_t>(static_cast<uint16_t>(screen_columns() - length) >> 1);
    if (column == 40) column = 1;
    // The console ignores a column of 0 or past the edge; the text then
    // starts wherever the cursor stands.
    console_goto(column, row);
    console_write(counted_text + 1, length);
}
