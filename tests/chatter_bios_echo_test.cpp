// Chatter: text a program writes through the BIOS video services, collected
// and spoken at phrase ends, at 255 characters and after a quiet spell.
#include "pc_fixture.h"

namespace {

using namespace pc_test;

using Texts = std::vector<std::string>;

// Drives the resident program through simulated video calls and compares what was said. SetUp
// turns chatter on through the menu, then clears the events this caused, so a test sees its own
// output alone. Loops over cases call SetUp again, because text left waiting by one case would
// otherwise lead the next.
class Chatter : public Resident {
protected:
    void SetUp() override {
        Resident::SetUp();
        through_menu({"c"});
        ASSERT_TRUE(chatter_on);
        sim::clear_events();
    }
};

TEST_F(Chatter, SpeaksAtEachDelimiter) {
    struct Case {
        std::string written;
        Texts said;
    };
    // Comma, colon and line end do not close a phrase. The quote mark does, so the opening one is
    // said with the space before it, and the trailing " c" stays unsaid.
    const Case cases[] = {
        {"Hello.", {"Hello."}},
        {"C:\\>", {"C:\\>"}},
        {"Yes! \"Quoted\" a; b? c", {"Yes!", " \"", "Quoted\"", " a;", " b?"}},
        {"a, b: c\r\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        SetUp();
        sim::bios_teletype(c.written);
        EXPECT_EQ(spoken(), c.said);
    }
}

TEST_F(Chatter, EachCallEndsWithAnEmptyText) {
    sim::bios_teletype("Hi.");
    // One call per character: H and i each yield just the empty text, the full stop yields the
    // phrase and then its own.
    EXPECT_EQ(sim::utterances(), (Texts{"", "", "Hi.", ""}));
}

TEST_F(Chatter, TextWithoutDelimiterWaitsForNineQuietRuns) {
    std::string listing;
    for (int i = 0; i < 14; ++i) listing += "FILE" + std::to_string(1000 + i) + "  TXT   4096\r\n";
    ASSERT_GT(listing.size(), 255u);
    sim::bios_teletype(listing);
    // Cleaned by speak: CR and LF become spaces, runs of spaces one.
    auto cleaned = [](const std::string& raw) {
        std::string out;
        for (char ch : raw) {
            const char c = (ch == '\r' || ch == '\n') ? ' ' : ch;
            if (c == ' ' && !out.empty() && out.back() == ' ') continue;
            out += c;
        }
        return out;
    };
    // The limit counts raw characters: rows are 22 long, so the first piece ends after TXT in the
    // twelfth row, and each piece is cleaned separately.
    EXPECT_EQ(spoken(), (Texts{cleaned(listing.substr(0, 255))}));
    background_run(8);
    EXPECT_EQ(spoken().size(), 1u);
    background_run();
    EXPECT_EQ(spoken(), (Texts{cleaned(listing.substr(0, 255)), cleaned(listing.substr(255))}));
}

TEST_F(Chatter, AnyCallOnTheActivePageRestartsTheQuietSpell) {
    sim::bios_teletype("waiting");
    background_run(8);
    // A count of 0 adds no character but still restarts the quiet spell, so eight more runs pass
    // in silence and the ninth speaks.
    sim::bios_write_char(0x09, '-', 0);
    background_run(8);
    EXPECT_TRUE(spoken().empty());
    background_run();
    EXPECT_EQ(spoken(), (Texts{"waiting"}));
}

TEST_F(Chatter, WriteCharacterRepeatsItCxTimes) {
    struct Case {
        uint8_t function;
        uint8_t character;
        uint16_t count;
        Texts said; // after a full stop by teletype
    };
    // 600 spaces fill the buffer twice at 255; the 90 left wait for the full stop, and each piece
    // collapses to one space.
    const Case cases[] = {
        {0x09, '-', 3, {"---."}},
        {0x0A, '=', 2, {"==."}},
        {0x09, '-', 0, {"."}},
        {0x09, ' ', 600, {" ", " ", " ."}},
        {0x0A, 'x', 255, {std::string(255, 'x'), "."}},
        {0x09, '!', 2, {"!", "!", "."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "function " << int(c.function) << " count " << c.count);
        SetUp();
        sim::bios_write_char(c.function, c.character, c.count);
        sim::bios_teletype(".");
        EXPECT_EQ(spoken(), c.said);
    }
}

TEST_F(Chatter, WriteStringTakesOnlyTheCharacters) {
    for (uint8_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(testing::Message() << "write mode " << int(mode));
        SetUp();
        std::string bytes = "Hi!ab";
        // Modes 2 and 3 pair each character with an attribute byte. The literal is split because a
        // and b would be read as further hex digits.
        if (mode >= 2) bytes = std::string("H\x1Ei\x1E!\x1E" "a\x1E" "b\x1E", 10);
        sim::bios_write_string(mode, bytes);
        EXPECT_EQ(spoken(), (Texts{"Hi!"}));
        sim::bios_teletype(".");
        EXPECT_EQ(spoken(), (Texts{"Hi!", "ab."}));
    }
}

TEST_F(Chatter, IgnoresOtherPagesAndOtherFunctions) {
    sim::bios_teletype("Hidden.", 1);
    EXPECT_TRUE(sim::utterances().empty());
    Registers scroll{};
    scroll.ax = 0x0601;
    scroll.bx = 0x0700; // attribute 07h where a page would be
    scroll.cx = 0x0000;
    scroll.dx = 0x184F;
    sim::bios_video_call(scroll);
    EXPECT_TRUE(spoken().empty());
    sim::bios_teletype("Shown.");
    EXPECT_EQ(spoken(), (Texts{"Shown."}));
}

TEST_F(Chatter, SwitchedOffDiscardsTheBuffer) {
    sim::bios_teletype("never said");
    through_menu({"c"});
    ASSERT_FALSE(chatter_on);
    EXPECT_EQ(sim::vector(0x10), old_int10);
    sim::bios_teletype("not heard.");
    background_run(12);
    for (const std::string& text : spoken()) {
        EXPECT_EQ(text.find("never"), std::string::npos);
        EXPECT_EQ(text.find("heard"), std::string::npos);
    }
    through_menu({"c"});
    sim::clear_events();
    // Had the old text survived in the buffer, this would say "never said." instead.
    sim::bios_teletype(".");
    EXPECT_EQ(spoken(), (Texts{"."}));
}

} // namespace
