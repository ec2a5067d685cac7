// What the driver's voice values and texts become for the synthesiser.
#include <gtest/gtest.h>

#include <string>

#include "voice_map.h"

namespace voice {
namespace {

// Checks the pure functions between the wire and the synthesiser, without any sound. map_voice
// turns the driver's numbers into a pitch, a rate and a voice name, and the tests hold it to
// steady steps, clamped ends and a tone that changes the name alone. strip_markers and speakable
// turn the driver's bytes into UTF-8 text, and has_sound tells whether anything in it is left to
// say.
TEST(VoiceMap, DefaultIsTheSynthesisersOwnComfortableVoice) {
    EXPECT_EQ(map_voice(VoiceSettings{}), (EspeakVoice{50, 175, "en"}));
}

TEST(VoiceMap, EveryStepOfPitchAndSpeedIsASteadyAudibleStep) {
    for (uint16_t v = 1; v <= 9; ++v) {
        // v starts at 1 so that v - 1 stays in range. The casts are needed because braces refuse
        // to narrow an int.
        const EspeakVoice lower = map_voice({1, 5, uint16_t(v - 1), uint16_t(v - 1)});
        const EspeakVoice upper = map_voice({1, 5, v, v});
        EXPECT_GE(upper.pitch - lower.pitch, 6) << "pitch step to " << v;
        // Scaling both sides keeps the comparison in whole numbers: after a rate of 175 the next
        // must be at least 189.
        EXPECT_GE(upper.rate * 100, lower.rate * 108) << "speed step to " << v;  // 8 % or more faster
        EXPECT_STREQ(upper.name, lower.name);
    }
    EXPECT_GE(map_voice({1, 5, 0, 0}).pitch, 0);
    EXPECT_LE(map_voice({1, 5, 9, 9}).pitch, 100);
    EXPECT_LE(map_voice({1, 5, 9, 9}).rate, 450);  // espeak-ng's ceiling without its speed-up library
}

TEST(VoiceMap, ToneChoosesTheVoiceAndLeavesPitchAndSpeed) {
    const EspeakVoice one = map_voice({1, 5, 3, 7});
    const EspeakVoice zero = map_voice({0, 5, 3, 7});
    EXPECT_STRNE(one.name, zero.name);
    EXPECT_EQ(one.pitch, zero.pitch);
    EXPECT_EQ(one.rate, zero.rate);
}

TEST(VoiceMap, ValuesOutOfRangeCountAsTheNearestEnd) {
    // 12 and 65535 both count as 9, and a tone of 7 counts as 1.
    EXPECT_EQ(map_voice({1, 5, 12, 65535}), map_voice({1, 5, 9, 9}));
    EXPECT_EQ(map_voice({7, 5, 5, 5}), map_voice({1, 5, 5, 5}));
}

TEST(VoiceMap, PhoneticMarkersAreNotSpoken) {
    struct Case {
        const char* sent;
        const char* spoken;
    } cases[] = {
        {"<<~kyoo>>", "kyoo"},
        {"the <<~kyoo>> is long", "the kyoo is long"},
        {"<<~one>> and <<~two>>", "one and two"},
        {"<<~never closed", "never closed"},
        {"a >> b", "a >> b"},          // no replacement open: plain text
        {"a << b", "a << b"},
        {"<<~a >> b>>", "a  b>>"},     // the first >> closes
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(strip_markers(c.sent), c.spoken) << c.sent;
}

TEST(VoiceMap, CodePage437BecomesSpeakableUtf8) {
    struct Case {
        std::string cp437;
        std::string utf8;
    } cases[] = {
        {"Hello", "Hello"},
        {"caf\x82", "caf\xC3\xA9"},                // e acute
        {"\x9C" "5", "\xC2\xA3" "5"},              // pound sign
        {"\xE3r", "\xCF\x80r"},                    // pi
        {"a\tb\x01" "c", "a b c"},                 // control codes
        {"\xC9\xCD\xBB x \xB0\xDB", "    x   "},   // frames and shades draw, they do not speak
        {std::string("\x00\x7F", 2), "  "},
    };
    for (const Case& c : cases) EXPECT_EQ(speakable(c.cp437), c.utf8) << c.cp437;
    // Line-drawing characters become spaces, so a text made only of them has nothing to speak.
    EXPECT_FALSE(has_sound(speakable("\xC4\xC4\xC4   ")));
    EXPECT_FALSE(has_sound(""));
    EXPECT_TRUE(has_sound(speakable("  x ")));
}

}  // namespace
}  // namespace voice
