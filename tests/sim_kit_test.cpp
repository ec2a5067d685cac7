// The resident kit as a program sees it: the slots and when each runs, the
// check for a resident copy and the multiplex answer, pop-ups and their
// refusal, call-user, release, the beep and the Ctrl+Alt+P stand-in; then the
// kit under the system: review mode by Ctrl+Alt+P, and a second start (in a
// process of its own) that finds the copy and removes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/kit.h"
#include "pc/platform.h"
#include "platform/sim/sim.h"

namespace {

// The slot routines below write here in the order the kit runs them. Tests compare the whole list,
// so an extra or an early call fails as surely as a missing one.
std::vector<std::string> calls;
// The query slot's answer: at 0 the kit starts no background run, otherwise the next idle moment
// may give one.
uint16_t pending = 0;
bool wait_in_background = false;
bool call_user_in_background = false;
bool request_in_background = false;
// Slot routines are plain functions and cannot see the fixture, so the copy's number is kept here
// for the calls they make.
int16_t own_number = 0;
const uint8_t identifier[8] = {'K', 'I', 'T', 'T', 'E', 'S', 'T', '!'};

void tick_slot() { calls.push_back("tick"); }
void background_slot() {
    calls.push_back("background");
    pending = 0;
    if (call_user_in_background) kit_call_user(own_number, FarPtr{0, 0});
    if (request_in_background) kit_request_popup(own_number);
    if (wait_in_background) console_read_key();
}
void popup_slot() {
    calls.push_back("popup");
    kit_call_user(own_number, FarPtr{0x22, 0x11});
}
uint16_t query_slot() { return pending; }
void user_slot(FarPtr p) { calls.push_back("user " + std::to_string(p.segment) + ":" + std::to_string(p.offset)); }
// The program's INT 9 handler, as the system's is: every scan code goes to
// the kit first, the BIOS gets those it does not take. Hooked on going
// resident, given back at release.
const FarPtr key_hook{0x0000, 0x6100};
FarPtr before_key_hook{0, 0};
void hand_keys_to_the_kit(Registers& r) {
    if (!kit_key_taken(port_read(0x60))) call_interrupt_routine(before_key_hook, r);
}
void install_slot(uint8_t how) {
    calls.push_back("install " + std::to_string(how));
    if (how == 0) {
        before_key_hook = get_vector(0x09);
        set_vector(0x09, key_hook);
    } else {
        set_vector(0x09, before_key_hook);
    }
}

class Kit : public ::testing::Test {
protected:
    int16_t check_answer = 0, number = 0, tsr_result = 0;

    void SetUp() override { go_resident(sim::Setup()); }

    void go_resident(const sim::Setup& setup) {
        sim::power_on(setup);
        calls.clear();
        pending = 0;
        wait_in_background = call_user_in_background = request_in_background = false;
        sim::install_routine_at(key_hook, hand_keys_to_the_kit);
        sim::run([this] {
            kit_startup();
            kit_set_routine(KitSlot::tick, tick_slot);
            kit_set_routine(KitSlot::background, background_slot);
            kit_set_routine(KitSlot::popup, popup_slot);
            kit_set_routine(KitSlot::pending, query_slot);
            kit_set_routine(KitSlot::user_call, user_slot);
            kit_set_routine(KitSlot::install, install_slot);
            check_answer = kit_check_resident(identifier, number);
            own_number = number;
            tsr_result = DoTsrInit(2, 12, 4464, 0x0123);
            calls.push_back("DoTsrInit returned");
        });
    }
};

// The multiplex as another program meets it: its own identifier in DS:SI.
Registers multiplex_check(const uint8_t (&name)[8]) {
    const uint16_t foreground = 0x5000;
    sim::poke_bytes(foreground, 0, std::vector<uint8_t>(name, name + 8));
    // Zeroed registers leave SI at 0, which is where the identifier was just written in the
    // foreground segment.
    Registers r{};
    // A copy that knows the identifier answers FFFFh in AX, 4B54h in BX, its number in CX and its
    // code and data segments in DX and ES. One that does not leaves AX as sent and adds one to CX.
    r.ax = 0x5453;
    r.cx = 0;
    r.ds = foreground;
    sim::run([&r] { bios_call(0x2F, r); });
    return r;
}

TEST_F(Kit, GoingResidentRunsSlotFiveAndNeverReturns) {
    EXPECT_EQ(check_answer, 0);
    EXPECT_EQ(number, 0) << "the first copy of the kit";
    EXPECT_EQ(calls, std::vector<std::string>{"install 0"});
    EXPECT_EQ(sim::events(), std::vector<std::string>{"resident"});
    // The kept size is everything from the start of the program to its top, whatever size was
    // passed to DoTsrInit.
    EXPECT_EQ(sim::resident_paragraphs(), program_top_segment() - program_segment())
        << "never less than the code and data the hooks run in";

    const Registers found = multiplex_check(identifier);
    EXPECT_EQ(found.ax, 0xFFFF);
    EXPECT_EQ(found.bx, 0x4B54) << "a stray AX of FFFFh is no answer";
    EXPECT_EQ(found.cx, number);
    EXPECT_EQ(found.dx, program_segment()) << "its code";
    EXPECT_EQ(found.es, program_segment()) << "its data";

    const uint8_t stranger[8] = {'O', 'T', 'H', 'E', 'R', ' ', ' ', ' '};
    const Registers other = multiplex_check(stranger);
    // An asker tells the two answers apart by AX. The count it sent as 0 comes back as 1, the
    // number a second kit program would use beside this copy.
    EXPECT_EQ(other.ax, 0x5453) << "not answered";
    EXPECT_EQ(other.cx, 1) << "one more kit copy: the next number";
}

TEST_F(Kit, AFailedInitReturnsAndStaysOut) {
    sim::Setup setup;
    setup.tsr_init_fails = true;
    // SetUp has already gone resident once; this second power-on with the failing setup is the one
    // under test. Slot five must not have run, so the log holds only the line after DoTsrInit.
    go_resident(setup);
    EXPECT_EQ(tsr_result, 1);
    EXPECT_EQ(calls, std::vector<std::string>{"DoTsrInit returned"});
    EXPECT_EQ(sim::resident_paragraphs(), 0);
    calls.clear();
    sim::tick();
    EXPECT_TRUE(calls.empty()) << "nothing hooked";
}

TEST_F(Kit, TicksIdleMomentsAndTheQuery) {
    calls.clear();
    sim::tick(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"tick", "tick"}));
    EXPECT_EQ(sim::ticks(), 2u) << "the BIOS still counts";

    calls.clear();
    sim::idle();
    EXPECT_TRUE(calls.empty()) << "the query answered 0";
    // A background run needs both a query answer other than 0 and DOS not busy. The refused moment
    // does not use up the request: it is served once DOS is free, and only by the first of the two
    // idle moments, because the run clears pending.
    pending = 1;
    sim::set_dos_busy(true);
    sim::idle();
    EXPECT_TRUE(calls.empty()) << "DOS is busy";
    sim::set_dos_busy(false);
    sim::idle(2);
    EXPECT_EQ(calls, std::vector<std::string>{"background"});
}

TEST_F(Kit, HotKeyPopsUpAndIsSwallowed) {
    calls.clear();
    // The pop-up runs during the key press itself, without waiting for a tick.
    sim::press("Ctrl+Alt+1");
    EXPECT_EQ(calls, (std::vector<std::string>{"popup", "user 17:34"}));
    EXPECT_EQ(sim::keys_waiting(), 0) << "the hot key never reaches the buffer";

    calls.clear();
    sim::press("Alt+1");
    sim::press("1");
    // The shifts must match exactly: a missing Ctrl and Alt or an added Shift each make it an
    // ordinary key, so all three land in the buffer.
    sim::press("Shift+Ctrl+Alt+1");
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(sim::keys_waiting(), 3);
    // The kit ended the swallowed key's interrupt itself, or the keyboard
    // would have stayed in service and taken no key after it.
    for (const std::string& e : sim::events()) EXPECT_NE(e.rfind("crash", 0), 0u) << e;

    sim::set_dos_busy(true);
    // A request made by the program is held while DOS is busy and given at a later tick, after
    // that tick's own slot has run.
    sim::run([] { kit_request_popup(own_number); });
    sim::tick();
    EXPECT_EQ(calls, std::vector<std::string>{"tick"}) << "not while DOS is busy";
    sim::set_dos_busy(false);
    sim::tick();
    EXPECT_EQ(calls, (std::vector<std::string>{"tick", "tick", "popup", "user 17:34"}));
}

// FreeDOS's INT 21h counts itself out of InDOS and only then leaves its own
// stack: a tick in between finds InDOS 0 and the program on DOS's stack,
// where a DOS call of a run would start over the stopped call's way back.
TEST_F(Kit, NothingStartsWhileADosCallLeavesItsOwnStack) {
    sim::Setup freedos;
    freedos.dos_own_stacks = true;
    for (const bool popup : {false, true}) {
        SCOPED_TRACE(popup ? "a pop-up asked for" : "background work pending");
        go_resident(freedos);
        calls.clear();
        sim::clear_events();
        sim::set_dos_call_ending(true);
        if (popup)
            sim::run([] { kit_request_popup(own_number); });
        else
            pending = 1;
        sim::tick(2);
        EXPECT_EQ(calls, (std::vector<std::string>{"tick", "tick"})) << "nothing on DOS's stack";
        sim::set_dos_call_ending(false);
        sim::tick();
        const std::vector<std::string> after =
            popup ? std::vector<std::string>{"tick", "tick", "tick", "popup", "user 17:34"}
                  : std::vector<std::string>{"tick", "tick", "tick", "background"};
        EXPECT_EQ(calls, after) << "the first tick after it";
        EXPECT_EQ(sim::events(), std::vector<std::string>{}) << "no DOS call took DOS's stack";
    }
}

TEST_F(Kit, GraphicsModesRefuseThePopUpWithABeep) {
    for (uint8_t mode : {0x04, 0x12, 0x13}) {
        SCOPED_TRACE(int(mode));
        // Going resident again gives each mode a fresh machine with an empty log, so no beep or
        // refused request carries over from the mode before.
        SetUp();
        sim::set_video_mode(mode);
        calls.clear();
        sim::press("Ctrl+Alt+1");
        // The tick after the refusal would bring up a request that had been kept; it shows only
        // itself.
        sim::tick();
        EXPECT_EQ(calls, std::vector<std::string>{"tick"}) << "dropped, not kept for later";
        EXPECT_EQ(sim::events(), (std::vector<std::string>{"resident", "beep"}));
    }
    // The text modes, colour and monochrome, are the counterpart: the same key pops up at once.
    for (uint8_t mode : {0x03, 0x07}) {
        SetUp();
        sim::set_video_mode(mode);
        calls.clear();
        sim::press("Ctrl+Alt+1");
        EXPECT_EQ(calls.front(), "popup") << int(mode);
    }
}

// The background run asks for the pop-up; the kit gives it once the run is
// over, at the same safe moment, and then the run still pending, once.
TEST_F(Kit, PopUpAskedForInABackgroundRunComesAfterIt) {
    pending = 1;
    calls.clear();
    request_in_background = wait_in_background = true;
    sim::idle();
    EXPECT_EQ(calls, std::vector<std::string>{"background"}) << "no pop-up inside a background run";
    sim::tick();
    pending = 1;
    sim::idle();
    EXPECT_EQ(calls, (std::vector<std::string>{"background", "tick"})) << "no background run nests";
    wait_in_background = false;
    sim::press("x");
    EXPECT_EQ(calls, (std::vector<std::string>{"background", "tick", "popup", "user 17:34", "background"}))
        << "the run ends with the key; the pop-up and the pending run follow";
    sim::tick();
    EXPECT_EQ(calls, (std::vector<std::string>{"background", "tick", "popup", "user 17:34", "background",
                                               "tick", "popup", "user 17:34"}))
        << "a second request waits for the next safe moment: two turns at one";
}

TEST_F(Kit, CallUserNeverDuringABackgroundRun) {
    calls.clear();
    // Outside a background run the call goes through at once; made from inside one, below, it
    // leaves no entry after "background".
    sim::run([] { kit_call_user(own_number, FarPtr{5, 6}); });
    EXPECT_EQ(calls, std::vector<std::string>{"user 6:5"});
    calls.clear();
    pending = 1;
    call_user_in_background = true;
    sim::idle();
    EXPECT_EQ(calls, std::vector<std::string>{"background"});
}

TEST_F(Kit, KeyWaitsAreIdleMomentsForBackgroundRuns) {
    calls.clear();
    pending = 1;
    int key = 0;
    // The read is still waiting when sim::run returns and is completed by the key pressed later.
    // It then writes to key through the reference, so that variable has to outlive the call.
    sim::run([&key] { key = console_read_key(); });
    EXPECT_EQ(calls, std::vector<std::string>{"background"});
    sim::tick();
    pending = 1;
    sim::press("k");
    EXPECT_EQ(key, 'k');
}

// Release waits while any vector the kit took leads elsewhere first, and
// goes at the first safe moment once it is given back.
TEST_F(Kit, ReleaseWaitsUntilEveryVectorPointsBack) {
    const uint8_t hooked[] = {0x08, 0x16, 0x28, 0x2F, 0x13, 0x15};
    for (const uint8_t number_hooked : hooked) {
        SCOPED_TRACE(int(number_hooked));
        sim::power_on();
        FarPtr before[sizeof hooked];
        for (size_t i = 0; i < sizeof hooked; ++i) before[i] = sim::vector(hooked[i]);
        SetUp();
        const FarPtr kit_entry = sim::vector(number_hooked);
        const FarPtr other{0x0000, 0x6000};
        sim::install_routine_at(other, [kit_entry](Registers& r) { call_interrupt_routine(kit_entry, r); });
        sim::set_vector_of(number_hooked, other);
        bool released = true;
        sim::run([this, &released] { released = kit_release(number); });
        EXPECT_FALSE(released) << "the wait is bounded";
        calls.clear();
        sim::tick();
        sim::idle(2);
        EXPECT_EQ(calls, std::vector<std::string>{"tick"}) << "still resident, still working";
        EXPECT_NE(sim::resident_paragraphs(), 0);

        sim::set_vector_of(number_hooked, kit_entry);
        calls.clear();
        sim::idle();
        EXPECT_EQ(calls, std::vector<std::string>{"install 1"});
        EXPECT_EQ(sim::resident_paragraphs(), 0);
        for (size_t i = 0; i < sizeof hooked; ++i) EXPECT_TRUE(same_address(sim::vector(hooked[i]), before[i]));
        EXPECT_EQ(multiplex_check(identifier).ax, 0x5453) << "no copy answers";
        calls.clear();
        sim::tick();
        sim::press("Ctrl+Alt+1");
        EXPECT_TRUE(calls.empty());
        EXPECT_EQ(sim::keys_waiting(), 1) << "the hot key is an ordinary key again";
    }
}

// Seven falling tones of one tick each, which the log names once.
TEST_F(Kit, BeepIsSevenFallingTicksOfTone) {
    sim::clear_events();
    sim::run([] { kit_beep(); });
    EXPECT_EQ(sim::events(), std::vector<std::string>{"beep"});
    sim::clear_events();
    sim::run([] {
        // Three tones are not the full series of seven, so they are logged one by one.
        speaker_tone(1056, 55);
        speaker_tone(1008, 55);
        speaker_tone(880, 55);
    });
    EXPECT_EQ(sim::events(), (std::vector<std::string>{"tone 1056 55", "tone 1008 55", "tone 880 55"}))
        << "only the whole signal is the beep";
}

// Ctrl+Alt+P stands in for Print Screen: the BIOS's Print Screen routine runs
// and the key goes no further; with any other shifts it is an ordinary key.
TEST_F(Kit, CtrlAltPStandsInForPrintScreen) {
    // Only Ctrl and Alt together count, with the letter in either case. An added Shift or a
    // missing key sends the press to the buffer and prints nothing.
    struct Case {
        const char* keys;
        bool prints;
        int keys_left;
    };
    const Case cases[] = {
        {"Ctrl+Alt+P", true, 0}, {"Ctrl+Alt+p", true, 0}, {"Ctrl+P", false, 1},
        {"Alt+P", false, 1},     {"Shift+Ctrl+Alt+P", false, 1}, {"P", false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        SetUp();
        sim::clear_events();
        sim::press(c.keys);
        EXPECT_EQ(sim::events(), c.prints ? std::vector<std::string>{"print"} : std::vector<std::string>{});
        EXPECT_EQ(sim::keys_waiting(), c.keys_left);
    }
    // Once released, the kit no longer takes it.
    sim::run([this] { kit_release(number); });
    ASSERT_EQ(sim::resident_paragraphs(), 0);
    sim::clear_events();
    sim::press("Ctrl+Alt+P");
    EXPECT_TRUE(sim::events().empty());
}

} // namespace

// ---- the kit under the system ----------------------------------------------------------

namespace {

// Empty utterances are dropped, so front() is the first text with words in it.
std::vector<std::string> said() {
    std::vector<std::string> out;
    for (const std::string& text : sim::utterances())
        if (!text.empty()) out.push_back(text);
    return out;
}

// rfind with position 0 matches only at the start of an entry, which makes this a test for the
// prefix "crash".
bool crashed() {
    for (const std::string& e : sim::events())
        if (e.rfind("crash", 0) == 0) return true;
    return false;
}

// Ctrl+Alt+P starts review mode as Print Screen does, through the system's
// own Print Screen handler, and only once the system is resident.
TEST(KitUnderTheSystem, CtrlAltPStartsReviewMode) {
    sim::power_on();
    sim::put_text(1, 1, "first row");
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    sim::clear_events();
    sim::press("Ctrl+Alt+P");
    for (int i = 0; i < 2; ++i) {
        sim::tick();
        sim::idle();
    }
    ASSERT_FALSE(said().empty());
    EXPECT_EQ(said().front(), "In screen review mode.");
    const std::vector<std::string> events = sim::events();
    EXPECT_NE(std::find(events.begin(), events.end(), "tone 880 1"), events.end())
        << "the key passed the system's handler (its click)";
    sim::press("Esc");
    EXPECT_FALSE(crashed());

    sim::Setup fails;
    fails.tsr_init_fails = true;
    sim::power_on(fails);
    EXPECT_EQ(sim::start(""), 0);
    sim::clear_events();
    sim::press("Ctrl+Alt+P");
    sim::tick();
    sim::idle();
    EXPECT_TRUE(said().empty()) << "nothing resident";
    EXPECT_EQ(sim::keys_waiting(), 1);
}

// Each key reaches the program's keyboard buffer as the BIOS alone would put
// it there, and a letter after it comes without a modifier, on either
// keyboard controller: DOSBox 0.74's, where a byte read inside the interrupt
// before it still gets its own, and DOSBox-X's, where reading it takes that
// interrupt back. The key click lasts long enough for the next byte of a key
// (after an E0h prefix, or a release) to reach port 60h.
TEST(KitUnderTheSystem, EveryKeyReachesTheBufferAsTheBiosAloneGivesIt) {
    struct Case {
        const char* key;
        uint16_t word;
    };
    const Case cases[] = {
        {"Down", 0x50E0},      {"Up", 0x48E0},         {"Keypad2", 0x5000},   {"Keypad8", 0x4800},
        {"Home", 0x47E0},      {"End", 0x4FE0},        {"PgUp", 0x49E0},      {"PgDn", 0x51E0},
        {"Ins", 0x52E0},       {"Del", 0x53E0},        {"Ctrl+Right", 0x74E0}, {"Ctrl+Left", 0x73E0},
        {"Alt+Left", 0x9B00},  {"Shift+Up", 0x48E0},   {"Ctrl+Alt+K", 0x2500}, {"Ctrl+Keypad6", 0x7400},
        {"RShift+x", 0x2D58},  {"Alt+F4", 0x6B00},
    };
    for (bool dosbox_x : {false, true}) {
        sim::Setup setup;
        setup.keyboard_read_takes_request = dosbox_x;
        sim::power_on(setup);
        ASSERT_EQ(sim::start(""), sim::stayed_resident);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.key) + (dosbox_x ? " (DOSBox-X)" : " (DOSBox)"));
            sim::poke16(0x40, 0x1A, sim::peek16(0x40, 0x1C));   // the buffer emptied
            sim::press(c.key);
            sim::press("b");
            std::vector<uint16_t> words;
            for (uint16_t at = sim::peek16(0x40, 0x1A); at != sim::peek16(0x40, 0x1C);
                 at = static_cast<uint16_t>(at + 2 == 0x3E ? 0x1E : at + 2))
                words.push_back(sim::peek16(0x40, at));
            EXPECT_EQ(words, (std::vector<uint16_t>{c.word, 0x3062}));
            EXPECT_EQ(sim::peek8(0x40, 0x17) & 0x0F, 0) << "no shift, Ctrl or Alt left down";
        }
        EXPECT_FALSE(crashed());
    }
}

// A second start runs in a process of its own and finds the resident copy
// through its multiplex; removing it runs the resident copy's release there,
// which gives every vector back.
TEST(KitUnderTheSystem, ASecondStartFindsTheCopyAndRemovesIt) {
    const uint8_t kit_vectors[] = {0x08, 0x13, 0x15, 0x16, 0x28, 0x2F};
    sim::power_on();
    FarPtr before[sizeof kit_vectors];
    for (size_t i = 0; i < sizeof kit_vectors; ++i) before[i] = sim::vector(kit_vectors[i]);
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    for (uint8_t v : kit_vectors) EXPECT_EQ(sim::vector(v).segment, program_segment()) << int(v);

    sim::clear_events();
    EXPECT_EQ(sim::start(""), 1);
    EXPECT_EQ(said().front(), "quorvant has already been installed!  Use control & Alt & 1 to popup the menu.");
    EXPECT_NE(sim::resident_paragraphs(), 0);

    sim::clear_events();
    EXPECT_EQ(sim::start("/U"), 1);
    EXPECT_EQ(said(), std::vector<std::string>{"quorvant has been removed from memory."});
    EXPECT_EQ(sim::resident_paragraphs(), 0);
    for (size_t i = 0; i < sizeof kit_vectors; ++i)
        EXPECT_TRUE(same_address(sim::vector(kit_vectors[i]), before[i])) << int(kit_vectors[i]);
    EXPECT_FALSE(crashed());
    EXPECT_EQ(sim::start(""), sim::stayed_resident) << "a start after removal goes resident again";
}

} // namespace
