// Key echo: the keyboard handler's click and key ring, and the names the
// background routine speaks, one key per run.
#include <functional>

#include "pc_fixture.h"

namespace {

using namespace pc_test;

// The event one keyboard interrupt leaves behind. The tests count one for each scan code, releases
// included, so a plain key pressed and let go makes two.
const std::string click = "tone 880 1";

class KeyEcho : public Resident {
protected:
    void SetUp() override {
        Resident::SetUp();
        key_echo.on = true;
    }
};

// Keys as a person types them: each named (a background run) before the next
// comes; a held key's repeats likewise.
void typed(const char* key) {
    sim::press(key);
    background_run();
}
void held(const char* key, int repeats) {
    for (int i = 0; i < repeats; ++i) {
        sim::hold(key, 1);
        background_run();
    }
    sim::release(key);
}

TEST_F(KeyEcho, SpeaksKeyNamesAndAHeldModifierOnce) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"Ctrl held until it repeats, then A",
         [] {
             held("Ctrl", 6);
             typed("a");
         },
         {"controal", "ay"}},
        {"Ctrl, A, Ctrl",
         [] {
             typed("Ctrl");
             typed("a");
             typed("Ctrl");
         },
         {"controal", "ay", "controal"}},
        {"Alt held, then Alt again after a letter",
         [] {
             held("Alt", 3);
             typed("q");
             held("Alt", 2);
         },
         {"alt", "Q", "alt"}},
        {"Q twice", [] { typed("q"); typed("q"); }, {"Q", "Q"}},
        {"a letter held repeats", [] { held("z", 3); }, {"Z", "Z", "Z"}},
        {"grey Up arrow", [] { sim::scan_codes({0xE0, 0x48, 0xE0, 0xC8}); }, {"up arrow"}},
        {"scan code 00h", [] { sim::scan_codes({0x00}); }, {}},
        {"codes above the table", [] { sim::scan_codes({0x59, 0x5B, 0x7F}); }, {}},
        {"odd names",
         [] {
             for (const char* key : {"0", "[", "]", ";", "'", "Esc", "F10", "F11", "F12", "RShift"})
                 typed(key);
         },
         {"zeero", "left brace", "right brace", "semea coalan", "apostrophee", "escape", "F ten",
          "F eleven", "F 12", "right shift"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        key_echo.on = true;
        c.keys();
        background_run(20);
        // Every text counts here: a key without a name must not say even "".
        EXPECT_EQ(sim::utterances(), c.said);
    }
}

// Keys that never reach the BIOS buffer cut nothing (they stop no speech),
// so three of them wait in the ring together.
TEST_F(KeyEcho, SpeaksOneKeyPerRun) {
    for (const char* key : {"LShift", "Alt", "RShift"}) sim::press(key);
    background_run();
    EXPECT_EQ(spoken(), (std::vector<std::string>{"left shift"}));
    background_run();
    EXPECT_EQ(spoken(), (std::vector<std::string>{"left shift", "alt"}));
    // Keys queued before key echo is switched off are still spoken.
    key_echo.on = false;
    sim::press("CapsLock");
    background_run(3);
    EXPECT_EQ(spoken(), (std::vector<std::string>{"left shift", "alt", "right shift"}));
}

// Keys typed faster than they can be named: every key that reaches the BIOS
// buffer stops speech, and so cuts the names still waiting before it, as it
// cuts the one being spoken. The echo ends with the last key's name, however
// many came before; keys that stop nothing (Alt, the hot key the kit takes)
// cut nothing, so those queued around the hot key are all named.
TEST_F(KeyEcho, KeysTypedFasterThanTheyCanBeNamedAreCutByTheNext) {
    struct Case {
        const char* name;
        std::function<void()> keys;
        std::vector<std::string> said;
    };
    const Case cases[] = {
        {"a burst of letters", [] { sim::type("quorvant reads"); }, {"S"}},
        {"two keys between runs, then the last alone",
         [] {
             for (const char* pair : {"ab", "cd", "ef"}) {
                 sim::type(pair);
                 background_run();
             }
             sim::press("g");
         },
         {"B", "D", "F", "G"}},
        {"Alt after a letter cuts nothing", [] { sim::press("x"); sim::press("Alt"); }, {"X", "alt"}},
        {"a letter after Alt cuts it", [] { sim::press("Alt"); sim::press("x"); }, {"X"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        start();
        key_echo.on = true;
        c.keys();
        background_run(30);
        EXPECT_EQ(sim::utterances(), c.said);
    }
}

// Keys typed in the menu wait in the ring; once the menu is left only the
// last of them, the one that left it, is named: nothing comes long after.
TEST_F(KeyEcho, KeysTypedInTheMenuAreNotNamedLongAfter) {
    sim::press("Ctrl+Alt+1");
    for (const char* key : {"x", "y", "z", "x", "y", "z", "Esc", "Esc", "5"}) sim::press(key);
    sim::clear_events();
    background_run(30);
    EXPECT_EQ(spoken(), std::vector<std::string>{"five"});
}

TEST_F(KeyEcho, EveryInterruptClicksAndReachesTheBios) {
    struct Case {
        bool echo;
        std::vector<uint8_t> codes;
    };
    const Case cases[] = {
        {true, {0x1E, 0x9E}},
        {false, {0x1E, 0x9E}},
        {true, {0xE0, 0x48, 0xE0, 0xC8}},
        {false, {0x00, 0xE1, 0x1D, 0x45}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "echo " << c.echo << ", " << c.codes.size() << " codes");
        start();
        key_echo.on = c.echo;
        sim::scan_codes(c.codes);
        EXPECT_EQ(count_events(click), static_cast<int>(c.codes.size()));
        background_run(8);
        if (!c.echo) {
            EXPECT_TRUE(spoken().empty());
        }
    }
    start();
    key_echo.on = false;
    sim::press("a");
    EXPECT_EQ(sim::keys_waiting(), 1) << "the key still reaches the BIOS";
}

TEST_F(KeyEcho, HotKeyIsQueuedAndStillOpensTheMenu) {
    sim::press("Ctrl+Alt+1");
    background_run(4);
    EXPECT_TRUE(was_said("In quorvant main."));
    const std::vector<std::string> said = spoken();
    const std::vector<std::string> names = {"controal", "alt", "one"};
    // The search goes on from just behind the last match, so other texts may stand between the
    // names, but "one" before "alt" would fail.
    auto from = said.begin();
    for (const std::string& name : names) {
        from = std::find(from, said.end(), name);
        // An assertion, not an expectation, because the step below must not move past the end.
        ASSERT_NE(from, said.end()) << name << " in order";
        ++from;
    }
    sim::press("5");
    background_run(4);
    EXPECT_TRUE(was_said("Out of quorvant main."));
}

// The ring holds 100 keys; a burst beyond that drops the newest keys and
// keeps every one already waiting, and the ring goes on working after it.
// The keys never reach the BIOS buffer, so none cuts the names before it.
TEST_F(KeyEcho, BurstBeyondTheRingDropsOnlyTheExcess) {
    const uint8_t letters[] = {0x2A, 0x38, 0x36, 0x3A, 0x45, 0x46, 0x2A, 0x36, 0x38, 0x3A};
    const char* names[] = {"left shift", "alt", "right shift", "caps lock", "num lock",
                           "scroll lock", "left shift", "right shift", "alt", "caps lock"};
    std::vector<uint8_t> burst;
    std::vector<std::string> expected;
    for (int i = 0; i < 150; ++i) {
        burst.push_back(letters[i % 10]);
        burst.push_back(static_cast<uint8_t>(letters[i % 10] | 0x80));
        if (i < key_ring_size) expected.push_back(names[i % 10]);
    }
    sim::scan_codes(burst);
    EXPECT_EQ(count_events(click), 300);
    background_run(130);
    EXPECT_EQ(spoken(), expected);

    // Wrapping past the end of the ring, twice over.
    for (int round = 0; round < 3; ++round) {
        sim::clear_events();
        std::vector<uint8_t> keys;
        std::vector<std::string> again;
        for (int i = 0; i < 70; ++i) {
            keys.push_back(letters[(i + round) % 10]);
            keys.push_back(static_cast<uint8_t>(letters[(i + round) % 10] | 0x80));
            again.push_back(names[(i + round) % 10]);
        }
        sim::scan_codes(keys);
        background_run(75);
        EXPECT_EQ(spoken(), again) << "round " << round;
    }
}

TEST(KeyEchoWithoutKeyRoutine, QueuesNothingButStillClicks) {
    sim::Setup setup;
    setup.driver_key_routine = false;
    sim::power_on(setup);
    ASSERT_EQ(sim::start(""), sim::stayed_resident);
    sim::clear_events();
    key_echo.on = true;
    sim::type("abc");
    EXPECT_EQ(count_events(click), 6);
    background_run(6);
    EXPECT_TRUE(spoken().empty());
}

} // namespace
