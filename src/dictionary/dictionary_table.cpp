// The pronunciation dictionary in memory: 250 slots kept in word order so that
// a lookup is a binary search.
#include "dictionary/dictionary.h"
#include "platform/platform.h"

constinit DictionaryEntry DictionaryTable[dictionary_capacity] = {};
constinit uint8_t dictionary_count = 0;

namespace {

constexpr uint8_t word_capacity = CountedString<20>::capacity;
constexpr uint8_t phonetic_capacity = CountedString<35>::capacity;

// Byte order over the shorter length; then the shorter word is the smaller.
int compare_words(const uint8_t* a, const uint8_t* b) {
    const uint8_t shorter = a[0] < b[0] ? a[0] : b[0];
    for (uint8_t i = 1; i <= shorter; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return a[0] == b[0] ? 0 : (a[0] < b[0] ? -1 : 1);
}

void copy_entry(DictionaryEntry& to, const DictionaryEntry& from) {
    uint8_t* d = reinterpret_cast<uint8_t*>(&to);
    const uint8_t* s = reinterpret_cast<const uint8_t*>(&from);
    for (uint8_t i = 0; i < sizeof(DictionaryEntry); ++i) d[i] = s[i];
}

void empty_entry(DictionaryEntry& entry) {
    entry.word.clear();
    entry.phonetic.clear();
}

// The entry being inserted, cut to its fields.
constinit DictionaryEntry incoming = {};

} // namespace

bool dictionary_lookup(const uint8_t* counted_key, uint8_t& index) {
    bool found = false;
    uint16_t low = 1;
    uint16_t high = dictionary_count;
    uint16_t mid = static_cast<uint16_t>((low + high) / 2);
    while (low <= high) {
        const int order = compare_words(dictionary_slot(static_cast<uint8_t>(mid)).word.raw(),
                                        counted_key);
        if (order < 0) {
            low = static_cast<uint16_t>(mid + 1);
        } else if (order == 0) {
            found = true;
            break;
        } else {
            high = static_cast<uint16_t>(mid - 1);
        }
        mid = static_cast<uint16_t>((low + high) / 2);
    }
    index = static_cast<uint8_t>(mid);
    return found;
}

void dictionary_insert(const uint8_t* counted_word, const uint8_t* counted_phonetic) {
    // A full table has no slot to give; the caller is meant to check first.
    if (dictionary_count >= dictionary_capacity) return;
    empty_entry(incoming);
    incoming.word.append_bytes(counted_word + 1, counted_word[0]);
    incoming.phonetic.append_bytes(counted_phonetic + 1, counted_phonetic[0]);
    dictionary_count = static_cast<uint8_t>(dictionary_count + 1);
    uint8_t i = static_cast<uint8_t>(dictionary_count - 1);
    while (i > 0 && compare_words(incoming.word.raw(), dictionary_slot(i).word.raw()) < 0) {
        copy_entry(dictionary_slot(static_cast<uint8_t>(i + 1)), dictionary_slot(i));
        --i;
    }
    copy_entry(dictionary_slot(static_cast<uint8_t>(i + 1)), incoming);
}

void dictionary_delete(uint8_t index) {
    // Only a slot in use can go; anything else would reach outside the table.
    if (index == 0 || index > dictionary_count) return;
    for (uint8_t i = index; i < dictionary_count; ++i)
        copy_entry(dictionary_slot(i), dictionary_slot(static_cast<uint8_t>(i + 1)));
    empty_entry(dictionary_slot(dictionary_count));
    dictionary_count = static_cast<uint8_t>(dictionary_count - 1);
}

STARTUP_ONLY void dictionary_clear() {
    for (DictionaryEntry& entry : DictionaryTable) empty_entry(entry);
    dictionary_count = 0;
}

void dictionary_fit_lengths(DictionaryEntry& entry) {
    if (entry.word.length > word_capacity) entry.word.length = word_capacity;
    if (entry.phonetic.length > phonetic_capacity) entry.phonetic.length = phonetic_capacity;
}
