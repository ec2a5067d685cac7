// The pronunciation dictionary: the sorted word table and its file (its
// editor is one of the menus, menus.h).
#pragma once
#include "base/counted_string.h"
#include "pc/table.h"

struct DictionaryEntry {
    CountedString<20> word;
    CountedString<35> phonetic;
};
static_assert(sizeof(DictionaryEntry) == 57, "a dictionary record is 57 bytes");

constexpr uint8_t dictionary_capacity = 250;
// The DictionaryTable: slots 1 to 250 in the dictionary table of the table
// layer, slot i at (i - 1) * 57, the same layout as the file.
static_assert(table_size(Table::dictionary) == dictionary_capacity * sizeof(DictionaryEntry));
extern uint8_t dictionary_count;
// A copy of slot i (1 to 250; any other slot reads as empty), and a slot's
// new contents.
DictionaryEntry dictionary_slot(uint8_t i);
void dictionary_store(uint8_t i, const DictionaryEntry& entry);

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
