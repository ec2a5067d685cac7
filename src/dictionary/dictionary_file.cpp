// The dictionary file: 250 records of 57 bytes, slot i at (i - 1) * 57, read
// and written only on the user's command.
#include "dictionary/dictionary.h"
#include "pc/platform.h"

namespace {

constexpr char dictionary_path[] = "\\quorvant.dic";
// A save is written here first, beside the old file.
constexpr char new_path[] = "\\quorvant.new";
constexpr uint8_t read_only_access = 0;
constexpr uint16_t record_size = sizeof(DictionaryEntry);

// One record on its way between the table and the file (the file calls
// take the program's own data).
constinit DictionaryEntry record = {};

uint32_t record_position(uint8_t slot) { return static_cast<uint32_t>(slot - 1) * record_size; }

} // namespace

// The old file is replaced only by a new one that was written whole, so a
// full disk, a read-only file or a directory of that name leave it as it was.
bool dictionary_save() {
    const int16_t handle = file_create(new_path);
    if (handle < 0) return false;
    bool whole = true;
    for (uint16_t i = 1; i <= dictionary_capacity && whole; ++i) {
        const uint8_t slot = static_cast<uint8_t>(i);
        record = dictionary_slot(slot);
        file_seek(handle, record_position(slot));
        whole = file_write(handle, &record, record_size) == record_size;
    }
    whole = file_close(handle) && whole;
    if (!whole) {
        file_delete(new_path);
        return false;
    }
    if (file_rename(new_path, dictionary_path)) return true;
    if (!file_delete(dictionary_path)) {
        file_delete(new_path);
        return false;
    }
    // Should this still fail, the saved table stays under the new name.
    return file_rename(new_path, dictionary_path);
}

void dictionary_load() {
    dictionary_count = 0;
    const int16_t handle = file_open(dictionary_path, read_only_access);
    for (uint16_t i = 1; i <= dictionary_capacity; ++i) {
        const uint8_t slot = static_cast<uint8_t>(i);
        record = dictionary_slot(slot);
        if (handle >= 0) {
            file_seek(handle, record_position(slot));
            file_read(handle, &record, record_size);
        }
        // A length beyond its field would make readers run into the next field.
        dictionary_fit_lengths(record);
        dictionary_store(slot, record);
        if (!record.word.empty()) dictionary_count = static_cast<uint8_t>(dictionary_count + 1);
    }
    if (handle >= 0) file_close(handle);
}
