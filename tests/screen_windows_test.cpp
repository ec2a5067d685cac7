// The read windows, the line table cut from the snapshot, and the word table.
#include <string>
#include <vector>

#include "pc_fixture.h"

using namespace pc_test;

namespace {

// Checks how the read windows cut the snapshot into lines and words. A test sets a window and the
// system cursor inside sim::run, takes the snapshot, then asks for lines, part lines or words;
// rebuild_window_lines also fits window 1 to the screen and places the cursor. The cursor
// variables and WordTable are shared globals, so a test first sets those it depends on.
// line_table_entry gives a reference whose text the next call replaces, so this helper copies the
// characters into a string of its own.
std::string text_of(const CountedString<80>& s) {
    return std::string(reinterpret_cast<const char*>(s.text), s.length);
}

// Takes the snapshot of the screen as it stands and rebuilds window 1.
void rebuild(uint8_t& review_row, uint8_t& review_column) {
    // The review position comes back through the two references, for comparison with the window's
    // corner or the system cursor.
    sim::run([&] {
        take_snapshot(review_snapshot);
        rebuild_window_lines(review_row, review_column);
    });
}

// A Window lists top, bottom, left and right, counted from 1 and inclusive, so {1, 25, 41, 80} is
// the right half of an 80-column screen.
struct FitCase {
    uint8_t screen_rows;
    uint16_t screen_columns;
    Window before, after;
};

TEST(ScreenReadWindows, StartAsTheWholeScreenWithWindowOneActive) {
    sim::Setup setup;
    setup.rows = 43;
    setup.columns = 132;
    sim::power_on(setup);
    // Window 7 is made active first, so that finding window 1 active afterwards can only come from
    // the reset.
    sim::run([] {
        active_window = 7;
        reset_read_windows();
    });
    sim::run([] {
        EXPECT_EQ(active_window, 1);
        for (uint8_t n = 1; n <= window_count; ++n) {
            const Window w = window(n);
            EXPECT_EQ(w.top, 1);
            EXPECT_EQ(w.bottom, 43);
            EXPECT_EQ(w.left, 1);
            EXPECT_EQ(w.right, 132);
        }
    });
}

// A column edge beyond the screen's width is halved once, rounding down; an edge within it stays.
// On 40 columns 41-80 becomes 20-40, 1-90 becomes 1-45, still too wide, and 39-76 becomes 39-38,
// which holds nothing. Row edges are clipped instead: 30-50 on 25 rows becomes 25-25.
TEST(ScreenReadWindows, FittingHalvesColumnsOnceAndClipsRows) {
    const FitCase cases[] = {
        {25, 40, {1, 25, 1, 80}, {1, 25, 1, 40}},
        {25, 40, {1, 25, 41, 80}, {1, 25, 20, 40}},
        {25, 40, {1, 25, 39, 76}, {1, 25, 39, 38}},
        {25, 40, {1, 25, 1, 90}, {1, 25, 1, 45}},
        {25, 80, {30, 50, 1, 80}, {25, 25, 1, 80}},
        {25, 80, {3, 7, 5, 60}, {3, 7, 5, 60}},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.before.top) << "-" << int(c.before.bottom) << " x "
                                        << int(c.before.left) << "-" << int(c.before.right) << " on "
                                        << int(c.screen_rows) << "x" << c.screen_columns);
        sim::Setup setup;
        setup.rows = c.screen_rows;
        setup.columns = static_cast<uint8_t>(c.screen_columns);
        sim::power_on(setup);
        sim::fill_screen('#');
        sim::set_cursor(1, 1);
        uint8_t row = 0, column = 0;
        sim::run([&] {
            use_window(c.before);
            // Position 0,0 lies outside any window, which sends the review cursor to the top left
            // corner of the fitted window, as checked below.
            system_cursor_column = system_cursor_row = 0;
        });
        rebuild(row, column);
        sim::run([&] {
            const Window w = window(1);
            EXPECT_EQ(w.top, c.after.top);
            EXPECT_EQ(w.bottom, c.after.bottom);
            EXPECT_EQ(w.left, c.after.left);
            EXPECT_EQ(w.right, c.after.right);
            // Each row holds its columns of the window, and nothing when the
            // halving left the start after the end.
            const size_t width = c.after.left > c.after.right ? 0 : c.after.right - c.after.left + 1;
            for (uint8_t r = c.after.top; r <= c.after.bottom; ++r) {
                const std::string line = text_of(line_table_entry(r));
                EXPECT_EQ(line.size(), std::min<size_t>(width, 80));
                // Columns beyond the screen read on into the next row of the snapshot.
                if (c.after.right <= c.screen_columns) {
                    EXPECT_EQ(line, std::string(line.size(), '#'));
                }
            }
            EXPECT_EQ(row, c.after.top);
            EXPECT_EQ(column, c.after.left);
        });
    }
}

// The window covers rows 5 to 10 and columns 1 to 40, both ends included: a cursor at column 40 of
// row 10 is kept, while one at column 41 of row 11 goes to the corner, column 1 of row 5.
TEST(ScreenReadWindows, RebuildPlacesTheReviewCursorAtTheSystemCursorInsideTheWindow) {
    struct Case {
        uint8_t column, row;
        int review_column, review_row;
    } cases[] = {
        {70, 3, 1, 5}, {20, 7, 20, 7}, {40, 10, 40, 10}, {41, 11, 1, 5}, {0, 0, 1, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "system cursor " << int(c.column) << "," << int(c.row));
        sim::power_on();
        uint8_t row = 0, column = 0;
        sim::run([&] {
            use_window({5, 10, 1, 40});
            system_cursor_column = c.column;
            system_cursor_row = c.row;
        });
        rebuild(row, column);
        EXPECT_EQ(column, c.review_column);
        EXPECT_EQ(row, c.review_row);
        // The system cursor variables and the cursor on the screen must both follow the review
        // cursor, or later reading would start from a different place than the one shown.
        sim::run([&] {
            EXPECT_EQ(system_cursor_column, c.review_column);
            EXPECT_EQ(system_cursor_row, c.review_row);
        });
        uint8_t shown_column, shown_row;
        sim::cursor(shown_column, shown_row);
        EXPECT_EQ(shown_column, c.review_column);
        EXPECT_EQ(shown_row, c.review_row);
    }
}

TEST(ScreenReadWindows, ALineIsTheWindowsColumnsOfTheSnapshotNotOfTheScreenNow) {
    sim::power_on();
    sim::put_text(5, 1, "0123456789abcdef");
    sim::put_text(6, 1, "ABCDEFGHIJKLMNOP");
    uint8_t row = 0, column = 0;
    // Columns 3 to 12 are ten cells, so row 5 must give the characters '2' to 'b' of the text put
    // at column 1.
    sim::run([] { use_window({5, 6, 3, 12}); });
    rebuild(row, column);
    // What the foreground program writes afterwards is not in the review.
    sim::put_text(5, 1, "zzzzzzzzzzzzzzzz");
    sim::run([] {
        EXPECT_EQ(text_of(line_table_entry(5)), "23456789ab");
        EXPECT_EQ(text_of(line_table_entry(6)), "CDEFGHIJKL");
        // The line asked for last is the one given, whatever came before.
        const CountedString<80>& first = line_table_entry(5);
        EXPECT_EQ(text_of(line_table_entry(6)), "CDEFGHIJKL");
        // The first reference now shows row 6, so a caller that needs two lines at once has to
        // copy the earlier one.
        EXPECT_EQ(text_of(first), "CDEFGHIJKL");
    });
}

TEST(ScreenReadWindows, ATallScreenKeepsFiftyRowsAndReadsTheRestAsEmpty) {
    // 60 rows of 132 columns: rows past 50 are not stored, cells past the
    // snapshot read as blanks, and the table around them is left whole.
    sim::Setup setup;
    setup.rows = 60;
    setup.columns = 132;
    sim::power_on(setup);
    sim::fill_screen('w');
    uint8_t row = 0, column = 0;
    sim::run([] {
        reset_read_windows();
        // Row 55 is inside the 60-row window although no line is stored for it, so the review
        // cursor must stay there and not go to the corner.
        system_cursor_row = 55;
        system_cursor_column = 1;
        WordTable.count = 0;
    });
    rebuild(row, column);
    EXPECT_EQ(row, 55);
    sim::run([] {
        EXPECT_EQ(window(1).bottom, 60);
        // Row 30 lies inside the snapshot, row 31 runs out of it at column 41.
        EXPECT_EQ(text_of(line_table_entry(30)), std::string(80, 'w'));
        // The 30 rows above take 3960 of the snapshot's 4000 cells, which leaves 40 for row 31;
        // the other 40 of the line's 80 characters are blanks.
        EXPECT_EQ(text_of(line_table_entry(31)), std::string(40, 'w') + std::string(40, ' '));
        EXPECT_EQ(text_of(line_table_entry(50)), std::string(80, ' '));
        EXPECT_TRUE(line_table_entry(51).empty());
        EXPECT_TRUE(line_table_entry(0).empty());
        cut_words(55);
        EXPECT_EQ(WordTable.count, 0);
        speech_link_init();
        // Clearing the log after the link is set up leaves only what speak_line sends: for a row
        // without a line, one empty utterance.
        sim::clear_events();
        speak_line(55);
    });
    EXPECT_EQ(sim::utterances(), std::vector<std::string>{""});
}

// Scan codes 59 to 68 select windows 1 to 10, that is, the key less 58. The cases add the
// neighbours 58 and 69 and the extremes 0 and 255, which must change nothing and say nothing.
TEST(ScreenReadWindows, SelectWindowTakesOnlyTheFunctionKeys) {
    struct Case {
        uint8_t key;
        int window;
        std::string said;
    } cases[] = {
        {59, 1, "Active Window Now=1"}, {63, 5, "Active Window Now=5"},
        {68, 10, "Active Window Now=10"}, {58, 3, ""}, {69, 3, ""}, {0, 3, ""}, {255, 3, ""},
    };
    power_on_at_start_up();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << int(c.key));
        // Window 3 is set anew for each key, and no accepted key here selects it, so both a change
        // and a refusal can be seen.
        sim::run([] { active_window = 3; });
        sim::clear_events();
        sim::run([&] { select_window(c.key); });
        sim::run([&] { EXPECT_EQ(active_window, c.window); });
        const std::vector<std::string> said = sim::utterances();
        if (c.said.empty()) {
            EXPECT_TRUE(said.empty());
        } else {
            EXPECT_EQ(said, std::vector<std::string>{c.said});
        }
    }
}

// With the window on columns 1 to 10 and the mark at column 5, the part after runs from 5 to 10
// and the part before from 1 to 5, so 'e' is in both. One snapshot serves all the windows below,
// as the columns are applied when the text is read.
TEST(ScreenReadWindows, TextAroundTheMarkIncludesTheMarkedCellInBoth) {
    sim::power_on();
    sim::put_text(3, 1, "abcdefghijklmnop");
    sim::run([] {
        take_snapshot(review_snapshot);
        use_window({1, 25, 1, 10});
        system_cursor_row = 3;
        system_cursor_column = 5;
        EXPECT_TRUE(text_after_mark().equals("efghij"));
        EXPECT_TRUE(text_before_mark().equals("abcde"));
        // A mark outside the window's columns gives an empty part line.
        system_cursor_column = 12;
        EXPECT_TRUE(text_after_mark().empty());
        use_window({1, 25, 8, 10});
        system_cursor_column = 5;
        EXPECT_TRUE(text_before_mark().empty());
        // The widest window and the last column do not run the loop for ever.
        sim::set_geometry(25, 255);
        use_window({1, 25, 250, 255});
        // Mark and right edge are both 255, the largest value a byte holds: a byte counter stepped
        // past it returns to 0 and never exceeds the edge. Exactly one cell must come back.
        system_cursor_column = 255;
        EXPECT_EQ(text_after_mark().length, 1);
    });
}

// The entry carries a length and word_text supplies the characters, so the copy is made by count
// and needs no terminator.
std::string word_of(const WordTableEntry& word) {
    return std::string(reinterpret_cast<const char*>(word_text(word)), word.length);
}

// Puts `text` on screen row `row` from `start_column`, takes the snapshot and
// makes the window's columns exactly the text's, so that the row's line is
// the text.
void show_line(uint8_t row, uint8_t start_column, const std::string& text) {
    // Blanking the screen first removes the text of the case before.
    sim::fill_screen(' ');
    sim::put_text(row, start_column, text);
    sim::run([&] {
        // The right edge is start + length - 1: 15 characters from column 11 give 11 to 25. An
        // empty text at column 1 gives 1 to 0, a window without columns and so an empty line. The
        // sum must stay within a byte.
        use_window({1, 25, start_column, static_cast<uint8_t>(start_column + text.size() - 1)});
        take_snapshot(review_snapshot);
    });
}

// The end is the position of the space that closes the word, or of its last character when the
// line ends there: in "ab  cd" the words end at 3 and 6.
struct Word {
    std::string text;
    int end;
};

struct CutCase {
    std::string line;
    std::vector<Word> words;
};

// One letter and one space by turns is the closest packing of words: 40 of them in 80 characters,
// the longest line the table gives.
std::string letters_and_spaces() {
    std::string s;
    for (int i = 0; i < 40; ++i) s += std::string(1, static_cast<char>('a' + i % 26)) + " ";
    return s;
}

TEST(ScreenWordTable, OnlySpacesSeparateWords) {
    const CutCase cases[] = {
        {"ab  cd", {{"ab", 3}, {"cd", 6}}},
        {"  ab", {{"ab", 4}}},
        {"ab   ", {{"ab", 3}}},
        {"    ", {}},
        {"", {}},
        {"one two three", {{"one", 4}, {"two", 8}, {"three", 13}}},
        {"a\x01" "b\xB3 -", {{"a\x01" "b\xB3", 5}, {"-", 6}}},
        {std::string(80, 'x'), {{std::string(80, 'x'), 80}}},
    };
    sim::power_on();
    for (const CutCase& c : cases) {
        SCOPED_TRACE("line '" + c.line + "'");
        show_line(10, 1, c.line);
        sim::run([&] {
            // A stale count shows that cut_words starts afresh, even for a line that holds no
            // words.
            WordTable.count = 7;
            cut_words(10);
            // A wrong count ends this run here, before the loop could index entries that were not
            // filled.
            ASSERT_EQ(WordTable.count, c.words.size());
            for (size_t k = 0; k < c.words.size(); ++k) {
                EXPECT_EQ(word_of(WordTable.words[k]), c.words[k].text);
                EXPECT_EQ(WordTable.words[k].end_position, c.words[k].end);
            }
        });
    }
}

TEST(ScreenWordTable, EightyCharactersHoldFortyWords) {
    sim::power_on();
    show_line(1, 1, letters_and_spaces());
    sim::run([] {
        ASSERT_EQ(line_table_entry(1).length, 80);
        cut_words(1);
        ASSERT_EQ(WordTable.count, 40);
        // The last letter is number 39 counted from 0, and 39 % 26 = 13 gives 'n'. It stands at
        // position 79, so its closing space is at 80.
        EXPECT_EQ(word_of(WordTable.words[39]), "n");
        EXPECT_EQ(WordTable.words[39].end_position, 80);
        EXPECT_EQ(WordTable.words[0].end_position, 2);
    });
}

// The words of "hello world foo" end at 6, 12 and 15 within the line. The pointer is the start
// column plus the word's number less 1: from column 11, screen column 22 is position 12, so word 2
// gives 11 + 2 - 1 = 12. A column before the first end, or left of the window, gives word 1.
TEST(ScreenWordTable, WordUnderCursorFindsTheLastWordEndingAtOrBeforeTheColumn) {
    struct Case {
        uint8_t start_column, review_column;
        int pointer;
    } cases[] = {
        {1, 12, 2}, {1, 13, 2}, {1, 15, 3}, {1, 3, 1}, {1, 6, 1}, {1, 7, 1}, {1, 80, 3},
        {11, 22, 12}, {11, 16, 11}, {11, 1, 11},
    };
    sim::power_on();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << int(c.start_column) << " column "
                                        << int(c.review_column));
        show_line(2, c.start_column, "hello world foo");
        sim::run([&] {
            // Both flags are raised beforehand, since word_under_cursor must clear them along with
            // placing the pointer.
            went_left = went_right = true;
            // The column goes in as the review position and comes back as the word pointer, so the
            // call works on a copy of the case's value.
            uint8_t column = c.review_column;
            word_under_cursor(2, column);
            EXPECT_EQ(column, c.pointer);
            EXPECT_FALSE(went_left);
            EXPECT_FALSE(went_right);
        });
    }
    // A row without words gives the pointer one before the start column.
    show_line(2, 11, "     ");
    sim::run([] {
        uint8_t column = 30;
        word_under_cursor(2, column);
        // Word number 0 in the same sum: 11 + 0 - 1 = 10.
        EXPECT_EQ(column, 10);
    });
}

} // namespace
