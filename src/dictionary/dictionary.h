// The pronunciation dictionary: the sorted word table, its file and its editor.
#pragma once
#include "core/counted_string.h"

struct DictionaryEntry {
    CountedString<20> word;
    CountedString<35> phonetic;
};
static_assert(sizeof(DictionaryEntry) == 57, "a dictionary record is 57 bytes");

constexpr uint8_t dictionary_capacity = 250;
// Slots 1 to 250 live at DictionaryTable[0] to [249]; use dictionary_slot(i).
extern DictionaryEntry DictionaryTable[dictionary_capacity];
extern uint8_t dictionary_count;
inline DictionaryEntry& dictionary_slot(uint8_t i) { return DictionaryTable[i - 1]; }

// Binary search; on success index is the matching slot.
bool dictionary_lookup(const uint8_t* counted_key, uint8_t& index);
void dictionary_insert(const uint8_t* counted_word, const uint8_t* counted_phonetic);
void dictionary_delete(uint8_t index);
void dictionary_clear();
// False when the file could not be written whole; it is then as it was.
bool dictionary_save();
void dictionary_load();
// Cuts a word or phonetic length byte that exceeds its field to the field.
void dictionary_fit_lengths(DictionaryEntry& entry);

// The editor's own screens, run from the main menu and from review mode.
void dictionary_menu();
