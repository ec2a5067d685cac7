// Fuzz target: any file as quorvant.dic, loaded over an empty or a filled
// table, then every word looked up, a text of the loaded words spoken and a
// word spelled. Checked: the load leaves every length inside its field and
// the count inside the table; a found word is where the lookup says.
#include <stdint.h>
#include <string.h>
#include <string>

#include "dictionary/dictionary.h"
#include "fuzz/harness.h"
#include "platform/sim/sim.h"
#include "speech/speech.h"

namespace {

fuzz::MachineClock clock_;

void fill_table() {
    dictionary_clear();
    const char* const words[][2] = {{"apple", "apul"}, {"cat", "kat"}, {"hello", "hehlo"}};
    for (const auto& pair : words) {
        CountedString<20> word{};
        CountedString<35> phonetic{};
        word.assign(pair[0]);
        phonetic.assign(pair[1]);
        dictionary_insert(word.raw(), phonetic.raw());
    }
}

void check_table() {
    if (dictionary_count > dictionary_capacity) fuzz::fail("count beyond the table");
    uint8_t filled = 0;
    for (uint16_t slot = 1; slot <= dictionary_capacity; ++slot) {
        const DictionaryEntry& entry = dictionary_slot(static_cast<uint8_t>(slot));
        if (entry.word.length > entry.word.capacity) fuzz::fail("word length beyond its field");
        if (entry.phonetic.length > entry.phonetic.capacity) fuzz::fail("phonetic length beyond its field");
        if (!entry.word.empty()) ++filled;
    }
    if (filled != dictionary_count) fuzz::fail("count is not the number of words");
}

void use_table() {
    // Every slot's word, found or not, and what was found must be that word.
    for (uint16_t slot = 1; slot <= dictionary_capacity; ++slot) {
        const DictionaryEntry& entry = dictionary_slot(static_cast<uint8_t>(slot));
        uint8_t index = 0;
        if (dictionary_lookup(entry.word.raw(), index)) {
            if (index < 1 || index > dictionary_count) fuzz::fail("found outside the counted slots");
            if (!dictionary_slot(index).word.equals(entry.word)) fuzz::fail("found another word");
        } else if (index > dictionary_count) {
            fuzz::fail("insertion point beyond the count");
        }
    }
    // A text of the loaded words, as long as a spoken line takes.
    CountedString<255> line{};
    for (uint16_t slot = 1; slot <= dictionary_capacity && line.length < 255; ++slot) {
        const DictionaryEntry& entry = dictionary_slot(static_cast<uint8_t>(slot));
        if (entry.word.empty()) continue;
        line.append(entry.word);
        line.append(' ');
    }
    speak(line);
    bool aborted = false;
    spell(dictionary_slot(1).word, aborted);
    spell(dictionary_slot(1).phonetic, aborted);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (clock_.fresh_machine_due()) {
        pc_test::power_on_at_start_up();
        clock_.powered_on();
    }
    sim::write_file("quorvant.dic", std::string(reinterpret_cast<const char*>(data), size));
    sim::clear_events();
    // Odd sizes load over a filled table: a short file keeps what it does not cover.
    const bool over_filled = size % 2 == 1;
    sim::run([over_filled] {
        if (over_filled) fill_table();
        else dictionary_clear();
        dictionary_load();
        check_table();
        use_table();
    });
    fuzz::expect_no_crash();
    clock_.check_threads();
    return 0;
}
