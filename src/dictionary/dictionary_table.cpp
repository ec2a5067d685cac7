// The pronunciation dictionary in memory: 250 slots kept in word order so that
// a lookup is a binary search.
#include "dictionary/dictionary.h"
#include "pc/platform.h"

constinit uint8_t dictionary_count = 0;

namespace {

constexpr uint16_t entry_size = sizeof(DictionaryEntry);
constexpr uint8_t word_capacity = CountedString<20>::capacity;
constexpr uint8_t phonetic_capacity = CountedString<35>::capacity;

// Byte order over the shorter length; then the shorter word is the smaller.
int compare_words(const uint8_t* a, const uint8_t* b) {
    const uint8_t shorter = a[0] < b[0] ? a[0] : b[0];
    for (uint8_t i = 1; i <= shorter; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return a[0] == b[0] ? 0 : (a[0] < b[0] ? -1 : 1);
}

// Slot 0 and slots past 250 lie outside the table: the layer cuts those
// moves to nothing.
uint16_t slot_offset(uint8_t i) { return i == 0 ? table_size(Table::dictionary) : static_cast<uint16_t>((i - 1) * entry_size); }

void empty_entry(DictionaryEntry& entry) {
    entry.word.clear();
    entry.phonetic.clear();
}

// The entry being inserted, cut to its fields; the word a lookup compares.
constinit DictionaryEntry incoming = {};
constinit CountedString<20> slot_word = {};

void empty_slot(uint8_t i) {
    empty_entry(incoming);
    dictionary_store(i, incoming);
}

// Slot i's word, read into slot_word.
const uint8_t* word_of_slot(uint8_t i) {
    slot_word.clear();
    table_read(Table::dictionary, slot_offset(i), &slot_word, sizeof slot_word);
    return slot_word.raw();
}

} // namespace

DictionaryEntry dictionary_slot(uint8_t i) {
    DictionaryEntry entry = {};
    table_read(Table::dictionary, slot_offset(i), &entry, entry_size);
    return entry;
}

void dictionary_store(uint8_t i, const DictionaryEntry& entry) {
    table_write(Table::dictionary, slot_offset(i), &entry, entry_size);
}

bool dictionary_lookup(const uint8_t* counted_key, uint8_t& index) {
    bool found = false;
    uint16_t low = 1;
    uint16_t high = dictionary_count;
    uint16_t mid = static_cast<uint16_t>((low + high) / 2);
    while (low <= high) {
        const int order = compare_words(word_of_slot(static_cast<uint8_t>(mid)), counted_key);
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
    // The words after the new one move up a slot, in one move.
    uint8_t i = static_cast<uint8_t>(dictionary_count - 1);
    while (i > 0 && compare_words(incoming.word.raw(), word_of_slot(i)) < 0) --i;
    const uint8_t after = static_cast<uint8_t>(dictionary_count - 1 - i);
    table_move(Table::dictionary, slot_offset(static_cast<uint8_t>(i + 2)),
               slot_offset(static_cast<uint8_t>(i + 1)), static_cast<uint16_t>(after * entry_size));
    dictionary_store(static_cast<uint8_t>(i + 1), incoming);
}

void dictionary_delete(uint8_t index) {
    // Only a slot in use can go; anything else would reach outside the table.
    if (index == 0 || index > dictionary_count) return;
    const uint8_t after = static_cast<uint8_t>(dictionary_count - index);
    table_move(Table::dictionary, slot_offset(index), slot_offset(static_cast<uint8_t>(index + 1)),
               static_cast<uint16_t>(after * entry_size));
    empty_slot(dictionary_count);
    dictionary_count = static_cast<uint8_t>(dictionary_count - 1);
}

STARTUP_ONLY void dictionary_clear() {
    for (uint16_t i = 1; i <= dictionary_capacity; ++i) empty_slot(static_cast<uint8_t>(i));
    dictionary_count = 0;
}

void dictionary_fit_lengths(DictionaryEntry& entry) {
    if (entry.word.length > word_capacity) entry.word.length = word_capacity;
    if (entry.phonetic.length > phonetic_capacity) entry.phonetic.length = phonetic_capacity;
}
