// The two-digit number field and the window and scan-line forms, driven by keys.
#include "pc_fixture.h"

#include "pc/console.h"

using namespace pc_test;

namespace {

// One run of the number field: the keys to press, with the last one expected to end the field, and
// the state it should leave behind.
struct FieldCase {
    const char* name;
    std::vector<std::string> keys;
    uint8_t offered;    // the value the field starts with
    uint8_t value;      // what it holds afterwards
    bool error;
    std::string shown;  // what the field left on screen from column 20
};

class MenusNumberField : public AtStartUp {
protected:
    // The results are members because the routine goes on running after start() has returned. They
    // are set only when the field ends, so read them after finished() is true.
    uint8_t value = 0;
    bool error = false;
    void start(uint8_t offered) {
        // The offered value is captured by copy, since the parameter is gone by the time later
        // keys arrive.
        begin([this, offered] {
            // The column comes first here and the row second, while text_from takes the row first.
            console_goto(20, 3);
            uint8_t v = offered;
            error = number_field(v);
            value = v;
        });
    }
};

TEST_F(MenusNumberField, EndsAsTheKeysSay) {
    // Enter on an empty field reports an error and gives 0, not the 42 on offer; Esc gives the
    // offered value without an error. Alt+B and Alt+N arrive as scan codes 30h and 31h, the digits
    // 0 and 1. Left and F1 give 4Bh and 3Bh, which are no digits.
    const std::vector<FieldCase> cases = {
        {"Enter on an empty field", {"Enter"}, 42, 0, true, ""},
        {"two digits end the field", {"1", "2"}, 42, 12, false, "12"},
        {"a leading zero", {"0", "7"}, 42, 7, false, "07"},
        {"one digit and Enter", {"0", "Enter"}, 42, 0, false, "0"},
        {"Esc offers the old value, not the digit", {"3", "Esc"}, 42, 42, false, "3"},
        {"Esc at once", {"Esc"}, 9, 9, false, ""},
        {"letters, punctuation and Space ignored", {"a", "Z", "-", "Space", "/", "9", "Enter"}, 0, 9, false, "9"},
        {"Backspace on an empty field does nothing", {"Backspace", "Backspace", "5", "Enter"}, 0, 5, false, "5"},
        {"Backspace erases the digit", {"4", "Backspace", "Enter"}, 42, 0, true, ""},
        {"Backspace then a new digit", {"4", "Backspace", "6", "1"}, 0, 61, false, "61"},
        {"an extended key types its scan code", {"Alt+B", "Alt+N"}, 42, 1, false, "01"},
        {"arrows and function keys are ignored", {"Left", "F1", "3", "Enter"}, 0, 3, false, "3"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        start(c.offered);
        for (size_t i = 0; i < c.keys.size(); ++i) {
            // Checking before each key makes sure that the field ends on the last key listed and
            // not earlier.
            EXPECT_FALSE(finished()) << "ended before key " << c.keys[i];
            sim::press(c.keys[i]);
        }
        ASSERT_TRUE(finished());
        EXPECT_EQ(value, c.value);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(text_from(3, 20), c.shown);
        EXPECT_EQ(text_from(3, 1, 19), "") << "nothing is written before the field";
    }
}

TEST_F(MenusNumberField, BackspaceMovesTheCursorBack) {
    start(0);
    sim::press("4");
    uint8_t column, row;
    sim::cursor(column, row);
    EXPECT_EQ(column, 21);
    // Erasing must move the cursor from column 21 back to 20 and also blank the digit on screen.
    sim::press("Backspace");
    sim::cursor(column, row);
    EXPECT_EQ(column, 20);
    EXPECT_EQ(row, 3);
    EXPECT_EQ(text_from(3, 20), "");
}

// ---- window form ----

class MenusWindowForm : public AtStartUp {
protected:
    void start() { begin([] { window_form(); }); }
    // Where the form waits: the prompt row and the column after what was typed.
    uint8_t waiting_row() {
        uint8_t column, row;
        sim::cursor(column, row);
        return row;
    }
};

TEST_F(MenusWindowForm, ShowsItsPromptsOneByOne) {
    start();
    EXPECT_EQ(row_text(5), "ENTER NEW WINDOW PARAMETERS FOR READING SCREEN.");
    EXPECT_EQ(sim::screen_row(9).substr(0, 10), "START ROW=");
    uint8_t column, row;
    sim::cursor(column, row);
    // "START ROW=" fills ten columns, so typing starts in column 11.
    EXPECT_EQ(column, 11);
    EXPECT_EQ(row, 9);
    // Esc takes the bound on offer. Four of them walk through the whole form and leave the
    // full-screen window as it was.
    sim::press("Esc");
    EXPECT_EQ(sim::screen_row(10).substr(0, 8), "END ROW=");
    sim::press("Esc");
    EXPECT_EQ(sim::screen_row(11).substr(0, 13), "START COLUMN=");
    sim::press("Esc");
    EXPECT_EQ(sim::screen_row(12).substr(0, 11), "END COLUMN=");
    sim::press("Esc");
    ASSERT_TRUE(finished());
    EXPECT_EQ(active_bounds(), (Window{1, 25, 1, 80}));
    for (uint8_t r = 1; r <= 25; ++r) EXPECT_TRUE(row_blank(r)) << "row " << int(r);
}

TEST_F(MenusWindowForm, RejectsWhatLiesOffTheScreen) {
    start();
    // START ROW: empty, 0 and 26 are refused, 3 is taken.
    for (const char* key : {"Enter", "0", "Enter", "2", "6"}) {
        sim::press(key);
        EXPECT_EQ(waiting_row(), 9) << "after " << key;
    }
    EXPECT_EQ(sim::screen_row(9).substr(0, 12), "START ROW=26") << "a refused entry stays visible";
    sim::press("3");
    // The 3 replaces only the 2 of the refused 26, and the old 6 stays visible beside it. The
    // field itself holds just the 3, which Enter then confirms.
    EXPECT_EQ(sim::screen_row(9).substr(0, 12), "START ROW=36") << "the prompt is written over itself";
    sim::press("Enter");
    EXPECT_EQ(waiting_row(), 10);
    // END ROW: below the new start row is refused; the current 25 is taken.
    press_all({"2", "Enter"});
    EXPECT_EQ(waiting_row(), 10);
    sim::press("Esc");
    EXPECT_EQ(waiting_row(), 11);
    // START COLUMN: 81 refused, 10 taken.
    press_all({"8", "1"});
    EXPECT_EQ(waiting_row(), 11);
    press_all({"1", "0"});
    EXPECT_EQ(waiting_row(), 12);
    // END COLUMN: 81 and 9 refused, 80 taken.
    press_all({"8", "1", "9", "Enter"});
    EXPECT_EQ(waiting_row(), 12);
    // The form holds back the three bounds already accepted until the fourth is valid, so the
    // active window is never seen half changed.
    EXPECT_EQ(active_bounds(), (Window{1, 25, 1, 80})) << "nothing changes before the last bound";
    press_all({"8", "0"});
    ASSERT_TRUE(finished());
    EXPECT_EQ(active_bounds(), (Window{3, 25, 10, 80}));
}

TEST_F(MenusWindowForm, OfferedEndRowBelowTheNewStartIsRefused) {
    set_active_bounds({1, 10, 1, 80});
    start();
    press_all({"2", "0"});
    // Offered values go through the same check as typed ones. The old end row of 10 became invalid
    // once the start row was set to 20, and so is the typed 15; 22 is accepted.
    sim::press("Esc"); // offers 10, below 20
    EXPECT_EQ(waiting_row(), 10);
    press_all({"1", "5"});
    EXPECT_EQ(waiting_row(), 10);
    press_all({"2", "2", "Esc", "Esc"});
    ASSERT_TRUE(finished());
    EXPECT_EQ(active_bounds(), (Window{20, 22, 1, 80}));
}

TEST_F(MenusWindowForm, MeasuresTheScreenOfTheMoment) {
    struct Case {
        uint8_t rows, columns;
        std::vector<std::string> keys;
        Window result;
    };
    // A start equal to its end is allowed and gives a window of one row. In the 40-column case the
    // fourth Esc offers the old end column of 80, which is refused, and 40 has to be typed.
    const std::vector<Case> cases = {
        {50, 80, {"5", "0", "5", "0", "Esc", "Esc"}, {50, 50, 1, 80}},
        {25, 80, {"2", "5", "Esc", "Esc", "Esc"}, {25, 25, 1, 80}},
        // A window wider than a 40-column screen: the offered end column is refused.
        {25, 40, {"Esc", "Esc", "Esc", "Esc", "4", "0"}, {1, 25, 1, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.rows) << " rows, " << int(c.columns) << " columns");
        power_on();
        // The size is changed after power-on and before the form starts, so the form must measure
        // the screen itself.
        sim::set_geometry(c.rows, c.columns);
        start();
        press_all(c.keys);
        ASSERT_TRUE(finished());
        EXPECT_EQ(active_bounds(), c.result);
    }
}

TEST_F(MenusWindowForm, SetsOnlyTheActiveWindow) {
    active_window = 4;
    start();
    press_all({"2", "Enter", "9", "Enter", "5", "Enter", "6", "0"});
    ASSERT_TRUE(finished());
    EXPECT_EQ(active_bounds(), (Window{2, 9, 5, 60}));
    // active_bounds() follows active_window, so switching to window 1 reads a different set of
    // bounds. These must still be the full screen.
    active_window = 1;
    EXPECT_EQ(active_bounds(), (Window{1, 25, 1, 80}));
}

// ---- scan-line form ----

class MenusForms : public AtStartUp {};

TEST_F(MenusForms, ScanLineFormAcceptsZeroToTheLastRow) {
    struct Case {
        const char* name;
        uint8_t rows;
        uint8_t current;
        std::vector<std::string> keys;
        uint8_t result;
    };
    const std::vector<Case> cases = {
        {"0 switches the scan line off", 25, 5, {"0", "Enter"}, 0},
        {"an empty field is refused", 25, 5, {"Enter", "7", "Enter"}, 7},
        {"Esc keeps the current row", 25, 7, {"Esc"}, 7},
        {"26 refused on 25 rows, 25 taken", 25, 0, {"2", "6", "2", "5"}, 25},
        {"50 rows", 50, 0, {"5", "0"}, 50},
        {"the current row off a smaller screen is refused", 25, 40, {"Esc", "1", "Enter"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        sim::set_geometry(c.rows, 80);
        scan_line.row = c.current;
        begin([] { scan_line_form(); });
        EXPECT_EQ(row_text(1), "CHANGE SCAN/UPDATE SCREEN LINE.");
        EXPECT_TRUE(row_in_attribute(1, heading_attribute));
        EXPECT_EQ(sim::screen_row(15).substr(0, 18), "NEW SCANNING LINE=");
        EXPECT_TRUE(row_in_attribute(15, text_attribute));
        for (size_t i = 0; i < c.keys.size(); ++i) {
            EXPECT_FALSE(finished()) << "ended before key " << c.keys[i];
            EXPECT_EQ(scan_line.row, c.current) << "changed before the form ended";
            sim::press(c.keys[i]);
        }
        ASSERT_TRUE(finished());
        EXPECT_EQ(scan_line.row, c.result);
        EXPECT_TRUE(row_blank(1));
    }
}

TEST_F(MenusForms, FormsSpeakNothing) {
    begin([] { window_form(); });
    // Four Escs finish the window form, so the scan-line form starts only after the first routine
    // has ended.
    press_all({"Esc", "Esc", "Esc", "Esc"});
    begin([] { scan_line_form(); });
    // The first Enter is refused because the field is empty, so the silence checked below covers a
    // refusal too.
    press_all({"Enter", "3", "Enter"});
    ASSERT_TRUE(finished());
    EXPECT_TRUE(sim::utterances().empty());
}

} // namespace
