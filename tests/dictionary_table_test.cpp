// The sorted word table: lookup, insert, delete, clear. These routines touch
// nothing outside the program, so they are called directly.
#include <gtest/gtest.h>

#include "support/speech_machine.h"

#include <string>
#include <vector>

#include "dictionary/dictionary.h"

namespace {

// Both text() temporaries live until the full call ends, so their raw() pointers stay valid for
// the whole insert. Nothing is returned: a caller that needs the outcome must look at
// dictionary_count or the slots. The default phonetic serves tests that compare words alone.
void insert(const std::string& word, const std::string& phonetic = "x") {
    dictionary_insert(text(word).raw(), text(phonetic).raw());
}

// Words 1..count in slot order, then checks every later slot is empty.
std::vector<std::string> words_in_use() {
    // Slots are numbered from 1, so the count is also the number of the last slot in use. Some
    // tests drop the result and call this for the empty-slot checks alone. Those use EXPECT
    // because gtest's ASSERT macros need a function returning void.
    std::vector<std::string> words;
    for (int i = 1; i <= dictionary_count; ++i) words.push_back(word_of(static_cast<uint8_t>(i)));
    for (int i = dictionary_count + 1; i <= dictionary_capacity; ++i) {
        EXPECT_EQ(dictionary_slot(static_cast<uint8_t>(i)).word.length, 0) << "slot " << i;
        EXPECT_EQ(dictionary_slot(static_cast<uint8_t>(i)).phonetic.length, 0) << "slot " << i;
    }
    return words;
}

// 250 distinct lower-case words in ascending order: "aaa", "aab", ...
std::string nth_word(int n) {
    // The number is written in base 26 with the last letter as the lowest digit, so a larger n
    // gives a later word. For n = 249 that is 249 % 26 = 15 (p), 249 / 26 = 9 (j) and 249 / 676 =
    // 0 (a): "ajp".
    std::string w = "aaa";
    w[2] = static_cast<char>('a' + n % 26);
    w[1] = static_cast<char>('a' + (n / 26) % 26);
    w[0] = static_cast<char>('a' + n / 676);
    return w;
}

// Word i ends up in slot i + 1 because nth_word ascends. Its phonetic text is the word with a p in
// front, so a test can tell whether the two stayed together.
void fill_table() {
    for (int i = 0; i < dictionary_capacity; ++i) insert(nth_word(i), "p" + nth_word(i));
}

class DictionaryTableTest : public ::testing::Test {
protected:
    // The table is global to the program, so without this a test would start with the entries of
    // the one before it.
    void SetUp() override { dictionary_clear(); }
};

TEST_F(DictionaryTableTest, LookupGivesSlotOrNumberOfSmallerWords) {
    // 99 fits no result expected here, so the check on index also proves that a miss writes it.
    uint8_t index = 99;
    EXPECT_FALSE(dictionary_lookup(text("apple").raw(), index));
    EXPECT_EQ(index, 0) << "empty table";

    // The words go in out of order, and the next check makes sure they were sorted before any slot
    // number is relied on.
    for (const char* w : {"dog", "cats", "apple", "cat"}) insert(w);
    ASSERT_EQ(words_in_use(), (std::vector<std::string>{"apple", "cat", "cats", "dog"}));

    struct Case {
        const char* key;
        bool found;
        uint8_t index;
    };
    // A hit gives the slot, a miss the count of smaller words. "catz" follows apple, cat and cats,
    // so it gives 3; "Cat" gives 0 because a capital C sorts before every lower-case letter.
    const Case cases[] = {
        {"apple", true, 1}, {"cat", true, 2},   {"cats", true, 3},   {"dog", true, 4},
        {"ca", false, 1},   {"zebra", false, 4}, {"", false, 0},     {"aardvark", false, 0},
        {"catz", false, 3}, {"dogs", false, 4},  {"Cat", false, 0},  {"catsup", false, 3},
    };
    for (const Case& c : cases) {
        index = 99;
        EXPECT_EQ(dictionary_lookup(text(c.key).raw(), index), c.found) << c.key;
        EXPECT_EQ(index, c.index) << c.key;
    }
}

TEST_F(DictionaryTableTest, UpperCaseSortsBeforeLowerCase) {
    for (const char* w : {"b", "a", "B", "A", "ab"}) insert(w);
    EXPECT_EQ(words_in_use(), (std::vector<std::string>{"A", "B", "a", "ab", "b"}));
}

// Each word is tried as a hit and, with an "a" added, as a miss just behind it: "aab" < "aaba" <
// "aac". Both give i + 1, once as the slot and once as the number of smaller words.
TEST_F(DictionaryTableTest, FullTableFindsEveryWordAndPlacesEveryMiss) {
    fill_table();
    ASSERT_EQ(dictionary_count, dictionary_capacity);
    for (int i = 0; i < dictionary_capacity; ++i) {
        uint8_t index = 0;
        ASSERT_TRUE(dictionary_lookup(text(nth_word(i)).raw(), index)) << nth_word(i);
        EXPECT_EQ(index, i + 1);
        EXPECT_EQ(phonetic_of(index), "p" + nth_word(i));
        // A key just after word i (a longer word beginning with it) is missed
        // with index = the number of words before it.
        EXPECT_FALSE(dictionary_lookup(text(nth_word(i) + "a").raw(), index));
        EXPECT_EQ(index, i + 1);
    }
    uint8_t index = 0;
    EXPECT_FALSE(dictionary_lookup(text("zzz").raw(), index));
    EXPECT_EQ(index, 250);
}

// Insert shortens a word to 20 characters but lookup does not shorten its key. A key of 21 q's is
// therefore missed although its first 20 characters equal the stored word.
TEST_F(DictionaryTableTest, KeyLongerThanAnyWordIsNeverFound) {
    const std::string twenty(20, 'q');
    insert(twenty);
    insert(twenty + "q");  // cut to its 20 characters: the same word again
    uint8_t index = 0;
    EXPECT_TRUE(dictionary_lookup(text(twenty).raw(), index));
    EXPECT_FALSE(dictionary_lookup(text(twenty + "q").raw(), index));
    EXPECT_FALSE(dictionary_lookup(text(std::string(255, 'q')).raw(), index));
}

TEST_F(DictionaryTableTest, InsertKeepsOrderAndLeavesNextSlotEmpty) {
    insert("cat", "kat");
    EXPECT_EQ(words_in_use(), std::vector<std::string>{"cat"});
    insert("apple", "apl");
    insert("bee", "bee");
    EXPECT_EQ(dictionary_count, 3);
    EXPECT_EQ(words_in_use(), (std::vector<std::string>{"apple", "bee", "cat"}));
    // The phonetic texts are checked apart from the words, since an insert in front must shift
    // both halves of an entry together.
    EXPECT_EQ(phonetic_of(1), "apl");
    EXPECT_EQ(phonetic_of(2), "bee");
    EXPECT_EQ(phonetic_of(3), "kat");
}

TEST_F(DictionaryTableTest, InsertCutsWordAndPhoneticToTheirFields) {
    insert(std::string(30, 'w'), std::string(60, 'P'));
    EXPECT_EQ(word_of(1), std::string(20, 'w'));
    EXPECT_EQ(phonetic_of(1), std::string(35, 'P'));
    // The empty length in slot 2 shows that the overlong texts did not run on into the next entry.
    EXPECT_EQ(dictionary_slot(2).word.length, 0);
}

TEST_F(DictionaryTableTest, InsertIntoFullTableChangesNothing) {
    fill_table();
    // "zzzz" belongs behind the last word and "a" before the first, so a shift at either end would
    // show in slot 1 or slot 250.
    insert("zzzz");
    insert("a");
    EXPECT_EQ(dictionary_count, dictionary_capacity);
    EXPECT_EQ(word_of(1), nth_word(0));
    EXPECT_EQ(word_of(250), nth_word(249));
}

TEST_F(DictionaryTableTest, DeleteClosesTheGapAndEmptiesTheLastSlot) {
    for (const char* w : {"apple", "bee", "cat"}) insert(w, std::string("p") + w);
    dictionary_delete(1);
    EXPECT_EQ(words_in_use(), (std::vector<std::string>{"bee", "cat"}));
    EXPECT_EQ(phonetic_of(1), "pbee");
    EXPECT_EQ(phonetic_of(2), "pcat");
    // Slot 2 is the last one in use here, so there is no gap to close, only a slot to empty.
    dictionary_delete(2);
    EXPECT_EQ(words_in_use(), std::vector<std::string>{"bee"});
    dictionary_delete(1);
    EXPECT_EQ(dictionary_count, 0);
    words_in_use();
}

// Slot 250 has no slot behind it to move down, so this covers the upper end of the closing-up
// step.
TEST_F(DictionaryTableTest, DeleteOfSlot250InFullTable) {
    fill_table();
    dictionary_delete(250);
    EXPECT_EQ(dictionary_count, 249);
    EXPECT_EQ(word_of(249), nth_word(248));
    words_in_use();
    // The freed slot takes the next insert.
    insert(nth_word(249));
    EXPECT_EQ(word_of(250), nth_word(249));
}

TEST_F(DictionaryTableTest, DeleteOutsideTheEntriesInUseChangesNothing) {
    for (const char* w : {"apple", "bee"}) insert(w);
    // With two entries in use, 0 lies before the first slot, 3 is the first unused one and 250 is
    // the last slot of the table.
    dictionary_delete(0);
    dictionary_delete(3);
    dictionary_delete(250);
    EXPECT_EQ(words_in_use(), (std::vector<std::string>{"apple", "bee"}));
}

TEST_F(DictionaryTableTest, ClearEmptiesEverySlot) {
    fill_table();
    dictionary_clear();
    EXPECT_EQ(dictionary_count, 0);
    words_in_use();
    uint8_t index = 7;
    EXPECT_FALSE(dictionary_lookup(text(nth_word(0)).raw(), index));
    EXPECT_EQ(index, 0);
}

} // namespace
