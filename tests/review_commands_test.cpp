// Review mode's character commands: the status report, locate, continuous
// reading, mark and jump, and the calls into other screens and Print Screen.
#include <algorithm>
#include <string>
#include <vector>

#include "pc_fixture.h"

using namespace pc_test;
using Events = std::vector<std::string>;

namespace {

class ReviewCommands : public ReviewTest {
protected:
    // Watches the console's cursor moves on their way to the BIOS, each as an
    // event "goto column,row".
    void watch_cursor_moves() {
        bios_video = sim::vector(0x10);
        const FarPtr bios = bios_video, watcher{0x0020, 0x7000};
        sim::install_routine_at(watcher, [bios, watcher](Registers& r) {
            if (high_byte(r.ax) == 0x02)
                sim::add_event("goto " + std::to_string(low_byte(r.dx) + 1) + "," +
                               std::to_string(high_byte(r.dx) + 1));
            sim::set_vector_of(0x10, bios);
            sim::bios_video_call(r);
            sim::set_vector_of(0x10, watcher);
        });
        sim::set_vector_of(0x10, watcher);
    }
    void stop_watching_cursor_moves() { sim::set_vector_of(0x10, bios_video); }
    // Since the mark: the cursor moves and the given events, in order.
    Events cursor_moves_and(const Events& wanted) const {
        Events out;
        const std::vector<std::string> all = sim::events();
        for (size_t i = mark; i < all.size(); ++i)
            if (all[i].rfind("goto ", 0) == 0 ||
                std::find(wanted.begin(), wanted.end(), all[i]) != wanted.end())
                out.push_back(all[i]);
        return out;
    }
    FarPtr bios_video{};

    // A command that reads a line: the key, the typed text, Enter.
    Events locate(const std::string& text) {
        mark_events();
        sim::press("l");
        sim::type(text);
        sim::press("Enter");
        return since_mark();
    }
};

Events found_at(const std::string& text, int column, int row) {
    return joined({{say("locate"), beep},
                   spelled(text),
                   {say("found at column "), say(std::to_string(column) + " row "),
                    say(std::to_string(row)), acknowledgement}});
}

Events not_found(const std::string& text) {
    return joined({{say("locate"), beep}, spelled(text), {say("Not found after cursor!"), acknowledgement}});
}

TEST_F(ReviewCommands, StatusReportSpeaksNineteenTextsInOrder) {
    const Events start_up_report = {
        say("pitch="), say("5"), say(" speed="), say("5"), say(" tone="), say("1"),
        say("Active Window Now=1"), say("Quorvant Cursor is at column "), say("1 , row "),
        say("5."), say("System Cursor is at column "), say("1 , row "), say("5."),
        say("Read Window Area: Start Row="), say("1End row="), say("25Start Column="),
        say("1End Column="), say("80."), say("Say keys as you type=off"), acknowledgement,
    };
    for (const char* key : {"?", "/"}) {
        SCOPED_TRACE(key);
        power_on();
        enter(1, 5);
        EXPECT_EQ(press(key), start_up_report);
        EXPECT_EQ(cursor(), std::make_pair(1, 5));
        press("Esc");
    }
}

TEST_F(ReviewCommands, StatusReportFollowsTheCursorsTheWindowAndKeyEcho) {
    power_on();
    sim::put_text(8, 1, "some words here");
    sim::put_text(9, 1, "next");
    sim::run([] { set_window(4, {3, 20, 2, 70}); });
    enter(12, 7);
    press("F4");
    press("Down");
    press("Right");     // "ome", the console cursor on the space after it, (5, 8)
    press("e");
    mark_events();
    watch_cursor_moves();
    sim::press("?");
    stop_watching_cursor_moves();
    const Events moves = cursor_moves_and({say("System Cursor is at column "), acknowledgement});
    // To the system cursor for its part of the report, and back.
    EXPECT_EQ(moves, (Events{"goto 12,7", say("System Cursor is at column "), "goto 5,8", acknowledgement}));
    const Events report = since_mark();
    ASSERT_EQ(report.size(), 20u);
    EXPECT_EQ(report[6], say("Active Window Now=4"));
    EXPECT_EQ(report[8], say("5 , row "));
    EXPECT_EQ(report[9], say("8."));
    EXPECT_EQ(report[11], say("12 , row "));
    EXPECT_EQ(report[12], say("7."));
    EXPECT_EQ(report[14], say("3End row="));
    EXPECT_EQ(report[15], say("20Start Column="));
    EXPECT_EQ(report[16], say("2End Column="));
    EXPECT_EQ(report[17], say("70."));
    EXPECT_EQ(report[18], say("Say keys as you type=on"));
    EXPECT_EQ(cursor(), std::make_pair(5, 8));
    // The review row is where the report found the cursor: Down goes on from row 8.
    EXPECT_EQ(press("Down"), (Events{say("ext ")}));
}

TEST_F(ReviewCommands, LocateFindsTheTextAfterTheReviewCursor) {
    struct Case {
        const char* name;
        std::vector<std::pair<uint8_t, std::string>> rows;   // text from column 1
        Window window;
        std::pair<uint8_t, uint8_t> entry;                   // BIOS cursor
        std::vector<std::string> moves;
        std::string search;
        Events heard;
        std::pair<int, int> cursor;
    } cases[] = {
        {"ok over book", {{3, "a book here"}}, {1, 25, 1, 80}, {1, 3}, {}, "ok",
         found_at("ok", 7, 3), {7, 3}},
        {"match in the last cell wraps to the top", {{10, std::string(47, '.') + "xyz"}},
         {5, 10, 11, 50}, {11, 5}, {}, "xyz", found_at("xyz", 11, 5), {11, 5}},
        {"earlier occurrence skipped", {{3, "cat dog"}, {4, "a cat"}}, {1, 25, 1, 80}, {1, 3},
         {"End"}, "cat", found_at("cat", 6, 4), {6, 4}},
        // The cursor on the second 'cat' stands for word 3, so the scan starts
        // at column 3 and finds the first.
        {"scan starts at the word pointer", {{3, "xx cat yy cat"}}, {1, 25, 1, 80}, {13, 3}, {},
         "cat", found_at("cat", 7, 3), {7, 3}},
        {"match across two window rows", {{3, "xxxxxxxxab"}, {4, "cdxxxxxxxx"}}, {1, 25, 1, 10},
         {1, 1}, {}, "abcd", found_at("abcd", 3, 4), {3, 4}},
        {"not found", {{3, "a book here"}}, {1, 25, 1, 80}, {1, 3}, {"Right", "Right"}, "a",
         not_found("a"), {3, 3}},
        {"longer than the cells left", {{25, "abcde"}}, {24, 25, 1, 5}, {1, 25}, {}, "abcdef",
         not_found("abcdef"), {1, 25}},
        {"case counts", {{3, "Book"}}, {1, 25, 1, 80}, {1, 3}, {}, "book", not_found("book"), {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        for (const auto& [row, text] : c.rows) sim::put_text(row, 1, text);
        const std::vector<std::string> screen = sim::screen_dump();
        enter(c.entry.first, c.entry.second, &c.window);
        for (const std::string& key : c.moves) press(key);
        EXPECT_EQ(locate(c.search), c.heard);
        EXPECT_EQ(cursor(), c.cursor);
        // The echoed search text is gone again.
        EXPECT_EQ(sim::screen_dump(), screen);
        press("Esc");
    }
}

TEST_F(ReviewCommands, LocateWithAnEmptyLineSearchesForASpace) {
    power_on();
    sim::put_text(2, 1, "ab cd");
    enter(1, 2);
    EXPECT_EQ(locate(""), joined({{say("locate"), beep, say("space"), say("")},
                                  {say("found at column "), say("4 row "), say("2"), acknowledgement}}));
    // The review column is now the word pointer of "ab": Right speaks it.
    EXPECT_EQ(press("Right"), Events{say("ab")});
}

TEST_F(ReviewCommands, LocateKeepsAtMostOneHundredAndTwentySixCharacters) {
    power_on();
    sim::put_text(1, 1, std::string(80, 'q'));
    sim::put_text(2, 1, std::string(46, 'q') + "z");
    enter(1, 1);
    const Events heard = locate(std::string(126, 'q') + "z");
    // The 'z' was dropped, so 126 q's match, ending at row 2, column 46.
    ASSERT_GE(heard.size(), 4u);
    EXPECT_EQ(heard[heard.size() - 3], say("47 row "));
    EXPECT_EQ(std::count(heard.begin(), heard.end(), say("q")), 126);
}

// Rows "row 1" to "row 10" in a window of rows 1 to 10, columns 1 to 6.
class ReviewReading : public ReviewCommands {
protected:
    void SetUp() override {
        power_on();
        for (int r = 1; r <= 11; ++r) sim::put_text(static_cast<uint8_t>(r), 1, "row " + std::to_string(r));
    }
    void enter_at(uint8_t column, uint8_t row) {
        const Window w{1, 10, 1, 6};
        enter(column, row, &w);
    }
    // Keys that reach the keyboard at once, before any of them is read.
    Events keys_at_once(const std::vector<uint8_t>& make_codes) {
        std::vector<uint8_t> codes;
        for (uint8_t code : make_codes) {
            codes.push_back(code);
            codes.push_back(static_cast<uint8_t>(code | 0x80));
        }
        mark_events();
        sim::scan_codes(codes);
        return since_mark();
    }
    static Events rows(int first, int last) {
        Events out;
        for (int r = first; r <= last; ++r) {
            std::string text = "row " + std::to_string(r);
            out.push_back(say(r < 10 ? text + " " : text));
        }
        return out;
    }
};

constexpr uint8_t scan_r = 0x13, scan_a = 0x1E, scan_b = 0x30, scan_x = 0x2D, scan_f = 0x21,
                  scan_t = 0x14, scan_esc = 0x01;

TEST_F(ReviewReading, SpokenWindowStopsAfterTheRowDuringWhichEscCame) {
    enter_at(1, 1);
    // One key is taken after each row: 'a' after row 1, 'b' after row 2,
    // Esc after row 3, as if each had been pressed while that row was spoken.
    EXPECT_EQ(keys_at_once({scan_r, scan_a, scan_b, scan_esc}), joined({rows(1, 3), {acknowledgement}}));
    // Esc was taken by the reading and did not end review mode.
    EXPECT_EQ(press("x"), (Events{unrecognised_tone, acknowledgement}));
    EXPECT_EQ(keys_at_once({scan_r, scan_esc}), joined({rows(1, 1), {acknowledgement}}));
    EXPECT_EQ(press("r"), joined({rows(1, 10), {acknowledgement}}));
}

TEST_F(ReviewReading, SpokenReadingFromTheMarkGoesToTheEndUnlessEscIsPressed) {
    enter_at(3, 6);
    EXPECT_EQ(keys_at_once({scan_f, scan_x, scan_a}),
              joined({{say("w 6 ")}, rows(7, 10), {acknowledgement}}));
    EXPECT_EQ(cursor(), std::make_pair(1, 6));
    // The console cursor stands on the mark while the reading runs.
    watch_cursor_moves();
    keys_at_once({scan_f, scan_esc});
    stop_watching_cursor_moves();
    EXPECT_EQ(cursor_moves_and({say("w 6 "), acknowledgement}),
              (Events{"goto 3,6", say("w 6 "), "goto 1,6", acknowledgement}));
    // On the window's last row f reads only the rest of that row.
    press("PgDn");
    press("m");
    EXPECT_EQ(press("f"), (Events{say("0"), acknowledgement}));
}

TEST_F(ReviewReading, SpokenReadingUpToTheMarkLeavesAKeyOfTheLastPartForTheLoop) {
    enter_at(3, 2);
    // 'a' is taken after row 1; the part line of row 2 checks no key, so 'x'
    // becomes the next command.
    EXPECT_EQ(keys_at_once({scan_t, scan_a, scan_x}),
              (Events{say("row 1 "), say("row"), acknowledgement, unrecognised_tone, acknowledgement}));
    // With the mark on the window's first row only the part before it is read.
    press("PgUp");
    press("Right");
    press("m");   // the mark at the end of "row", column 4 of row 1
    EXPECT_EQ(press("t"), (Events{say("row "), acknowledgement}));
    EXPECT_EQ(press("T"), (Events{say("r"), say("o"), say("w"), say("space"), say(""), acknowledgement}));
}

TEST_F(ReviewReading, SpelledReadingsCoverTheirRowsAndStopAtOnceOnEsc) {
    sim::put_text(9, 1, "ab    ");
    sim::put_text(10, 1, "cd    ");
    enter_at(5, 9);
    press("m");
    // F: columns 5 and 6 of row 9, then row 10, each character spelled.
    const Events spaces = {say("space"), say("space")};
    EXPECT_EQ(press("F"), joined({spaces, {say("")}, {say("c"), say("d")}, spaces, spaces,
                                  {say(""), acknowledgement}}));
    EXPECT_EQ(cursor(), std::make_pair(1, 9));
    // R stopped by Esc during its first character: spell says nothing more.
    mark_events();
    sim::scan_codes({0x2A, 0x13, 0x93, 0xAA, scan_esc, 0x81});   // Shift+R, Esc
    EXPECT_EQ(since_mark(), (Events{say("r"), say(""), acknowledgement}));
}

TEST_F(ReviewCommands, MarkAndJump) {
    power_on();
    sim::put_text(5, 1, "alpha beta gamma");
    enter(1, 5);
    press("Right");
    press("Right");                       // console cursor at the end of "beta"
    EXPECT_EQ(press("m"), Events{acknowledgement});
    press("PgUp");
    press("Down");
    EXPECT_EQ(press("j"), Events{acknowledgement});
    EXPECT_EQ(cursor(), std::make_pair(11, 5));
    // The review column became the word pointer of "beta".
    EXPECT_EQ(press("Right"), Events{say("beta")});
    EXPECT_EQ(press("Up"), Events{say(" ")});
}

TEST_F(ReviewCommands, JumpRefusesAMarkOutsideTheWindow) {
    struct Case {
        uint8_t column, row;
    } outside[] = {{20, 11}, {20, 4}, {4, 7}, {41, 7}};
    for (const Case& c : outside) {
        SCOPED_TRACE(testing::Message() << int(c.column) << "," << int(c.row));
        power_on();
        const Window w{5, 10, 5, 40};
        enter(10, 6, &w);
        press("Down");
        // Nothing in review mode puts the mark outside the window; another
        // part of the system may, between two keys.
        sim::run([&] {
            system_cursor_column = c.column;
            system_cursor_row = c.row;
        });
        EXPECT_EQ(press("J"), (Events{beep, acknowledgement}));
        EXPECT_EQ(cursor(), std::make_pair(5, 7));
        press("Esc");
    }
}

TEST_F(ReviewCommands, PrintScreenCallsThePreviousRoutineAndReturns) {
    power_on();
    const FarPtr routine{0x0010, 0x7000};
    int calls = 0;
    sim::install_routine_at(routine, [&](Registers&) {
        ++calls;
        sim::add_event("old print screen");
    });
    sim::run([&] { installation.record.old_int5 = routine; });
    enter(1, 1);
    mark_events();
    sim::press("z");
    const std::vector<std::string> all = sim::events();
    const std::vector<std::string> after(all.begin() + static_cast<long>(mark), all.end());
    EXPECT_EQ(calls, 1);
    const auto printed = std::find(after.begin(), after.end(), "old print screen");
    const auto tone = std::find(after.begin(), after.end(), acknowledgement);
    EXPECT_TRUE(printed < tone && tone != after.end());
    // Review mode goes on.
    EXPECT_EQ(press("x"), (Events{unrecognised_tone, acknowledgement}));
    // Without a routine there is nothing to call.
    sim::run([] { installation.record.old_int5 = FarPtr{0, 0}; });
    EXPECT_EQ(press("Z"), Events{acknowledgement});
}

TEST_F(ReviewCommands, KeyEchoAndVoiceCommands) {
    power_on();
    enter(1, 1);
    EXPECT_EQ(press("E"), Events{acknowledgement});
    sim::run([] { EXPECT_TRUE(key_echo.on); });
    EXPECT_EQ(press("e"), Events{acknowledgement});
    sim::run([] { EXPECT_FALSE(key_echo.on); });
    press("p");
    press("S");
    press("o");
    sim::run([] {
        EXPECT_NE(VoiceSettings.pitch, 5u);
        EXPECT_NE(VoiceSettings.speed, 5u);
        EXPECT_EQ(VoiceSettings.tone, 0u);
    });
}

TEST_F(ReviewCommands, DictionaryEditorAndWindowFormGiveTheScreenBack) {
    power_on();
    for (int r = 1; r <= 25; ++r)
        sim::put_text(static_cast<uint8_t>(r), 1, "screen row " + std::to_string(r) + " text");
    const std::vector<std::string> screen = sim::screen_dump();
    enter(1, 4);
    press("Down");
    press("Right");   // console cursor at (7, 5)
    press("d");
    EXPECT_NE(sim::screen_dump(), screen);
    press("Esc");     // leaves the editor
    EXPECT_EQ(sim::screen_dump(), screen);
    EXPECT_EQ(cursor(), std::make_pair(7, 5));
    // The review column is now the screen column 7, which word right takes
    // for word 7 of a row of four: the last word, at the edge.
    EXPECT_EQ(press("Right"), (Events{beep, say("text")}));

    press("w");
    sim::type("3\r8\r2\r40");
    EXPECT_EQ(sim::screen_dump(), screen);
    sim::run([] {
        const Window w = window(1);
        EXPECT_EQ(w.top, 3);
        EXPECT_EQ(w.bottom, 8);
        EXPECT_EQ(w.left, 2);
        EXPECT_EQ(w.right, 40);
    });
    // The system cursor (1, 4) moved into the new window.
    EXPECT_EQ(cursor(), std::make_pair(2, 4));
    EXPECT_EQ(press("Down"), Events{say("creen row 5 text ")});
}

} // namespace
