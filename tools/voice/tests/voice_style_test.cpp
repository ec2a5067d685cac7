// How the user wants text spoken: capitals made audible (measured in the
// sound itself), the punctuation levels on running text, and the settings
// file with the options over it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "settings_file.h"
#include "speaker.h"
#include "speech_style.h"
#include "voice_fixture.h"

namespace voice {
namespace {

namespace fs = std::filesystem;
using Samples = std::vector<int16_t>;

TEST(VoicePunctuation, EachLevelNamesItsSymbolsInRunningText) {
    // Colons, commas and exclamation marks stay in the text even where their names are added: at
    // most, "Total:" becomes "Total colon:". The other symbols give way to their name or to a
    // space, so a@b turns into "a b" at none and "a at b" at some. Level all goes furthest and
    // splits don't into "don apostrophe t".
    const std::string sentence = "Total: $5 (about 10%) -- see a@b.com, don't wait!";
    struct Case {
        Punctuation level;
        const char* spoken;
    };
    const Case cases[] = {
        {Punctuation::none, "Total: 5 about 10 see a b.com, don't wait!"},
        {Punctuation::some, "Total: dollar 5 about 10 percent see a at b.com, don't wait!"},
        {Punctuation::most,
         "Total colon: dollar 5 left paren about 10 percent right paren dash see a at b.com, don't wait "
         "exclamation!"},
        {Punctuation::all,
         "Total colon: dollar 5 left paren about 10 percent right paren dash see a at b dot com comma, don "
         "apostrophe t wait exclamation!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(name_of(c.level));
        EXPECT_EQ(punctuate(sentence, c.level), c.spoken);
    }
}

TEST(VoicePunctuation, NumbersKeepTheirMarksAndARuleIsNamedOnce) {
    // A point or comma between digits belongs to the number and stays in place unnamed, while the
    // slash between two numbers is spoken at this level.
    EXPECT_EQ(punctuate("Pi is 3.14, or 1,000/318", Punctuation::some), "Pi is 3.14, or 1,000 slash 318");
    // A run of one symbol counts as a ruled line: ten equals signs give one word at some, and the
    // ten hyphens below shrink to one space at none.
    EXPECT_EQ(punctuate("==========", Punctuation::some), "equals");
    EXPECT_EQ(punctuate("Name ---------- Size", Punctuation::none), "Name Size");
    EXPECT_EQ(punctuate("Wait...", Punctuation::some), "Wait.");
}

TEST(VoicePunctuation, ACharacterAloneIsLeftToTheSynthesiserButAPauseMarkIsNamed) {
    for (Punctuation level : {Punctuation::none, Punctuation::all}) {
        for (const char* c : {"#", "(", "x"}) EXPECT_EQ(punctuate(c, level), c);
        EXPECT_EQ(punctuate(",", level), "comma");
        EXPECT_EQ(punctuate("?", level), "question");
    }
}

TEST(VoiceCapitals, OneCapitalLetterAloneOrAsSpellingNamesIt) {
    struct Case {
        const char* text;
        char letter;
    };
    const Case cases[] = {{"A", 'A'}, {"capital Q", 'Q'}, {"a", 0}, {"AB", 0}, {"capital", 0}, {"capital q", 0}, {"", 0}};
    for (const Case& c : cases) EXPECT_EQ(capital_letter(c.text), c.letter) << c.text;
}

// ---- the sound of a capital ----

Samples read_wav(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The samples are taken to start after a 44-byte header, which is skipped unread. A missing
    // file reads as no bytes and so ends here too, as an empty result and not an error.
    if (bytes.size() < 44) return {};
    Samples s((bytes.size() - 44) / 2);
    std::memcpy(s.data(), bytes.data() + 44, s.size() * 2);
    return s;
}

// The fundamental of the voiced part, by autocorrelation over 40 ms windows
// (lags for 60 to 400 Hz), as the median of the windows loud enough to count.
double pitch_hz(const Samples& s, int rate) {
    // At 22050 Hz the window is 882 samples and the lags run from 55 to 367; a best lag of 100
    // would mean 220.5 Hz.
    const size_t window = size_t(rate) * 40 / 1000;
    const size_t min_lag = size_t(rate) / 400, max_lag = size_t(rate) / 60;
    std::vector<double> found;
    // The longest lag reads up to max_lag samples past the window, so both must fit before the
    // end. Windows overlap by half, and a sound shorter than one window and lag gives no windows
    // at all.
    for (size_t start = 0; start + window + max_lag < s.size(); start += window / 2) {
        double energy = 0;
        for (size_t i = 0; i < window; ++i) energy += double(s[start + i]) * s[start + i];
        // 1e5 is a mean square, an amplitude of about 316 out of 32767: silence and faint tails
        // are left out.
        if (energy / double(window) < 1e5) continue;
        double best = 0;
        size_t best_lag = 0;
        for (size_t lag = min_lag; lag <= max_lag; ++lag) {
            double sum = 0;
            for (size_t i = 0; i < window; ++i) sum += double(s[start + i]) * s[start + i + lag];
            if (sum > best) {
                best = sum;
                best_lag = lag;
            }
        }
        // A lag counts only if the sound shifted by it still matches with over half the window's
        // energy, which hiss rarely does.
        if (best > 0.5 * energy && best_lag) found.push_back(double(rate) / double(best_lag));
    }
    if (found.empty()) return 0;
    std::sort(found.begin(), found.end());
    return found[found.size() / 2];
}

class VoiceCapitalSound : public testing::TestFolder {
protected:
    // The WAVs of the texts, spoken one by one in the style given.
    std::vector<Samples> spoken(const SpeechStyle& style, const std::vector<std::string>& texts) {
        // Each call gets a fresh folder and speaker, so the numbering of the files starts over and
        // two styles in one test cannot mix.
        const fs::path wavs = dir_ / ("wavs-" + std::to_string(++runs_));
        Speaker speaker;
        std::string note;
        SpeakerOptions options{SpeakerOptions::Output::wav, wavs.string(), false};
        EXPECT_TRUE(speaker.open(options, note)) << note;
        speaker.set_style(style);
        // The first synthesis of a process comes out a little different:
        // one utterance before the texts, not compared.
        speaker.say("x", Clock::now());
        for (const std::string& text : texts) speaker.say(text, Clock::now());
        speaker.wait_idle();
        speaker.close();
        std::vector<Samples> out;
        // 0001.wav is the warm-up utterance, so texts[0] is in 0002.wav and the last of four texts
        // in 0005.wav. A file that is not there adds an empty entry, which keeps the result in
        // step with the texts.
        for (size_t i = 2; i <= texts.size() + 1; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%04zu.wav", i);
            out.push_back(read_wav(wavs / name));
        }
        return out;
    }
    int runs_ = 0;
};

constexpr int kRate = 22050;

TEST_F(VoiceCapitalSound, ACapitalIsHigherThanItsSmallLetterOnlyWhenPitchIsChosen) {
    const std::vector<Samples> pitched = spoken({Capitals::pitch, Punctuation::some}, {"A", "a", "capital B", "b"});
    const std::vector<Samples> plain = spoken({Capitals::none, Punctuation::some}, {"A", "a"});
    const double capital = pitch_hz(pitched[0], kRate), small = pitch_hz(pitched[1], kRate);
    const double spelled = pitch_hz(pitched[2], kRate), small_b = pitch_hz(pitched[3], kRate);
    // A small letter with no pitch found would be 0, and any capital with a pitch would then pass
    // as higher.
    ASSERT_GT(small, 0);
    ASSERT_GT(small_b, 0);
    // A factor of 1.12 is about two semitones: against a small letter at 100 Hz the capital must
    // be above 112 Hz.
    EXPECT_GT(capital, small * 1.12) << capital << " Hz against " << small << " Hz";
    EXPECT_GT(spelled, small_b * 1.12) << spelled << " Hz against " << small_b << " Hz";
    // The control: with capitals unmarked the same two letters must lie within a tenth of each
    // other, so the rise above comes from the style and not from the letter's case.
    const double unmarked = pitch_hz(plain[0], kRate), unmarked_small = pitch_hz(plain[1], kRate);
    EXPECT_LT(std::abs(unmarked - unmarked_small), unmarked_small * 0.1) << unmarked << " Hz against " << unmarked_small;
}

// Spelling sends these as themselves; with no level naming symbols they
// are still spoken.
TEST_F(VoiceCapitalSound, SymbolsSpelledAloneAreSpokenAtLevelNone) {
    const std::vector<std::string> symbols = {"#", "%", "&", "*", "+", "=", "@", ",", "."};
    const std::vector<Samples> sounds = spoken({Capitals::none, Punctuation::none}, symbols);
    for (size_t i = 0; i < symbols.size(); ++i) EXPECT_GT(sounds[i].size(), size_t(kRate / 10)) << symbols[i];
}

TEST_F(VoiceCapitalSound, AWordOrABeepComesBeforeTheLetter) {
    const std::vector<Samples> none = spoken({Capitals::none, Punctuation::some}, {"A"});
    const std::vector<Samples> word = spoken({Capitals::word, Punctuation::some}, {"A"});
    const std::vector<Samples> beep = spoken({Capitals::beep, Punctuation::some}, {"A"});
    // The bare letter is the yardstick for both lengths below, so it must exist. The word has to
    // add more than 4410 samples, a fifth of a second.
    ASSERT_FALSE(none[0].empty());
    // "cap" takes a good part of a second; the beep 60 ms.
    EXPECT_GT(word[0].size(), none[0].size() + kRate / 5);
    EXPECT_NEAR(double(beep[0].size()), double(none[0].size() + kRate * 60 / 1000), kRate * 0.01);
    // The beep is the first thing heard: a 1500 Hz tone, 15 half-waves in 5 ms.
    int crossings = 0;
    for (size_t i = 1; i < size_t(kRate) * 5 / 1000 + 1; ++i)
        if ((beep[0][i - 1] < 0) != (beep[0][i] < 0)) ++crossings;
    EXPECT_NEAR(crossings, 15, 2);
}

// ---- the settings file ----

class VoiceSettingsFile : public testing::TestFolder {};

TEST_F(VoiceSettingsFile, WhatIsSavedIsReadBackAndALineNotUnderstoodIsReported) {
    const fs::path file = dir_ / "deep" / "voice.conf";
    VoicePreferences saved;
    saved.style = {Capitals::beep, Punctuation::all};
    saved.speech_dispatcher = true;
    std::string why;
    ASSERT_TRUE(write_settings(file, saved, why)) << why;
    // One key that is not understood and one known key with a bad value: both must be reported,
    // and the bad value must leave the beep read earlier in place.
    std::ofstream(file, std::ios::app) << "volume = 11\ncapitals = loud\n";
    VoicePreferences read;
    std::vector<std::string> problems;
    ASSERT_TRUE(read_settings(file, read, problems));
    EXPECT_EQ(read, saved);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("volume = 11"), std::string::npos) << problems[0];

    VoicePreferences untouched;
    problems.clear();
    // A file that is missing is no failure: the read succeeds, reports nothing and leaves the
    // defaults.
    EXPECT_TRUE(read_settings(dir_ / "missing.conf", untouched, problems));
    EXPECT_EQ(untouched, VoicePreferences());
    EXPECT_TRUE(problems.empty());
}

TEST_F(VoiceSettingsFile, AFailedSaveKeepsTheOldFile) {
    const fs::path file = dir_ / "voice.conf";
    std::string why;
    ASSERT_TRUE(write_settings(file, VoicePreferences(), why));
    fs::create_directory(dir_ / "voice.conf.new");  // the temporary cannot be made
    VoicePreferences other;
    other.style.capitals = Capitals::word;
    EXPECT_FALSE(write_settings(file, other, why));
    EXPECT_FALSE(why.empty());
    VoicePreferences read;
    std::vector<std::string> problems;
    ASSERT_TRUE(read_settings(file, read, problems));
    EXPECT_EQ(read, VoicePreferences());
}

// The program as a user runs it: a save, then a run whose options override.
std::string run_voice(const std::string& arguments) {
    std::string output;
    // Standard error is folded into the output so that the complaint about a bad option can be
    // checked as text; the exit status is not looked at.
    std::FILE* p = popen((std::string(QUORVANT_VOICE_PROGRAM) + " " + arguments + " 2>&1").c_str(), "r");
    if (!p) return "";
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, p)) output += buffer;
    pclose(p);
    return output;
}

TEST_F(VoiceSettingsFile, TheProgramSavesSettingsAndItsOptionsOverrideThem) {
    const std::string file = (dir_ / "voice.conf").string();
    run_voice("--settings " + file + " --capitals word --punctuation most --save-settings");
    EXPECT_EQ(run_voice("--settings " + file + " --show-settings"),
              "capitals = word\npunctuation = most\nspeech-dispatcher = no\nbraille = no\n");
    // Only punctuation is given, so capitals still comes from the file.
    EXPECT_EQ(run_voice("--settings " + file + " --punctuation none --show-settings"),
              "capitals = word\npunctuation = none\nspeech-dispatcher = no\nbraille = no\n");
    EXPECT_NE(run_voice("--capitals shout --show-settings").find("--capitals takes pitch, word, beep or none"),
              std::string::npos);
}

}  // namespace
}  // namespace voice
