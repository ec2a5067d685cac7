// Review mode's entry and exit, line moves, silent moves, repeats, window
// switching, word moves and tones, driven by key presses.
#include <string>
#include <vector>

#include "pc_fixture.h"

using namespace pc_test;
using Events = std::vector<std::string>;

namespace {

// The calls differ in argument order: put_text takes the row before the column, enter and cursor()
// give the column before the row, and a Window lists top, bottom, left, right. All of them count
// from 1.
class ReviewNavigation : public ReviewTest {};

// The cursor enters at column 70, row 3, outside both the columns 1 to 40 and the rows 5 to 10, so
// each coordinate falls back to the window's start, giving column 1, row 5. Leaving must restore
// the position and the shape that were there before entry.
TEST_F(ReviewNavigation, EntryPlacesTheCursorInTheWindowAndExitPutsEverythingBack) {
    power_on();
    sim::put_text(5, 1, "top of the window");
    const Window w{5, 10, 1, 40};
    enter(70, 3, &w);
    EXPECT_EQ(entry_events, Events{say("In screen review mode.")});
    EXPECT_EQ(cursor(), std::make_pair(1, 5));
    uint8_t start = 0, end = 0;
    // The shape is a pair of scan lines: 0 to 13 while review mode runs, and 6 to 7 again after
    // Esc.
    sim::cursor_shape(start, end);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 13);
    sim::run([] {
        EXPECT_EQ(system_cursor_column, 1);
        EXPECT_EQ(system_cursor_row, 5);
    });

    // Esc arrives as a character, so it gets the same two tones as a character without a command,
    // and the farewell follows them. Down, an extended key, gets no tones.
    EXPECT_EQ(press("Esc"), (Events{unrecognised_tone, acknowledgement, say("Out of screen review mode.")}));
    EXPECT_EQ(cursor(), std::make_pair(70, 3));
    sim::cursor_shape(start, end);
    EXPECT_EQ(start, 6);
    EXPECT_EQ(end, 7);
    // Review mode has ended: keys reach nobody now.
    EXPECT_TRUE(press("Down").empty());
}

TEST_F(ReviewNavigation, UpAndDownStayInTheWindowAndSpeakTheRowAgainAtTheEdges) {
    power_on();
    sim::put_text(4, 1, "above the window");
    sim::put_text(5, 1, "first row");
    sim::put_text(6, 1, "second  row");
    sim::put_text(10, 1, "last row");
    sim::put_text(11, 1, "below the window");
    const Window w{5, 10, 1, 40};
    enter(1, 5, &w);
    // Already on the window's top row, Up beeps and reads that row again instead of reaching row
    // 4. The blanks that pad the row to column 40 are spoken as a single trailing one, just as the
    // double blank in row 6 shrinks to one below.
    EXPECT_EQ(press("Up"), (Events{beep, say("first row ")}));
    EXPECT_EQ(cursor(), std::make_pair(1, 5));
    EXPECT_EQ(press("Down"), (Events{say("second row ")}));
    EXPECT_EQ(cursor(), std::make_pair(1, 6));
    // Three moves go from row 6 to row 9 unheard, so the next Down is the one that lands on row 10
    // without a beep and the one after it meets the edge.
    for (int i = 0; i < 3; ++i) press("Down");
    EXPECT_EQ(press("Down"), (Events{say("last row ")}));
    EXPECT_EQ(press("Down"), (Events{beep, say("last row ")}));
    EXPECT_EQ(cursor(), std::make_pair(1, 10));
    // A line move always starts at the window's first column.
    press("End");
    press("Up");
    EXPECT_EQ(cursor(), std::make_pair(1, 9));
}

TEST_F(ReviewNavigation, CornerMovesAreSilentAndEmptyTheKeptTexts) {
    power_on();
    sim::put_text(7, 1, "alpha beta");
    const Window w{5, 10, 3, 30};
    enter(5, 7, &w);
    // Right after entry nothing has been kept.
    EXPECT_EQ(press("Ins"), Events{say("")});
    EXPECT_EQ(press("Del"), Events{say("")});

    // Each key is paired with the position it must reach from column 3 of row 7 in the window of
    // rows 5 to 10 and columns 3 to 30.
    struct Move {
        const char* key;
        std::pair<int, int> cursor;
    } moves[] = {{"Home", {3, 7}}, {"End", {30, 7}}, {"PgUp", {3, 5}}, {"PgDn", {30, 10}}};
    for (const Move& m : moves) {
        SCOPED_TRACE(m.key);
        // PgUp gives each pass the same start, row 5, whatever corner the previous key left the
        // cursor in, and it also drops the texts kept by that pass.
        press("PgUp");
        for (int i = 0; i < 2; ++i) press("Down");   // row 7, "pha beta" kept
        press("Right");                            // "pha" kept as the last word
        EXPECT_EQ(press("Ins"), Events{say("pha beta ")});
        EXPECT_EQ(press("Del"), Events{say("pha")});
        EXPECT_TRUE(press(m.key).empty());
        EXPECT_EQ(cursor(), m.cursor);
        // Only PgUp and PgDn, which can change the row, drop the kept row and word. Home and End
        // stay on the row, so Ins and Del still repeat "pha beta " and "pha" after them.
        const bool empties = std::string(m.key).rfind("Pg", 0) == 0;
        EXPECT_EQ(press("Ins"), Events{say(empties ? "" : "pha beta ")});
        EXPECT_EQ(press("Del"), Events{say(empties ? "" : "pha")});
    }
}

TEST_F(ReviewNavigation, FunctionKeysSwitchFitAndRebuildTheWindow) {
    power_on();
    sim::put_text(20, 1, "row twenty of the screen");
    sim::put_text(21, 1, "row twenty-one");
    sim::put_text(3, 1, "0123456789abcdefghij");
    sim::put_text(2, 1, "0123456789ABCDEFGHIJ");
    const Window w{5, 10, 1, 40};
    sim::run([] {
        // Rows 20 to 60 and columns 5 to 160 reach past an 80 by 25 screen. Choosing the window
        // with F3 cuts it to rows 20 to 25 and columns 5 to 80, and the fitted bounds are stored
        // back, as window(3) shows.
        set_window(3, {20, 60, 5, 160});
        set_window(10, {2, 4, 11, 15});
    });
    enter(70, 3, &w);
    EXPECT_EQ(press("F3"), (Events{say("Active Window Now=3")}));
    sim::run([] {
        EXPECT_EQ(active_window, 3);
        const Window fitted = window(3);
        EXPECT_EQ(fitted.top, 20);
        EXPECT_EQ(fitted.bottom, 25);
        EXPECT_EQ(fitted.left, 5);
        EXPECT_EQ(fitted.right, 80);
    });
    // The system cursor (1, 5) moved into the new window.
    EXPECT_EQ(cursor(), std::make_pair(5, 20));
    EXPECT_EQ(press("Down"), (Events{say("twenty-one ")}));

    // Each coordinate outside the new window goes to that window's start, not to its nearest edge:
    // from column 5, row 21, F10 gives column 11, row 2, although row 4 would be nearer. A
    // coordinate that already fits is kept, so F1 later leaves column 11 alone and only moves row
    // 3 to row 5.
    EXPECT_EQ(press("F10"), (Events{say("Active Window Now=10")}));
    EXPECT_EQ(cursor(), std::make_pair(11, 2));
    EXPECT_EQ(press("Up"), (Events{beep, say("ABCDE")}));
    EXPECT_EQ(press("Down"), (Events{say("abcde")}));
    EXPECT_EQ(press("F1"), (Events{say("Active Window Now=1")}));
    EXPECT_EQ(cursor(), std::make_pair(11, 5));
}

// The values are given by position, so the field order matters. The name becomes part of the
// test's name and must be unique and made of letters, digits or underscores.
struct WordCase {
    const char* name;
    uint8_t cursor_column;       // where the BIOS cursor stands at entry (row 3)
    std::vector<std::string> keys;
    Events heard;
    int last_cursor_column;      // console cursor after the last key
};

// ReviewTest is already a test fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class ReviewWordMoves : public ReviewTest, public testing::WithParamInterface<WordCase> {};

// After a word is spoken the cursor stands at that word's end, which is where the next move
// starts. From 14, Left says "two" and stops at 8, Left beeps for reaching the first word and says
// "one" at 4, and Right says "two" and is back at 8. Another Left on the first word would beep
// twice.
TEST_P(ReviewWordMoves, SpeakWordsWithTheEdgeSignals) {
    const WordCase& c = GetParam();
    power_on();
    sim::put_text(3, 1, "one two three four");
    sim::put_text(3, 77, "edge");
    enter(c.cursor_column, 3);
    Events heard;
    for (const std::string& key : c.keys) {
        // The events of all keys are joined into one list, so their order is checked but not which
        // key produced which event.
        const Events e = press(key);
        heard.insert(heard.end(), e.begin(), e.end());
    }
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(cursor(), std::make_pair(c.last_cursor_column, 3));
}

// Words end at the space after them, positions 4, 8, 14 and 19, except the
// last, 'edge', which fills the row's last four columns and ends at 80.
INSTANTIATE_TEST_SUITE_P(
    Row, ReviewWordMoves,
    testing::Values(
        WordCase{"CursorOnTheWOfTwo", 6, {"Right", "Right", "Left", "Left"},
                 {say("one"), say("two"), beep, say("one"), beep, beep, say("one")}, 4},
        WordCase{"RightRightLeft", 8, {"Right", "Right", "Left"},
                 {say("two"), say("three"), say("two")}, 8},
        WordCase{"LeftLeftRight", 19, {"Left", "Left", "Right"},
                 {say("three"), say("two"), say("three")}, 14},
        WordCase{"LeftLeftRightAtTheStart", 14, {"Left", "Left", "Right"},
                 {say("two"), beep, say("one"), say("two")}, 8},
        WordCase{"RightOnTheLastWord", 80, {"Right", "Right"},
                 {beep, say("edge"), beep, say("edge")}, 80},
        WordCase{"RightAfterEnd", 1, {"End", "Right"}, {beep, beep, say("edge")}, 80},
        WordCase{"LeftAfterEnd", 1, {"End", "Left"}, {say("edge")}, 80},
        WordCase{"LeftTwiceAfterEnd", 1, {"End", "Left", "Left"},
                 {say("edge"), say("four")}, 19}),
    [](const testing::TestParamInfo<WordCase>& info) { return info.param.name; });

TEST_F(ReviewNavigation, WordMovesOnARowOfSpacesSpeakNothing) {
    struct Case {
        const char* name;
        Window window;
        std::vector<std::string> keys;   // the last one is measured
        int beeps;
    } cases[] = {
        {"left from the entry", {1, 25, 11, 60}, {"Left"}, 2},
        {"right from the entry", {1, 25, 11, 60}, {"Right"}, 2},
        {"left from the start column", {1, 25, 11, 60}, {"Home", "Left"}, 3},
        {"right from the start column", {1, 25, 11, 60}, {"Home", "Right"}, 2},
        {"left again", {1, 25, 1, 80}, {"Left", "Left"}, 3},
        {"right again", {1, 25, 1, 80}, {"Right", "Right"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        // A word search that ran over into the row above would find something to say here.
        sim::put_text(2, 1, "words above");
        enter(30, 3, &c.window);
        Events last;
        // Each press replaces the result of the one before, so only the last key's events are
        // compared.
        for (const std::string& key : c.keys) last = press(key);
        // This builds a list of that many beeps and nothing else, so even an empty utterance would
        // fail the case.
        EXPECT_EQ(last, Events(static_cast<size_t>(c.beeps), beep));
        EXPECT_EQ(cursor(), std::make_pair(int(c.window.left), 3));
        press("Esc");
    }
}

TEST_F(ReviewNavigation, EveryCharacterEndsWithTheAcknowledgementToneAndExtendedKeysWithNone) {
    power_on();
    enter(1, 1);
    EXPECT_EQ(press("x"), (Events{unrecognised_tone, acknowledgement}));
    EXPECT_EQ(press("1"), (Events{unrecognised_tone, acknowledgement}));
    EXPECT_EQ(press("Enter"), (Events{unrecognised_tone, acknowledgement}));
    // The character m is taken as a command: it gives the acknowledgement without the unrecognised
    // tone before it.
    EXPECT_EQ(press("m"), (Events{acknowledgement}));
    for (const char* key : {"Alt+N", "Alt+X", "F11", "F12", "Shift+Tab", "Ctrl+Left"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(press(key).empty());
    }
}

TEST_F(ReviewNavigation, ATallWideScreenIsReadOnlyAsFarAsTheSnapshotHolds) {
    // 60 rows of 132 columns: the snapshot ends in row 31, the line table
    // after row 50.
    power_on(60, 132);
    sim::put_text(30, 1, "held in the snapshot");
    sim::put_text(31, 37, "cut here");
    sim::put_text(55, 1, "past the snapshot");
    enter(1, 29);
    EXPECT_EQ(press("Down"), Events{say("held in the snapshot ")});
    // Thirty rows of 132 take 3960 of the snapshot's 4000 cells, leaving columns 1 to 40 of row
    // 31. "cut" fills 37 to 39 and column 40 is blank, so "here" is lost.
    EXPECT_EQ(press("Down"), Events{say(" cut ")});
    press("PgDn");
    EXPECT_EQ(cursor(), std::make_pair(132, 60));
    // Row 59 lies beyond the line table, so it reads as an empty text, and the word move on it
    // finds only the edges.
    EXPECT_EQ(press("Up"), Events{say("")});
    EXPECT_EQ(press("Right"), (Events{beep, beep}));
    EXPECT_EQ(cursor(), std::make_pair(1, 59));
    EXPECT_EQ(press("Ins"), Events{say("")});
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The repeats and the spellings start again from the kept row and word as
// on the screen, so the dictionary replaces each word once, and a row that
// grows past its 80 columns is repeated whole.
TEST_F(ReviewNavigation, RepeatsAndSpellingsTakeTheKeptTextsAsOnTheScreen) {
    // The last row is 16 times "html ", exactly 80 columns. Each replacement with its blank takes
    // 22 characters, so 11 of them make 242 and a twelfth would make 264, past the 255 one
    // utterance can hold; the other 5 follow in a second one.
    struct Case {
        const char* name;
        std::string row;
        Events line;   // what Up onto the row says, and so Ins
    } cases[] = {
        {"a replacement that is itself a word", "the gui works", {say("the <<~gooey>> works ")}},
        {"a row that grows past 81 characters", std::string(65, 'x') + " html",
         {say(std::string(65, 'x') + " <<~aitch tee em ell>> ")}},
        {"a row that grows into two utterances", repeated("html ", 16),
         {say(repeated("<<~aitch tee em ell>> ", 11)), say(repeated("<<~aitch tee em ell>> ", 5))}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        power_on();
        sim::run([] {
            const auto add = [](const char* word, const char* phonetic) {
                CountedString<255> w{}, p{};
                w.assign(word);
                p.assign(phonetic);
                dictionary_insert(w.raw(), p.raw());
            };
            // The replacement for gui is itself an entry. If Ins started from the text already
            // replaced, it would say "goo ee" where Up said "gooey".
            add("gooey", "goo ee");
            add("gui", "gooey");
            add("html", "aitch tee em ell");
        });
        sim::put_text(1, 1, c.row);
        // Entry is on row 2 so that a single Up lands on row 1 and keeps it, without an edge beep.
        enter(1, 2);
        EXPECT_EQ(press("Up"), c.line);
        EXPECT_EQ(press("Ins"), c.line);

        const Events word = press("Right");
        EXPECT_EQ(press("Del"), word);

        // Spelling names the row's and the word's own characters.
        const auto spelling = [](const std::string& text) {
            // One utterance per character, with a blank named "space", then an empty utterance and
            // the acknowledgement: "the" gives t, h, e, "" and the tone.
            Events out;
            for (char ch : text) out.push_back(say(ch == ' ' ? "space" : std::string(1, ch)));
            out.push_back(say(""));
            out.push_back(acknowledgement);
            return out;
        };
        const std::string shown = sim::screen_row(1);
        EXPECT_EQ(press("+"), spelling(shown));
        // The index of the first blank equals the first word's length, 3 for "the gui works", so
        // the substring leaves the blank out.
        const size_t first_end = shown.find(' ');
        EXPECT_EQ(press("-"), spelling(shown.substr(0, first_end)));
        press("Esc");
    }
}

// Puts a key word (scan code high, character low) into the BIOS keyboard
// buffer, as a keyboard this machine's BIOS does not know would.
void stuff_key(uint16_t key_word) {
    // Offset 1Ch holds the tail, and 80h and 82h the buffer's start and end. With the usual bounds
    // 1Eh and 3Eh, a tail of 3Ch wraps to 1Eh. The head is not compared, so the caller must know
    // there is room. The word is stored before the tail moves past it.
    const uint16_t tail = sim::peek16(0x40, 0x1C);
    uint16_t next = static_cast<uint16_t>(tail + 2);
    if (next >= sim::peek16(0x40, 0x82)) next = sim::peek16(0x40, 0x80);
    sim::poke16(0x40, tail, key_word);
    sim::poke16(0x40, 0x1C, next);
}

TEST_F(ReviewNavigation, AnExtendedKeyWithTheNumberOfEscDoesNotLeave) {
    power_on();
    // The key is put in before entry, so it is already waiting when review mode starts reading.
    // Esc is the character 1Bh; here that number is in the scan code half, and leaving on it would
    // add the farewell to entry_events.
    stuff_key(0x1B00);   // 0, then scan code 1Bh
    enter(1, 1);
    EXPECT_EQ(entry_events, Events{say("In screen review mode.")});
    EXPECT_EQ(press("x"), (Events{unrecognised_tone, acknowledgement}));
}

} // namespace
