// Start-up from the DOS prompt, going resident, the state file, the INT 7Eh
// patch, and the second start that either refuses or removes the resident copy.
#include "pc/kit.h"
#include "pc_fixture.h"

namespace {

using namespace pc_test;

const std::string already_said =
    "quorvant has already been installed!  Use control & Alt & 1 to popup the menu.";
// Compared as a whole list, so an additional console line fails the test as surely as a missing
// one.
const std::vector<std::string> already_lines = {
    "console \"QUORVANT HAS ALREADY BEEN INSTALLED!\"",
    "console \"  Use ALT-CTRL-1 to PopUp the MENU.\"",
};
const std::string farewell = "quorvant has been removed from memory.";

// The word a start writes over bytes 34 and 35 of the driver's key-waiting routine; the state
// record keeps the word it replaced.
constexpr uint16_t patched = 0x9090;

// A snapshot of the three interrupt vectors, taken before and after a start so that the two can be
// compared.
struct Vectors {
    FarPtr int5, int9, int10;
};
Vectors vectors_now() { return Vectors{sim::vector(5), sim::vector(9), sim::vector(0x10)}; }

// A copy of the speech driver's key-waiting routine (marker and all) placed at
// `at`, with INT 7Eh pointing there.
void move_key_routine_to(FarPtr at) {
    const FarPtr from = sim::driver_key_routine();
    std::vector<uint8_t> code;
    // 64 bytes take in the word at offset 34 that gets patched. A copy placed at 1234:0100
    // therefore has that word at 1234:0122, the address the tests below peek at.
    for (uint16_t i = 0; i < 64; ++i)
        code.push_back(sim::peek8(from.segment, static_cast<uint16_t>(from.offset + i)));
    sim::poke_bytes(at.segment, at.offset, code);
    sim::set_vector_of(0x7E, at);
}

TEST(FirstStart, ShowsTheBannerAndAnnouncesTheHotKey) {
    sim::power_on();
    // Read between power-on and start, because the check at the end needs the vector as it was
    // before the program ran.
    const FarPtr video_before = sim::vector(0x10);
    ASSERT_EQ(sim::start(""), sim::stayed_resident);

    struct Row {
        uint8_t row;
        std::string text;
        uint8_t attribute;
    };
    const Row rows[] = {
        {1, "QUORVANT SCREEN READER", heading_attribute},
        {2, "Version 2.08.", heading_attribute},
        {7, "Press Alt-Ctrl-1 to activate quorvant Menu.", text_attribute},
    };
    for (const Row& r : rows) {
        const std::string line = sim::screen_row(r.row);
        EXPECT_EQ(trimmed(line), r.text) << "row " << int(r.row);
        const size_t first = line.find_first_not_of(' ');
        ASSERT_NE(first, std::string::npos);
        // Columns on the screen count from 1 and positions in the string from 0, hence the one
        // added.
        EXPECT_EQ(sim::attribute_at(r.row, static_cast<uint8_t>(first + 1)), r.attribute)
            << "row " << int(r.row);
    }
    // These two rows need only hold some text in the normal attribute; their wording is left open.
    for (uint8_t row : {4, 5}) {
        const std::string line = sim::screen_row(row);
        const size_t first = line.find_first_not_of(' ');
        ASSERT_NE(first, std::string::npos) << "notice row " << int(row) << " is empty";
        EXPECT_EQ(sim::attribute_at(row, static_cast<uint8_t>(first + 1)), text_attribute);
    }

    // The voice goes out before the announcement, which the driver hears.
    const std::vector<std::string> events = sim::events();
    const std::string said = "say \"Press Alt & control & 1 to activate quorvant menu.\"";
    const auto at = std::find(events.begin(), events.end(), said);
    ASSERT_NE(at, events.end());
    // The next check looks at the event before this one, so the announcement must not be the very
    // first.
    ASSERT_NE(at, events.begin());
    EXPECT_EQ(*(at - 1), "voice 1 5 5 5");
    // The beep belongs to a start without a driver, as a later test shows; with one present there
    // must be none.
    EXPECT_EQ(count_events("beep"), 0);

    EXPECT_EQ(sim::vector(5), entry_address(Entry::print_screen));
    EXPECT_EQ(sim::vector(9), entry_address(Entry::keyboard));
    EXPECT_EQ(sim::vector(0x10), video_before) << "chatter starts off";
    EXPECT_GT(sim::resident_paragraphs(), 0);
}

TEST(FirstStart, WritesTheStateRecordByteForByte) {
    sim::power_on();
    const FarPtr print_before = sim::vector(5);
    const FarPtr keyboard_before = sim::vector(9);
    const FarPtr video_before = sim::vector(0x10);
    const FarPtr key_routine = sim::driver_key_routine();
    const uint16_t word_before =
        sim::peek16(key_routine.segment, static_cast<uint16_t>(key_routine.offset + 34));
    ASSERT_EQ(sim::start(""), sim::stayed_resident);

    const RecordBytes r = state_file_record();
    ASSERT_TRUE(r.whole);
    EXPECT_EQ(r.id_number, installation.kit_id_number);
    EXPECT_EQ(r.old_int5, print_before);
    EXPECT_EQ(r.old_int9, installation.record.old_int9);
    // One INT 9 hook of ours: under it, the handler that was there before.
    EXPECT_EQ(r.old_int9, keyboard_before);
    EXPECT_EQ(r.old_int10, video_before);
    EXPECT_EQ(r.patch_segment, key_routine.segment);
    EXPECT_EQ(r.patch_offset, key_routine.offset);
    EXPECT_EQ(r.patch_saved_word, word_before);
    EXPECT_EQ(sim::peek16(key_routine.segment, static_cast<uint16_t>(key_routine.offset + 34)),
              patched);
}

// With no driver to speak through, the banner still appears and one beep stands in for the spoken
// announcement.
TEST(FirstStart, WithoutADriverStillShowsTheBannerAndBeeps) {
    sim::Setup setup;
    setup.driver_vector = 0;
    sim::power_on(setup);
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    EXPECT_EQ(trimmed(sim::screen_row(1)), "QUORVANT SCREEN READER");
    EXPECT_EQ(trimmed(sim::screen_row(7)), "Press Alt-Ctrl-1 to activate quorvant Menu.");
    EXPECT_TRUE(sim::utterances().empty());
    EXPECT_EQ(count_events("beep"), 1);
}

TEST(FirstStart, FailedTsrInitSaysSoAndHooksNothing) {
    sim::Setup setup;
    setup.tsr_init_fails = true;
    sim::power_on(setup);
    const Vectors before = vectors_now();
    // A start that fails returns 0, one that finds a resident copy returns 1, and one that stays
    // gives stayed_resident.
    EXPECT_EQ(sim::start(""), 0);
    EXPECT_EQ(console_lines(), (std::vector<std::string>{"console \"DoTsrInit function failed!\""}));
    EXPECT_EQ(sim::vector(5), before.int5);
    EXPECT_EQ(sim::vector(9), before.int9);
    // The state file belongs to an installed copy, so a start that hooks nothing must not leave
    // one.
    EXPECT_FALSE(sim::file_exists("quorvant.dat"));
}

// Only our driver's routine is patched; the record says what was patched.
TEST(KeyRoutinePatch, PatchesOnlyTheDriversOwnRoutine) {
    struct Case {
        const char* name;
        bool drivers_routine; // a copy of it at 1234:0100, else foreign code
        bool no_vector;       // INT 7Eh left 0000:0000
    };
    const Case cases[] = {
        {"driver routine at 1234:0100", true, false},
        {"another program's INT 7Eh", false, false},
        {"INT 7Eh empty", false, true},
    };
    const FarPtr at = {0x0100, 0x1234};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Setup setup;
        setup.driver_key_routine = false;
        sim::power_on(setup);
        if (c.drivers_routine) {
            move_key_routine_to(at);
        } else if (!c.no_vector) {
            sim::poke_bytes(at.segment, at.offset, std::vector<uint8_t>(64, 0xCF));
            sim::set_vector_of(0x7E, at);
        }
        const uint16_t word_before = sim::peek16(0x1234, 0x0122);
        const uint16_t int8_segment = sim::peek16(0, 0x0022);
        ASSERT_EQ(sim::start(""), sim::stayed_resident);

        const RecordBytes r = state_file_record();
        ASSERT_TRUE(r.whole);
        // INT 8's segment word: the kit's timer hook there, not the patch's bytes.
        EXPECT_EQ(sim::peek16(0, 0x0022), program_segment()) << "nothing written at 0000:0022";
        if (c.drivers_routine) {
            EXPECT_EQ(sim::peek16(0x1234, 0x0122), patched);
            EXPECT_EQ(r.patch_segment, 0x1234);
            EXPECT_EQ(r.patch_offset, 0x0100);
            EXPECT_EQ(r.patch_saved_word, word_before);
            EXPECT_EQ(installation.int7e_routine, at);
        } else {
            EXPECT_EQ(sim::peek16(0x1234, 0x0122), word_before);
            EXPECT_EQ(r.patch_segment, 0);
            EXPECT_EQ(r.patch_offset, 0);
            EXPECT_EQ(r.patch_saved_word, 0);
            EXPECT_TRUE(is_null(installation.int7e_routine));
        }

        ASSERT_EQ(sim::start("/U"), 1);
        EXPECT_EQ(sim::peek16(0x1234, 0x0122), word_before) << "removal puts the word back";
        EXPECT_EQ(sim::peek16(0, 0x0022), int8_segment);
    }
}

// Between installation and removal the routine at the recorded address was
// replaced: removal must not write into whatever lives there now.
TEST(KeyRoutinePatch, RemovalLeavesARoutineWithoutTheMarkerAlone) {
    sim::Setup setup;
    setup.driver_key_routine = false;
    sim::power_on(setup);
    move_key_routine_to(FarPtr{0x0100, 0x1234});
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    // Replaces the routine after installation, while the record still names its address. Removal
    // has to look for the marker again; writing the saved word back blindly would change the
    // 0xCFCF at 1234:0122.
    sim::poke_bytes(0x1234, 0x0100, std::vector<uint8_t>(64, 0xCF));
    ASSERT_EQ(sim::start("/U"), 1);
    EXPECT_EQ(sim::peek16(0x1234, 0x0122), 0xCFCF);
}

// Brings the machine to the point where one copy is resident, with the vectors known from before
// and after its start. The tests then start the program a second time and use one of the two
// helpers to tell a refusal from a removal, since the return value is 1 for both.
class SecondStart : public Resident {
protected:
    // Does its own power-on instead of calling the base class, because before_ must be taken
    // between power-on and the first start. The tests also call it directly to get a new machine
    // for each case.
    void SetUp() override {
        sim::power_on();
        before_ = vectors_now();
        ASSERT_EQ(sim::start(""), sim::stayed_resident);
        resident_ = vectors_now();
        // Drops what the first start said and printed, so that the helpers see only the second
        // start.
        sim::clear_events();
    }
    void expect_refused() {
        EXPECT_TRUE(was_said(already_said));
        EXPECT_EQ(console_lines(), already_lines);
        const Vectors now = vectors_now();
        EXPECT_EQ(now.int5, resident_.int5);
        EXPECT_EQ(now.int9, resident_.int9);
        EXPECT_EQ(now.int10, resident_.int10);
        // Gives a removal that was merely put off the chance to happen; the farewell must still
        // not be heard.
        background_run(3);
        EXPECT_FALSE(was_said(farewell));
    }
    // Gone by the time the removing start returns: the kit let go of its
    // own vectors too, and the farewell was said.
    void expect_removed() {
        EXPECT_FALSE(was_said(already_said));
        EXPECT_TRUE(console_lines().empty());
        const Vectors now = vectors_now();
        EXPECT_EQ(now.int5, before_.int5);
        EXPECT_EQ(now.int9, before_.int9);
        EXPECT_EQ(now.int10, before_.int10);
        EXPECT_TRUE(was_said(farewell));
        EXPECT_EQ(sim::resident_paragraphs(), 0);
    }
    Vectors before_{}, resident_{};
};

TEST_F(SecondStart, RemovesOnlyForTheExactArgument) {
    struct Case {
        const char* arguments;
        bool removes;
    };
    // One U in either case, with or without a slash directly before it, removes the copy, and
    // blanks around it are ignored. A blank between slash and letter, a dash, or any further
    // character turns it into a refusal.
    const Case cases[] = {
        {"/U", true}, {"/u", true}, {"U", true}, {"u", true}, {"  /U  ", true},
        {"", false}, {"-U", false}, {"/UX", false}, {"Ux", false}, {"/", false},
        {"x u", false}, {"/ U", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("arguments \"") + c.arguments + "\"");
        // A removal leaves no resident copy for the next case to find, so each begins with a fresh
        // one.
        SetUp();
        EXPECT_EQ(sim::start(c.arguments), 1);
        if (c.removes)
            expect_removed();
        else
            expect_refused();
    }
}

// Only the record the resident copy itself holds removes it: whatever else
// the file holds gives the already-installed messages and changes nothing.
TEST_F(SecondStart, RefusesWithoutARecordOfTheResidentCopy) {
    struct Case {
        const char* name;
        void (*spoil)(std::string& bytes);   // the genuine record's 20 bytes
    };
    const Case cases[] = {
        {"no state file", nullptr},
        {"record of another copy",
         [](std::string& b) { put_word(b, 0, static_cast<uint16_t>(installation.kit_id_number + 1)); }},
        {"record marked invalid", [](std::string& b) { put_word(b, 0, 0xFFFF); }},
        {"cut short", [](std::string& b) { b = b.substr(0, 12); }},
        {"empty file", [](std::string& b) { b.clear(); }},
        // A copy installed earlier, elsewhere, with the same kit number.
        {"record of an earlier copy",
         [](std::string& b) {
             put_word(b, 6, 0x0210);
             put_word(b, 8, 0x1F00);
         }},
        {"this copy's number, random vectors",
         [](std::string& b) {
             for (size_t at = 2; at < 14; at += 2) put_word(b, at, static_cast<uint16_t>(0x3A5B * at));
         }},
        {"patch fields cleared",
         [](std::string& b) {
             put_word(b, 14, 0);
             put_word(b, 16, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const FarPtr key_routine = sim::driver_key_routine();
        std::string bytes = sim::read_file("quorvant.dat");
        if (c.spoil) {
            c.spoil(bytes);
            sim::write_file("quorvant.dat", bytes);
        } else {
            sim::remove_file("quorvant.dat");
        }
        EXPECT_EQ(sim::start("/U"), 1);
        expect_refused();
        EXPECT_EQ(sim::peek16(key_routine.segment, static_cast<uint16_t>(key_routine.offset + 34)),
                  patched);
        EXPECT_NE(sim::resident_paragraphs(), 0);
    }
}

TEST_F(SecondStart, RemovalLeavesTheStateFileAndAllowsANewStartAtOnce) {
    EXPECT_EQ(sim::start("/U"), 1);
    ASSERT_TRUE(was_said(farewell));
    EXPECT_TRUE(sim::file_exists("quorvant.dat"));
    // At once: the old copy is already gone, so this one stays.
    EXPECT_EQ(sim::start(""), sim::stayed_resident);
    // The file left behind still describes the removed copy, and that alone must not make the new
    // start refuse.
    EXPECT_FALSE(was_said(already_said));
    // The second copy can be removed in its turn, so its start has put its own record in place of
    // the old one.
    EXPECT_EQ(sim::start("/U"), 1);
    EXPECT_EQ(sim::resident_paragraphs(), 0);
}

// A drive that cannot be written: the copy says so once, and knows that its
// own record is all there is, so /U still removes it. (A copy whose file was
// written is not removed without it: the refusals above.)
TEST(StateFileUnwritten, SaysSoOnceAndRemovalUsesWhatTheResidentCopyHolds) {
    sim::Setup setup;
    setup.read_only_drive = true;
    sim::power_on(setup);
    const Vectors before = vectors_now();
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    EXPECT_FALSE(sim::file_exists("quorvant.dat"));
    EXPECT_EQ(trimmed(sim::screen_row(9)), "\\QUORVANT.DAT not written; QUORVANT /U still works.");
    // Looks through all 25 rows, because the check on row 9 alone would not notice the notice
    // appearing a second time elsewhere.
    int shown = 0;
    for (uint8_t row = 1; row <= 25; ++row)
        if (sim::screen_row(row).find("QUORVANT.DAT") != std::string::npos) ++shown;
    EXPECT_EQ(shown, 1);

    // From here on only the removing start is heard, so the farewell and the missing refusal are
    // both its doing.
    sim::clear_events();
    EXPECT_EQ(sim::start("/U"), 1);
    EXPECT_TRUE(was_said(farewell));
    EXPECT_FALSE(was_said(already_said));
    EXPECT_EQ(sim::resident_paragraphs(), 0);
    const Vectors now = vectors_now();
    EXPECT_EQ(now.int5, before.int5);
    EXPECT_EQ(now.int9, before.int9);
}

} // namespace
