// The rules of tracking over pairs of screens: what a key's effect gives to
// speak (the highlight, the cursor's character, word or row, a new block),
// and the regions that change by themselves.
#include <cctype>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "tracking/screen_changes.h"

using namespace tracking;

namespace {

constexpr uint8_t rows = 25, columns = 80;
constexpr uint8_t plain = 0x07, box = 0x1F, bar = 0x70;

// The rules read a screen a row at a time; here from an array of cells.
void read_cells(const void* source, uint16_t offset, uint8_t* into, uint8_t count) {
    // offset and count are in bytes, two to a cell: row 2 of an 80-column screen starts at byte
    // 160.
    std::memcpy(into, static_cast<const uint8_t*>(source) + offset, count);
}

// A blank 25 by 80 screen, each cell a character byte and then an attribute byte, with rows and
// columns counted from 1. It can be copied whole, cells and cursor alike, which the tests use to
// make a second picture that differs in one place.
struct Picture {
    uint8_t cells[2 * rows * columns];
    uint8_t column = 1, row = 1;
    Picture() { fill(plain); }
    void fill(uint8_t attribute) {
        for (int i = 0; i < rows * columns; ++i) {
            cells[2 * i] = ' ';
            cells[2 * i + 1] = attribute;
        }
    }
    // Row 2, column 1 gives cell 80, so bytes 160 and 161. Nothing is clipped: text longer than
    // the row runs on into the next, and the caller keeps it inside the 25 rows.
    void put(uint8_t r, uint8_t c, const std::string& text, uint8_t attribute = plain) {
        for (size_t i = 0; i < text.size(); ++i) {
            const int at = (r - 1) * columns + (c - 1) + static_cast<int>(i);
            cells[2 * at] = static_cast<uint8_t>(text[i]);
            cells[2 * at + 1] = attribute;
        }
    }
    void paint(uint8_t r, uint8_t c, uint8_t width, uint8_t attribute) {
        for (uint8_t i = 0; i < width; ++i) cells[2 * ((r - 1) * columns + (c - 1 + i)) + 1] = attribute;
    }
    // The column comes first here, whereas put and paint take the row first.
    void cursor(uint8_t c, uint8_t r) {
        column = c;
        row = r;
    }
    // The Screen reads through a pointer to cells, so the Picture must outlive it.
    Screen screen() const { return Screen{read_cells, cells, column, row}; }
};

// The last two values are the first and last column of the active window, here the full width.
constexpr Geometry screen_geometry{rows, columns, 1, columns};

// The text of a span of the screen after, blanks at its ends cut.
std::string span(const Picture& p, uint8_t r, uint8_t first, uint8_t last) {
    std::string out;
    for (uint8_t c = first; c <= last; ++c) out += static_cast<char>(p.cells[2 * ((r - 1) * columns + c - 1)]);
    const size_t a = out.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return out.substr(a, out.find_last_not_of(' ') - a + 1);
}

// What a finding says, as the rows of text it covers, one a line.
std::string heard(const Finding& f, const Picture& after) {
    std::string out;
    // A highlight row of 0 means that no highlight goes with the finding. Otherwise its text comes
    // before the rows.
    if (f.highlight_row != 0) out = span(after, f.highlight_row, f.highlight_first, f.highlight_last) + "\n";
    // Row 0 ends the loop at once, so a finding without rows adds nothing. The same test stops it
    // if r steps from 255 round to 0.
    for (uint8_t r = f.row; r >= 1 && r <= f.last_row; ++r) {
        const std::string text = span(after, r, f.first, f.last);
        if (text.empty()) continue;
        if (!out.empty() && out.back() != '\n') out += "\n";
        out += text;
    }
    return out;
}

const char* kind(Heard h) {
    switch (h) {
    case Heard::nothing: return "nothing";
    case Heard::highlight: return "highlight";
    case Heard::character: return "character";
    case Heard::word: return "word";
    case Heard::row: return "row";
    case Heard::block: return "block";
    }
    return "?";
}

// Item i stands on row 4 + i, and the bar covers columns 31 to 40 of the selected one: selected 1
// highlights "Save" on row 5. All items are drawn in box first, so drawing the menu again over a
// picture takes the old bar away. Row 25 has the bar attribute throughout, which must not pass for
// a highlight.
void menu(Picture& p, uint8_t selected) {
    const char* items[] = {"Open", "Save", "Print", "Quit"};
    for (uint8_t i = 0; i < 4; ++i) {
        p.put(static_cast<uint8_t>(4 + i), 30, "            ", box);
        p.put(static_cast<uint8_t>(4 + i), 31, items[i], box);
        if (i == selected) p.paint(static_cast<uint8_t>(4 + i), 31, 10, bar);
    }
    p.put(25, 1, " F1 Help  Esc Quit                                                              ", bar);
}

// The cases count on where the words start: on row 2 "world" at column 7 and "again" at 13, on row
// 3 "line" in columns 8 to 11.
void text_lines(Picture& p) {
    p.put(2, 1, "hello world again");
    p.put(3, 1, "second line here");
    p.put(25, 1, " Ln 2  Col 1                                                                    ", bar);
}

// before and after each draw on a fresh blank picture, so what should stay the same has to be
// drawn by both. text is compared only for findings other than character and nothing.
struct Case {
    const char* name;
    std::function<void(Picture&)> before;
    std::function<void(Picture&)> after;
    bool typed;
    Heard expected;
    const char* text;
};

const Case cases[] = {
    {"highlight moved down a menu", [](Picture& p) { menu(p, 0); }, [](Picture& p) { menu(p, 1); },
     false, Heard::highlight, "Save"},
    {"highlight moved up two items", [](Picture& p) { menu(p, 3); }, [](Picture& p) { menu(p, 1); },
     false, Heard::highlight, "Save"},
    {"highlight moved along a menu bar",
     [](Picture& p) { p.put(1, 1, " File  Edit  View ", bar); p.paint(1, 2, 4, plain); },
     [](Picture& p) { p.put(1, 1, " File  Edit  View ", bar); p.paint(1, 8, 4, plain); },
     false, Heard::highlight, "Edit"},
    {"bar further along a row whose text changed before it",
     [](Picture& p) { p.put(5, 30, " Selected ", plain); },
     [](Picture& p) { p.put(5, 1, "Name"); p.put(5, 30, " Selected ", bar); },
     false, Heard::highlight, "Selected"},
    {"list scrolled under a bar that stays",
     [](Picture& p) { for (int i = 0; i < 5; ++i) p.put(uint8_t(3 + i), 10, "file" + std::to_string(i) + ".txt", box); p.paint(7, 10, 9, bar); },
     [](Picture& p) { for (int i = 0; i < 5; ++i) p.put(uint8_t(3 + i), 10, "file" + std::to_string(i + 1) + ".txt", box); p.paint(7, 10, 9, bar); },
     false, Heard::highlight, "file5.txt"},
    {"status bar constant, cursor right by one",
     [](Picture& p) { menu(p, 0); text_lines(p); p.cursor(5, 2); },
     [](Picture& p) { menu(p, 0); text_lines(p); p.cursor(6, 2); }, false, Heard::character, ""},
    {"cursor by a word", [](Picture& p) { text_lines(p); p.cursor(1, 2); },
     [](Picture& p) { text_lines(p); p.cursor(7, 2); }, false, Heard::word, "world"},
    {"cursor back by a word onto its first letter", [](Picture& p) { text_lines(p); p.cursor(13, 2); },
     [](Picture& p) { text_lines(p); p.cursor(7, 2); }, false, Heard::word, "world"},
    {"cursor down a row while the status bar counts lines",
     [](Picture& p) { text_lines(p); p.cursor(1, 2); },
     [](Picture& p) { text_lines(p); p.put(25, 1, " Ln 3", bar); p.cursor(1, 3); }, false, Heard::row,
     "second line here"},
    {"dialog box opened", [](Picture& p) { menu(p, 0); },
     [](Picture& p) {
         menu(p, 0);
         p.put(10, 20, "+--------------------+", box);
         p.put(11, 20, "| Save the changes?  |", box);
         p.put(12, 20, "|   OK     Cancel    |", box);
         // The dialog brings a bar of its own, on OK in columns 24 to 27, yet the case expects the
         // whole box as a block and not the highlight.
         p.paint(12, 24, 4, bar);
         p.put(13, 20, "+--------------------+", box);
     },
     false, Heard::block, "+--------------------+\n| Save the changes?  |\n|   OK     Cancel    |\n+--------------------+"},
    {"lines scrolled in at the bottom",
     [](Picture& p) { for (int r = 1; r <= 25; ++r) p.put(uint8_t(r), 1, "line " + std::to_string(r)); },
     [](Picture& p) { for (int r = 1; r <= 25; ++r) p.put(uint8_t(r), 1, "line " + std::to_string(r + 2)); },
     false, Heard::block, "line 26\nline 27"},
    {"output below a prompt", [](Picture& p) { p.put(1, 1, "C:\\>dir"); p.cursor(8, 1); },
     [](Picture& p) {
         p.put(1, 1, "C:\\>dir");
         p.put(2, 1, "Directory of C:\\");
         p.put(4, 1, "AUTOEXEC BAT");
         p.put(5, 1, "C:\\>");
         p.cursor(5, 5);
     },
     false, Heard::block, "Directory of C:\\\nAUTOEXEC BAT\nC:\\>"},
    {"a typed letter at the cursor", [](Picture& p) { p.put(2, 1, "abc"); p.cursor(4, 2); },
     [](Picture& p) { p.put(2, 1, "abcd"); p.cursor(5, 2); }, true, Heard::nothing, ""},
    {"a typed letter that wraps to the next row",
     [](Picture& p) { p.put(2, 1, std::string(79, 'x')); p.cursor(80, 2); },
     [](Picture& p) { p.put(2, 1, std::string(80, 'x')); p.cursor(1, 3); }, true, Heard::nothing, ""},
    {"a typed letter that moves a menu's highlight", [](Picture& p) { menu(p, 0); },
     [](Picture& p) { menu(p, 2); }, true, Heard::highlight, "Print"},
    {"nothing changed", [](Picture& p) { menu(p, 1); }, [](Picture& p) { menu(p, 1); }, false,
     Heard::nothing, ""},
    {"one message row", [](Picture& p) { text_lines(p); p.cursor(1, 2); },
     [](Picture& p) { text_lines(p); p.put(20, 1, "File saved."); p.cursor(1, 2); }, false, Heard::row,
     "File saved."},
};

class Rules : public ::testing::TestWithParam<Case> {};

TEST_P(Rules, SpeakWhatTheKeyChanged) {
    const Case& c = GetParam();
    Picture before, after;
    c.before(before);
    c.after(after);
    // All regions start with row 0, which marks a region not in use, so no cell is left out.
    const QuietRegion quiet[quiet_region_count] = {};
    const Finding f = find_changes(before.screen(), after.screen(), screen_geometry, c.typed, quiet);
    EXPECT_STREQ(kind(f.what), kind(c.expected));
    if (c.expected != Heard::character && c.expected != Heard::nothing) {
        EXPECT_EQ(heard(f, after), c.text);
    }
}

// GoogleTest takes only letters, digits and underscores here, so "cursor by a word" becomes
// cursor_by_a_word. Two names that differ only in punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Screens, Rules, ::testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(Rules, CharacterIsTheOneNowUnderTheCursor) {
    Picture before, after;
    text_lines(before);
    text_lines(after);
    // From the o of "hello" back to the second l: the finding must give column 4, where the cursor
    // went, and not column 5, which it left.
    before.cursor(5, 2);
    after.cursor(4, 2);
    const QuietRegion quiet[quiet_region_count] = {};
    const Finding f = find_changes(before.screen(), after.screen(), screen_geometry, false, quiet);
    ASSERT_EQ(f.what, Heard::character);
    EXPECT_EQ(f.row, 2);
    EXPECT_EQ(f.first, 4);
}

TEST(Rules, CursorRowIsCutToTheActiveWindow) {
    Picture before, after;
    text_lines(before);
    text_lines(after);
    after.cursor(1, 3);
    // Window columns 8 to 11 leave "line" of "second line here".
    const Geometry window{rows, columns, 8, 11};
    const QuietRegion quiet[quiet_region_count] = {};
    const Finding f = find_changes(before.screen(), after.screen(), window, false, quiet);
    ASSERT_EQ(f.what, Heard::row);
    EXPECT_EQ(span(after, f.row, f.first, f.last), "line");
}

// A clock on the bottom row: once it changed by itself it is left out.
TEST(QuietRegions, AClockIsLearnedAndThenLeftOut) {
    Picture before, after;
    menu(before, 0);
    before.put(25, 70, "12:00:01", bar);
    after = before;
    after.put(25, 70, "12:00:02", bar);
    QuietRegion quiet[quiet_region_count] = {};
    const QuietRegion none[quiet_region_count] = {};
    // Without a learned region the clock is heard as a changed row, which shows that the silence
    // below comes from the learning.
    EXPECT_EQ(find_changes(before.screen(), after.screen(), screen_geometry, false, none).what, Heard::row);
    EXPECT_TRUE(learn_quiet(before.screen(), after.screen(), screen_geometry, quiet));
    EXPECT_EQ(quiet[0].row, 25);
    EXPECT_EQ(find_changes(before.screen(), after.screen(), screen_geometry, false, quiet).what,
              Heard::nothing);
    // The highlight still moves and is heard while the clock goes on.
    Picture later = after;
    // menu draws row 25 anew and wipes the clock, so the clock has to be put after it.
    menu(later, 1);
    later.put(25, 70, "12:00:07", bar);
    const Finding f = find_changes(before.screen(), later.screen(), screen_geometry, false, quiet);
    EXPECT_EQ(f.what, Heard::highlight);
    EXPECT_EQ(heard(f, later), "Save");
}

TEST(QuietRegions, ASpinnerWidensItsRegionAndASecondKeepsItsOwn) {
    Picture a, b, c;
    a.put(1, 1, "|");
    // From "|" to " /" both column 1 and column 2 change, hence the region 1 to 2. c differs from
    // b only on row 10, so that change takes the second slot.
    b.put(1, 1, " /");
    c = b;
    c.put(10, 40, "42%");
    QuietRegion quiet[quiet_region_count] = {};
    EXPECT_TRUE(learn_quiet(a.screen(), b.screen(), screen_geometry, quiet));
    EXPECT_TRUE(learn_quiet(b.screen(), c.screen(), screen_geometry, quiet));
    EXPECT_EQ(quiet[0].row, 1);
    EXPECT_EQ(quiet[0].first, 1);
    EXPECT_EQ(quiet[0].last, 2);
    EXPECT_EQ(quiet[1].row, 10);
}

TEST(QuietRegions, OutputOfManyRowsOrAWideRowIsNotQuiet) {
    Picture before, many, wide;
    for (int r = 1; r <= 3; ++r) many.put(uint8_t(r), 1, "output");
    wide.put(5, 1, "a line of program output, far wider than a clock");
    QuietRegion quiet[quiet_region_count] = {};
    EXPECT_FALSE(learn_quiet(before.screen(), many.screen(), screen_geometry, quiet));
    EXPECT_FALSE(learn_quiet(before.screen(), wide.screen(), screen_geometry, quiet));
    EXPECT_EQ(quiet[0].row, 0);
}

TEST(QuietRegions, TheSumLeavesQuietCellsOut) {
    Picture a, b;
    b.put(25, 70, "9");
    QuietRegion quiet[quiet_region_count] = {};
    EXPECT_NE(screen_sum(a.screen(), screen_geometry, quiet), screen_sum(b.screen(), screen_geometry, quiet));
    // The region sits in the third slot with the first two empty, so an unused slot must not end
    // the search.
    quiet[2] = QuietRegion{25, 70, 77};
    EXPECT_EQ(screen_sum(a.screen(), screen_geometry, quiet), screen_sum(b.screen(), screen_geometry, quiet));
}

// Odd geometry never reads past the cells given.
constexpr uint16_t copy_bytes = 2 * most_cells;
void read_inside_copy(const void* source, uint16_t offset, uint8_t* into, uint8_t count) {
    // A fatal assertion leaves this function before the copy, so a read out of range fails the
    // test without touching memory beyond the array. The sum is an int and cannot wrap at 16 bits.
    ASSERT_LE(offset + count, copy_bytes);
    read_cells(source, offset, into, count);
}

TEST(Rules, TallOrEmptyScreensStayInsideTheCopy) {
    static uint8_t before[copy_bytes], after[copy_bytes];
    // Both bytes of every cell differ between the two, so each row that is read has changed.
    std::memset(before, ' ', sizeof before);
    std::memset(after, 'x', sizeof after);
    const QuietRegion quiet[quiet_region_count] = {};
    // In turn: many rows, many columns, no cells at all, a window right of the screen, and a
    // window of 0 to 0. The cursor on row 200 also lies below the screens of 25 and 50 rows.
    for (const Geometry g : {Geometry{255, 80, 1, 80}, Geometry{50, 255, 1, 255}, Geometry{0, 0, 1, 1},
                             Geometry{25, 80, 90, 200}, Geometry{50, 80, 0, 0}}) {
        const Finding f = find_changes(Screen{read_inside_copy, before, 1, 1}, Screen{read_inside_copy, after, 1, 200}, g, false, quiet);
        EXPECT_LE(f.last_row, rows_held(g));
        EXPECT_LE(f.last, g.columns);
        if (f.what != Heard::nothing) {
            EXPECT_GE(f.first, 1);
        }
        EXPECT_LE(uint32_t(rows_held(g)) * g.columns, most_cells);
        // A cursor that went to another row of an unchanged screen: its row
        // as the window cuts it, inside the screen whatever the window says.
        const Finding moved = find_changes(Screen{read_inside_copy, before, 1, 1}, Screen{read_inside_copy, before, 1, 2}, g, false, quiet);
        EXPECT_LE(moved.last, g.columns);
        EXPECT_LE(moved.first, moved.last);
    }
}

} // namespace
