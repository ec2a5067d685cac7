// The scan-line watcher: one row, inside the active window's columns, spoken
// whenever its text changes and nothing of higher priority is waiting.
#include <cstring>

#include "pc_fixture.h"

namespace {

using namespace pc_test;

class ScanLine : public Resident {
protected:
    void SetUp() override {
        Resident::SetUp();
        sim::fill_screen(' ');
        sim::put_text(5, 1, "Total: 42");
        scan_line.row = 5;
    }
    static void set_columns(uint8_t first, uint8_t last) {
        active_start_column() = first;
        active_end_column() = last;
    }
};

TEST_F(ScanLine, SpokenOnceAndAgainOnlyWhenItsWindowTextChanges) {
    set_columns(1, 40);
    background_run(3);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Total: 42 "}));

    sim::put_text(5, 8, "43");
    background_run(2);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Total: 42 ", "Total: 43 "}));

    sim::put_text(5, 60, "outside");
    sim::put_text(6, 1, "another row");
    background_run(2);
    EXPECT_EQ(spoken().size(), 2u);

    // A window narrowed to the row's end sees different text.
    set_columns(8, 9);
    background_run();
    EXPECT_EQ(spoken().back(), "43");
}

TEST_F(ScanLine, ReadsItsRowFromTheScreenAndLeavesTheReviewSnapshotAlone) {
    // A tick reads one row; the snapshot review mode froze stays as it was.
    set_columns(1, 40);
    sim::run([] { fill_snapshot('x'); });
    background_run(3);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Total: 42 "}));
    sim::run([] {
        bool untouched = true;
        for (uint16_t i = 0; i < snapshot_bytes; ++i) untouched = untouched && snapshot_byte(i) == 'x';
        EXPECT_TRUE(untouched);
    });
}

TEST_F(ScanLine, OnlyTheFirstEightyColumnsOfAWideWindowCount) {
    sim::set_geometry(25, 132);
    sim::fill_screen(' ');
    sim::put_text(5, 1, "left");
    sim::put_text(5, 100, "right");
    set_columns(1, 132);
    background_run(2);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"left "}));
    sim::put_text(5, 81, "beyond");
    background_run(2);
    EXPECT_EQ(spoken().size(), 1u);

    // A window reaching the last possible column still ends.
    set_columns(250, 255);
    background_run();
    set_columns(3, 2);
    background_run();
    EXPECT_LE(spoken().size(), 3u);
}

TEST_F(ScanLine, WaitsWhileKeysAreQueued) {
    key_echo.on = true;
    sim::press("a");
    background_run();
    EXPECT_EQ(spoken(), (std::vector<std::string>{"ay"}));
    background_run();
    EXPECT_EQ(spoken(), (std::vector<std::string>{"ay", "Total: 42 "}));
}

TEST_F(ScanLine, NotWatchedWhileChatterIsOn) {
    through_menu({"c"});
    sim::clear_events();
    background_run(3);
    EXPECT_TRUE(spoken().empty());
    through_menu({"c"});
    sim::clear_events();
    background_run(2);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"Total: 42 "}));
}

} // namespace
