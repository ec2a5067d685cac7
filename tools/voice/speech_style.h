// How the user wants the screen's text spoken, beyond the driver's voice
// values: how a capital letter spoken alone is made audible, and which
// symbols of running text are spoken by name. The driver's own names (what
// spelling sends) are never changed by either.
#pragma once

#include <string>
#include <string_view>

namespace voice {

enum class Capitals { pitch, word, beep, none };
enum class Punctuation { none, some, most, all };

struct SpeechStyle {
    Capitals capitals = Capitals::pitch;
    Punctuation punctuation = Punctuation::some;
    bool operator==(const SpeechStyle&) const = default;
};

// The names the options and the settings file use ("pitch", "some", ...).
const char* name_of(Capitals capitals);
const char* name_of(Punctuation punctuation);
bool parse(std::string_view name, Capitals& capitals);
bool parse(std::string_view name, Punctuation& punctuation);

// The letter when a prepared utterance is one capital letter alone ("A"), or
// as spelling names one ("capital A"); 0 otherwise.
char capital_letter(std::string_view utf8);

// Running text (an utterance of more than one character) with the symbols
// of the level spoken by name and the others left to shape the pause or
// dropped. A run of one symbol (a rule of dashes) is named once. A single
// character is left as it is at every level, but for the pause marks
// (. , : ; ! ?), which are named.
std::string punctuate(std::string_view utf8, Punctuation level);

}  // namespace voice
