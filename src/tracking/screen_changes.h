// What changed between two text screens, as tracking speaks it: the rules
// alone, over plain cell arrays, so that they can be tried on any pair of
// screens. Private to src/tracking (and its tests).
#pragma once
#include <stdint.h>

namespace tracking {

// A screen as video memory lays it out: character, attribute, row by row,
// read a row at a time: `read` fills `into` with `count` bytes of it from
// byte `offset` (the copy in a table, video memory, a test's array).
using ReadCells = void (*)(const void* source, uint16_t offset, uint8_t* into, uint8_t count);
struct Screen {
    ReadCells read;
    const void* source;
    uint8_t column; // the cursor, from 1; a row of 0 or past the screen: none
    uint8_t row;
};

struct Geometry {
    uint8_t rows;
    uint8_t columns;
    uint8_t window_first; // the active read window's columns
    uint8_t window_last;
};

// A part of a row that changed by itself, with no key (a clock, a spinner):
// left out of every comparison once it has been heard.
struct QuietRegion {
    uint8_t row; // 0: unused
    uint8_t first;
    uint8_t last;
};
constexpr uint8_t quiet_region_count = 4;

enum class Heard : uint8_t { nothing, highlight, character, word, row, block };

// What to speak: a span of the after screen (rows `row` to `last_row`,
// columns `first` to `last`), and for a block a highlight outside it, said
// first (highlight_row 0: none).
struct Finding {
    Heard what;
    uint8_t row, last_row;
    uint8_t first, last;
    uint8_t highlight_row, highlight_first, highlight_last;
};

// The cells a comparison may hold: the snapshots' 80 x 50.
constexpr uint16_t most_cells = 4000;
constexpr uint8_t most_rows = 50;
// Wider text modes are not read (the loops count columns in a byte).
constexpr uint8_t most_columns = 132;
// Of a wider row only the first 80 columns are compared: a row is read into
// a buffer of this many cells.
constexpr uint8_t read_columns = 80;

// The rows the rules look at: those the snapshot holds, none on a screen
// wider than most_columns.
uint8_t rows_held(const Geometry& geometry);

// The screen after the keys since `before` was taken. `typed`: every key was
// a character key, whose echo on the cursor's row is the key's own business.
Finding find_changes(const Screen& before, const Screen& after, const Geometry& geometry,
                     bool typed, const QuietRegion* quiet);

// Changes with no key: a change of at most two rows, each within a short
// span, becomes (or widens) a quiet region. True when it did.
bool learn_quiet(const Screen& before, const Screen& after, const Geometry& geometry,
                 QuietRegion* quiet);

// A 16-bit sum of the characters and attributes outside the quiet regions:
// equal sums on two checks mean the screen has settled.
uint16_t screen_sum(const Screen& screen, const Geometry& geometry, const QuietRegion* quiet);

} // namespace tracking
