// Chatter under a flood of output: the program is never held to the serial
// line's pace. What the driver's ring has no room for is dropped; chatter
// then hears nothing until a whole tick has passed without output, and says
// "skipped" once for the stretch it lost.
#include "pc_fixture.h"

namespace {

using namespace pc_test;

using Texts = std::vector<std::string>;

const std::string marker = "skipped";

std::string line(int n) { return "Line " + std::to_string(n) + " of the listing."; }

struct Way {
    const char* name;
    bool dos_through_bios;
    void (*write)(const std::string&);
};
const Way ways[] = {
    {"BIOS teletype", false, [](const std::string& t) { sim::bios_teletype(t); }},
    {"DOS 40h in DOSBox", false, [](const std::string& t) { sim::dos_write(1, t); }},
    {"DOS 40h through the BIOS", true, [](const std::string& t) { sim::dos_write(1, t); }},
};

class ChatterFlood : public Resident {
protected:
    void SetUp() override {}
    void start_with_chatter(const Way& way) {
        sim::Setup setup;
        setup.dos_through_bios = way.dos_through_bios;
        start(setup);
        through_menu({"c"});
        ASSERT_TRUE(chatter_on);
        background_run(2);   // the menu's own words have left the ring
        sim::clear_events();
    }
    // Texts trimmed, without the empty ones.
    static Texts phrases(const Texts& texts) {
        Texts out;
        for (const std::string& text : texts)
            if (!text.empty()) out.push_back(trimmed(text));
        return out;
    }
    static Texts said() { return phrases(sim::utterances()); }
};

TEST_F(ChatterFlood, WhatTheLineCannotTakeIsDroppedAndOneMarkerSaysSo) {
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        start_with_chatter(way);
        // Two hundred lines at once: no time passes, so the line sends nothing
        // meanwhile and the ring fills.
        for (int n = 1; n <= 200; ++n) way.write(line(n) + "\r\n");
        const Texts flood = said();
        ASSERT_FALSE(flood.empty());
        ASSERT_LT(flood.size(), 200u);
        // What got through is the start of the listing, each line whole.
        for (size_t i = 0; i < flood.size(); ++i) EXPECT_EQ(flood[i], line(int(i) + 1));
        // One phrase was dropped; from then on chatter passed the program's
        // calls straight on, hearing nothing.
        EXPECT_EQ(phrases(sim::dropped_utterances()), (Texts{line(int(flood.size()) + 1)}));

        // Output within the next tick is passed on too; a whole tick without
        // output ends the stretch, and the marker is said at once.
        sim::clear_events();
        background_run(1);
        way.write("Still flooding.");
        background_run(1);
        EXPECT_TRUE(said().empty());
        background_run(1);
        EXPECT_EQ(said(), Texts{marker});
        way.write("After the flood. Still here.");
        EXPECT_EQ(said(), (Texts{marker, "After the flood.", "Still here."}));
        EXPECT_TRUE(phrases(sim::dropped_utterances()).empty());
    }
}

TEST_F(ChatterFlood, OutputTheLineKeepsUpWithIsSpokenWholeWithoutAMarker) {
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        start_with_chatter(way);
        // A screenful at once fits the ring; then a line a tick, slower than
        // the line sends.
        Texts expected;
        for (int n = 1; n <= 8; ++n) {
            way.write(line(n) + "\r\n");
            expected.push_back(line(n));
        }
        for (int n = 9; n <= 60; ++n) {
            background_run(1);
            way.write(line(n) + "\r\n");
            expected.push_back(line(n));
        }
        EXPECT_EQ(said(), expected);
        EXPECT_TRUE(phrases(sim::dropped_utterances()).empty());
    }
}

TEST_F(ChatterFlood, EachDroppedStretchIsMarkedOnce) {
    const Way& way = ways[0];
    start_with_chatter(way);
    for (int stretch = 0; stretch < 2; ++stretch) {
        for (int n = 1; n <= 100; ++n) way.write(line(n) + "\r\n");
        background_run(2);
        way.write("Done.");
    }
    const Texts all = said();
    EXPECT_EQ(std::count(all.begin(), all.end(), marker), 2);
    // Each marker comes before the phrase written after its stretch.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i] == marker) {
            ASSERT_LT(i + 1, all.size());
            EXPECT_EQ(all[i + 1], "Done.");
        }
    // Turning chatter off and on forgets a stretch not yet marked.
    for (int n = 1; n <= 100; ++n) way.write(line(n) + "\r\n");
    through_menu({"c"});
    through_menu({"c"});
    background_run(2);
    sim::clear_events();
    way.write("Fresh.");
    EXPECT_EQ(said(), Texts{"Fresh."});
}

} // namespace
