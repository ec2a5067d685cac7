// Utterance preparation: every prepared text reaches the driver through here,
// cleaned, with runs of spaces collapsed and dictionary words replaced.
#include "dictionary/dictionary.h"
#include "speech/caller_line.h"
#include "speech/speech.h"

constinit CountedString<255> SpeechLine = {};
constinit CountedString<255> caller_line = {};

namespace {

// The folded (lower-case) letters of the current token, and the utterance
// being built. The token's raw characters are read straight from the
// SpeechLine, which is not touched until the pass is over. A token longer
// than a dictionary word needs only to stay longer than one, so that it
// never matches.
constinit CountedString<CountedString<20>::capacity + 1> folded_word = {};
constinit CountedString<255> output_text = {};

constinit DictionaryEntry found_entry = {};

constexpr auto open_marker = counted("<<~");
constexpr auto close_marker = counted(">>");

bool is_upper(uint8_t c) { return c >= 'A' && c <= 'Z'; }
bool is_letter(uint8_t c) { return is_upper(c) || (c >= 'a' && c <= 'z'); }

void clean_and_collapse() {
    uint8_t* text = SpeechLine.text;
    uint8_t kept = 0;
    for (uint8_t i = 0; i < SpeechLine.length; ++i) {
        uint8_t c = text[i];
        if (c < 32 || c > 126) c = ' ';
        if (c == ' ' && kept > 0 && text[kept - 1] == ' ') continue;
        text[kept++] = c;
    }
    SpeechLine.length = kept;
}

// One token ends: text[start] up to text[end] (inclusive), the last of them the
// delimiter unless `has_delimiter` is false.
void end_token(uint8_t start, uint8_t end, bool has_delimiter) {
    const uint8_t* raw = SpeechLine.text + start;
    const uint8_t raw_length = static_cast<uint8_t>(end - start + 1);
    uint8_t index = 0;
    const DictionaryEntry* entry = nullptr;
    if (dictionary_lookup(folded_word.raw(), index)) {
        found_entry = dictionary_slot(index);
        if (!found_entry.word.empty() && !found_entry.phonetic.empty()) entry = &found_entry;
    }
    const uint16_t token_length =
        entry ? static_cast<uint16_t>(open_marker.length + entry->phonetic.length +
                                      close_marker.length + (has_delimiter ? 1 : 0))
              : raw_length;
    if (output_text.length + token_length > 255) {
        driver_say(output_text);
        output_text.clear();
    }
    if (entry) {
        output_text.append(open_marker);
        output_text.append(entry->phonetic);
        output_text.append(close_marker);
        if (has_delimiter) output_text.append(raw[raw_length - 1]);
    } else {
        output_text.append_bytes(raw, raw_length);
    }
    folded_word.clear();
}

void dictionary_pass() {
    folded_word.clear();
    output_text.clear();
    const uint8_t length = SpeechLine.length;
    uint8_t start = 0;
    for (uint8_t i = 0; i < length; ++i) {
        uint8_t c = SpeechLine.text[i];
        if (is_letter(c)) {
            if (is_upper(c)) c = static_cast<uint8_t>(c + 32);
            folded_word.append(c);
            if (i + 1 < length) continue;
            end_token(start, i, false);
        } else {
            end_token(start, i, true);
        }
        start = static_cast<uint8_t>(i + 1);
    }
    SpeechLine.assign(output_text);
    driver_say(SpeechLine);
}

} // namespace

void speak() {
    send_voice_settings();
    clean_and_collapse();
    if (dictionary_count != 0) {
        dictionary_pass();
        return;
    }
    // The driver is handed the SpeechLine itself; what it holds afterwards is
    // put back from a copy.
    output_text.assign(SpeechLine);
    driver_say(SpeechLine);
    SpeechLine.assign(output_text);
}
