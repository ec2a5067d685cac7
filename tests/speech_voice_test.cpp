// Voice settings: stepping tone, pitch and speed, their labels and the spoken
// confirmation in the new voice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/sim/sim.h"
#include "speech/speech.h"
#include "support/machine.h"

namespace {

template <uint8_t N>
std::string as_string(const CountedString<N>& c) {
    return std::string(reinterpret_cast<const char*>(c.text), c.length);
}

// Each start powers on a fresh simulated PC, so no voice or label survives from an earlier step. A
// driver_vector of 0 is how the tests ask for a machine without a speech driver. The events are
// cleared last, so what is read later comes from the step alone.
void start(bool with_driver) {
    sim::Setup s;
    if (!with_driver) s.driver_vector = 0;
    pc_test::power_on_at_start_up(s);
    sim::clear_events();
}

std::string labels() {
    return as_string(speed_label) + ", " + as_string(pitch_label) + ", " + as_string(tone_label);
}

struct Step {
    const char* what;
    void (*prepare)();
    void (*operation)();
    std::string labels_after;
    std::string voice_after;  // tone, fourth, pitch, speed
    std::string confirmation;
};

// A prepare that sets only the value leaves the start's label standing, so the operation has to
// write the label anew: with pitch set to 3 the label goes from PIT=5 straight to PIT=4. In "1 5 4
// 5" the 4 is that pitch.
const Step steps[] = {
    {"pitch 9 wraps to 0", [] { VoiceSettings.pitch = 9; pitch_label.assign("PIT=9"); }, next_pitch,
     "SPE=5, PIT=0, TON=1", "1 5 0 5", "pitch=0"},
    {"pitch 3 to 4", [] { VoiceSettings.pitch = 3; }, next_pitch, "SPE=5, PIT=4, TON=1", "1 5 4 5",
     "pitch=4"},
    {"speed 5 to 6", [] {}, next_speed, "SPE=6, PIT=5, TON=1", "1 5 5 6", "speed=6"},
    {"speed 9 wraps to 0", [] { VoiceSettings.speed = 9; }, next_speed, "SPE=0, PIT=5, TON=1",
     "1 5 5 0", "speed=0"},
    {"tone 1 to 0", [] {}, toggle_tone, "SPE=5, PIT=5, TON=0", "0 5 5 5", "tone=0"},
    {"tone 0 to 1", [] { VoiceSettings.tone = 0; }, toggle_tone, "SPE=5, PIT=5, TON=1", "1 5 5 5",
     "tone=1"},
};

// Runs one step, checks what every step leaves (the new labels) and gives
// what reached the driver.
std::vector<std::string> run_step(const Step& s, bool driver) {
    start(driver);
    sim::run([&] {
        s.prepare();
        s.operation();
    });
    EXPECT_EQ(labels(), s.labels_after) << s.what;
    return sim::events();
}

TEST(VoiceSettings, EachStepSendsTheNewVoiceThenConfirmsInIt) {
    // The lists are compared whole: two voice events with the new values, then the say. A
    // confirmation that came before the voice, or any further event, fails the step.
    for (const Step& s : steps)
        EXPECT_EQ(run_step(s, true),
                  (std::vector<std::string>{"voice " + s.voice_after, "voice " + s.voice_after,
                                            "say \"" + s.confirmation + "\""}))
            << s.what;
}

TEST(VoiceSettings, WithoutDriverValuesAndLabelsStillChange) {
    for (const Step& s : steps) EXPECT_TRUE(run_step(s, false).empty()) << s.what;
}

TEST(VoiceSettings, ToggleTwiceComesBack) {
    start(true);
    sim::run(toggle_tone);
    EXPECT_EQ(VoiceSettings.tone, 0);
    EXPECT_EQ(as_string(tone_label), "TON=0");
    sim::run(toggle_tone);
    EXPECT_EQ(VoiceSettings.tone, 1);
    EXPECT_EQ(as_string(tone_label), "TON=1");
    // Events are not cleared between the two runs, so both confirmations stand here in order.
    EXPECT_EQ(sim::utterances(), (std::vector<std::string>{"tone=0", "tone=1"}));
}

TEST(VoiceSettings, TenPitchStepsGoRoundOnce) {
    start(true);
    std::vector<std::string> seen;
    // Ten steps from 5 pass 9 and 0 and end at 5, since the digits 0 to 9 make one round.
    for (int i = 0; i < 10; ++i) {
        sim::run(next_pitch);
        seen.push_back(as_string(pitch_label));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"PIT=6", "PIT=7", "PIT=8", "PIT=9", "PIT=0",
                                              "PIT=1", "PIT=2", "PIT=3", "PIT=4", "PIT=5"}));
    EXPECT_EQ(VoiceSettings.pitch, 5);
    EXPECT_EQ(VoiceSettings.speed, 5);
    EXPECT_EQ(VoiceSettings.tone, 1);
    EXPECT_EQ(VoiceSettings.fourth, 5);
}

TEST(VoiceSettings, ResetGivesTheStartValues) {
    start(true);
    // The steps first move pitch to 6, speed to 6 and tone to 0, so the reset has something to
    // undo in all three.
    sim::run([] {
        next_pitch();
        next_speed();
        toggle_tone();
        reset_voice_settings();
    });
    EXPECT_EQ(labels(), "SPE=5, PIT=5, TON=1");
    EXPECT_EQ(VoiceSettings.pitch, 5);
    EXPECT_EQ(VoiceSettings.speed, 5);
    EXPECT_EQ(VoiceSettings.tone, 1);
    EXPECT_EQ(VoiceSettings.fourth, 5);
}

TEST(VoiceSettings, ConfirmationIsSpokenLikeAnyText) {
    start(true);
    sim::run([] {
        CountedString<255> w{}, p{};
        w.assign("speed");
        p.assign("speeed");
        // The entry has to be in before next_speed, which speaks within the call. The word "speed"
        // of "speed=6" is then replaced by its phonetic text, while "=6" stays.
        dictionary_insert(w.raw(), p.raw());
        next_speed();
    });
    EXPECT_EQ(sim::utterances(), std::vector<std::string>{"<<~speeed>>=6"});
}

} // namespace
