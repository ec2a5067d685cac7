// The road of a Print Screen: the handler's request, the background run that
// asks the kit for a pop-up, the pop-up's acknowledgement, and the run that
// enters review mode, all at the first tick; and the same request refused in
// a graphics mode.
#include "pc_fixture.h"

namespace {

using namespace pc_test;

const std::string entered = "In screen review mode.";
const std::string left = "Out of screen review mode.";
const std::string graphics_notice = "You are in a graphics mode, can not read graphics characters!";

class ReviewRequest : public Resident {
protected:
    void SetUp() override {
        Resident::SetUp();
        sim::fill_screen(' ');
        sim::put_text(1, 1, "first row of the program");
    }
    static void expect_idle() {
        EXPECT_FALSE(requests.review_requested);
        EXPECT_FALSE(requests.popup_requested);
        EXPECT_FALSE(requests.popup_entered);
    }
};

TEST_F(ReviewRequest, PrintScreenLeadsThroughThePopUpIntoReviewMode) {
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(testing::Message() << "request " << round + 1);
        sim::clear_events();
        sim::press("PrintScreen");
        EXPECT_EQ(count_events("print"), 0) << "Print Screen never prints";
        EXPECT_TRUE(requests.review_requested);

        // The first tick: the run that asks for the pop-up, the pop-up, and
        // the run that enters review mode, which waits for keys.
        sim::tick();
        EXPECT_TRUE(was_said(entered));
        EXPECT_FALSE(was_said(graphics_notice));
        EXPECT_FALSE(requests.popup_requested);
        EXPECT_TRUE(requests.popup_entered);

        sim::press("Esc");
        EXPECT_TRUE(was_said(left));
        expect_idle();
        EXPECT_EQ(VoiceSettings.tone, 1);
        EXPECT_EQ(VoiceSettings.pitch, 5);
        EXPECT_EQ(VoiceSettings.speed, 5);

        const size_t said = sim::utterances().size();
        background_run(3);
        EXPECT_EQ(sim::utterances().size(), said) << "nothing more to do";
    }
}

// A voice stepped inside review mode is what later runs send.
TEST_F(ReviewRequest, VoiceChangedInReviewIsKept) {
    sim::press("PrintScreen");
    background_run(2);
    ASSERT_TRUE(was_said(entered));
    sim::press("P");
    sim::press("Esc");
    EXPECT_EQ(VoiceSettings.pitch, 6);
    sim::clear_events();
    scan_line.row = 1; // a run with something to do
    background_run();
    const std::vector<std::string> events = sim::events();
    EXPECT_NE(std::find(events.begin(), events.end(), "voice 1 5 6 5"), events.end());
}

TEST_F(ReviewRequest, ChatterHookIsOffDuringReviewAndBackAfter) {
    through_menu({"c"});
    ASSERT_TRUE(chatter_on);
    ASSERT_EQ(sim::vector(0x10), entry_address(Entry::video));
    sim::press("PrintScreen");
    background_run(2);
    ASSERT_TRUE(was_said(entered));
    // While review mode runs, the earlier INT 10h owner is back in the vector; leaving review
    // hooks chatter in again.
    EXPECT_EQ(sim::vector(0x10), old_int10);
    sim::press("Esc");
    EXPECT_EQ(sim::vector(0x10), entry_address(Entry::video));
    expect_idle();
}

TEST_F(ReviewRequest, InsideTheMenuReviewRunsOnTopOfIt) {
    through_menu({"c"});
    sim::press("Ctrl+Alt+1");
    ASSERT_TRUE(requests.menu_active);
    sim::clear_events();
    sim::press("PrintScreen");
    background_run();
    EXPECT_TRUE(was_said(entered));
    sim::press("Esc");
    EXPECT_TRUE(was_said(left));
    EXPECT_FALSE(requests.review_requested);
    EXPECT_TRUE(requests.popup_entered) << "the menu is still running";
    EXPECT_TRUE(requests.menu_active);
    EXPECT_EQ(sim::vector(0x10), old_int10) << "chatter's hook waits for the menu to end";
    sim::press("5");
    EXPECT_FALSE(requests.menu_active);
    EXPECT_EQ(sim::vector(0x10), entry_address(Entry::video));
    expect_idle();
}

TEST_F(ReviewRequest, GraphicsModeGivesTheBeepThenTheNotice) {
    sim::set_video_mode(0x12);
    sim::press("PrintScreen");
    sim::tick();
    const std::vector<std::string> events = sim::events();
    const auto beep = std::find(events.begin(), events.end(), "beep");
    const auto notice =
        std::find(events.begin(), events.end(), "say \"" + sim::escape(graphics_notice) + "\"");
    ASSERT_NE(beep, events.end());
    ASSERT_NE(notice, events.end());
    EXPECT_LT(beep - events.begin(), notice - events.begin());
    EXPECT_FALSE(was_said(entered));
    expect_idle();

    const size_t said = sim::utterances().size();
    background_run(3);
    EXPECT_EQ(sim::utterances().size(), said) << "the request was dropped";
}

} // namespace
