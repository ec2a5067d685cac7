// The link to the speech driver: detection, the entry, the port hand-over, the
// three commands and the stack around each far call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sim/sim.h"
#include "speech/speech.h"

namespace {

const std::vector<uint8_t> signature = {0x3C, 0x0B, 0x3C, 0xFB};

// Shared by the tests, so each one assigns or clears it before speaking it.
constinit CountedString<255> message = {};

// A vector of 0 means that no simulated driver is installed.
sim::Setup with_driver_at(uint8_t vector) {
    sim::Setup s;
    s.driver_vector = vector;
    return s;
}

// Puts `bytes` at segment:0010 behind `vector` and records the AL of every
// far call that reaches segment:0014.
std::vector<int>* place_fake_driver(uint8_t vector, const std::vector<uint8_t>& bytes,
                                    uint16_t segment = 0x6000) {
    // One list serves all the fakes. Placing another one empties it, and pointers returned earlier
    // then show the new fake's calls.
    static std::vector<int> commands;
    commands.clear();
    sim::poke_bytes(segment, 0x0010, bytes);
    sim::set_vector_of(vector, FarPtr{0x0010, segment});
    // 0014h is 0010h plus the four signature bytes, the place where the link must enter.
    sim::install_routine_at(FarPtr{0x0014, segment},
                            [](Registers& r) { commands.push_back(low_byte(r.ax)); });
    return &commands;
}

// No test sends 99, so a field that driver_last_voice failed to fill would stand out.
struct LastVoice {
    uint16_t tone = 99, fourth = 99, pitch = 99, speed = 99;
    bool operator==(const LastVoice&) const = default;
};
LastVoice last_voice() {
    LastVoice v;
    sim::run([&] { driver_last_voice(v.tone, v.fourth, v.pitch, v.speed); });
    return v;
}
std::ostream& operator<<(std::ostream& out, const LastVoice& v) {
    return out << v.tone << ' ' << v.fourth << ' ' << v.pitch << ' ' << v.speed;
}

// Runs the detection inside the simulated machine and reports whether a driver was found. On
// success the link has by then also sent its init and first voice commands.
bool init_finds_driver() {
    bool present = false;
    sim::run([&] {
        speech_link_init();
        present = driver_present();
    });
    return present;
}

TEST(SpeechLink, FindsTheDriverOnlyAtCandidateVectors) {
    struct Case {
        uint8_t vector;
        bool found;
    };
    // The cases sit on the edges of the candidates: 60h and 67h are searched but 5Fh and 68h are
    // not; F1h and F7h are, F0h and F8h are not. F9h, FCh and FDh are accepted while their
    // neighbours FAh, FBh and FEh are refused.
    const Case cases[] = {
        {0x60, true},  {0x63, true},  {0x67, true},  {0xF1, true},  {0xF7, true},
        {0xF9, true},  {0xFC, true},  {0xFD, true},  {0x68, false}, {0x70, false},
        {0xF0, false}, {0xF8, false}, {0xFA, false}, {0xFB, false}, {0xFE, false},
        {0x5F, false},
    };
    for (const Case& c : cases) {
        sim::power_on(with_driver_at(c.vector));
        EXPECT_EQ(init_finds_driver(), c.found) << std::hex << int(c.vector);
        if (c.found)
            EXPECT_EQ(sim::events(), (std::vector<std::string>{"init", "voice 0 5 5 5"}))
                << std::hex << int(c.vector);
        else
            EXPECT_TRUE(sim::events().empty()) << std::hex << int(c.vector);
    }
}

TEST(SpeechLink, FirstCandidateWithTheSignatureWins) {
    // The simulated driver at FCh, a second handler with the signature at 61h:
    // 61h comes first, so only the handler there is called.
    sim::power_on(with_driver_at(0xFC));
    std::vector<int>* calls = place_fake_driver(0x61, signature);
    EXPECT_TRUE(init_finds_driver());
    // Command 1 is the init and 2 the first voice. The empty event log shows that the simulated
    // driver at FCh was not called.
    EXPECT_EQ(*calls, (std::vector<int>{1, 2}));
    EXPECT_TRUE(sim::events().empty());

    // And the other way round: the driver at 61h, the other handler at FCh.
    sim::power_on(with_driver_at(0x61));
    calls = place_fake_driver(0xFC, signature);
    EXPECT_TRUE(init_finds_driver());
    EXPECT_TRUE(calls->empty());
    EXPECT_EQ(sim::events(), (std::vector<std::string>{"init", "voice 0 5 5 5"}));
}

TEST(SpeechLink, EntryIsTheByteAfterTheSignature) {
    sim::power_on(with_driver_at(0));
    // Another segment than the usual 6000h, which shows that the entry is worked out from the
    // vector and not fixed.
    std::vector<int>* calls = place_fake_driver(0x62, signature, 0x1234);
    sim::run([] {
        speech_link_init();
        driver_set_voice(1, 5, 5, 5);
        message.assign("x");
        driver_say(message);
    });
    // The first 1 and 2 come from the detection, the second 2 from driver_set_voice and the 7 from
    // driver_say.
    EXPECT_EQ(*calls, (std::vector<int>{1, 2, 2, 7}));
}

TEST(SpeechLink, AlmostASignatureIsNoDriver) {
    // The first two have a wrong last byte, the third has the signature starting one byte too
    // late, and the fourth has a wrong third byte. All four bytes must match at the exact address
    // before anything is called.
    const std::vector<uint8_t> near_misses[] = {
        {0x3C, 0x0B, 0x3C, 0x00},
        {0x3C, 0x0B, 0x3C, 0xFA},
        {0x0B, 0x3C, 0xFB, 0x90},
        {0x3C, 0x0B, 0x00, 0xFB},
    };
    for (const auto& bytes : near_misses) {
        sim::power_on(with_driver_at(0));
        std::vector<int>* calls = place_fake_driver(0x60, bytes);
        EXPECT_FALSE(init_finds_driver()) << int(bytes[3]);
        EXPECT_TRUE(calls->empty());
    }
}

TEST(SpeechLink, HandsTheFirstPrinterPortToTheDriver) {
    for (uint16_t port : {uint16_t(0x3BC), uint16_t(0x278), uint16_t(0)}) {
        sim::Setup s;
        s.printer_port = port;
        sim::power_on(s);
        // BEEFh is none of the ports tried, so even for port 0 the comparison proves that the word
        // was written. Address 0:0198 is the offset half of vector 66h, as 66h * 4 = 198h.
        sim::poke16(0, 0x198, 0xBEEF);
        ASSERT_TRUE(init_finds_driver());
        EXPECT_EQ(sim::peek16(0, 0x198), port);
    }
    // Without a driver the word is left alone.
    sim::power_on(with_driver_at(0));
    sim::poke16(0, 0x198, 0xBEEF);
    EXPECT_FALSE(init_finds_driver());
    EXPECT_EQ(sim::peek16(0, 0x198), 0xBEEF);
}

TEST(SpeechLink, EveryCallLeavesTheStackAsItFoundIt) {
    for (bool pops : {false, true}) {
        sim::Setup s;
        s.driver_pops_arguments = pops;
        sim::power_on(s);
        std::vector<uint16_t> sp;
        sim::run([&] {
            // Read inside the run, before the first call, as the value the other three readings
            // must equal. A call that left one argument word behind would shift every reading
            // after it by 2.
            sp.push_back(sim::stack_pointer());
            speech_link_init();
            sp.push_back(sim::stack_pointer());
            driver_set_voice(1, 5, 3, 4);
            sp.push_back(sim::stack_pointer());
            message.assign("stack");
            driver_say(message);
            sp.push_back(sim::stack_pointer());
        });
        EXPECT_EQ(sp, std::vector<uint16_t>(4, sp[0])) << "driver pops arguments: " << pops;
        EXPECT_EQ(sim::events(), (std::vector<std::string>{"init", "voice 0 5 5 5",
                                                           "voice 1 5 3 4", "say \"stack\""}));
    }
}

TEST(SpeechLink, VoiceAndSayReachTheDriverAsGiven) {
    sim::power_on();
    ASSERT_TRUE(init_finds_driver());
    sim::clear_events();
    sim::run([] {
        driver_set_voice(1, 5, 9, 0);
        // An empty text is still sent, as the event say "" shows.
        message.clear();
        driver_say(message);
        // A control byte, a byte above 7Fh, a quote and a backslash must all arrive unchanged;
        // only the event log escapes them.
        message.assign("a\x07\xE3\"\\ b");
        driver_say(message);
        static constexpr auto fixed = counted("Out of screen review mode.");
        driver_say(fixed);
    });
    EXPECT_EQ(sim::events(),
              (std::vector<std::string>{"voice 1 5 9 0", "say \"\"",
                                        "say \"" + sim::escape("a\x07\xE3\"\\ b") + "\"",
                                        "say \"Out of screen review mode.\""}));
    EXPECT_EQ(last_voice(), (LastVoice{1, 5, 9, 0}));
}

TEST(SpeechLink, LastVoiceAfterInitIsTheFirstVoiceSent) {
    sim::power_on();
    ASSERT_TRUE(init_finds_driver());
    // Tone 0 is what the detection sent. Without a driver the tone reads 1, as the next test
    // expects.
    EXPECT_EQ(last_voice(), (LastVoice{0, 5, 5, 5}));
}

TEST(SpeechLink, SilentWithoutDriverAndLastVoiceStaysAtTheDefaults) {
    sim::power_on(with_driver_at(0));
    EXPECT_FALSE(init_finds_driver());
    sim::run([] {
        // With no driver this voice is not even remembered: the last check still gets 1 5 5 5, not
        // 0 1 2 3.
        driver_set_voice(0, 1, 2, 3);
        message.assign("nobody hears this");
        driver_say(message);
    });
    EXPECT_TRUE(sim::events().empty());
    EXPECT_EQ(last_voice(), (LastVoice{1, 5, 5, 5}));
}

TEST(SpeechLink, VoiceSettingsGoOutAndComeBackInDriverOrder) {
    sim::power_on();
    ASSERT_TRUE(init_finds_driver());
    sim::clear_events();
    sim::run([] {
        // The four values differ, so any swap would show. Stored as pitch 7, speed 2, tone 0,
        // fourth 5, they go out in the driver's order of tone, fourth, pitch, speed: "voice 0 5 7
        // 2".
        VoiceSettings = VoiceValues{7, 2, 0, 5};  // pitch, speed, tone, fourth
        send_voice_settings();
        // Overwrites the settings, so that the values checked below can only have come back
        // through take_back_voice.
        VoiceSettings = VoiceValues{1, 1, 1, 1};
        take_back_voice();
    });
    EXPECT_EQ(sim::events(), std::vector<std::string>{"voice 0 5 7 2"});
    EXPECT_EQ(VoiceSettings.pitch, 7);
    EXPECT_EQ(VoiceSettings.speed, 2);
    EXPECT_EQ(VoiceSettings.tone, 0);
    EXPECT_EQ(VoiceSettings.fourth, 5);
}

} // namespace

// A say that may be dropped goes with AH = 2; a 0 back in AX counts as a
// dropped text only from a driver whose init answered as ours does, and only
// for a text (an empty one only ends a group).
TEST(SpeechLink, OnlyOurDriversZeroCountsAsADroppedText) {
    struct Case {
        const char* name;
        uint16_t init_answer;
        const char* text;
        bool dropped;
    } cases[] = {
        {"ours, a text", 0x5156, "lost", true},
        {"ours, an empty text", 0x5156, "", false},
        {"another driver, a text", 0x0000, "lost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Setup setup;
        setup.driver_vector = 0;
        sim::power_on(setup);
        static uint16_t init_answer;
        static std::vector<uint16_t> says;
        init_answer = c.init_answer;
        says.clear();
        sim::poke_bytes(0x6000, 0x0010, signature);
        sim::set_vector_of(0x60, FarPtr{0x0010, 0x6000});
        sim::install_routine_at(FarPtr{0x0014, 0x6000}, [](Registers& r) {
            if (low_byte(r.ax) == 7) says.push_back(r.ax);
            r.ax = low_byte(r.ax) == 1 ? init_answer : 0;   // every say "dropped"
        });
        ASSERT_TRUE(init_finds_driver());
        bool dropped = false;
        sim::run([&] {
            message.assign(c.text);
            driver_may_drop = true;
            driver_say(message);
            driver_may_drop = false;
            driver_say(message);
            dropped = driver_dropped;
        });
        EXPECT_EQ(says, (std::vector<uint16_t>{0x0207, 0x0007}));
        EXPECT_EQ(dropped, c.dropped);
    }
}
