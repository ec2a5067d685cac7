// Chatter of DOS's own console output: heard once whether DOS writes into
// video memory itself (DOSBox) or through INT 29h and the BIOS (FreeDOS,
// MS-DOS); output sent to a file is not the screen's.
#include "pc_fixture.h"

namespace {

using namespace pc_test;

using Texts = std::vector<std::string>;

enum class Dos { dosbox, through_bios };
const char* name(Dos dos) { return dos == Dos::dosbox ? "DOSBox's DOS" : "DOS through the BIOS"; }

class DosOutput : public Resident {
protected:
    void SetUp() override {}
    void start_on(Dos dos, bool chatter = true) {
        sim::Setup setup;
        setup.dos_through_bios = dos == Dos::through_bios;
        start(setup);
        if (chatter) through_menu({"c"});
        ASSERT_EQ(chatter_on, chatter);
        sim::clear_events();
    }
    static void write_each(uint8_t function, const std::string& text) {
        for (unsigned char c : text) sim::dos_write_char(function, c);
    }
};

TEST_F(DosOutput, EachWayOfWritingIsHeardOnceInOrder) {
    struct Case {
        const char* how;
        std::function<void()> write;
        Texts said;
    };
    const Case cases[] = {
        {"02h", [] { write_each(0x02, "C:\\>"); }, {"C:\\>"}},
        {"06h", [] { write_each(0x06, "Ready."); }, {"Ready."}},
        {"09h", [] { sim::dos_print("Hello. World."); }, {"Hello.", " World."}},
        {"40h to handle 1", [] { sim::dos_write(1, "Bytes free.\r\n"); }, {"Bytes free."}},
        {"40h to handle 2", [] { sim::dos_write(2, "Error!"); }, {"Error!"}},
        {"INT 29h", [] { sim::fast_console("Fast."); }, {"Fast."}},
        {"09h, then 40h, then the BIOS",
         [] {
             sim::dos_print("one.");
             sim::dos_write(1, "two.");
             sim::bios_teletype("three.");
         },
         {"one.", "two.", "three."}},
    };
    for (Dos dos : {Dos::dosbox, Dos::through_bios}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name(dos) << ", " << c.how);
            start_on(dos);
            c.write();
            EXPECT_EQ(spoken(), c.said);
        }
    }
}

// A call that hands DOS a whole text is heard as one: the phrase it ends
// said, the rest kept, and one empty text closing the call, not one for each
// character. A call of one character is one too.
TEST_F(DosOutput, OneCallIsHeardOnceWhateverItsLength) {
    struct Case {
        const char* how;
        std::function<void()> write;
        Texts said;
        std::string kept;
        int closings;
    };
    const Case cases[] = {
        {"09h", [] { sim::dos_print("Hi there. And"); }, {"Hi there."}, " And", 1},
        {"40h", [] { sim::dos_write(1, "Hi there. And"); }, {"Hi there."}, " And", 1},
        {"40h of nothing", [] { sim::dos_write(1, ""); }, {}, "", 0},
        {"09h of two phrases", [] { sim::dos_print("One. Two!"); }, {"One.", " Two!"}, "", 1},
        {"02h, a character a call", [] { write_each(0x02, "Hi."); }, {"Hi."}, "", 3},
    };
    for (Dos dos : {Dos::dosbox, Dos::through_bios}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name(dos) << ", " << c.how);
            start_on(dos);
            c.write();
            EXPECT_EQ(spoken(), c.said);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(chatter_buffer.text), chatter_buffer.length),
                      c.kept);
            EXPECT_EQ(count_events("say \"\""), c.closings);
        }
    }
}

// What the screen shows is what DOS wrote, whichever way it went.
TEST_F(DosOutput, DosWritesTheScreenItself) {
    for (Dos dos : {Dos::dosbox, Dos::through_bios}) {
        SCOPED_TRACE(name(dos));
        start_on(dos);
        sim::set_cursor(1, 20);
        sim::dos_print("A:\\>");
        sim::dos_write(1, "dir");
        EXPECT_EQ(trimmed(sim::screen_row(20)), "A:\\>dir");
    }
}

// The simulated DOSBox keeps INT 10h out of its console output, as the real
// one does, so that chatter of the BIOS alone hears nothing of it.
TEST_F(DosOutput, OnlyTheDosThroughTheBiosCallsInt10h) {
    for (Dos dos : {Dos::dosbox, Dos::through_bios}) {
        SCOPED_TRACE(name(dos));
        start_on(dos, false);
        const FarPtr bios = sim::vector(0x10);
        const FarPtr watcher{0x0000, 0x6100};
        int calls = 0;
        sim::install_routine_at(watcher, [&calls, bios](Registers& r) {
            ++calls;
            call_interrupt_routine(bios, r);
        });
        sim::set_vector_of(0x10, watcher);
        sim::dos_print("abc");
        sim::fast_console("d");
        EXPECT_EQ(calls, dos == Dos::dosbox ? 1 : 4);
    }
}

TEST_F(DosOutput, OutputThatIsNotTheConsoleIsNotHeard) {
    struct Case {
        const char* how;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"09h redirected", [] { sim::dos_print("Directory of C:\\."); }},
        {"02h redirected", [] { write_each(0x02, "x."); }},
        {"40h to handle 1 redirected", [] { sim::dos_write(1, "Volume in drive C."); }},
        {"40h to a file", [] { sim::dos_write(5, "In a file."); }},
        {"40h to a handle DOS does not know", [] { sim::dos_write(40, "Nowhere."); }},
        {"06h asking for a key", [] { sim::dos_write_char(0x06, 0xFF); }},
    };
    for (Dos dos : {Dos::dosbox, Dos::through_bios}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << name(dos) << ", " << c.how);
            start_on(dos);
            sim::redirect_output(true);
            c.write();
            background_run(12);
            EXPECT_TRUE(spoken().empty());
            EXPECT_TRUE(chatter_buffer.empty());
        }
    }
}

TEST_F(DosOutput, TheBiosIsHeardAgainOnceDosHasFinished) {
    start_on(Dos::through_bios);
    sim::dos_print("Press any key to continue");
    sim::bios_teletype("...");
    EXPECT_EQ(spoken(), (Texts{"Press any key to continue.", ".", "."}));
}

// DOS prints up to the "$"; a string without one ends within its segment.
TEST_F(DosOutput, AStringWithoutItsEndStopsAfterOneSegment) {
    start_on(Dos::dosbox);
    for (uint32_t at = 0; at < 0x10000; at += 2) sim::poke16(0x5000, static_cast<uint16_t>(at), 0x2E41);
    Registers r{};
    r.ax = 0x0900;
    r.ds = 0x5000;
    r.dx = 0x0000;
    sim::dos_call(r);
    // Far more than the driver's ring takes at once: each phrase is said,
    // dropped, or, once the ring is full, stands behind the marker that
    // finds no room either.
    size_t phrases = 0;
    for (const std::string& text : spoken()) {
        EXPECT_TRUE(text == "A." || text == "skipped") << text;
        phrases += text == "A.";
    }
    for (const std::string& text : sim::dropped_utterances()) {
        EXPECT_TRUE(text == "A." || text == "skipped" || text.empty()) << text;
        phrases += !text.empty();
    }
    EXPECT_EQ(phrases, 0x10000u / 2 - 1) << "every \"A.\" heard, the segment's last byte not";
    EXPECT_EQ(chatter_buffer.length, 1u);
    for (const std::string& event : sim::events()) ASSERT_EQ(event.rfind("crash", 0), std::string::npos);
}

// The DOS vectors are in place exactly when INT 10h's hook is.
TEST_F(DosOutput, InPlaceExactlyWhenTheBiosHookIs) {
    sim::power_on();
    const FarPtr dos = sim::vector(0x21), fast = sim::vector(0x29);
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    EXPECT_EQ(sim::vector(0x21), dos);
    EXPECT_EQ(sim::vector(0x29), fast);

    sim::press("Ctrl+Alt+1");
    sim::press("c");
    EXPECT_EQ(sim::vector(0x21), dos) << "not while the menu runs";
    sim::press("5");
    const FarPtr ours = sim::vector(0x21);
    EXPECT_NE(ours, dos);
    EXPECT_EQ(ours, entry_address(Entry::dos_output));
    EXPECT_EQ(sim::vector(0x29), entry_address(Entry::fast_console));
    EXPECT_EQ(old_int21, dos);
    EXPECT_EQ(old_int29, fast);

    sim::press("PrintScreen");
    background_run(2);
    ASSERT_TRUE(was_said("In screen review mode."));
    EXPECT_EQ(sim::vector(0x21), dos) << "not while review mode runs";
    sim::press("Esc");
    background_run();
    EXPECT_EQ(sim::vector(0x21), ours);

    through_menu({"c"});
    EXPECT_EQ(sim::vector(0x21), dos);
    EXPECT_EQ(sim::vector(0x29), fast);
    through_menu({"c"});

    EXPECT_EQ(sim::start("/U"), 1);
    background_run();
    EXPECT_EQ(sim::resident_paragraphs(), 0);
    EXPECT_EQ(sim::vector(0x21), dos) << "given back at removal";
    EXPECT_EQ(sim::vector(0x29), fast);
}

// A program that hooks INT 21h on top of ours keeps its hook when the menu
// takes chatter off and on again; it is not cut out, and nothing is heard twice.
TEST_F(DosOutput, AProgramHookedOnTopKeepsItsPlace) {
    start_on(Dos::dosbox);
    const FarPtr ours = sim::vector(0x21);
    const FarPtr theirs{0x0000, 0x6200};
    int their_calls = 0;
    sim::install_routine_at(theirs, [&their_calls, ours](Registers& r) {
        ++their_calls;
        call_interrupt_routine(ours, r);
    });
    sim::set_vector_of(0x21, theirs);
    EXPECT_FALSE(chatter_dos_hooks_ours());
    through_menu({});
    EXPECT_EQ(sim::vector(0x21), theirs);
    sim::clear_events();
    their_calls = 0; // the kit's own DOS calls of the menu's run passed it too
    sim::dos_print("Still heard.");
    EXPECT_EQ(spoken(), (Texts{"Still heard."}));
    EXPECT_EQ(their_calls, 1);
}

} // namespace
