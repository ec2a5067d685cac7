// The resident copy against what the world may hand it: damaged files, a
// state record pointing anywhere, a missing or moved speech driver, another
// program hooked in after it, a burst of keys, a flood of BIOS output.
#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "pc_fixture.h"

#include "pc/console.h"

namespace {

using namespace pc_test;

// The suites start the program resident on the shared machine (start()).
class HostileDictionaryFile : public Pc {};
class HostileStateFile : public Pc {};
class HostileSpeechDriver : public Pc {};
class HostileRemoval : public Pc {};
class HostileFlood : public Pc {};
class HostileState : public Pc {};

void expect_no_crash() {
    for (const std::string& event : sim::events()) EXPECT_NE(event.rfind("crash", 0), 0u) << event;
}

std::string record(const std::string& word, const std::string& phonetic) {
    std::string r(57, '\0');
    r[0] = static_cast<char>(word.size());
    r.replace(1, word.size(), word);
    r[21] = static_cast<char>(phonetic.size());
    r.replace(22, phonetic.size(), phonetic);
    return r;
}

// ---- the dictionary file --------------------------------------------------------------

// Loaded over apple, cat and hello from the editor's menu (2, then 5), then
// "hello" spoken: what the table holds afterwards shows in the count and in
// whether the replacement is still found (the search trusts the order it is
// given: an unsorted file may or may not be searched well). Lengths above the fields are cut
// (an existing test shows that); these are the files that are short, long,
// unsorted or full of holes.
TEST_F(HostileDictionaryFile, LoadsWhatItCanAndNeverReadsPastARecord) {
    struct Case {
        const char* name;
        std::string bytes;
        int count;
        std::string hello_spoken;
    };
    std::string long_file = record("hello", "hehlo");
    long_file += std::string(250 * 57 - long_file.size(), '\0');
    long_file += std::string(20000 - long_file.size(), '\x7F');   // past record 250: never read
    const Case cases[] = {
        {"one byte: the first record's length byte only", "\x02", 3, "<<~hehlo>>"},
        {"20,000 bytes", long_file, 1, "<<~hehlo>>"},
        {"out of order", record("zebra", "zeebra") + record("hello", "hehlo") + record("ant", "ant"), 3, "<<~hehlo>>"},
        // Only the first counted slots are searched: a word behind a hole is not found.
        {"gaps", record("", "") + record("hello", "hehlo") + record("", "x"), 1, "hello"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        sim::run([] {
            dictionary_clear();
            const char* const words[][2] = {{"apple", "apul"}, {"cat", "kat"}, {"hello", "hehlo"}};
            for (const auto& w : words) {
                CountedString<20> word{};
                CountedString<35> phonetic{};
                word.assign(w[0]);
                phonetic.assign(w[1]);
                dictionary_insert(word.raw(), phonetic.raw());
            }
        });
        sim::write_file("quorvant.dic", c.bytes);
        for (const char* key : {"Ctrl+Alt+1", "2", "5", "Esc", "5"}) sim::press(key);
        EXPECT_EQ(dictionary_count, c.count);
        for (uint16_t slot = 1; slot <= dictionary_capacity; ++slot) {
            EXPECT_LE(dictionary_slot(static_cast<uint8_t>(slot)).word.length, 20);
            EXPECT_LE(dictionary_slot(static_cast<uint8_t>(slot)).phonetic.length, 35);
        }
        sim::clear_events();
        sim::run([] { speak(counted("hello")); });
        EXPECT_EQ(spoken(), std::vector<std::string>{c.hello_spoken});
        expect_no_crash();
    }
}

// ---- the state file -------------------------------------------------------------------

// A record of the copy now resident with its patch fields pointing at the
// BIOS data area, at another program's code or at the top of memory is not
// the record the resident copy holds: nothing is written anywhere, no vector
// changes, and the genuine record still removes the copy.
TEST_F(HostileStateFile, ARecordPointingAnywhereChangesNothing) {
    start();
    const std::string bytes = sim::read_file("quorvant.dat");
    ASSERT_EQ(bytes.size(), 20u);
    const FarPtr ours9 = sim::vector(9);
    sim::poke_bytes(0x3000, 0x0100, std::vector<uint8_t>(64, 0x90));
    for (const FarPtr target : {FarPtr{0x0000, 0x0040}, FarPtr{0x0100, 0x3000}, FarPtr{0xFFF0, 0xFFFF}}) {
        SCOPED_TRACE(target.segment);
        std::string hostile = bytes;
        put_word(hostile, 14, target.segment);
        put_word(hostile, 16, target.offset);
        put_word(hostile, 18, 0xBEEF);
        const uint16_t was = sim::peek16(target.segment, static_cast<uint16_t>(target.offset + 34));
        sim::write_file("quorvant.dat", hostile);
        EXPECT_EQ(sim::start("/U"), 1);
        EXPECT_EQ(sim::peek16(target.segment, static_cast<uint16_t>(target.offset + 34)), was);
        EXPECT_EQ(sim::vector(9), ours9);
        EXPECT_NE(sim::resident_paragraphs(), 0);
    }
    sim::write_file("quorvant.dat", bytes);
    EXPECT_EQ(sim::start("/U"), 1);
    EXPECT_EQ(sim::resident_paragraphs(), 0);
    expect_no_crash();
}

// ---- the speech driver ------------------------------------------------------------------

// The driver found at each candidate vector in turn speaks the whole road of
// a Print Screen; without a driver the same road is silent and ends as usual.
TEST_F(HostileSpeechDriver, EveryCandidateVectorOrNoneServesReviewMode) {
    const uint8_t vectors[] = {0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0xF1, 0xF2,
                               0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFC, 0xFD, 0x00};
    for (const uint8_t vector : vectors) {
        SCOPED_TRACE(static_cast<int>(vector));
        sim::Setup setup;
        setup.driver_vector = vector;
        setup.driver_key_routine = vector != 0;
        start(setup);
        sim::fill_screen(' ');
        sim::put_text(1, 1, "first row");
        sim::set_cursor(1, 1);
        sim::press("PrintScreen");
        background_run(2);
        for (const char* key : {"Down", "Up", "?", "Esc", "Ctrl+Alt+1", "P", "5"}) sim::press(key);
        const std::vector<std::string> said = spoken();
        if (vector == 0) {
            EXPECT_TRUE(said.empty());
        } else {
            ASSERT_FALSE(said.empty());
            EXPECT_EQ(said.front(), "In screen review mode.");
            EXPECT_NE(std::find(said.begin(), said.end(), "first row "), said.end());
            EXPECT_EQ(said.back(), "Out of quorvant main.");
        }
        expect_no_crash();
    }
}

// ---- removal with another program hooked in after us ---------------------------------

TEST_F(HostileRemoval, AProgramHookedInAfterUsKeepsRemovalFromChangingAnything) {
    struct Case {
        const char* name;
        uint8_t vector;
        bool chatter;      // chatter on, so INT 10h is ours
        bool refused;
        bool reached;      // the keys, ticks and BIOS output below reach it
    };
    const Case cases[] = {
        {"keyboard", 0x09, false, true, true},
        {"print screen", 0x05, false, true, false},
        {"the kit's timer", 0x08, false, true, true},
        {"the kit's keyboard services", 0x16, false, true, true},
        {"the kit's idle moments", 0x28, false, true, true},
        {"the kit's multiplex", 0x2F, false, true, false},
        {"the kit's disk count", 0x13, false, true, false},
        {"the kit's keyboard intercept", 0x15, false, true, false},
        {"video, chatter on", 0x10, true, true, true},
        {"DOS output, chatter on", 0x21, true, true, false},
        {"DOS fast console, chatter on", 0x29, true, true, false},
        // Not ours while chatter is off: theirs stays, and we go.
        {"video, chatter off", 0x10, false, false, false},
    };
    const FarPtr theirs{0x0000, 0x6000};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        if (c.chatter) {
            for (const char* key : {"Ctrl+Alt+1", "C", "5"}) sim::press(key);
            ASSERT_EQ(sim::vector(0x10), entry_address(Entry::video));
        }
        const FarPtr previous = sim::vector(c.vector);
        int calls = 0;
        sim::install_routine_at(theirs, [&calls, previous](Registers& r) {
            ++calls;
            call_interrupt_routine(previous, r);
        });
        sim::set_vector_of(c.vector, theirs);
        const FarPtr ours5 = sim::vector(5), ours9 = sim::vector(9), ours10 = sim::vector(0x10);
        sim::clear_events();

        const int code = sim::start("/U");
        if (!c.refused) {
            EXPECT_EQ(code, 1);
            EXPECT_EQ(sim::resident_paragraphs(), 0);
            EXPECT_EQ(spoken(), std::vector<std::string>{"quorvant has been removed from memory."});
            EXPECT_EQ(sim::vector(0x10), theirs);
            continue;
        }
        EXPECT_EQ(code, 2);
        // (With chatter on, the lines written after it are spoken too.)
        ASSERT_FALSE(spoken().empty());
        EXPECT_EQ(spoken().front(),
                  "quorvant was not removed: a program loaded after it uses its interrupts. "
                  "Remove that program first.");
        char line[80];
        snprintf(line, sizeof line,
                 "console \"QUORVANT NOT REMOVED: INTERRUPT %02Xh NOW LEADS TO ANOTHER PROGRAM.\"",
                 c.vector);
        std::vector<std::string> lines;
        for (const std::string& e : sim::events())
            if (e.rfind("console ", 0) == 0) lines.push_back(e);
        EXPECT_EQ(lines, (std::vector<std::string>{
                             line, "console \"  Remove the programs loaded after it first.\""}));
        // Nothing changed: every vector as it was, the copy resident and whole.
        EXPECT_EQ(sim::vector(c.vector), theirs);
        EXPECT_EQ(sim::vector(5), c.vector == 5 ? theirs : ours5);
        EXPECT_EQ(sim::vector(9), c.vector == 9 ? theirs : ours9);
        EXPECT_EQ(sim::vector(0x10), c.vector == 0x10 ? theirs : ours10);
        EXPECT_NE(sim::resident_paragraphs(), 0);
        sim::clear_events();
        calls = 0;
        sim::type("abc");
        sim::bios_teletype("x");
        background_run(3);
        EXPECT_EQ(sim::keys_waiting(), 3);
        sim::clear_events();
        sim::press("Ctrl+Alt+1");
        sim::press("5");
        ASSERT_FALSE(spoken().empty());
        EXPECT_EQ(spoken().front(), "In quorvant main.");
        if (c.reached) {
            EXPECT_GT(calls, 0) << "the other program still runs";
        }

        // Once it has gone, removal works.
        sim::set_vector_of(c.vector, previous);
        sim::clear_events();
        EXPECT_EQ(sim::start("/U"), 1);
        EXPECT_EQ(sim::resident_paragraphs(), 0);
        expect_no_crash();
    }
}

// ---- floods -----------------------------------------------------------------------------

TEST_F(HostileFlood, AThousandKeysWithKeyEchoOnStayInsideTheRing) {
    start();
    sim::press("Ctrl+Alt+1");
    sim::press("3");
    sim::press("5");
    background_run(5);
    sim::clear_events();
    std::vector<uint8_t> burst;
    for (int i = 0; i < 1000; ++i) {
        burst.push_back(static_cast<uint8_t>(0x10 + i % 10));
        burst.push_back(static_cast<uint8_t>((0x10 + i % 10) | 0x80));
    }
    sim::scan_codes(burst);
    EXPECT_LE(key_echo.count, key_ring_size);
    EXPECT_GE(key_echo.read_index, 1);
    EXPECT_LE(key_echo.read_index, key_ring_size);
    EXPECT_GE(key_echo.write_index, 1);
    EXPECT_LE(key_echo.write_index, key_ring_size);
    background_run(1100);
    EXPECT_EQ(key_echo.count, 0);
    // Letters that reached the BIOS buffer cut the names before them; once it
    // is full the rest cut nothing. The newest key in the ring is named last.
    EXPECT_LE(spoken().size(), key_ring_size);
    ASSERT_FALSE(spoken().empty());
    EXPECT_EQ(spoken().back(), "P");
    // The ring works on after it.
    sim::clear_events();
    sim::press("a");
    background_run(2);
    EXPECT_EQ(spoken(), std::vector<std::string>{"ay"});
    expect_no_crash();
}

TEST_F(HostileFlood, ChatterSpeaksAHundredKilobytesInPiecesWithoutLosingACharacter) {
    start();
    sim::press("Ctrl+Alt+1");
    sim::press("C");
    sim::press("5");
    sim::clear_events();
    std::string text;
    for (int i = 0; text.size() < 100 * 1024; ++i) text += "word" + std::to_string(i % 1000) + " ";
    // Written at a pace the serial line keeps up with (it sends 633 bytes a
    // tick; its ring holds two full phrases), so nothing needs to be dropped.
    for (size_t at = 0; at < text.size(); at += 200) {
        sim::bios_teletype(text.substr(at, 200));
        sim::tick();
    }
    background_run(12);   // the quiet spell flushes what is left
    EXPECT_TRUE(sim::dropped_utterances().empty());
    size_t heard = 0;
    for (const std::string& piece : sim::utterances()) {
        EXPECT_LE(piece.size(), 255u);
        heard += piece.size();
    }
    // Spaces may collapse on the way; every other character is heard.
    size_t letters = 0;
    for (char c : text) letters += c != ' ';
    size_t heard_letters = 0;
    for (const std::string& piece : sim::utterances())
        for (char c : piece) heard_letters += c != ' ';
    EXPECT_EQ(heard_letters, letters);
    EXPECT_GT(heard, 0u);
    expect_no_crash();
}

// ---- faults these tests once found ------------------------------------------------

// With the BIOS reporting 0 columns every column bound used to be refused, so
// the window form never returned and the menu could never be left.
TEST_F(HostileState, TheWindowFormCanBeLeftOnAScreenOfNoColumns) {
    start();
    sim::set_geometry(25, 0);
    for (const char* key : {"Ctrl+Alt+1", "1", "Esc", "Esc", "Esc", "Esc", "5"}) sim::press(key);
    EXPECT_FALSE(requests.menu_active);
    expect_no_crash();
}

// A BIOS row byte of FFh used to count as a screen of no rows: review mode
// fitted the window to row 0, and the window form then refused the window's
// own start row for good, so review mode could never be left.
TEST_F(HostileState, ARowByteOfFFhStillLetsTheUserOut) {
    start();
    sim::set_geometry(0, 80); // rows minus one = FFh
    sim::press("PrintScreen");
    for (int i = 0; i < 3; ++i) {
        sim::tick();
        sim::idle();
    }
    for (const char* key : {"W", "Esc", "Esc", "Esc", "Esc", "Esc"}) sim::press(key);
    EXPECT_FALSE(requests.review_requested);
    EXPECT_FALSE(requests.popup_entered);
    const std::vector<std::string> heard = sim::utterances();
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), "Out of screen review mode.");
    expect_no_crash();
}

// Page 7 of an 80 by 239 screen starts beyond the 64 KB of the video
// segment. The simulated BIOS once wrote it past the segment, round the top of
// memory into the vector table and the BIOS data area; the keyboard buffer
// then never emptied and the menu redrew for ever (found by the keys fuzzer).
TEST_F(HostileState, APageBeyondTheVideoSegmentTouchesNoOtherMemory) {
    start();
    sim::set_geometry(80, 239);
    sim::set_active_page(7);
    std::vector<uint16_t> vectors;
    for (uint16_t at = 0; at < 0x400; at += 2) vectors.push_back(sim::peek16(0, at));
    sim::press("Ctrl+Alt+1");
    sim::press("5");
    EXPECT_FALSE(requests.menu_active);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"In quorvant main.", "Out of quorvant main."}));
    for (uint16_t at = 0; at < 0x400; at += 2)
        EXPECT_EQ(sim::peek16(0, at), vectors[at / 2]) << "vector table word " << at;
    expect_no_crash();
}

// A state record whose patch fields point into the program's own data makes
// removal look for the driver's marker there; the read must stay inside the
// object it lands in (AddressSanitizer shows it when it does not).
TEST_F(HostileState, FarReadsIntoTheProgramsDataStayInsideTheObject) {
    start();
    std::string bytes = sim::read_file("quorvant.dat");
    const FarPtr identifier = data_address(installation.resident_identifier.raw(), sizeof installation.resident_identifier);
    put_word(bytes, 14, identifier.segment);
    put_word(bytes, 16, static_cast<uint16_t>(identifier.offset));
    sim::write_file("quorvant.dat", bytes);
    sim::poke8(program_segment(), 0x80, 2);
    sim::poke_bytes(program_segment(), 0x81, {'/', 'U', 0x0D});
    sim::run([] { quorvant_main(); });
    expect_no_crash();
}

// Powering on a fresh machine must not leave the old machine's CPU thread
// behind, even when a routine of it was waiting for a key.
TEST_F(HostileState, PoweringOnReleasesTheOldMachinesThread) {
    auto threads = [] {
        int count = 0;
        DIR* tasks = opendir("/proc/self/task");
        while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
        return count;
    };
    sim::power_on();
    const int before = threads();
    for (int i = 0; i < 50; ++i) {
        sim::run([] { console_read_key(); }); // left waiting for a key
        sim::power_on();
    }
    EXPECT_EQ(threads(), before);
}

} // namespace
