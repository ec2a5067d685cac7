// The console both builds share, on the simulated BIOS: reading a line, the
// bottom row, the row byte of BIOSes before the EGA, and the console lines the
// machine logs from the console's BIOS calls.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/platform.h"
#include "platform/sim/sim.h"

namespace {

std::vector<std::string> console_events() {
    std::vector<std::string> out;
    for (const std::string& e : sim::events())
        if (e.rfind("console ", 0) == 0) out.push_back(e);
    return out;
}

std::string text_of(const uint8_t* counted) {
    return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]);
}

// Each line is read at column 11 of row 3; once Enter ends it, the console
// writes a "|", which shows where the next write starts.
TEST(ConsoleReadLine, KeepsWhatFitsAndLeavesTheCursorAfterIt) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        uint8_t capacity;
        std::string text;
    };
    const Case cases[] = {
        {"Backspace at the start erases nothing", {"Backspace", "a", "b", "Enter"}, 10, "ab"},
        {"Backspace erases the last character", {"a", "b", "X", "Backspace", "c", "Enter"}, 10, "abc"},
        {"extended keys are dropped with their scan codes",
         {"a", "Left", "F1", "Home", "b", "Enter"}, 10, "ab"},
        {"control characters are dropped", {"a", "Tab", "Esc", "b", "Enter"}, 10, "ab"},
        {"characters beyond the capacity are dropped", {"a", "b", "c", "d", "e", "Enter"}, 3, "abc"},
        {"a full line still takes Backspace", {"a", "b", "c", "Backspace", "d", "Enter"}, 3, "abd"},
        {"an empty line", {"Enter"}, 10, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::power_on();
        uint8_t line[12] = {};
        const uint8_t capacity = c.capacity;
        sim::run([&line, capacity] {
            console_goto(11, 3);
            console_read_line(line, capacity);
            console_write_char('|');
        });
        for (const std::string& key : c.keys) sim::press(key);
        EXPECT_EQ(text_of(line), c.text);
        EXPECT_EQ(sim::screen_row(3).substr(10, c.text.size() + 2), c.text + "| ");
        uint8_t column, row;
        sim::cursor(column, row);
        EXPECT_EQ(row, 3) << "Enter does not end the line";
        EXPECT_EQ(column, 11 + c.text.size() + 1);
        EXPECT_TRUE(console_events().empty()) << "the echo is not a line ended";
    }
}

// The bottom row comes from the BIOS row byte; BIOSes before the EGA leave
// that byte 0 on their 25-row screens.
TEST(ConsoleBottomRow, ClearsMovesAndScrollsUpToTheBottomRow) {
    struct Case {
        const char* name;
        uint8_t row_byte;
        uint8_t bottom; // 1-based
    };
    const Case cases[] = {
        {"25 rows", 24, 25},
        {"43 rows", 42, 43},
        {"a row byte of 0: 25 rows", 0, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Setup setup;
        setup.rows = static_cast<uint8_t>(c.row_byte + 1);
        sim::power_on(setup);
        sim::fill_screen('#');
        uint8_t below_column = 0, below_row = 0, bottom_column = 0, bottom_row = 0;
        const uint8_t bottom = c.bottom;
        sim::run([&, bottom] {
            console_set_attribute(0x1E);
            console_clear();
            console_goto(5, 5);
            console_goto(1, static_cast<uint8_t>(bottom + 1));
            console_where(below_column, below_row);
            console_goto(1, bottom);
            console_where(bottom_column, bottom_row);
            const uint8_t last[] = {'l', 'a', 's', 't'};
            console_write(last, 4);
            console_end_line();
            console_goto(80, bottom);
            console_write_char('z');
        });
        EXPECT_EQ(below_row, 5) << "a row below the bottom is off the screen";
        EXPECT_EQ(bottom_row, c.bottom);
        // The line end at the bottom scrolled "last" up a row; the write in
        // the bottom right corner scrolled it up once more. What came up from
        // the bottom row is blank: the clear reached it.
        EXPECT_EQ(sim::screen_row(c.bottom - 2), "last" + std::string(76, ' '));
        EXPECT_EQ(sim::screen_row(c.bottom - 1), std::string(79, ' ') + "z");
        EXPECT_EQ(sim::screen_row(c.bottom), std::string(80, ' '));
        EXPECT_EQ(sim::attribute_at(c.bottom, 1), 0x1E) << "scrolled in with the console's attribute";
        uint8_t column, row;
        sim::cursor(column, row);
        EXPECT_EQ(column, 1);
        EXPECT_EQ(row, c.bottom);
        EXPECT_EQ(console_events(), std::vector<std::string>{"console \"last\""});
    }
}

// A line is logged when the cursor moves on to the start of the next row
// (or of the bottom row, the screen just scrolled up) after text written at
// the cursor; a wrap at the right edge continues it.
TEST(ConsoleLines, AreLoggedWhenTheCursorMovesToTheNextRowsStart) {
    struct Case {
        const char* name;
        uint8_t column, row; // where the writing starts
        std::string text;
        void (*after)();
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"ended", 1, 3, "abc", [] { console_end_line(); }, {"console \"abc\""}},
        {"ended at the bottom", 1, 25, "abc", [] { console_end_line(); }, {"console \"abc\""}},
        {"wrapped, then ended", 78, 3, "wrap", [] { console_end_line(); }, {"console \"wrap\""}},
        {"wrapped at the bottom, then ended", 78, 25, "wrap", [] { console_end_line(); },
         {"console \"wrap\""}},
        {"a whole row, then ended", 1, 3, std::string(80, 'x'), [] { console_end_line(); },
         {"console \"" + std::string(80, 'x') + "\""}},
        {"moved to the next row's start", 40, 3, "abc", [] { console_goto(1, 4); }, {"console \"abc\""}},
        {"moved elsewhere", 1, 3, "abc", [] { console_goto(10, 4); }, {}},
        {"back to its own row's start", 1, 3, "abc", [] { console_goto(1, 3); }, {}},
        {"cleared", 1, 3, "abc", [] { console_clear(); }, {}},
        {"never ended", 1, 3, "abc", [] {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::power_on();
        sim::run([&c] {
            console_goto(c.column, c.row);
            console_write(reinterpret_cast<const uint8_t*>(c.text.data()), static_cast<uint8_t>(c.text.size()));
            c.after();
        });
        EXPECT_EQ(console_events(), c.events);
    }
}

} // namespace
