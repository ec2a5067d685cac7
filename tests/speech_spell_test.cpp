// Character names and spelling, with Esc stopping it between characters.
#include <gtest/gtest.h>

#include "support/speech_machine.h"

#include <functional>
#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/sim/sim.h"
#include "speech/speech.h"

namespace {

// Lives outside the tests so that a text put here in one sim::run is still there when a later one
// spells it.
constinit CountedString<255> spelled = {};

template <uint8_t N>
std::string as_string(const CountedString<N>& c) {
    return std::string(reinterpret_cast<const char*>(c.text), c.length);
}

// Clears first, so a buffer can be refilled. The size is cast to a byte: the text must fit the
// string's capacity, 255 at most.
template <uint8_t N>
void put(CountedString<N>& c, const std::string& s) {
    c.clear();
    c.append_bytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint8_t>(s.size()));
}

std::string name_of(uint8_t code) {
    CharacterName name{};
    character_name(code, name);
    return as_string(name);
}

// Keys straight into the BIOS keyboard buffer as (character, scan code).
void queue_keys(const std::vector<std::pair<uint8_t, uint8_t>>& keys) {
    // The BIOS keyboard buffer begins at 0040:001E and has 16 two-byte places, one of which stays
    // free. The tail is not wrapped here, so at most 15 keys may be given.
    uint16_t tail = 0x1E;
    for (const auto& [character, scan] : keys) {
        sim::poke8(0x40, tail, character);
        sim::poke8(0x40, static_cast<uint16_t>(tail + 1), scan);
        tail = static_cast<uint16_t>(tail + 2);
    }
    // Head at the first key and tail just past the last make the keys readable; equal values would
    // mean an empty buffer. Two keys fill 1E to 21 and leave the tail at 22. Keys that were
    // waiting before are dropped.
    sim::poke16(0x40, 0x1A, 0x1E);
    sim::poke16(0x40, 0x1C, tail);
}

class SpellTest : public ::testing::Test {
protected:
    void SetUp() override {
        power_on_speaking();
        sim::clear_events();
    }

    // Spells `text`; checks that the caller's text is as it was (names
    // pass through the dictionary, which must not reach back into it).
    // `aborted` comes in true so that a spell that never sets it shows.
    static std::vector<std::string> spell_text(const std::string& text, bool& aborted) {
        sim::clear_events();
        sim::run([&] {
            put(spelled, text);
            spell(spelled, aborted);
        });
        EXPECT_EQ(as_string(spelled), text);
        return sim::utterances();
    }
};

TEST(CharacterNames, NamesCapitalsNonAskeeAndPassThrough) {
    struct Case {
        uint8_t code;
        std::string name;
    };
    // Several codes sit right beside a named one to pin the edges: 170 before 171, 240 before 241,
    // 250 and 252 around 251. Of the control codes tried, 0 and 13 are given back as themselves,
    // the others are "non askee". The zero name is built with a count because a plain literal
    // would end at the zero.
    const Case cases[] = {
        {' ', "space"},        {'.', "period"},          {';', "semi coalon"},
        {'\\', "backslash"},   {'\'', "apostrophee"},    {'~', "tilday"},
        {'|', "bar"},          {'!', "exclamaation"},    {'?', "question mark"},
        {171, "one half"},     {172, "one quarter"},     {227, "pie"},
        {241, "plus or equal"}, {246, "divided by"},     {247, "approximately equal to"},
        {251, "square root"},  {253, "squared"},
        {'A', "capital A"},    {'Z', "capital Z"},       {'M', "capital M"},
        {1, "non askee"},      {7, "non askee"},         {12, "non askee"},
        {14, "non askee"},     {31, "non askee"},        {127, "non askee"},
        {128, "non askee"},    {170, "non askee"},       {240, "non askee"},
        {250, "non askee"},    {252, "non askee"},       {254, "non askee"},
        {255, "non askee"},
        {0, std::string(1, '\0')}, {13, "\r"},           {'"', "\""},
        {'#', "#"},            {'%', "%"},               {'&', "&"},
        {'(', "("},            {'+', "+"},               {'0', "0"},
        {'9', "9"},            {'=', "="},               {'@', "@"},
        {'^', "^"},            {'a', "a"},               {'z', "z"},
    };
    for (const Case& c : cases) EXPECT_EQ(name_of(c.code), c.name) << int(c.code);
}

TEST_F(SpellTest, OneUtterancePerCharacterThenAnEmptyOne) {
    struct Case {
        std::string text;
        std::vector<std::string> heard;
    };
    // Codes 0 and 13 are their own names, but speaking cleans them, so each is heard as a space.
    // The count 2 keeps the zero in the text. 0xF1 is 241, "plus or equal".
    const Case cases[] = {
        {"Ab1", {"capital A", "b", "1", ""}},
        {"", {""}},
        {std::string("\0\r", 2), {" ", " ", ""}},
        {"a b.", {"a", "space", "b", "period", ""}},
        {"\x07\xF1", {"non askee", "plus or equal", ""}},
    };
    for (const Case& c : cases) {
        bool aborted = true;
        EXPECT_EQ(spell_text(c.text, aborted), c.heard) << c.text;
        EXPECT_FALSE(aborted) << c.text;
    }
}

TEST_F(SpellTest, EveryCharacterOfAFullLine) {
    bool aborted = true;
    // 255 is the longest text a counted string holds, and the point where a one-byte index stepped
    // once more wraps to 0. With the closing empty utterance that makes 256.
    const auto heard = spell_text(std::string(255, 'q'), aborted);
    ASSERT_EQ(heard.size(), 256u);
    EXPECT_EQ(heard[254], "q");
    EXPECT_EQ(heard[255], "");
    EXPECT_FALSE(aborted);
}

struct KeyCase {
    const char* what;
    // Names for sim::press; left empty where the keys are written into the buffer as pairs.
    std::vector<std::string> keys;
    std::vector<std::string> heard;
    bool aborted;
};

// Spells "abcde" with keys typed beforehand; each key is read after a
// character has been spoken.
void spell_with_keys_waiting(const KeyCase& c, const std::function<void()>& type_keys) {
    sim::clear_events();
    bool aborted = !c.aborted;
    sim::run([] { put(spelled, "abcde"); });
    type_keys();
    sim::run([&] { spell(spelled, aborted); });
    EXPECT_EQ(sim::utterances(), c.heard) << c.what;
    EXPECT_EQ(aborted, c.aborted) << c.what;
    EXPECT_EQ(as_string(spelled), "abcde") << c.what;
    EXPECT_EQ(sim::keys_waiting(), 0) << c.what;
}

TEST_F(SpellTest, EscStopsAfterTheCharacterThatWasBeingSpoken) {
    // One key is read after each character. With x and Esc waiting, x is taken after "a" and Esc
    // after "b", so "c" is never said. Esc after "e" cuts nothing off but still reports an abort.
    // The empty utterance closes the spelling either way.
    const KeyCase cases[] = {
        {"Esc during the first", {"Esc"}, {"a", ""}, true},
        {"Esc during the second", {"x", "Esc"}, {"a", "b", ""}, true},
        {"Esc during the last", {"x", "y", "z", "Space", "Esc"}, {"a", "b", "c", "d", "e", ""}, true},
        {"other keys are lost", {"x", "Enter"}, {"a", "b", "c", "d", "e", ""}, false},
        {"one other key after each character", {"1", "2", "3", "4", "5"}, {"a", "b", "c", "d", "e", ""}, false},
    };
    for (const KeyCase& c : cases)
        spell_with_keys_waiting(c, [&] {
            for (const std::string& key : c.keys) sim::press(key);
        });
}

TEST_F(SpellTest, ExtendedKeyIsReadAsTwoCharacters) {
    // Written straight into the BIOS buffer: no key of the keyboard gives the
    // scan code 27 with character 0.
    struct Case {
        KeyCase expected;
        std::vector<std::pair<uint8_t, uint8_t>> keys;
    };
    // Character 0 and the scan code come from two separate reads: 0 after "a", then 27 after "b",
    // which is also the code of Esc and stops there. F1 gives 0 and 0x3B, neither of them 27, and
    // x is read after "c".
    const Case cases[] = {
        {{"scan code 27 stops", {}, {"a", "b", ""}, true}, {{0, 27}}},
        {{"F1 does not", {}, {"a", "b", "c", "d", "e", ""}, false}, {{0, 0x3B}, {'x', 0x2D}}},
    };
    for (const Case& c : cases) spell_with_keys_waiting(c.expected, [&] { queue_keys(c.keys); });
}

TEST_F(SpellTest, NamesPassThroughTheDictionary) {
    // The name of B is "capital B", so both entries apply to it, each word being looked up by
    // itself; b uses only the second word's entry.
    sim::run([] {
        CountedString<255> w{}, p{};
        put(w, "b");
        put(p, "bee");
        dictionary_insert(w.raw(), p.raw());
        put(w, "capital");
        put(p, "kapitl");
        dictionary_insert(w.raw(), p.raw());
    });
    bool aborted = true;
    EXPECT_EQ(spell_text("Bb", aborted),
              (std::vector<std::string>{"<<~kapitl>> <<~bee>>", "<<~bee>>", ""}));
}

} // namespace
