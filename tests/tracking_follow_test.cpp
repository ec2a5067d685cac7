// Tracking in the resident program on the simulated PC: a full-screen
// program that writes straight into video memory is driven by keys, and what
// the system says is read back as utterances.
#include "pc_fixture.h"
#include "tracking/tracking.h"

using namespace pc_test;

namespace {

// The settle wait: enough ticks for every key's screen to settle.
constexpr int settle_ticks = 4;

class Tracking : public Pc {
protected:
    void SetUp() override {
        sim::power_on();
        ASSERT_EQ(sim::start("/T"), sim::stayed_resident);
        sim::full_screen_program(true);
        sim::tick(settle_ticks);
        sim::clear_events();
    }
    // The keys, one at a time, each followed by the settle wait; what was said.
    static std::vector<std::string> after(std::initializer_list<const char*> keys) {
        sim::clear_events();
        for (const char* key : keys) {
            sim::press(key);
            sim::tick(settle_ticks);
        }
        return spoken();
    }
    using Said = std::vector<std::string>;
};

TEST_F(Tracking, StartsOnlyWithTheArgument) {
    sim::power_on();
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    EXPECT_FALSE(tracking_on);
    sim::full_screen_program(true);
    sim::tick(settle_ticks);
    sim::clear_events();
    sim::press("Down");
    sim::tick(settle_ticks);
    EXPECT_EQ(spoken(), Said{});
}

TEST_F(Tracking, ASecondStartWithTheArgumentIsStillAlreadyInstalled) {
    sim::clear_events();
    sim::start("/T");
    EXPECT_TRUE(heard("exit 1") || count_events("resident") == 0);
    EXPECT_FALSE(spoken().empty());
    EXPECT_TRUE(tracking_on);
}

TEST_F(Tracking, MenuKeysSpeakTheNewlyHighlightedItemOnly) {
    EXPECT_EQ(after({"Down"}), Said{"Save"});
    EXPECT_EQ(after({"Down", "Down"}), (Said{"Print", "Settings"}));
    EXPECT_EQ(after({"Up"}), Said{"Print"});
}

TEST_F(Tracking, KeysFasterThanTheScreenSettlesSpeakOnlyWhereItEnded) {
    sim::clear_events();
    sim::press("Down");
    sim::press("Down");
    sim::press("Down");
    sim::tick(settle_ticks);
    EXPECT_EQ(spoken(), Said{"Settings"});
}

TEST_F(Tracking, EnterSpeaksTheDialogOnceAndTheClockNeverAgain) {
    EXPECT_EQ(after({"Enter"}), (Said{"Save the changes?", "OK Cancel"}));
    sim::clear_events();
    sim::tick(200);
    EXPECT_EQ(spoken(), Said{});
    // The clock changed while the keys' screen was compared: still left out.
    EXPECT_EQ(after({"Esc", "Down"}), Said{"Save"});
}

TEST_F(Tracking, TextKeysSpeakTheCharacterTheWordAndTheLine) {
    EXPECT_EQ(after({"Tab"}), Said{"The quick brown fox"});
    EXPECT_EQ(after({"Right"}), Said{"h"});
    EXPECT_EQ(after({"Ctrl+Right"}), Said{"quick"});
    EXPECT_EQ(after({"Ctrl+Right"}), Said{"brown"});
    EXPECT_EQ(after({"Down"}), Said{"jumps over the lazy dog"});
    EXPECT_EQ(after({"Left"}), Said{"r"});
}

TEST_F(Tracking, TypingIsLeftToKeyEcho) {
    after({"Tab"});
    EXPECT_EQ(after({"a", "b"}), Said{});
    sim::press("Ctrl+Alt+1");
    sim::tick(settle_ticks);
    sim::press("3"); // key echo on
    sim::press("5");
    sim::tick(settle_ticks);
    EXPECT_EQ(after({"c"}), Said{"C"});
}

TEST_F(Tracking, AltTInReviewModeSwitchesItOffAndOn) {
    sim::press("PrintScreen");
    sim::tick(settle_ticks);
    sim::clear_events();
    sim::press("Alt+T");
    EXPECT_TRUE(was_said("tracking off"));
    sim::press("Esc");
    sim::tick(settle_ticks);
    EXPECT_FALSE(tracking_on);
    EXPECT_EQ(after({"Down", "Enter"}), Said{});

    sim::press("PrintScreen");
    sim::tick(settle_ticks);
    sim::clear_events();
    sim::press("Alt+T");
    EXPECT_TRUE(was_said("tracking on"));
    sim::press("Esc");
    sim::tick(settle_ticks);
    // It starts again from the screen review mode left: the dialog is not new.
    EXPECT_EQ(after({"Esc", "Up"}), Said{"Open"});
}

TEST_F(Tracking, AfterTheMenuItStartsFromTheScreenAsItIs) {
    through_menu({});
    sim::tick(settle_ticks);
    EXPECT_EQ(after({"Down"}), Said{"Save"});
}

TEST_F(Tracking, TextChatterHeardIsNotSaidTwice) {
    sim::power_on();
    ASSERT_EQ(sim::start("/T"), sim::stayed_resident);
    sim::full_screen_program(false);
    through_menu({"C"});
    sim::tick(settle_ticks);
    sim::clear_events();
    sim::press("Enter");
    sim::bios_teletype("Directory of C:\\\r\n");
    sim::tick(settle_ticks * 3);
    const Said said = spoken();
    EXPECT_EQ(std::count_if(said.begin(), said.end(),
                            [](const std::string& s) { return s.find("of C:") != std::string::npos; }),
              1);
}

TEST_F(Tracking, DirectOutputAtThePromptIsHeard) {
    sim::full_screen_program(false);
    sim::fill_screen(' ');
    sim::put_text(1, 1, "C:\\>dir");
    sim::set_cursor(8, 1);
    // Long enough for the copy before the keys to follow the new screen.
    sim::tick(20);
    sim::clear_events();
    sim::press("Enter");
    // DOS's shell takes the key, and, as DOSBox's does, writes into video memory.
    sim::run([] {
        Registers r{};
        bios_call(0x16, r);
    });
    sim::put_text(2, 1, " Volume in drive C is QUORVANT");
    sim::put_text(3, 1, "AUTOEXEC BAT        12");
    sim::put_text(4, 1, "C:\\>");
    sim::set_cursor(5, 4);
    sim::tick(settle_ticks);
    EXPECT_EQ(spoken(), (Said{"Volume in drive C is QUORVANT", "AUTOEXEC BAT 12", "C:\\>"}));
}

} // namespace
