// Review mode, the read windows, the scan line and the main menu of the
// resident copy on every screen the BIOS can describe: 40, 80 and 132 columns;
// 25, 43, 50 and (by the BIOS row byte alone) 60 rows; the monochrome mode;
// display page 1. The host tests also run under AddressSanitizer, which turns
// any read or write outside the snapshot, the line table or a counted text
// into a failure here.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"

namespace {

struct Screen {
    const char* name;
    uint8_t mode, rows, columns, page;
};

// 80 x 50 fills the 4000 cells of the snapshot exactly; 132 x 43 and the
// larger ones go past them, and a 60-row screen past the 50-row line table.
constexpr Screen screens[] = {
    {"40 x 25", 1, 25, 40, 0},    {"80 x 25", 3, 25, 80, 0},   {"132 x 25", 3, 25, 132, 0},
    {"80 x 43", 3, 43, 80, 0},    {"80 x 50", 3, 50, 80, 0},   {"132 x 43", 3, 43, 132, 0},
    {"132 x 50", 3, 50, 132, 0},  {"80 x 60", 3, 60, 80, 0},   {"132 x 60", 3, 60, 132, 0},
    {"mode 7", 7, 25, 80, 0},     {"page 1", 3, 25, 80, 1},    {"page 1, 132 x 43", 3, 43, 132, 1},
};

bool cell_in_snapshot(const Screen& s, int row, int column) {
    return (row - 1) * s.columns + column <= 4000;
}

// The text the resident copy should read for a row: at most 80 characters of
// what is there, blank where the snapshot or the line table does not reach.
std::string readable(const Screen& s, int row, const std::string& text) {
    if (row > 50) return "";
    std::string out;
    for (int column = 1; column <= std::min<int>(s.columns, 80); ++column) {
        const bool there = column <= static_cast<int>(text.size()) && cell_in_snapshot(s, row, column);
        out += there ? text[column - 1] : ' ';
    }
    return out;
}

// What speak makes of a row: runs of blanks become one.
std::string as_spoken(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    return out;
}

std::string row_text(char letter, int columns) {
    std::string text;
    for (int column = 1; column <= columns; ++column)
        text += column % 10 == 0 ? ' ' : static_cast<char>(letter + (column / 10) % 3);
    return text;
}

// The first row and column where two screens differ within the cells a
// snapshot holds, or "" when they agree there.
std::string difference(const Screen& s, const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (int row = 1; row <= s.rows && row <= static_cast<int>(a.size()); ++row)
        for (int column = 1; column <= s.columns; ++column) {
            if (!cell_in_snapshot(s, row, column)) return "";
            if (a[row - 1][column - 1] != b[row - 1][column - 1])
                return "row " + std::to_string(row) + ", column " + std::to_string(column);
        }
    return "";
}

void background_run() {
    sim::tick();
    sim::idle();
}

std::vector<std::string> non_empty(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const std::string& text : texts)
        if (!text.empty()) out.push_back(text);
    return out;
}

std::vector<std::string> said_during(const std::vector<std::string>& keys) {
    sim::clear_events();
    for (const std::string& key : keys) sim::press(key);
    return non_empty(sim::utterances());
}

void expect_no_crash(const char* when) {
    for (const std::string& event : sim::events())
        EXPECT_NE(event.rfind("crash", 0), 0u) << when << ": " << event;
}

class Geometry : public ::testing::TestWithParam<Screen> {
protected:
    void SetUp() override {
        const Screen& s = GetParam();
        sim::Setup setup;
        setup.mode = s.mode;
        setup.rows = s.rows;
        setup.columns = s.columns;
        setup.page = s.page;
        sim::power_on(setup);
        // 60 rows are only the BIOS row byte's claim; the mode set knows no such screen.
        sim::set_geometry(s.rows, s.columns);
        ASSERT_EQ(sim::start(""), sim::stayed_resident);
        for (int row = 1; row <= s.rows; ++row)
            sim::put_text(static_cast<uint8_t>(row), 1, row_text(static_cast<char>('a' + row % 20), s.columns));
        sim::set_cursor(1, 1);
        before = sim::screen_dump();
        sim::clear_events();
    }
    std::string spoken_row(int row) const {
        const Screen& s = GetParam();
        return as_spoken(readable(s, row, row_text(static_cast<char>('a' + row % 20), s.columns)));
    }
    std::vector<std::string> before;
};

TEST_P(Geometry, ReviewModeReadsWhatTheSnapshotHoldsAndLeavesTheScreenAsItWas) {
    const Screen& s = GetParam();
    sim::press("PrintScreen");
    background_run();
    background_run();
    ASSERT_EQ(non_empty(sim::utterances()), std::vector<std::string>{"In screen review mode."});

    EXPECT_EQ(said_during({"Down"}), std::vector<std::string>{spoken_row(2)});
    EXPECT_EQ(said_during({"Up"}), std::vector<std::string>{spoken_row(1)});
    // The last row and the one above it, from the bottom right corner.
    const std::vector<std::string> bottom = said_during({"PgDn", "Up", "Down"});
    EXPECT_EQ(bottom, non_empty({spoken_row(s.rows - 1), spoken_row(s.rows)}));
    // Words to the right edge and beyond it, the part lines, the status report.
    said_during({"Home", "Right", "Right", "End", "Right", "Left", "Ins", "Del", "?", "t", "T"});
    EXPECT_EQ(said_during({"Esc"}), std::vector<std::string>{"Out of screen review mode."});
    EXPECT_EQ(difference(s, sim::screen_dump(), before), "");
    expect_no_crash("review mode");
}

TEST_P(Geometry, EveryWindowIsTheWholeScreenAndAWindowKeyFitsItAgain) {
    const Screen& s = GetParam();
    for (uint8_t n = 0; n < window_count; ++n) {
        EXPECT_EQ(window_end_rows[n], s.rows);
        EXPECT_EQ(window_end_columns[n], s.columns);
    }
    sim::press("PrintScreen");
    background_run();
    background_run();
    EXPECT_EQ(said_during({"F10"}), (std::vector<std::string>{"Active Window Now=10"}));
    EXPECT_EQ(said_during({"PgDn", "Up"}), non_empty({spoken_row(s.rows - 1)}));
    sim::press("Esc");
    expect_no_crash("window keys");
}

TEST_P(Geometry, TheScanLineSpeaksAtMostEightyCharactersOfItsRow) {
    const Screen& s = GetParam();
    const int row = std::min<int>(s.rows, 50);
    sim::press("Ctrl+Alt+1");
    sim::press("4");
    sim::type(std::to_string(row));
    if (row < 10) sim::press("Enter");
    sim::press("5");
    sim::clear_events();
    background_run();
    const std::string text = as_spoken(readable(s, row, row_text(static_cast<char>('a' + row % 20), s.columns)));
    if (text.empty()) {
        EXPECT_TRUE(sim::utterances().empty() || sim::utterances().front().empty());
    } else {
        ASSERT_FALSE(sim::utterances().empty());
        EXPECT_EQ(sim::utterances().front(), text);
    }
    // Unchanged: not spoken again.
    sim::clear_events();
    background_run();
    for (const std::string& said : sim::utterances()) EXPECT_EQ(said, "");
    expect_no_crash("scan line");
}

// Key 5 puts back what the menu's snapshot holds: the first 4000 cells.
TEST_P(Geometry, TheMenuDrawsOnThePageOnViewAndPutsBackWhatItsSnapshotHolds) {
    const Screen& s = GetParam();
    sim::press("Ctrl+Alt+1");
    const std::vector<std::string> menu = sim::screen_dump();
    EXPECT_NE(menu, before);
    bool titled = false;
    for (const std::string& row : menu) titled = titled || row.find("QUORVANT MAIN MENU.") != std::string::npos;
    EXPECT_TRUE(titled);
    // Through both forms with the current values, then out.
    for (const char* key : {"1", "Esc", "Esc", "Esc", "Esc", "4", "Esc", "C", "C", "5"}) sim::press(key);
    EXPECT_EQ(difference(s, sim::screen_dump(), before), "");
    expect_no_crash("menu");
}

INSTANTIATE_TEST_SUITE_P(Screens, Geometry, ::testing::ValuesIn(screens),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// A graphics mode: the kit refuses the menu with its beep, review mode is
// refused with the notice, and nothing else happens.
TEST(GeometryGraphics, MenuAndReviewAreRefusedWithoutTouchingTheScreen) {
    sim::Setup setup;
    setup.mode = 0x12;
    sim::power_on(setup);
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    const std::vector<std::string> before = sim::screen_dump();
    sim::clear_events();
    sim::press("Ctrl+Alt+1");
    sim::press("5");
    const std::vector<std::string> refused = sim::events();
    EXPECT_EQ(std::count(refused.begin(), refused.end(), "beep"), 1);
    sim::press("PrintScreen");
    background_run();
    background_run();
    bool notice = false;
    for (const std::string& text : sim::utterances())
        notice = notice || text == "You are in a graphics mode, can not read graphics characters!";
    EXPECT_TRUE(notice);
    EXPECT_EQ(sim::screen_dump(), before);
    expect_no_crash("graphics mode");
}

} // namespace
