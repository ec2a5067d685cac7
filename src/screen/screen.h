// The screen model: snapshots of video memory, the geometry of the moment,
// cursor services, centred lines, the read windows and the line/word tables.
#pragma once
#include "base/counted_string.h"
#include "pc/screen_geometry.h"
#include "pc/table.h"

constexpr uint8_t heading_attribute = 0x4E;
constexpr uint8_t text_attribute = 0x0F;

// ---- snapshot (the geometry: pc/screen_geometry.h) ----
// 8000 bytes of video memory, character then attribute per cell, row by row,
// kept in a table of the table layer.
struct ScreenSnapshot {
    Table table;
};
constexpr uint16_t snapshot_bytes = 8000;
static_assert(table_size(Table::review_snapshot) == snapshot_bytes &&
              table_size(Table::menu_snapshot) == snapshot_bytes);
inline constexpr ScreenSnapshot review_snapshot{Table::review_snapshot};
// The menu's copy of the screen it covers; outside the menu, tracking's
// copy of the screen before the keys.
inline constexpr ScreenSnapshot menu_snapshot{Table::menu_snapshot};

// Where the page on view starts in video memory; a snapshot's bytes from
// there on stay inside the segment.
void screen_page(uint16_t& segment, uint16_t& offset);
void take_snapshot(const ScreenSnapshot& snapshot);
void restore_snapshot(const ScreenSnapshot& snapshot);
uint8_t char_at(uint8_t row, uint8_t column);
// A row's characters from column `first` to `last` as char_at would give them
// from a snapshot taken now, read straight from video memory (the scan line
// needs one row per tick, not the whole screen); cut to the text's capacity.
void read_screen_row(uint8_t row, uint16_t first, uint16_t last, CountedString<80>& text);
void read_cursor(uint8_t& column, uint8_t& row, uint8_t& start_line, uint8_t& end_line);
void set_cursor_shape(uint8_t start_line, uint8_t end_line);
void write_centred_counted(uint8_t row, const uint8_t* counted_text);
template <uint8_t N>
inline void write_centred(uint8_t row, const CountedString<N>& text) { write_centred_counted(row, text.raw()); }

// ---- read windows ----
constexpr uint8_t window_count = 10;
extern uint8_t window_start_rows[window_count];
extern uint8_t window_end_rows[window_count];
extern uint8_t window_start_columns[window_count];
extern uint8_t window_end_columns[window_count];
extern uint8_t active_window; // 1 to 10
// Every window the whole screen of the moment, window 1 active.
void reset_read_windows();
inline uint8_t& active_start_row() { return window_start_rows[active_window - 1]; }
inline uint8_t& active_end_row() { return window_end_rows[active_window - 1]; }
inline uint8_t& active_start_column() { return window_start_columns[active_window - 1]; }
inline uint8_t& active_end_column() { return window_end_columns[active_window - 1]; }

extern uint8_t system_cursor_column;
extern uint8_t system_cursor_row;

// ---- line and word tables ----
constexpr uint8_t line_table_rows = 50;
// The text of a screen row: the active window's columns of it, cut from the
// review snapshot at each call into one shared line (valid until the next
// call). Rows past the table (0, or past row 50 on a tall screen) read as an
// empty text.
const CountedString<80>& line_table_entry(uint8_t row);

// A word is kept as where it lies in its row's line text, not as a copy: the
// row is cut afresh from the snapshot for each word move.
struct WordTableEntry {
    uint8_t start;        // position of its first character, 1-based
    uint8_t length;       // 1 to 80
    uint8_t end_position; // of the space after it, or of its last character at the line's end
};
struct WordTableRecord {
    uint8_t count;
    uint8_t row;              // the line-table row the words were cut from
    WordTableEntry words[40]; // word k at words[k - 1]
};
extern WordTableRecord WordTable;
// The first of the word's `length` characters, in its row's line text.
const uint8_t* word_text(const WordTableEntry& word);
extern bool went_left;
extern bool went_right;

void select_window(const uint8_t& key);
void rebuild_window_lines(uint8_t& review_row, uint8_t& review_column);
void speak_line(const uint8_t& row);
// The system cursor's row after and before the mark, in the shared line of
// line_table_entry (valid until the next call of either).
const CountedString<80>& text_after_mark();
const CountedString<80>& text_before_mark();
void cut_words(uint8_t row);
void word_under_cursor(uint8_t row, uint8_t& review_column);
void clear_word_direction();
