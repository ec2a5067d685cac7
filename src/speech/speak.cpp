// Utterance preparation: every prepared text reaches the driver through here,
// cleaned, with runs of spaces collapsed and dictionary words replaced.
#include "dictionary/dictionary.h"
#include "speech/speech.h"

namespace {

// The folded (lower-case) letters of the current token, and the utterance
// being built. The caller's text is only read: a token's letters are taken
// straight from it, since cleaning leaves letters as they are and collapsing
// never removes one. A token longer than a dictionary word needs only to
// stay longer than one, so that it never matches.
constinit CountedString<CountedString<20>::capacity + 1> folded_word = {};
constinit CountedString<255> utterance = {};

constinit DictionaryEntry found_entry = {};

constexpr auto open_marker = counted("<<~");
constexpr auto close_marker = counted(">>");

bool is_upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(uint8_t c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }

// One token ends: `count` letters from `letters`, then `delimiter` (the
// cleaned character that ended it), or none when `delimiter` is 0.
void end_token(const uint8_t* letters, uint8_t count, uint8_t delimiter) {
    const DictionaryEntry* entry = nullptr;
    uint8_t index = 0;
    if (dictionary_count != 0 && dictionary_lookup(folded_word.raw(), index)) {
        found_entry = dictionary_slot(index);
        if (!found_entry.word.empty() && !found_entry.phonetic.empty()) entry = &found_entry;
    }
    const uint8_t delimiters = delimiter != 0 ? 1 : 0;
    const uint16_t token_length =
        entry ? static_cast<uint16_t>(open_marker.length + entry->phonetic.length + close_marker.length +
                                      delimiters)
              : static_cast<uint16_t>(count + delimiters);
    if (utterance.length + token_length > 255) {
        driver_say_own(utterance.raw());
        utterance.clear();
    }
    if (entry) {
        utterance.append(open_marker);
        utterance.append(entry->phonetic);
        utterance.append(close_marker);
    } else {
        utterance.append_bytes(letters, count);
    }
    if (delimiter != 0) utterance.append(delimiter);
    folded_word.clear();
}

} // namespace

void speak(const uint8_t* text, uint8_t length) {
    send_voice_settings();
    utterance.clear();
    folded_word.clear();
    uint8_t start = 0;    // the current token's first letter
    uint8_t kept = 0;     // the cleaned character put out last, 0 before the first
    for (uint8_t i = 0; i < length; ++i) {
        uint8_t c = text[i];
        if (c < 32 || c > 126) c = ' ';
        if (is_letter(c)) {
            folded_word.append(is_upper(c) ? static_cast<uint8_t>(c + 32) : c);
            kept = c;
            if (i + 1 < length) continue;
            end_token(text + start, static_cast<uint8_t>(i + 1 - start), 0);
        } else if (c != ' ' || kept != ' ') {
            // A space after a space is collapsed away; it ends no token, as
            // the space before it ended the last one.
            end_token(text + start, static_cast<uint8_t>(i - start), c);
            kept = c;
        }
        start = static_cast<uint8_t>(i + 1);
    }
    driver_say_own(utterance.raw());
}
