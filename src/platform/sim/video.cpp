// The display adapter and its BIOS (INT 10h): video memory at B800h (B000h in
// mode 7), display pages, the cursor, scrolling and the write functions.
#include "pc/bios_data.h"
#include "pc/screen_geometry.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

namespace bda = ::bios_data;

// As a BIOS keeps the screen: a row byte of 0 is the 25 rows of a BIOS before
// the EGA; FFh counts no rows at all here, as the BIOS's byte arithmetic does.
uint8_t rows() {
    // FFh plus one wraps to 0 in the byte, the "no rows" case that scroll tests for before it
    // subtracts one from the count.
    return static_cast<uint8_t>(bottom_row_by_row_byte(bda8(bda::screen_rows_less_one)) + 1);
}
uint16_t columns() { return bda16(bda::screen_columns); }
uint8_t shown_page() { return bda8(bda::active_page); }

bool text_mode(uint8_t mode) { return mode <= 3 || mode == 7; }

// Offsets wrap within the video segment, as the BIOS's 16-bit arithmetic
// does: a page beyond 64 KB (page 7 of 80 by 239) never reaches other memory.
uint32_t cell_at(uint8_t page, uint32_t index) {
    // The sum is made in 32 bits and cut to 16 only on the next line. Page 7 of 80 by 239 has
    // pages of 40960 bytes, so it starts at 286720, which the cut turns into 24576.
    const uint32_t offset = page * static_cast<uint32_t>(page_size()) + index * 2u;
    return linear(video_segment(), static_cast<uint16_t>(offset));
}
uint32_t cell(uint8_t page, uint8_t row, uint16_t column) {
    // The column is not checked against the width: column 80 of row 0 on an 80-column screen is
    // cell 80, the first cell of row 1.
    return cell_at(page, static_cast<uint32_t>(row) * columns() + column);
}
// Cells that show on the screen, not those a page has room for: 80 by 25 gives 2000, though its
// 4096-byte page could hold 2048.
uint32_t page_cells() { return static_cast<uint32_t>(rows()) * columns(); }

void cursor_of(uint8_t page, uint8_t& column, uint8_t& row) {
    // The BIOS data has eight pairs of bytes, column first and then row, both counted from 0. The
    // mask keeps a larger page number inside that table, so page 9 shares the cursor of page 1.
    column = bda8(static_cast<uint16_t>(bda::cursor_positions + 2 * (page & 7)));
    row = bda8(static_cast<uint16_t>(bda::cursor_positions + 1 + 2 * (page & 7)));
}

void place_cursor(uint8_t page, uint8_t column, uint8_t row) {
    set_bda8(static_cast<uint16_t>(bda::cursor_positions + 2 * (page & 7)), column);
    set_bda8(static_cast<uint16_t>(bda::cursor_positions + 1 + 2 * (page & 7)), row);
}

// Moves the rectangle's rows up (or down) by `lines`, filling with blanks;
// 0 lines, or more than the rectangle holds, blanks it all.
void scroll(uint8_t page, uint8_t lines, uint8_t attribute, uint8_t top, uint8_t left,
            uint8_t bottom, uint8_t right, bool up) {
    // A BIOS that counts no rows or no columns has no cells to move.
    if (rows() == 0 || columns() == 0) return;
    // Callers may name a corner beyond the screen, FFh for instance. The rectangle is cut to the
    // screen first, and one that then has its edges crossed is left alone.
    if (bottom >= rows()) bottom = static_cast<uint8_t>(rows() - 1);
    if (right >= columns()) right = static_cast<uint8_t>(columns() - 1);
    if (top > bottom || left > right) return;
    const int height = bottom - top + 1;
    // With lines equal to the height, every source row falls outside the rectangle, so the loop
    // only blanks. For rows 0 to 24, row 0 would come from row 25, which is past the bottom.
    if (lines == 0 || lines > height) lines = static_cast<uint8_t>(height);
    for (int i = 0; i < height; ++i) {
        // Rows are visited from the edge the text moves towards, so that each source row is read
        // before it is overwritten. In the other order a scroll by one would copy the same row all
        // the way across.
        const int row = up ? top + i : bottom - i;
        const int from = up ? row + lines : row - lines;
        const bool blank = up ? from > bottom : from < top;
        for (int c = left; c <= right; ++c) {
            const uint32_t to = cell(page, static_cast<uint8_t>(row), static_cast<uint16_t>(c));
            if (blank) {
                write8(to, ' ');
                write8(to + 1, attribute);
            } else {
                const uint32_t source =
                    cell(page, static_cast<uint8_t>(from), static_cast<uint16_t>(c));
                // A word holds the character and its attribute, so colours move with the text.
                write16(to, read16(source));
            }
        }
    }
}

// Teletype output of one character; attribute < 0 keeps the cell's own.
void teletype(uint8_t page, uint8_t c, int attribute) {
    uint8_t column, row;
    cursor_of(page, column, row);
    switch (c) {
    case 7: return;   // the bell: this speaker stays quiet for it
    // Backspace only moves the cursor: it erases nothing and stops at column 0. Line feed keeps
    // the column and carriage return keeps the row.
    case 8:
        if (column > 0) --column;
        break;
    case 10: ++row; break;
    case 13: column = 0; break;
    default: {
        const uint32_t at = cell(page, row, column);
        write8(at, c);
        if (attribute >= 0) write8(at + 1, static_cast<uint8_t>(attribute));
        // The wrap comes with the character that fills the last column, not with the next one, so
        // the bottom right cell scrolls the screen at once.
        if (++column >= columns()) {
            column = 0;
            ++row;
        }
    }
    }
    if (row >= rows()) {
        // The new blank row takes its attribute from the bottom row at the cursor's new column,
        // which is column 0 after a wrap. It has to be read before the scroll moves that row up.
        const uint8_t fill = read8(cell(page, static_cast<uint8_t>(rows() - 1), column) + 1);
        scroll(page, 1, fill, 0, 0, static_cast<uint8_t>(rows() - 1),
               static_cast<uint8_t>(columns() - 1), true);
        row = static_cast<uint8_t>(rows() - 1);
    }
    place_cursor(page, column, row);
}

// Serves functions 09h and 0Ah. The cursor stays where it is, and codes such as 13 are stored as
// plain characters, unlike in teletype.
void write_repeated(uint8_t page, uint8_t c, int attribute, uint16_t count) {
    uint8_t column, row;
    cursor_of(page, column, row);
    const uint32_t first = static_cast<uint32_t>(row) * columns() + column;
    // The run carries on over row ends but stops at the end of the screen without scrolling. A
    // count of 100 from the start of row 24 on 80 by 25 begins at cell 1920 and writes 80 cells.
    for (uint16_t i = 0; i < count && first + i < page_cells(); ++i) {
        const uint32_t at = cell_at(page, first + i);
        write8(at, c);
        if (attribute >= 0) write8(at + 1, static_cast<uint8_t>(attribute));
    }
}

} // namespace

uint16_t video_segment() { return bda8(bda::video_mode) == 7 ? 0xB000 : 0xB800; }
uint16_t page_size() { return bda16(bda::page_bytes); }

// A page holds the screen's cells rounded up to 4 KB, as the BIOS lays pages out.
void set_page_size() {
    const uint32_t bytes = static_cast<uint32_t>(rows()) * columns() * 2u;
    // 80 by 25 needs 4000 bytes and gets 4096. This must run again after a change of rows, columns
    // or active page, since both stored values depend on them.
    set_bda16(bda::page_bytes, static_cast<uint16_t>((bytes + 0xFFF) & ~0xFFFu));
    set_bda16(bda::page_start, static_cast<uint16_t>(shown_page() * page_size()));
}

void video_set_mode(uint8_t mode) {
    // Bit 7 of the requested mode asks for video memory to be kept. It is tested at the end and
    // left out of the mode number stored for others to read.
    const uint8_t m = mode & 0x7F;
    uint16_t cols = 80;
    uint8_t height = 25;
    if (m == 0 || m == 1 || m == 4 || m == 5 || m == 0x0D || m == 0x13) cols = 40;
    if (m == 0x11 || m == 0x12) height = 30;
    set_bda8(bda::video_mode, m);
    set_bda16(bda::screen_columns, cols);
    set_bda8(bda::screen_rows_less_one, static_cast<uint8_t>(height - 1));
    set_bda16(bda::character_height, 16);
    set_bda8(bda::active_page, 0);
    set_bda16(bda::crtc_port, m == 7 ? 0x3B4 : 0x3D4);
    for (uint8_t p = 0; p < 8; ++p) place_cursor(p, 0, 0);
    set_bda8(bda::cursor_end_line, m == 7 ? 12 : 7);
    set_bda8(bda::cursor_start_line, m == 7 ? 11 : 6);
    set_page_size();
    if (text_mode(m) && !(mode & 0x80)) {
        // The segment follows from the mode stored above, so the clearing has to come after that
        // store. It fills 32 KB, and so covers more than the first page.
        const uint32_t base = linear(video_segment(), 0);
        for (uint32_t i = 0; i < 0x8000; i += 2) {
            write8(base + i, ' ');
            write8(base + i + 1, 0x07);
        }
    }
}

void video_install() {
    const Setup& s = sim::setup();
    // The mode set comes first because it writes its own rows, columns and page 0, which the
    // setup's values then replace. The page size has to be worked out again from those.
    video_set_mode(s.mode);
    set_bda16(bda::screen_columns, s.columns);
    set_bda8(bda::screen_rows_less_one, static_cast<uint8_t>(s.rows - 1));
    set_bda8(bda::active_page, s.page);
    set_page_size();
    place_routine(bios_address(0x10), [](Registers& r) {
        // Called first, while the registers and the cursor are still as the caller left them;
        // video_interrupt may change both.
        note_console_line(r);
        video_interrupt(r);
        return FarPtr{0, 0};
    });
}

void video_interrupt(Registers& r) {
    // The registers are split up front, so a case can store results in them without losing an
    // argument. A function not handled below leaves them unchanged.
    const uint8_t ah = high_byte(r.ax), al = low_byte(r.ax);
    const uint8_t bh = high_byte(r.bx), bl = low_byte(r.bx);
    const uint8_t ch = high_byte(r.cx), cl = low_byte(r.cx);
    const uint8_t dh = high_byte(r.dx), dl = low_byte(r.dx);
    switch (ah) {
    case 0x00: video_set_mode(al); break;
    case 0x01:
        set_bda8(bda::cursor_end_line, cl);
        set_bda8(bda::cursor_start_line, ch);
        break;
    case 0x02: place_cursor(bh, dl, dh); break;
    case 0x03: {
        uint8_t column, row;
        cursor_of(bh, column, row);
        r.dx = static_cast<uint16_t>(row << 8 | column);
        r.cx = static_cast<uint16_t>(bda8(bda::cursor_start_line) << 8 | bda8(bda::cursor_end_line));
        break;
    }
    case 0x05:
        set_bda8(bda::active_page, al & 7);
        set_page_size();
        break;
    case 0x06:
    // These calls carry no page number, so they act on the shown page. BH is the attribute for the
    // blanked rows here, not a page.
    case 0x07: scroll(shown_page(), al, bh, ch, cl, dh, dl, ah == 0x06); break;
    case 0x08: {
        uint8_t column, row;
        cursor_of(bh, column, row);
        // The character lies at the lower address, so the word read puts it in AL and the
        // attribute in AH.
        r.ax = read16(cell(bh, row, column));
        break;
    }
    case 0x09: write_repeated(bh, al, bl, r.cx); break;
    case 0x0A: write_repeated(bh, al, -1, r.cx); break;
    case 0x0E: teletype(bh, al, -1); break;
    case 0x0F:
        // Mode 3 with 80 columns gives AX = 5003h. BL is handed back as it came in.
        r.ax = static_cast<uint16_t>(low_byte(columns()) << 8 | bda8(bda::video_mode));
        r.bx = static_cast<uint16_t>(shown_page() << 8 | bl);
        break;
    case 0x13: {
        uint8_t column, row;
        cursor_of(bh, column, row);
        place_cursor(bh, dl, dh);
        // Bit 1 of AL says that each character in the string is followed by its attribute. CX
        // counts characters either way, so such a string takes twice CX bytes.
        const bool attributes = al & 2;
        uint16_t at = r.bp;
        for (uint16_t i = 0; i < r.cx; ++i) {
            const uint8_t c = far_read8(r.es, at++);
            int attribute = bl;
            if (attributes) attribute = far_read8(r.es, at++);
            if (c == 7 || c == 8 || c == 10 || c == 13) attribute = -1;
            teletype(bh, c, attribute);
        }
        // With bit 0 clear the cursor goes back to where it was before the call, not to the
        // string's start in DX.
        if (!(al & 1)) place_cursor(bh, column, row);
        break;
    }
    default: break;
    }
}

} // namespace sim::detail

using namespace sim::detail;

namespace sim {

void put_text(uint8_t row, uint8_t column, const std::string& text, uint8_t attribute) {
    if (row < 1 || column < 1) return;
    // The text is placed by cell number, so it runs on into the next row and is cut at the end of
    // the screen. The cursor is neither used nor moved.
    const uint32_t first = static_cast<uint32_t>(row - 1) * columns() + (column - 1);
    for (size_t i = 0; i < text.size() && first + i < page_cells(); ++i) {
        const uint32_t at = cell_at(shown_page(), static_cast<uint32_t>(first + i));
        write8(at, static_cast<uint8_t>(text[i]));
        write8(at + 1, attribute);
    }
}

void fill_screen(uint8_t character, uint8_t attribute) {
    for (uint8_t r = 1; r <= rows(); ++r)
        put_text(r, 1, std::string(columns(), static_cast<char>(character)), attribute);
}

void set_cursor(uint8_t column, uint8_t row) {
    // Tests count from 1 and the BIOS from 0; cursor() adds the one back.
    place_cursor(shown_page(), static_cast<uint8_t>(column - 1), static_cast<uint8_t>(row - 1));
}

void cursor(uint8_t& column, uint8_t& row) {
    cursor_of(shown_page(), column, row);
    ++column;
    ++row;
}

void cursor_shape(uint8_t& start_line, uint8_t& end_line) {
    start_line = bda8(bda::cursor_start_line);
    end_line = bda8(bda::cursor_end_line);
}

std::string screen_row(uint8_t row) {
    std::string text;
    // A row outside the screen gives an empty string, not a row of blanks.
    if (row < 1 || row > rows()) return text;
    for (uint16_t c = 0; c < columns(); ++c)
        text += static_cast<char>(read8(cell(shown_page(), static_cast<uint8_t>(row - 1), c)));
    return text;
}

uint8_t attribute_at(uint8_t row, uint8_t column) {
    if (row < 1 || column < 1) return 0;
    return read8(cell(shown_page(), static_cast<uint8_t>(row - 1), static_cast<uint16_t>(column - 1)) + 1);
}

std::vector<std::string> screen_dump() {
    std::vector<std::string> lines;
    for (uint8_t r = 1; r <= rows(); ++r) lines.push_back(screen_row(r));
    return lines;
}

void set_geometry(uint8_t rows_, uint16_t columns_) {
    // Because of how rows() reads this byte, 1 row stores 0 and counts as 25, and 0 rows stores
    // FFh and counts as none. Cell contents and cursors are left as they were.
    set_bda8(bda::screen_rows_less_one, static_cast<uint8_t>(rows_ - 1));
    set_bda16(bda::screen_columns, columns_);
    set_page_size();
}

void set_video_mode(uint8_t mode) { video_set_mode(mode); }

void set_active_page(uint8_t page) {
    set_bda8(bda::active_page, page);
    set_page_size();
}

void bios_video_call(Registers& registers) {
    // Captured by reference so that what the call returns lands in the caller's registers.
    submit([&registers] { bios_call(0x10, registers); });
}

void bios_teletype(const std::string& text, uint8_t page) {
    submit([text, page] {
        // The unsigned type matters: as a signed char, E9h would extend to FFE9h and overwrite the
        // function number in AH.
        for (unsigned char c : text) {
            Registers r{};
            r.ax = static_cast<uint16_t>(0x0E00 | c);
            r.bx = static_cast<uint16_t>(page << 8 | 0x07);
            bios_call(0x10, r);
        }
    });
}

void bios_write_char(uint8_t function, uint8_t character, uint16_t count, uint8_t page) {
    submit([function, character, count, page] {
        Registers r{};
        r.ax = static_cast<uint16_t>(function << 8 | character);
        // The attribute 07h counts only for function 09h; 0Ah keeps the colours already there.
        r.bx = static_cast<uint16_t>(page << 8 | 0x07);
        r.cx = count;
        bios_call(0x10, r);
    });
}

void bios_write_string(uint8_t write_mode, const std::string& bytes, uint8_t page) {
    submit([write_mode, bytes, page] {
        // The foreground program's string lies in its own data.
        for (size_t i = 0; i < bytes.size() && i < 0xFFFF; ++i)
            far_write8(foreground_segment, static_cast<uint16_t>(i), static_cast<uint8_t>(bytes[i]));
        // The string is written from the page's present cursor, which goes into DX because
        // function 13h takes its start from there.
        uint8_t column, row;
        cursor_of(page, column, row);
        Registers r{};
        r.ax = static_cast<uint16_t>(0x1300 | write_mode);
        r.bx = static_cast<uint16_t>(page << 8 | 0x07);
        // In the modes with attributes the bytes come in pairs: 10 bytes make a CX of 5.
        r.cx = static_cast<uint16_t>((write_mode & 2) ? bytes.size() / 2 : bytes.size());
        r.dx = static_cast<uint16_t>(row << 8 | column);
        r.es = foreground_segment;
        r.bp = 0;
        bios_call(0x10, r);
    });
}

} // namespace sim
