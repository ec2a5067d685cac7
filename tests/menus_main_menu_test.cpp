// The pop-up main menu: its screen, its keys, the announcements, the chatter
// hook and what key 5 puts back.
#include "pc_fixture.h"

#include "pc/console.h"

using namespace pc_test;

namespace {

// Runs popup_routine directly on the simulated CPU from the start-up state, with nothing resident,
// so a test can set the system's variables first and then drive the menu by key presses.
class MenusMainMenu : public AtStartUp {
protected:
    // Comes back once the menu waits for a key, so the screen can be read at once. finished()
    // stays false until the routine itself returns.
    void open() { begin([] { popup_routine(); }); }
    FarPtr video_entry() {
        FarPtr entry{};
        // The address is asked for on the simulated CPU. Capturing by reference works because the
        // routine waits for no key and so has ended when run returns.
        sim::run([&] { entry = entry_address(Entry::video); });
        return entry;
    }
};

TEST_F(MenusMainMenu, ShowsTheStartUpValues) {
    open();
    const std::vector<std::pair<uint8_t, std::string>> rows = {
        {1, "QUORVANT MAIN MENU."},
        {2, "Press # that corresponds with your choice."},
        {10, "F1...F10-ACTIVE WINDOW NOW=1"},
        {11, "1-SET READ WINDOW AREA: START ROW=1 END ROW=25 START COLUMN=1 END COLUMN=80"},
        {12, "2-DEFINE WORD PRONOUNCIATIONS FOR SPEECH DICTIONARY."},
        {13, "3-SAY KEYS AS YOU TYPE=OFF"},
        {14, "4-Update/Scan Screen Line at row=0"},
        {15, "SPE=5, PIT=5, TON=1."},
        {16, "<C>-CHATTER--BIOS ECHO/SCREEN WATCHER=OFF"},
        {25, "5-BACK TO WHERE YOU WERE/OS/PROGRAM/LEAVE MENU."},
    };
    for (const auto& [row, text] : rows) {
        EXPECT_EQ(row_text(row), text) << "row " << int(row);
        EXPECT_TRUE(row_in_attribute(row, row == 1 ? heading_attribute : text_attribute)) << "row " << int(row);
    }
    for (uint8_t row : {3, 4, 5, 6, 7, 8, 9, 17, 18, 19, 20, 21, 22, 23, 24})
        EXPECT_TRUE(row_blank(row)) << "row " << int(row);
    EXPECT_EQ(sim::attribute_at(24, 1), text_attribute) << "cleared in the text attribute";
    EXPECT_TRUE(requests.menu_active);
    EXPECT_TRUE(requests.popup_entered);
    uint8_t start_line, end_line;
    sim::cursor_shape(start_line, end_line);
    EXPECT_EQ(start_line, 2);
    EXPECT_EQ(end_line, 1);
    EXPECT_FALSE(finished());
}

TEST_F(MenusMainMenu, WindowNumbersTakeTwoCharacters) {
    // The right bound of 132 has three digits and must appear as 13: the first two characters are
    // kept, not the last two.
    set_active_bounds({1, 25, 1, 132});
    open();
    EXPECT_EQ(row_text(11), "1-SET READ WINDOW AREA: START ROW=1 END ROW=25 START COLUMN=1 END COLUMN=13");
}

TEST_F(MenusMainMenu, OtherKeysOnlyRedraw) {
    open();
    const std::vector<std::string> menu = sim::screen_dump();
    sim::clear_events();
    for (const char* key : {"Esc", "Space", "6", "7", "8", "9", "0", "a", "x", "Enter", "Up", "F11", "Alt+N"}) {
        sim::press(key);
        EXPECT_FALSE(finished()) << key;
        EXPECT_EQ(sim::screen_dump(), menu) << key;
        EXPECT_TRUE(requests.menu_active) << key;
    }
    EXPECT_TRUE(sim::utterances().empty());
    EXPECT_EQ(active_window, 1);
}

TEST_F(MenusMainMenu, FunctionKeySelectsAWindow) {
    open();
    sim::press("F5");
    EXPECT_EQ(active_window, 5);
    EXPECT_EQ(row_text(10), "F1...F10-ACTIVE WINDOW NOW=5");
    sim::press("F10");
    EXPECT_EQ(row_text(10), "F1...F10-ACTIVE WINDOW NOW=10");
}

TEST_F(MenusMainMenu, LettersInEitherCase) {
    open();
    struct Step {
        const char* key;
        uint8_t row;
        const char* shown;
    };
    const std::vector<Step> steps = {
        {"p", 15, "SPE=5, PIT=6, TON=1."}, {"P", 15, "SPE=5, PIT=7, TON=1."},
        {"s", 15, "SPE=6, PIT=7, TON=1."}, {"S", 15, "SPE=7, PIT=7, TON=1."},
        {"t", 15, "SPE=7, PIT=7, TON=0."}, {"T", 15, "SPE=7, PIT=7, TON=1."},
        {"c", 16, "<C>-CHATTER--BIOS ECHO/SCREEN WATCHER=ON"},
        {"C", 16, "<C>-CHATTER--BIOS ECHO/SCREEN WATCHER=OFF"},
        {"3", 13, "3-SAY KEYS AS YOU TYPE=ON"},
        {"3", 13, "3-SAY KEYS AS YOU TYPE=OFF"},
    };
    // The steps build on one another in a single menu session: p and P take the pitch from 5 to 6
    // to 7, and the later rows still expect PIT=7. T, C and 3 are toggles, so two presses bring
    // back the first value.
    for (const Step& step : steps) {
        sim::press(step.key);
        EXPECT_EQ(row_text(step.row), step.shown) << "after " << step.key;
    }
    EXPECT_FALSE(finished());
}

TEST_F(MenusMainMenu, AnnouncesOpeningAndLeaving) {
    open();
    // Esc does not leave the menu, so it must add no announcement between the two.
    press_all({"Esc", "5"});
    ASSERT_TRUE(finished());
    EXPECT_EQ(sim::utterances(), (std::vector<std::string>{"In quorvant main.", "Out of quorvant main."}));
    const std::vector<std::string> events = sim::events();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), "voice 1 5 5 5") << "the voice goes first";
}

TEST_F(MenusMainMenu, KeyFivePutsTheScreenBack) {
    for (uint8_t row = 1; row <= 25; ++row)
        sim::put_text(row, 1, ("row " + std::to_string(row) + std::string(80, char('a' + row))).substr(0, 80),
                      static_cast<uint8_t>(0x10 + row));
    sim::set_cursor(17, 9);
    sim::run([] { set_cursor_shape(11, 12); });
    const std::vector<std::string> before = sim::screen_dump();
    open();
    press_all({"1", "Esc", "Esc", "Esc", "Esc", "4", "Esc", "F3", "x"});
    EXPECT_NE(sim::screen_dump(), before);
    sim::press("5");
    ASSERT_TRUE(finished());
    EXPECT_EQ(sim::screen_dump(), before);
    for (uint8_t row = 1; row <= 25; ++row)
        for (uint8_t column = 1; column <= 80; ++column)
            ASSERT_EQ(sim::attribute_at(row, column), 0x10 + row) << int(row) << "," << int(column);
    uint8_t column, row, start_line, end_line;
    sim::cursor(column, row);
    sim::cursor_shape(start_line, end_line);
    EXPECT_EQ(column, 17);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(start_line, 11);
    EXPECT_EQ(end_line, 12);
    EXPECT_FALSE(requests.menu_active);
    EXPECT_FALSE(requests.popup_entered);
}

TEST_F(MenusMainMenu, ReviewRequestIsOnlyAcknowledged) {
    sim::put_text(3, 3, "busy program");
    sim::set_cursor(5, 6);
    const std::vector<std::string> before = sim::screen_dump();
    requests.review_requested = true;
    requests.popup_requested = true;
    open();
    ASSERT_TRUE(finished());
    EXPECT_FALSE(requests.popup_requested);
    EXPECT_TRUE(requests.popup_entered);
    EXPECT_FALSE(requests.menu_active);
    EXPECT_TRUE(requests.review_requested);
    EXPECT_EQ(sim::screen_dump(), before);
    EXPECT_TRUE(sim::events().empty());
    uint8_t column, row;
    sim::cursor(column, row);
    EXPECT_EQ(column, 5);
    EXPECT_EQ(row, 6);
}

TEST_F(MenusMainMenu, ChatterHookOnLeaving) {
    struct Case {
        bool on_before;
        int presses;
        bool on_after;
    };
    for (const Case& c : std::vector<Case>{{false, 1, true}, {true, 1, false}, {false, 2, false}, {true, 2, true}}) {
        SCOPED_TRACE(testing::Message() << "chatter " << (c.on_before ? "on" : "off") << ", C pressed "
                                        << c.presses << " times");
        // Each case needs a fresh machine, or the vector and chatter state left by the previous
        // one would carry over.
        power_on();
        // Read before the hook may be put in below, so this is the BIOS's own address.
        const FarPtr bios_video = sim::vector(0x10);
        const FarPtr hook = video_entry();
        // Builds the state of chatter already running: the flag, text not yet spoken and the
        // hooked vector.
        if (c.on_before) {
            chatter_on = true;
            chatter_buffer.assign("waiting text");
            sim::set_vector_of(0x10, hook);
        }
        open();
        EXPECT_TRUE(same_address(sim::vector(0x10), bios_video)) << "the hook is out while the menu runs";
        for (int i = 0; i < c.presses; ++i) sim::press("C");
        EXPECT_TRUE(same_address(sim::vector(0x10), bios_video)) << "a toggle takes effect on leaving";
        // Holds for two presses as well: the first switches chatter off and empties the buffer,
        // and the second does not bring the text back.
        if (c.on_before) {
            EXPECT_TRUE(chatter_buffer.empty()) << "switching off drops the text";
        }
        sim::press("5");
        ASSERT_TRUE(finished());
        EXPECT_EQ(chatter_on, c.on_after);
        EXPECT_TRUE(same_address(sim::vector(0x10), c.on_after ? hook : bios_video));
        // The dropped text must not have been spoken on its way out either.
        for (const std::string& said : sim::utterances()) EXPECT_EQ(said.find("waiting"), std::string::npos);
    }
}

class MenusHeldKey : public MenusMainMenu {
protected:
    // What installation does: the driver's key routine told to answer for real.
    void SetUp() override {
        // Must come first: it powers the machine on, and the change below is made in that
        // machine's memory.
        MenusMainMenu::SetUp();
        const FarPtr routine = sim::driver_key_routine();
        sim::poke16(routine.segment, static_cast<uint16_t>(routine.offset + 34), 0x9090);
    }
    // Looks at the event directly after the first time the text was said. A text never said is
    // reported as a failure, so an EXPECT_FALSE on the result cannot pass merely because the text
    // is missing.
    bool stop_after(const std::string& text) {
        const std::vector<std::string> events = sim::events();
        for (size_t i = 0; i < events.size(); ++i)
            if (events[i] == "say \"" + text + "\"") return i + 1 < events.size() && events[i + 1] == "stop";
        ADD_FAILURE() << "never said " << text << " in:\n" << testing::PrintToString(events);
        return false;
    }
};

TEST_F(MenusHeldKey, CannotCutTheOpeningShort) {
    // Without the quiet routine a key press stops speech: the driver is listening.
    sim::run([] { driver_say(counted("control")); });
    sim::press("x");
    ASSERT_TRUE(stop_after("control"));
    sim::run([] { console_read_key(); });

    sim::clear_events();
    const FarPtr driver_routine = sim::vector(0x7E);
    open();
    // A key while the opening may still be spoken stops nothing: the driver
    // keeps a text said under the quiet routine whole.
    sim::press("x");
    EXPECT_FALSE(stop_after("In quorvant main."));
    EXPECT_TRUE(same_address(sim::vector(0x7E), driver_routine));
    EXPECT_TRUE(same_address(installation.int7e_routine, driver_routine));
    // The x only redraws the menu.
    EXPECT_EQ(row_text(1), "QUORVANT MAIN MENU.");

    // The goodbye is said under the driver's own routine: a key may cut it.
    sim::press("5");
    ASSERT_TRUE(finished());
    sim::press("x");
    EXPECT_TRUE(stop_after("Out of quorvant main."));
}

TEST_F(MenusMainMenu, PitchChangedInTheMenuStays) {
    open();
    press_all({"P", "5"});
    ASSERT_TRUE(finished());
    EXPECT_EQ(VoiceSettings.pitch, 6);
    EXPECT_EQ(VoiceSettings.speed, 5);
    EXPECT_EQ(VoiceSettings.tone, 1);
    EXPECT_EQ(VoiceSettings.fourth, 5);
    // The last voice command must carry the new pitch, third of the four numbers; on opening it
    // was 5. Leaving must not send the old settings again.
    EXPECT_EQ(events_matching("voice").back(), "voice 1 5 6 5");
}

TEST_F(MenusMainMenu, WorksWithoutADriver) {
    sim::Setup silent;
    silent.driver_vector = 0;
    power_on(silent);
    open();
    press_all({"F2", "5"});
    ASSERT_TRUE(finished());
    EXPECT_TRUE(sim::utterances().empty());
    EXPECT_EQ(active_window, 2);
    EXPECT_FALSE(requests.menu_active);
}

} // namespace
