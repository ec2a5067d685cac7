// Speech that follows the user, with the driver and voice as they really are:
// a say is queued and spoken later. Review mode and the menu pace their says
// by the voice's answers; every key press that reaches the BIOS buffer stops
// speech at once, Ctrl alone too; a text said under the menu's quiet routine
// is kept whole.
#include <algorithm>
#include <functional>

#include "pc_fixture.h"
#include "screen/screen.h"

namespace {

using namespace pc_test;

const std::string entered = "In screen review mode.";
const std::string left = "Out of screen review mode.";
const std::vector<std::string> rows = {"row one", "row two", "row three", "row four"};

std::string row_said(const std::string& text) { return text + " "; }

class Pacing : public Resident {
protected:
    void SetUp() override { start_with(sim::Voice::answering); }

    void start_with(sim::Voice voice) {
        sim::Setup setup;
        setup.voice = voice;
        start(setup);
        sim::fill_screen(' ');
        for (size_t i = 0; i < rows.size(); ++i) sim::put_text(static_cast<uint8_t>(i + 1), 1, rows[i]);
        sim::set_cursor(1, 1);
        sim::run([] {
            window_start_rows[0] = 1;
            window_end_rows[0] = 4;
        });
    }

    // Lets the voice speak, a tick at a time, until it has said everything.
    static void speak_out() {
        for (int i = 0; i < 5000 && sim::voice_speaking(); ++i) sim::tick();
    }

    void enter_review() {
        sim::press("PrintScreen");
        background_run(2);
        speak_out();
        ASSERT_TRUE(was_said(entered));
        sim::clear_events();
    }

    // What was said since the last clear, empty texts left out.
    static std::vector<std::string> said() { return spoken(); }

    // Whether a stop came right after the say of text.
    static bool stopped_after(const std::string& text) {
        const std::vector<std::string> events = sim::events();
        for (size_t i = 0; i + 1 < events.size(); ++i)
            if (events[i] == "say \"" + text + "\"") {
                for (size_t j = i + 1; j < events.size() && events[j].rfind("say ", 0) != 0; ++j)
                    if (events[j] == "stop") return true;
                return false;
            }
        return false;
    }
};

TEST_F(Pacing, AReadingGoesOnOnlyAsTheVoiceSpeaks) {
    enter_review();
    sim::press("r");
    EXPECT_EQ(said(), std::vector<std::string>{row_said(rows[0])}) << "the rest waits for the voice";
    speak_out();
    std::vector<std::string> all;
    for (const std::string& r : rows) all.push_back(row_said(r));
    EXPECT_EQ(said(), all);
    for (const std::string& r : rows) EXPECT_FALSE(stopped_after(row_said(r))) << r;
}

// The key stops the row being spoken at once; what the reading does next is
// the reading's rule: Esc ends it, Ctrl and other keys do not (other keys are
// taken and dropped), and review mode goes on in every case.
TEST_F(Pacing, AKeyDuringAReadingStopsTheRowAtOnce) {
    struct Case {
        const char* key;
        std::vector<std::string> then_said;
    };
    const std::vector<Case> cases = {
        {"Down", {row_said(rows[1]), row_said(rows[2]), row_said(rows[3])}},
        {"Ctrl", {row_said(rows[1]), row_said(rows[2]), row_said(rows[3])}},
        {"Esc", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        start_with(sim::Voice::answering);
        enter_review();
        sim::press("r");
        sim::tick(3);   // row one is still being spoken
        sim::press(c.key);
        EXPECT_TRUE(stopped_after(row_said(rows[0])));
        speak_out();
        std::vector<std::string> expected{row_said(rows[0])};
        expected.insert(expected.end(), c.then_said.begin(), c.then_said.end());
        EXPECT_EQ(said(), expected);
        EXPECT_FALSE(was_said(left)) << "still in review mode";
        EXPECT_EQ(sim::keys_waiting(), 0);
        sim::clear_events();
        sim::press("Down");   // and review mode takes the next key as a command
        speak_out();
        EXPECT_FALSE(said().empty());
    }
}

TEST_F(Pacing, EscStopsASpelledRowAtOnce) {
    enter_review();
    sim::press("Down");
    speak_out();
    sim::clear_events();
    sim::press("+");   // spells "row two"
    EXPECT_EQ(said(), std::vector<std::string>{"r"});
    sim::press("Esc");
    speak_out();
    EXPECT_TRUE(stopped_after("r"));
    EXPECT_EQ(said(), std::vector<std::string>{"r"}) << "nothing spelled after Esc";
    EXPECT_FALSE(was_said(left));
}

// A key that arrives during the status report stops it: what the report has
// not yet said is never sent, and the key is review mode's next command.
TEST_F(Pacing, AKeyDuringTheStatusReportSilencesTheRest) {
    enter_review();
    sim::press("?");
    EXPECT_EQ(said(), std::vector<std::string>{"pitch="});
    sim::press("x");
    speak_out();
    EXPECT_EQ(said(), std::vector<std::string>{"pitch="});
    EXPECT_GE(count_events("tone 880 100"), 1) << "x was taken as an unknown command";
}

TEST_F(Pacing, TheMenusOpeningIsSpokenWholeWhateverIsTyped) {
    sim::press("Ctrl+Alt+1");
    EXPECT_TRUE(was_said("In quorvant main."));
    sim::press("x");
    sim::press("Ctrl");
    EXPECT_EQ(count_events("stop"), 2) << "only Ctrl+Alt+1's own: its Ctrl and the hot key, before the opening";
    EXPECT_FALSE(stopped_after("In quorvant main."));
    speak_out();
    EXPECT_FALSE(stopped_after("In quorvant main."));
    EXPECT_TRUE(requests.menu_active);
    sim::press("5");
    EXPECT_FALSE(requests.menu_active);
}

// Outside review mode and the menu nothing waits for the voice: key echo
// says each name at once, and each key cuts the name before it.
TEST_F(Pacing, KeyEchoNeverWaitsAndEachKeyCutsTheLastName) {
    through_menu({"3"});
    speak_out();
    sim::clear_events();
    for (const char* key : {"a", "b", "c"}) {
        sim::press(key);
        background_run();
    }
    EXPECT_EQ(said(), (std::vector<std::string>{"ay", "B", "C"}));
    EXPECT_TRUE(stopped_after("ay"));
    EXPECT_TRUE(stopped_after("B"));
}

TEST_F(Pacing, CtrlSilencesChatterAndTheProgramGetsNoKey) {
    through_menu({"C"});
    speak_out();
    sim::clear_events();
    sim::bios_teletype("A long listing goes by. And on. And on.\r\n");
    ASSERT_FALSE(said().empty());
    sim::press("Ctrl");
    EXPECT_EQ(count_events("stop"), 1);
    EXPECT_EQ(sim::keys_waiting(), 0);
    EXPECT_FALSE(sim::voice_speaking());
}

// A key that cuts a say just after it went out, while its ping still waits
// behind it on the line, makes the driver drop that ping with the rest: the
// stop itself must end the wait, or it would run out and the voice would be
// counted deaf. After the cut the reading or spelling goes on paced, and so
// does the next one.
TEST_F(Pacing, ACutNeverTurnsPacingOff) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;   // pressed right after the first say
        const char* command;
        std::vector<std::string> then;   // said at once, before the voice has spoken more
    };
    const std::vector<Case> cases = {
        {"Ctrl during r", {"Ctrl"}, "r", {row_said(rows[0]), row_said(rows[1])}},
        {"= during a spelling", {"="}, "+", {"r", "o"}},
        {"Ctrl during a spelling", {"Ctrl"}, "+", {"r", "o"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_with(sim::Voice::answering);
        enter_review();
        sim::press("Down");
        sim::press("Up");   // row one, its text kept for +
        speak_out();
        sim::clear_events();
        sim::press_during_say(c.keys, 1);
        sim::press(c.command);
        EXPECT_EQ(count_events("stop"), 2) << "the command's own key, then the cut";
        EXPECT_EQ(said(), c.then) << "the rest waits for the voice";
        sim::tick(100);   // longer than any wait's patience
        speak_out();
        sim::clear_events();
        sim::press("r");
        EXPECT_EQ(said(), std::vector<std::string>{row_said(rows[0])}) << "the next reading is paced too";
        speak_out();
    }
}

// With no link between, a voice that goes away takes the ping of the say made
// meanwhile with it; coming back it greets the driver, and the greeting ends
// the wait at once and makes the voice heard again: the wait never runs out
// into deafness. A voice counted deaf while it was away is heard again too.
TEST_F(Pacing, AVoiceThatComesBackIsPacedAgain) {
    struct Case {
        const char* name;
        int ticks_away;   // after the say made while it is gone
    };
    const Case cases[] = {{"back within the wait", 5}, {"back after the wait ran out", 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_with(sim::Voice::answering);
        enter_review();
        sim::voice_goes();
        sim::press("Down");
        sim::tick(c.ticks_away);
        sim::voice_comes_back();
        sim::tick(100);
        speak_out();
        sim::clear_events();
        sim::press("r");
        EXPECT_EQ(said(), std::vector<std::string>{row_said(rows[0])}) << "paced again";
        speak_out();
        std::vector<std::string> all;
        for (const std::string& r : rows) all.push_back(row_said(r));
        EXPECT_EQ(said(), all);
    }
}

// The keys taken for review mode and the menu never reach the driver as keys:
// they stop what is being said as any key does, before the announcement.
TEST_F(Pacing, PrintScreenAndTheHotKeyStopSpeechAsEveryKeyDoes) {
    struct Case {
        const char* name;
        std::function<void()> key;
        const char* announcement;
    };
    const Case cases[] = {
        {"Print Screen", [] { sim::press("PrintScreen"); }, "In screen review mode."},
        {"Ctrl+Alt+P with Ctrl and Alt held already",
         [] { sim::scan_codes({0x19, 0x99}); }, "In screen review mode."},
        {"Ctrl+Alt+1 with Ctrl and Alt held already",
         [] { sim::scan_codes({0x02, 0x82}); }, "In quorvant main."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start_with(sim::Voice::answering);
        through_menu({"C"});
        speak_out();
        if (std::string(c.name).find("held") != std::string::npos) {
            sim::hold("Ctrl", 1);
            sim::hold("Alt", 1);
        }
        sim::bios_teletype("A long listing goes by. And on. And on.\r\n");
        sim::clear_events();
        ASSERT_TRUE(sim::voice_speaking());
        c.key();
        background_run(3);
        const std::vector<std::string> events = sim::events();
        const auto stop = std::find(events.begin(), events.end(), "stop");
        const auto announced =
            std::find(events.begin(), events.end(), "say \"" + std::string(c.announcement) + "\"");
        ASSERT_NE(announced, events.end());
        EXPECT_LT(stop, announced) << "a stop before the announcement";
    }
}

// A voice that greeted and then fell silent holds review mode once, for a
// while (two seconds and 110 ms a character), and is then counted deaf:
// nothing more waits for it, and nothing hangs.
TEST_F(Pacing, ADeafVoiceHoldsOnceThenNothingWaits) {
    start_with(sim::Voice::deaf);
    sim::press("PrintScreen");
    background_run(2);
    ASSERT_TRUE(was_said(entered));
    sim::tick(90);
    sim::clear_events();
    sim::press("r");
    std::vector<std::string> all;
    for (const std::string& r : rows) all.push_back(row_said(r));
    EXPECT_EQ(said(), all) << "deaf: the reading no longer waits";
}

// No voice answering (an older voice, none at all): nothing is paced.
TEST_F(Pacing, WithoutAnAnsweringVoiceNothingIsPaced) {
    start_with(sim::Voice::none);
    sim::press("PrintScreen");
    background_run(2);
    sim::clear_events();
    sim::press("r");
    std::vector<std::string> all;
    for (const std::string& r : rows) all.push_back(row_said(r));
    EXPECT_EQ(said(), all);
}

} // namespace
