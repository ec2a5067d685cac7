// The dictionary file: 250 records of 57 bytes, slot i at (i - 1) * 57, read
// and written only on the user's command.
#include "dictionary/dictionary.h"
#include "platform/platform.h"

namespace {

constexpr char dictionary_path[] = "\\quorvant.dic";
constexpr uint8_t read_write_access = 2;
constexpr uint16_t record_size = sizeof(DictionaryEntry);

uint32_t record_position(uint8_t slot) { return static_cast<uint32_t>(slot - 1) * record_size; }

} // namespace

void dictionary_save() {
    const int16_t handle = file_create(dictionary_path);
    if (handle < 0) return;
    for (uint16_t i = 1; i <= dictionary_capacity; ++i) {
        const uint8_t slot = static_cast<uint8_t>(i);
        file_seek(handle, record_position(slot));
        file_write(handle, &dictionary_slot(slot), record_size);
    }
    file_close(handle);
}

void dictionary_load() {
    dictionary_count = 0;
    const int16_t handle = file_open(dictionary_path, read_write_access);
    for (uint16_t i = 1; i <= dictionary_capacity; ++i) {
        const uint8_t slot = static_cast<uint8_t>(i);
        DictionaryEntry& entry = dictionary_slot(slot);
        if (handle >= 0) {
            file_seek(handle, record_position(slot));
            file_read(handle, &entry, record_size);
        }
        // A length beyond its field would make readers run into the next field.
        dictionary_fit_lengths(entry);
        if (!entry.word.empty()) dictionary_count = static_cast<uint8_t>(dictionary_count + 1);
    }
    if (handle >= 0) file_close(handle);
}
