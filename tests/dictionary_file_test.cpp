// The dictionary file: 250 records of 57 bytes in the root of the current drive.
#include <gtest/gtest.h>

#include "support/speech_machine.h"

#include <string>
#include <vector>

#include "dictionary/dictionary.h"
#include "platform/sim/sim.h"
#include "speech/speech.h"

namespace {

const std::string file_name = "quorvant.dic";
// 1 + 20 + 1 + 35 bytes, so the 250 records make a file of 14250.
constexpr size_t record = 57;

// One file record: length, 20 characters, length, 35 characters; the unused
// bytes filled with `filler` to show that readers ignore them.
std::string make_record(const std::string& word, const std::string& phonetic, char filler = '\0') {
    // The word may have at most 20 characters and the phonetic text at most 35. The second length
    // sits at 21, right behind the word field, so a longer word would run into it.
    std::string r(record, filler);
    r[0] = static_cast<char>(word.size());
    r.replace(1, word.size(), word);
    r[21] = static_cast<char>(phonetic.size());
    r.replace(22, phonetic.size(), phonetic);
    return r;
}

// Takes in every slot, counted or not, so a leftover in an unused slot also makes two tables
// differ. Slots are numbered from 1.
std::vector<std::pair<std::string, std::string>> table() {
    std::vector<std::pair<std::string, std::string>> t;
    for (int i = 1; i <= dictionary_capacity; ++i)
        t.emplace_back(word_of(static_cast<uint8_t>(i)), phonetic_of(static_cast<uint8_t>(i)));
    return t;
}

class DictionaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        power_on_speaking();
    }
    static void add(const std::string& word, const std::string& phonetic) {
        // Insertion keeps the table in alphabetical order, so a word's slot does not depend on
        // when it was added.
        sim::run([&] { dictionary_insert(text(word).raw(), text(phonetic).raw()); });
    }
    static void save() { sim::run(dictionary_save); }
    static void load() { sim::run(dictionary_load); }
};

TEST_F(DictionaryFileTest, SavesEveryRecordAtItsPlace) {
    add("dog", "dawg");
    add("apple", "apul");
    add(std::string(20, 'w'), std::string(35, 'P'));
    save();
    const std::string file = sim::read_file(file_name);
    ASSERT_EQ(file.size(), 14250u);
    // Record 1 starts at byte 0 and record 2 at byte 57.
    auto record_at = [&](int i) { return file.substr((i - 1) * record, record); };
    EXPECT_EQ(record_at(1)[0], 5);
    EXPECT_EQ(record_at(1).substr(1, 5), "apple");
    EXPECT_EQ(record_at(1)[21], 4);
    EXPECT_EQ(record_at(1).substr(22, 4), "apul");
    EXPECT_EQ(record_at(2)[0], 3);
    EXPECT_EQ(record_at(2).substr(1, 3), "dog");
    EXPECT_EQ(record_at(3), make_record(std::string(20, 'w'), std::string(35, 'P')));
    // Empty slots are written too, with both lengths zero, so the file has its full size whatever
    // the count.
    for (int i = 4; i <= 250; ++i) {
        EXPECT_EQ(record_at(i)[0], 0) << "record " << i;
        EXPECT_EQ(record_at(i)[21], 0) << "record " << i;
    }
    EXPECT_EQ(dictionary_count, 3) << "saving leaves the table alone";
}

TEST_F(DictionaryFileTest, RoundTripGivesTheSameTable) {
    for (const char* w : {"zebra", "cat", "cats", "apple", "hello"}) add(w, std::string("p") + w);
    const auto before = table();
    save();
    // Emptied first, as otherwise a load that did nothing would pass.
    sim::run(dictionary_clear);
    load();
    EXPECT_EQ(dictionary_count, 5);
    EXPECT_EQ(table(), before);
    uint8_t index = 0;
    sim::run([&] { EXPECT_TRUE(dictionary_lookup(text("cats").raw(), index)); });
    // The order is apple, cat, cats, hello, zebra. The lookup must go past "cat", which is only
    // the beginning of the word.
    EXPECT_EQ(index, 3);
}

TEST_F(DictionaryFileTest, SavedEmptyTableLoadsAsEmpty) {
    save();
    EXPECT_EQ(sim::read_file(file_name).size(), 14250u);
    // Added after saving, so the load has something to wipe out: the empty records of a full-size
    // file replace old entries.
    add("left", "over");
    load();
    EXPECT_EQ(dictionary_count, 0);
    EXPECT_EQ(word_of(1), "");
}

TEST_F(DictionaryFileTest, SaveReplacesALongerFile) {
    // Longer than the 14250 bytes of a dictionary file, so the size check shows that the old tail
    // is gone.
    sim::write_file(file_name, std::string(20000, 'x'));
    add("one", "wun");
    save();
    EXPECT_EQ(sim::read_file(file_name).size(), 14250u);
}

TEST_F(DictionaryFileTest, MissingFileChangesNothingAndSaysNothing) {
    add("apple", "apul");
    add("cat", "kat");
    const auto before = table();
    ASSERT_FALSE(sim::file_exists(file_name));
    sim::clear_events();
    load();
    EXPECT_EQ(dictionary_count, 2);
    EXPECT_EQ(table(), before);
    EXPECT_TRUE(sim::events().empty());
}

TEST_F(DictionaryFileTest, ShortFileReplacesOnlyTheRecordsItHolds) {
    // 100 records, every third one holding a word, bytes beyond lengths dirty.
    std::string file;
    int words = 0;
    for (int i = 1; i <= 100; ++i) {
        if (i % 3 == 0) {
            // Adding 1000 gives every word the same number of digits, which keeps alphabetical and
            // numerical order alike: w1003, w1006 and so on.
            file += make_record("w" + std::to_string(1000 + i), "ph", '#');
            ++words;
        } else {
            file += make_record("", "", '#');
        }
    }
    ASSERT_EQ(file.size(), 5700u);
    sim::write_file(file_name, file);
    load();
    // Every third of 100 records makes 33 words; the empty ones between them are not counted.
    EXPECT_EQ(dictionary_count, words);
    EXPECT_EQ(word_of(3), "w1003");
    EXPECT_EQ(phonetic_of(3), "ph");
    EXPECT_EQ(word_of(101), "");

    // Into a table with more entries: slots past the file keep their words and
    // are counted; a record cut short replaces only its leading bytes.
    sim::run(dictionary_clear);
    for (const char* w : {"a", "b", "c", "d", "e"}) add(w, std::string("old") + w);
    // The third record is cut to three bytes: length 1, the 'x' and one unused byte. Slot 3 thus
    // gets a new word and keeps the phonetic text "oldc".
    sim::write_file(file_name, make_record("new", "fresh") + make_record("", "") +
                                   make_record("x", "zz").substr(0, 3));
    load();
    EXPECT_EQ(word_of(1), "new");
    EXPECT_EQ(phonetic_of(1), "fresh");
    EXPECT_EQ(word_of(2), "");
    EXPECT_EQ(word_of(3), "x");
    EXPECT_EQ(phonetic_of(3), "oldc");
    EXPECT_EQ(word_of(4), "d");
    EXPECT_EQ(word_of(5), "e");
    // Slots 1, 3, 4 and 5 hold words. Slot 2 was replaced by an empty record, so the count drops
    // from 5 to 4.
    EXPECT_EQ(dictionary_count, 4);
}

TEST_F(DictionaryFileTest, OversizedLengthBytesAreCutToTheirFields) {
    std::string first = make_record(std::string(20, 'a'), std::string(35, 'b'), 'c');
    first[0] = static_cast<char>(200);
    first[21] = static_cast<char>(255);
    std::string second = make_record("hello", "hehlo");
    second[21] = static_cast<char>(36);
    sim::write_file(file_name, first + second);
    load();
    EXPECT_EQ(dictionary_count, 2);
    EXPECT_EQ(word_of(1), std::string(20, 'a'));
    EXPECT_EQ(phonetic_of(1), std::string(35, 'b'));
    EXPECT_EQ(dictionary_slot(2).phonetic.length, 35);

    // Speaking with them reads nothing past a record.
    sim::clear_events();
    sim::run([] { speak(counted("aaaaaaaaaaaaaaaaaaaa")); });
    EXPECT_EQ(sim::utterances(), std::vector<std::string>{"<<~" + std::string(35, 'b') + ">>"});
}

} // namespace
