// The pronunciation table, heard through espeak-ng's own phonemes.
#include <espeak-ng/speak_lib.h>

#include <gtest/gtest.h>

#include <string>

#include "pronunciation.h"
#include "voice_map.h"

namespace voice {
namespace {

// Turns a text into the phonemes espeak-ng would speak, after pronounce, strip_markers and
// speakable have each had their turn, so that pronunciations can be compared as strings without
// audio. Silence comes back as an empty string. The tests use it to show that single characters
// are heard and that respelled names sound like the real words.
std::string phonemes(std::string_view cp437) {
    static const int started = espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 20, nullptr, espeakINITIALIZE_DONT_EXIT);
    EXPECT_GT(started, 0);
    espeak_SetVoiceByName("en");
    const std::string utf8 = speakable(strip_markers(pronounce(cp437, Backend::espeak_ng)));
    const void* at = utf8.c_str();
    std::string out;
    // Each call converts one part of the text and moves at past it, leaving it null at the end.
    while (at) {
        const char* piece = espeak_TextToPhonemes(&at, espeakCHARS_UTF8, 0);
        if (piece) out += piece;
    }
    return out.find_first_not_of(" _:") == std::string::npos ? "" : out;
}

TEST(VoicePronunciation, EveryCharacterSpellingSendsAsItselfIsSpoken) {
    // Spelling names the other printable characters ("period", "left brace").
    std::string alone = "\"#%&()*+=@^";
    for (char c = '0'; c <= '9'; ++c) alone += c;
    for (char c = 'a'; c <= 'z'; ++c) alone += c;
    for (char c : alone) EXPECT_NE(phonemes(std::string(1, c)), "") << "'" << c << "' makes no sound";
}

TEST(VoicePronunciation, NamesWrittenForAnotherSynthesiserSoundAsMeant) {
    struct Case {
        const char* sent;
        const char* meant;  // a text espeak-ng says as meant
    } cases[] = {
        {"ay", "A"},                  // key echo's letter A, not the letter I
        {"zeero", "zero"},
        {"semea coalan", "semicolon"},
        {"exclamaation", "exclamation"},
        {"tilday", "tilde"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(phonemes(c.sent), phonemes(c.meant)) << c.sent;
        // The added space keeps the table from matching, so this shows that the entry itself
        // changes the sound.
        EXPECT_NE(phonemes(c.sent), phonemes(std::string(c.sent) + " ")) << c.sent << ": matched only whole";
    }
}

TEST(VoicePronunciation, OnlyWholeUtterancesAreReplaced) {
    for (const char* text : {"say ay", "ay ay", "(x)", "zeero point", "Ay"})
        EXPECT_EQ(pronounce(text, Backend::espeak_ng), text);
}

}  // namespace
}  // namespace voice
