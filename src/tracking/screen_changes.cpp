// The rules that tell, from the screen before some keys and after them, what
// the user should hear: a highlight that moved, a block of new text, where
// the cursor went.
#include "tracking/screen_changes.h"

namespace tracking {

namespace {

// Rows that change text in more than this many cells at once, with no key,
// are the program's output, not a clock.
constexpr uint8_t quiet_span_most = 20;

const uint8_t* cell(const uint8_t* cells, const Geometry& g, uint8_t row, uint8_t column) {
    return cells + 2 * ((row - 1) * g.columns + (column - 1));
}

bool in_quiet(const QuietRegion* quiet, uint8_t row, uint8_t column) {
    for (uint8_t i = 0; i < quiet_region_count; ++i)
        if (quiet[i].row == row && column >= quiet[i].first && column <= quiet[i].last) return true;
    return false;
}

bool blank(uint8_t c) { return c == ' ' || c == 0 || c == 0xFF; }

bool cursor_on_screen(const Screen& s, const Geometry& g, uint8_t rows) {
    return s.row >= 1 && s.row <= rows && s.column >= 1 && s.column <= g.columns;
}

// Whether columns first..last of `row` in `a` and of `row + shift` in `b`
// hold the same characters; `some` is set when any of them is not blank.
bool same_text(const uint8_t* a, const uint8_t* b, const Geometry& g, uint8_t row, uint8_t other,
               uint8_t first, uint8_t last, bool& some) {
    for (uint8_t c = first; c <= last; ++c) {
        const uint8_t x = *cell(a, g, row, c);
        if (x != *cell(b, g, other, c)) return false;
        if (!blank(x)) some = true;
    }
    return true;
}

// A block of rows scrolled up (or down by one) inside columns first..last
// keeps only its new rows: those that did not move in from elsewhere. True
// when it scrolled.
bool drop_scrolled(const Screen& before, const Screen& after, const Geometry& g, uint8_t& top,
                   uint8_t& bottom, uint8_t first, uint8_t last) {
    for (uint8_t shift = 1; shift <= bottom - top; ++shift) {
        bool all = true, some = false;
        for (uint8_t r = top; all && r + shift <= bottom; ++r)
            all = same_text(after.cells, before.cells, g, r, static_cast<uint8_t>(r + shift), first, last, some);
        if (all && some) {
            top = static_cast<uint8_t>(bottom - shift + 1);
            return true;
        }
    }
    bool all = true, some = false;
    for (uint8_t r = static_cast<uint8_t>(top + 1); all && r <= bottom; ++r)
        all = same_text(after.cells, before.cells, g, r, static_cast<uint8_t>(r - 1), first, last, some);
    if (!all || !some || bottom == top) return false;
    bottom = top;
    return true;
}

// How often an attribute appears in columns first..last between the top and
// bottom rows (which status bars keep): a list's own colour is in many of
// its rows, its highlight in one.
uint16_t attribute_count(const uint8_t* cells, const Geometry& g, uint8_t rows, uint8_t attribute,
                         uint8_t first, uint8_t last) {
    uint16_t n = 0;
    for (uint8_t r = 2; r < rows; ++r)
        for (uint8_t c = first; c <= last; ++c)
            if (cell(cells, g, r, c)[1] == attribute) ++n;
    return n;
}

// The highlight: a run of one attribute, not blank, none of it quiet, where
// every cell's attribute is new (a bar that moved there), or, away from the
// top and bottom rows that status bars keep, whose text is new under an
// attribute that stands out from its row. Of several, the one whose
// attribute is rarest on the screen: the bar, not the box it left.
bool find_highlight(const Screen& before, const Screen& after, const Geometry& g, uint8_t rows,
                    const QuietRegion* quiet, uint8_t skip_top, uint8_t skip_bottom, Finding& found) {
    uint16_t best = 0xFFFF;
    for (uint8_t r = 1; r <= rows; ++r) {
        if (r >= skip_top && r <= skip_bottom) continue;
        uint8_t start = 1;
        while (start <= g.columns) {
            const uint8_t attribute = cell(after.cells, g, r, start)[1];
            uint8_t end = start;
            while (end < g.columns && cell(after.cells, g, r, static_cast<uint8_t>(end + 1))[1] == attribute) ++end;
            bool moved = true, text_new = false, any = false, held_still = false;
            for (uint8_t c = start; c <= end; ++c) {
                const uint8_t* a = cell(after.cells, g, r, c);
                const uint8_t* b = cell(before.cells, g, r, c);
                if (b[1] == attribute) moved = false;
                if (b[0] != a[0]) text_new = true;
                if (!blank(a[0])) any = true;
                if (in_quiet(quiet, r, c)) held_still = true;
            }
            const bool whole_row = start == 1 && end == g.columns;
            const bool stands_out = text_new && !whole_row && r != 1 && r != rows;
            if (any && !held_still && (moved || stands_out)) {
                const uint16_t n = static_cast<uint16_t>(
                    attribute_count(after.cells, g, rows, attribute, start, end) * 16 + (15 - (attribute >> 4)));
                if (n < best) {
                    best = n;
                    found.highlight_row = r;
                    found.highlight_first = start;
                    found.highlight_last = end;
                }
            }
            start = static_cast<uint8_t>(end + 1);
            if (end == g.columns) break;
        }
    }
    return best != 0xFFFF;
}

} // namespace

uint8_t rows_held(const Geometry& g) {
    if (g.columns == 0 || g.columns > most_columns) return 0;
    const uint16_t rows = most_cells / g.columns;
    const uint8_t held = rows < most_rows ? static_cast<uint8_t>(rows) : most_rows;
    return held < g.rows ? held : g.rows;
}

Finding find_changes(const Screen& before, const Screen& after, const Geometry& g, bool typed,
                     const QuietRegion* quiet) {
    Finding found = {};
    const uint8_t rows = rows_held(g);
    if (rows == 0) return found;

    // Rows whose text changed, outside the quiet regions and, for typing,
    // outside the rows the cursor was on.
    uint8_t top = 0, bottom = 0, first = 0xFF, last = 0;
    for (uint8_t r = 1; r <= rows; ++r) {
        if (typed && (r == before.row || r == after.row)) continue;
        for (uint8_t c = 1; c <= g.columns; ++c) {
            if (*cell(before.cells, g, r, c) == *cell(after.cells, g, r, c) || in_quiet(quiet, r, c)) continue;
            if (top == 0) top = r;
            bottom = r;
            if (c < first) first = c;
            if (c > last) last = c;
        }
    }
    // Rows that scrolled in are new as a whole, not only where they differ
    // from the rows they replaced.
    if (top != 0 && drop_scrolled(before, after, g, top, bottom, first, last)) {
        first = g.window_first;
        last = g.window_last;
    }
    uint8_t new_rows = 0;
    for (uint8_t r = top; top != 0 && r <= bottom; ++r) {
        bool some = false;
        for (uint8_t c = first; c <= last; ++c)
            if (!blank(*cell(after.cells, g, r, c))) some = true;
        if (some) ++new_rows;
    }

    found.row = top;
    found.last_row = bottom;
    found.first = first;
    found.last = last;
    if (new_rows >= 2) {
        found.what = Heard::block;
        Finding outside = {};
        if (find_highlight(before, after, g, rows, quiet, top, bottom, outside)) {
            found.highlight_row = outside.highlight_row;
            found.highlight_first = outside.highlight_first;
            found.highlight_last = outside.highlight_last;
        }
        return found;
    }
    if (find_highlight(before, after, g, rows, quiet, 0, 0, found)) {
        found.what = Heard::highlight;
        found.row = found.last_row = found.highlight_row;
        found.first = found.highlight_first;
        found.last = found.highlight_last;
        found.highlight_row = 0;
        return found;
    }
    if (!typed && cursor_on_screen(after, g, rows)) {
        const uint8_t r = after.row, c = after.column;
        const bool moved_row = before.row != r;
        bool some = false;
        const bool row_changed = !same_text(after.cells, before.cells, g, r, r, 1, g.columns, some);
        if (moved_row || before.column != c || row_changed) {
            found.row = found.last_row = r;
            if (moved_row) {
                found.what = Heard::row;
                found.first = g.window_first;
                found.last = g.window_last;
            } else if (before.column + 1 == c || c + 1 == before.column || before.column == c ||
                       blank(*cell(after.cells, g, r, c))) {
                found.what = Heard::character;
                found.first = found.last = c;
            } else {
                found.what = Heard::word;
                uint8_t a = c, b = c;
                while (a > 1 && !blank(*cell(after.cells, g, r, static_cast<uint8_t>(a - 1)))) --a;
                while (b < g.columns && !blank(*cell(after.cells, g, r, static_cast<uint8_t>(b + 1)))) ++b;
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
    found = {};
    return found;
}

bool learn_quiet(const uint8_t* before, const uint8_t* after, const Geometry& g, QuietRegion* quiet) {
    const uint8_t rows = rows_held(g);
    QuietRegion seen[2] = {};
    uint8_t changed = 0;
    for (uint8_t r = 1; r <= rows; ++r) {
        uint8_t first = 0, last = 0;
        for (uint8_t c = 1; c <= g.columns; ++c) {
            const uint8_t* a = cell(after, g, r, c);
            const uint8_t* b = cell(before, g, r, c);
            if (a[0] == b[0] && a[1] == b[1]) continue;
            if (first == 0) first = c;
            last = c;
        }
        if (first == 0) continue;
        if (changed == 2 || last - first >= quiet_span_most) return false;
        seen[changed++] = QuietRegion{r, first, last};
    }
    for (uint8_t k = 0; k < changed; ++k) {
        QuietRegion* slot = &quiet[quiet_region_count - 1];
        for (uint8_t i = 0; i < quiet_region_count; ++i)
            if (quiet[i].row == seen[k].row || quiet[i].row == 0) {
                slot = &quiet[i];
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

uint16_t screen_sum(const uint8_t* cells, const Geometry& g, const QuietRegion* quiet) {
    const uint8_t rows = rows_held(g);
    uint16_t sum = 0;
    for (uint8_t r = 1; r <= rows; ++r)
        for (uint8_t c = 1; c <= g.columns; ++c) {
            if (in_quiet(quiet, r, c)) continue;
            const uint8_t* p = cell(cells, g, r, c);
            sum = static_cast<uint16_t>((sum << 1 | sum >> 15) + (p[0] | p[1] << 8));
        }
    return sum;
}

} // namespace tracking
