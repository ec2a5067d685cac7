// The rules that tell, from the screen before some keys and after them, what
// the user should hear: a highlight that moved, a block of new text, where
// the cursor went.
#include "tracking/screen_changes.h"

namespace tracking {

namespace {

// Rows that change text in more than this many cells at once, with no key,
// are the program's output, not a clock.
constexpr uint8_t quiet_span_most = 20;

// One row of a screen, read when asked for and kept until another row is.
struct RowBuffer {
    const Screen* screen;
    uint8_t row; // 0: none yet
    uint8_t cells[2 * read_columns];
};

// The comparison under way, set by each entry below: kept here rather than
// passed along, which costs the 16-bit code dearly at every call.
constinit RowBuffer before = {};
constinit RowBuffer after = {};
constinit const QuietRegion* quiet = nullptr;
constinit uint8_t columns = 0; // compared; at most read_columns
constinit uint8_t row_cells = 0; // the screen's own width
constinit uint8_t rows = 0;
// The active window's columns, on the screen whatever the window says.
constinit uint8_t window_first = 1;
constinit uint8_t window_last = 1;

void begin(const Screen& was, const Screen& now, const Geometry& g, const QuietRegion* regions) {
    before.screen = &was;
    before.row = 0;
    after.screen = &now;
    after.row = 0;
    quiet = regions;
    row_cells = g.columns;
    columns = g.columns < read_columns ? g.columns : read_columns;
    rows = rows_held(g);
    window_last = g.window_last == 0 || g.window_last > columns ? columns : g.window_last;
    window_first = g.window_first == 0 ? 1 : g.window_first > window_last ? window_last : g.window_first;
}

// The row's cells, in the buffer: a pointer into it holds until the next
// row is read into the same buffer.
const uint8_t* row_of(RowBuffer& buffer, uint8_t row) {
    if (buffer.row != row) {
        buffer.row = row;
        buffer.screen->read(buffer.screen->source, static_cast<uint16_t>(2u * (row - 1) * row_cells),
                            buffer.cells, static_cast<uint8_t>(2 * columns));
    }
    return buffer.cells;
}

bool in_quiet(uint8_t row, uint8_t column) {
    for (uint8_t i = 0; i < quiet_region_count; ++i)
        if (quiet[i].row == row && column >= quiet[i].first && column <= quiet[i].last) return true;
    return false;
}

bool blank(uint8_t c) { return c == ' ' || c == 0 || c == 0xFF; }

// The columns of a row where two screens differ (in characters, or with
// `attributes` in either byte), the quiet regions left out: the first, 0
// when none, and the last.
uint8_t changed_span(uint8_t row, bool attributes, uint8_t& last) {
    const uint8_t* p = row_of(after, row);
    const uint8_t* q = row_of(before, row);
    uint8_t first = 0;
    for (uint8_t c = 1; c <= columns; ++c, p += 2, q += 2) {
        if ((p[0] == q[0] && (!attributes || p[1] == q[1])) || in_quiet(row, c)) continue;
        if (first == 0) first = c;
        last = c;
    }
    return first;
}

// Whether `count` cells from p and from q hold the same characters; `some`
// is set when any of them is not blank.
bool same_characters(const uint8_t* p, const uint8_t* q, uint8_t count, bool& some) {
    for (; count != 0; --count, p += 2, q += 2) {
        if (*p != *q) return false;
        if (!blank(*p)) some = true;
    }
    return true;
}

// Rows top..bottom of the screen after against the rows of the screen
// before `shift` further down, in columns first..last.
bool moved_by(uint8_t top, uint8_t bottom, int8_t shift, uint8_t first, uint8_t last) {
    bool some = false;
    const uint16_t at = 2u * (first - 1);
    for (uint8_t r = top; r <= bottom; ++r)
        if (!same_characters(row_of(after, r) + at, row_of(before, static_cast<uint8_t>(r + shift)) + at,
                             static_cast<uint8_t>(last - first + 1), some))
            return false;
    return some;
}

// A block of rows scrolled up (or down by one) inside columns first..last
// keeps only its new rows: those that did not move in from elsewhere. True
// when it scrolled.
bool drop_scrolled(uint8_t& top, uint8_t& bottom, uint8_t first, uint8_t last) {
    for (uint8_t shift = 1; shift <= bottom - top; ++shift)
        if (moved_by(top, static_cast<uint8_t>(bottom - shift), static_cast<int8_t>(shift), first, last)) {
            top = static_cast<uint8_t>(bottom - shift + 1);
            return true;
        }
    if (bottom == top || !moved_by(static_cast<uint8_t>(top + 1), bottom, -1, first, last))
        return false;
    bottom = top;
    return true;
}

// How often an attribute appears in columns first..last between the top and
// bottom rows (which status bars keep): a list's own colour is in many of
// its rows, its highlight in one.
uint16_t attribute_count(uint8_t attribute, uint8_t first, uint8_t last) {
    uint16_t n = 0;
    for (uint8_t r = 2; r < rows; ++r) {
        const uint8_t* p = row_of(after, r) + 2u * (first - 1) + 1;
        for (uint8_t c = first; c <= last; ++c, p += 2)
            if (*p == attribute) ++n;
    }
    return n;
}

// The highlight: a run of one attribute, not blank, none of it quiet, where
// every cell's attribute is new (a bar that moved there), or, away from the
// top and bottom rows that status bars keep, whose text is new under an
// attribute that stands out from its row. Of several, the one whose
// attribute is rarest in its columns (the bar, not the list it left), and of
// those alike the one with the lighter background (reverse video).
bool find_highlight(uint8_t skip_top, uint8_t skip_bottom, Finding& found) {
    uint16_t best = 0xFFFF;
    for (uint8_t r = 1; r <= rows; ++r) {
        if (r >= skip_top && r <= skip_bottom) continue;
        const uint8_t* p = row_of(after, r);
        const uint8_t* q = row_of(before, r);
        uint8_t start = 1;
        while (start <= columns) {
            const uint8_t attribute = p[1];
            bool moved = true, text_new = false, any = false, held_still = false;
            uint8_t end = start;
            for (;;) {
                if (q[1] == attribute) moved = false;
                if (q[0] != p[0]) text_new = true;
                if (!blank(p[0])) any = true;
                if (in_quiet(r, end)) held_still = true;
                p += 2;
                q += 2;
                if (end == columns || p[1] != attribute) break;
                ++end;
            }
            const bool stands_out = text_new && !(start == 1 && end == columns) && r != 1 && r != rows;
            if (any && !held_still && (moved || stands_out)) {
                const uint16_t n = static_cast<uint16_t>(
                    attribute_count(attribute, start, end) * 16 + (15 - (attribute >> 4)));
                // The count read other rows into the buffer p points into.
                row_of(after, r);
                if (n < best) {
                    best = n;
                    found.highlight_row = r;
                    found.highlight_first = start;
                    found.highlight_last = end;
                }
            }
            if (end == columns) break;
            start = static_cast<uint8_t>(end + 1);
        }
    }
    return best != 0xFFFF;
}

bool non_blank_between(uint8_t row, uint8_t first, uint8_t last) {
    const uint8_t* p = row_of(after, row) + 2u * (first - 1);
    for (uint8_t c = first; c <= last; ++c, p += 2)
        if (!blank(*p)) return true;
    return false;
}

} // namespace

uint8_t rows_held(const Geometry& g) {
    if (g.columns == 0 || g.columns > most_columns) return 0;
    const uint16_t fit = most_cells / g.columns;
    const uint8_t held = fit < most_rows ? static_cast<uint8_t>(fit) : most_rows;
    return held < g.rows ? held : g.rows;
}

Finding find_changes(const Screen& was, const Screen& now, const Geometry& g, bool typed,
                     const QuietRegion* regions) {
    Finding found = {};
    begin(was, now, g, regions);
    if (rows == 0) return found;

    // Rows whose text changed, outside the quiet regions and, for typing,
    // outside the rows the cursor was on.
    uint8_t top = 0, bottom = 0, first = 0xFF, last = 0;
    for (uint8_t r = 1; r <= rows; ++r) {
        if (typed && (r == was.row || r == now.row)) continue;
        uint8_t row_last = 0;
        const uint8_t row_first = changed_span(r, false, row_last);
        if (row_first == 0) continue;
        if (top == 0) top = r;
        bottom = r;
        if (row_first < first) first = row_first;
        if (row_last > last) last = row_last;
    }
    // Rows that scrolled in are new as a whole, not only where they differ
    // from the rows they replaced.
    if (top != 0 && drop_scrolled(top, bottom, first, last)) {
        first = window_first;
        last = window_last;
    }
    uint8_t new_rows = 0;
    for (uint8_t r = top; top != 0 && r <= bottom; ++r)
        if (non_blank_between(r, first, last)) ++new_rows;

    found.row = top;
    found.last_row = bottom;
    found.first = first;
    found.last = last;
    if (new_rows >= 2) {
        found.what = Heard::block;
        find_highlight(top, bottom, found);
        return found;
    }
    if (find_highlight(0, 0, found)) {
        found.what = Heard::highlight;
        found.row = found.last_row = found.highlight_row;
        found.first = found.highlight_first;
        found.last = found.highlight_last;
        found.highlight_row = 0;
        return found;
    }
    const uint8_t r = now.row, c = now.column;
    if (!typed && r >= 1 && r <= rows && c >= 1 && c <= columns) {
        uint8_t unused = 0;
        const bool row_changed = changed_span(r, false, unused) != 0;
        if (was.row != r || was.column != c || row_changed) {
            found.row = found.last_row = r;
            const uint8_t* line = row_of(after, r);
            if (was.row != r) {
                found.what = Heard::row;
                found.first = window_first;
                found.last = window_last;
            } else if (was.column + 1 == c || c + 1 == was.column || was.column == c ||
                       blank(line[2 * (c - 1)])) {
                found.what = Heard::character;
                found.first = found.last = c;
            } else {
                found.what = Heard::word;
                uint8_t a = c, b = c;
                while (a > 1 && !blank(line[2 * (a - 2)])) --a;
                while (b < columns && !blank(line[2 * b])) ++b;
                found.first = a;
                found.last = b;
            }
            return found;
        }
    }
    if (new_rows == 1) {
        found.what = Heard::row;
        return found;
    }
    return Finding{};
}

bool learn_quiet(const Screen& was, const Screen& now, const Geometry& g, QuietRegion* regions) {
    begin(was, now, g, regions);
    QuietRegion seen[2] = {};
    uint8_t changed = 0;
    for (uint8_t r = 1; r <= rows; ++r) {
        uint8_t last = 0;
        const uint8_t first = changed_span(r, true, last);
        if (first == 0) continue;
        if (changed == 2 || last - first >= quiet_span_most) return false;
        seen[changed++] = QuietRegion{r, first, last};
    }
    for (uint8_t k = 0; k < changed; ++k) {
        QuietRegion* slot = &regions[quiet_region_count - 1];
        for (uint8_t i = 0; i < quiet_region_count; ++i)
            if (regions[i].row == seen[k].row || regions[i].row == 0) {
                slot = &regions[i];
                break;
            }
        if (slot->row == seen[k].row) {
            if (slot->first < seen[k].first) seen[k].first = slot->first;
            if (slot->last > seen[k].last) seen[k].last = slot->last;
        }
        *slot = seen[k];
    }
    return changed != 0;
}

uint16_t screen_sum(const Screen& screen, const Geometry& g, const QuietRegion* regions) {
    begin(screen, screen, g, regions);
    uint16_t sum = 0;
    for (uint8_t r = 1; r <= rows; ++r) {
        const uint8_t* p = row_of(after, r);
        for (uint8_t c = 1; c <= columns; ++c, p += 2)
            if (!in_quiet(r, c)) sum = static_cast<uint16_t>((sum << 1 | sum >> 15) + (p[0] | p[1] << 8));
    }
    return sum;
}

} // namespace tracking
