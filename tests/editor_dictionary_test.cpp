// The dictionary editor, driven by keys: its menu, adding, deleting, viewing,
// saving and loading, and the three spoken refusals.
#include "pc_fixture.h"

#include <cstring>
#include <filesystem>

using namespace pc_test;

namespace {

// The stored length decides how much is read, so leftover characters behind a shorter word do not
// show up in the result.
std::string word_of(uint8_t slot) {
    const DictionaryEntry& e = dictionary_slot(slot);
    return std::string(reinterpret_cast<const char*>(e.word.text), e.word.length);
}
std::string phonetic_of(uint8_t slot) {
    const DictionaryEntry& e = dictionary_slot(slot);
    return std::string(reinterpret_cast<const char*>(e.phonetic.text), e.phonetic.length);
}

// Two-letter words aa, ab, ... in order, each with an upper-case phonetic text.
void fill_table(int count) {
    for (int i = 0; i < count; ++i) {
        const std::string word{char('a' + i / 26), char('a' + i % 26)};
        DictionaryEntry e = {};
        e.word.assign(word.c_str());
        e.phonetic.assign(("P" + word).c_str());
        dictionary_store(static_cast<uint8_t>(i + 1), e);
    }
    dictionary_count = static_cast<uint8_t>(count);
}

// Tests start the editor with open(), after which it waits for a key, and every press drives it on
// to its next wait. The helpers assume that the editor is waiting on its menu when they are
// called.
class EditorMenu : public AtStartUp {
protected:
    void open() { begin([] { dictionary_menu(); }); }
    // Use words shorter than 20 letters and phonetic texts shorter than 35. A full field ends
    // itself, and the Enter sent here would then act on whatever comes next.
    void add(const std::string& word, const std::string& phonetic) {
        sim::press("1");
        sim::type(word);
        sim::press("Enter");
        sim::type(phonetic);
        sim::press("Enter");
    }
    // The entry viewer puts its own key line on row 25, so the exact text there tells the menu
    // from the viewer.
    bool on_menu() { return row_text(25) == "<ESC>-LEAVE DICTIONARY PROCEDURE."; }
};

TEST_F(EditorMenu, MenuScreen) {
    // No menu line uses row 5, so only a cleared screen can remove this text.
    sim::put_text(5, 10, "what the caller left");
    open();
    EXPECT_TRUE(row_blank(5)) << "the editor starts on a clear screen";
    const std::vector<std::pair<uint8_t, std::string>> rows = {
        {1, "DICTIONARY MENU OPTIONS."},
        {9, "1-ADD WORD TO DICTIONARY."},
        {10, "2-DELETE WORD FROM DICTIONARY."},
        {11, "3-VIEW DICTIONARY ENTRIES."},
        {12, "4-SAVE DICTIONARY."},
        {13, "5-LOAD DICTIONARY."},
        {24, "TOTAL # OF WORDS IN DICTIONARY=0"},
        {25, "<ESC>-LEAVE DICTIONARY PROCEDURE."},
    };
    for (const auto& [row, text] : rows) {
        EXPECT_EQ(row_text(row), text) << "row " << int(row);
        EXPECT_TRUE(row_in_attribute(row, row == 1 ? heading_attribute : text_attribute)) << "row " << int(row);
    }
    // The heading's padding is part of it.
    EXPECT_EQ(sim::attribute_at(1, static_cast<uint8_t>(sim::screen_row(1).find('D'))), heading_attribute);
    // Esc on the menu ends the routine itself, and it must leave all 25 rows blank for its caller.
    sim::press("Esc");
    ASSERT_TRUE(finished());
    for (uint8_t r = 1; r <= 25; ++r) EXPECT_TRUE(row_blank(r)) << "row " << int(r);
}

TEST_F(EditorMenu, AddsAWord) {
    open();
    sim::press("1");
    EXPECT_EQ(row_text(1), "ADD WORD TO DICTIONARY.");
    EXPECT_TRUE(row_in_attribute(1, heading_attribute));
    // Reading 39 columns stops just short of the phonetic heading, which begins in column 40 of
    // the same row.
    EXPECT_EQ(text_from(5, 1, 39), "WORD");
    EXPECT_EQ(text_from(5, 40), "PHONETIC DEFINITION");
    sim::type("cat");
    EXPECT_EQ(text_from(6, 1, 39), "cat");
    sim::press("Enter");
    // Enter in the word field does not move down a line: the cursor jumps to column 40 of the same
    // row, where the phonetic text is typed.
    uint8_t column, row;
    sim::cursor(column, row);
    EXPECT_EQ(column, 40);
    EXPECT_EQ(row, 6);
    sim::type("Kat");
    sim::press("Enter");
    ASSERT_EQ(dictionary_count, 1);
    EXPECT_EQ(word_of(1), "cat");
    EXPECT_EQ(phonetic_of(1), "Kat");
    EXPECT_TRUE(on_menu());
    EXPECT_EQ(row_text(24), "TOTAL # OF WORDS IN DICTIONARY=1");
    EXPECT_TRUE(row_blank(6)) << "the add screen is cleared after the entry";
    EXPECT_TRUE(sim::utterances().empty());
}

TEST_F(EditorMenu, FieldsTakeOnlyTheirLetters) {
    open();
    sim::press("1");
    // Upper case, digits and spaces are not part of a word.
    for (const char* key : {"c", "A", "t", "1", "Space", "s", "'", "-"}) sim::press(key);
    sim::press("Enter");
    // K is taken, 9 and Space are dropped, a is typed and erased again, and e follows. Up arrives
    // as a zero and then scan code 48h, the letter H, and the full stop is dropped: "KeH".
    for (const char* key : {"K", "9", "Space", "a", "Backspace", "e", "Up", "."}) sim::press(key);
    sim::press("Enter");
    ASSERT_EQ(dictionary_count, 1);
    EXPECT_EQ(word_of(1), "cts");
    EXPECT_EQ(phonetic_of(1), "KeH") << "the Up arrow's scan code is an H";
}

TEST_F(EditorMenu, FullFieldsEndThemselves) {
    open();
    sim::press("1");
    // The twentieth letter ends the word field without Enter, so the u lands in column 40 and
    // leaves the cursor in column 41.
    sim::type("abcdefghijklmnopqrstu"); // 21 letters: the last one is the phonetic's first
    uint8_t column, row;
    sim::cursor(column, row);
    EXPECT_EQ(column, 41);
    // The u and these 34 letters make 35, which fills the phonetic field and stores the entry
    // without Enter.
    sim::type("BCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi"); // 34 more: 35 in all
    ASSERT_EQ(dictionary_count, 1);
    EXPECT_EQ(word_of(1), "abcdefghijklmnopqrst");
    EXPECT_EQ(phonetic_of(1), "uBCDEFGHIJKLMNOPQRSTUVWXYZabcdefghi");
    EXPECT_TRUE(on_menu());
    sim::press("1");
    EXPECT_EQ(row_text(1), "ADD WORD TO DICTIONARY.") << "the next key is a menu key again";
}

// An addition counts only once the phonetic field has ended normally. Esc in either field, or
// Enter on an empty word, returns to the menu with nothing stored, and none of these ways out is
// spoken.
TEST_F(EditorMenu, AbandonedAndEmptyAdditions) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int count;
    };
    const std::vector<Case> cases = {
        {"Enter on an empty word", {"1", "Enter"}, 0},
        {"Esc in the word field", {"1", "d", "o", "Esc"}, 0},
        {"Esc in the phonetic field", {"1", "d", "o", "g", "Enter", "D", "Esc"}, 0},
        {"an empty phonetic text", {"1", "d", "o", "g", "Enter", "Enter"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh machine, so the expected counts do not add up from case to case.
        power_on();
        open();
        press_all(c.keys);
        EXPECT_EQ(dictionary_count, c.count);
        EXPECT_TRUE(on_menu());
        EXPECT_EQ(row_text(24), "TOTAL # OF WORDS IN DICTIONARY=" + std::to_string(c.count));
        EXPECT_TRUE(sim::utterances().empty());
        EXPECT_FALSE(finished());
    }
    // This reads the table that the last case left behind, so the case with the empty phonetic
    // text must stay at the end of the list.
    EXPECT_EQ(word_of(1), "dog");
    EXPECT_EQ(phonetic_of(1), "");
}

TEST_F(EditorMenu, FullTableAsksForNothing) {
    fill_table(250);
    open();
    sim::press("1");
    // The refusal is 16 characters long, and reading just that many leaves out whatever else
    // stands on row 1.
    EXPECT_EQ(text_from(1, 1, 16), "Dictionary Full!");
    EXPECT_TRUE(on_menu()) << "back to the menu at once";
    EXPECT_EQ(sim::utterances(), std::vector<std::string>{"Dictionary Full!"});
    // No word field is open, so these keys reach the menu. The unchanged count and last slot show
    // that they were not taken as a new entry.
    sim::type("zz");
    sim::press("Enter");
    EXPECT_EQ(dictionary_count, 250);
    EXPECT_EQ(word_of(250), "jp");
}

TEST_F(EditorMenu, DuplicateIsRefusedAndSpokenThroughTheDictionary) {
    open();
    // The word added is one that the refusal itself contains. When the refusal is spoken, "entry"
    // is looked up like any other word and replaced by its phonetic text, while the screen shows
    // the plain sentence.
    add("entry", "ENTREE");
    // Clearing the events here means that the utterances compared below come from the second
    // attempt alone.
    sim::clear_events();
    sim::press("1");
    sim::type("entry");
    sim::press("Enter");
    EXPECT_EQ(text_from(7, 1), "This entry is already in the dictionary!");
    EXPECT_EQ(sim::utterances(), std::vector<std::string>{"This <<~ENTREE>> is already in the dictionary!"});
    EXPECT_TRUE(on_menu()) << "no phonetic text is asked for";
    EXPECT_EQ(text_from(7, 1), "This entry is already in the dictionary!") << "the menu is drawn over it";
    EXPECT_EQ(dictionary_count, 1);
    EXPECT_EQ(phonetic_of(1), "ENTREE");
}

TEST_F(EditorMenu, DeletesAWord) {
    fill_table(3);
    open();
    sim::press("2");
    EXPECT_EQ(row_text(1), "DELETE WORD FROM DICTIONARY.");
    EXPECT_EQ(text_from(5, 1), "WORD");
    sim::type("ab");
    sim::press("Enter");
    // Enter deletes at once, without asking again. The three words were aa, ab and ac, so ac moves
    // from slot 3 down to slot 2.
    ASSERT_EQ(dictionary_count, 2);
    EXPECT_EQ(word_of(1), "aa");
    EXPECT_EQ(word_of(2), "ac");
    EXPECT_EQ(text_from(6, 1), "ab") << "the screen is not cleared after a delete";
    EXPECT_TRUE(on_menu());
    EXPECT_TRUE(sim::utterances().empty());
}

TEST_F(EditorMenu, DeletingWhatIsNotThere) {
    // An empty word is refused in the same way as an unknown one: Enter alone does not cancel
    // quietly here, unlike in the add screen.
    for (const std::string& typed : {std::string("zebra"), std::string()}) {
        SCOPED_TRACE("word '" + typed + "'");
        power_on();
        fill_table(3);
        open();
        sim::press("2");
        sim::type(typed);
        sim::press("Enter");
        EXPECT_EQ(text_from(7, 1), "Not in dictionary to delete!");
        EXPECT_EQ(sim::utterances(), std::vector<std::string>{"Not in dictionary to delete!"});
        EXPECT_EQ(dictionary_count, 3);
        EXPECT_TRUE(on_menu());
    }
}

// page() reads the screen and entries() works out what should be there. Both build the same
// "number|word|phonetic" strings, so whole pages can be compared directly.
class EditorView : public EditorMenu {
protected:
    // The entries a page shows: (number, word, phonetic) per non-blank row 3..23.
    std::vector<std::string> page() {
        std::vector<std::string> out;
        // Rows 3 to 23 make 21 entries to a page. Blank rows are skipped, so an empty list means
        // that no entry is shown.
        for (uint8_t row = 3; row <= 23; ++row) {
            if (row_blank(row)) continue;
            // The number takes columns 1 to 5, the word 6 to 39, and the phonetic text starts at
            // 40.
            out.push_back(text_from(row, 1, 5) + "|" + text_from(row, 6, 34) + "|" + text_from(row, 40));
        }
        return out;
    }
    // Follows the pattern of fill_table but counts from 1, hence the i - 1. Entry 30 has 29 / 26 =
    // 1 (b) and 29 % 26 = 3 (d), giving "30|bd|Pbd".
    static std::vector<std::string> entries(int first, int last) {
        std::vector<std::string> out;
        for (int i = first; i <= last; ++i) {
            const std::string word{char('a' + (i - 1) / 26), char('a' + (i - 1) % 26)};
            out.push_back(std::to_string(i) + "|" + word + "|P" + word);
        }
        return out;
    }
};

TEST_F(EditorView, EmptyTable) {
    open();
    sim::press("3");
    EXPECT_EQ(row_text(1), "VIEW DICTIONARY ENTRIES.");
    EXPECT_EQ(row_text(25), "N=NEXT, B=BACK, <ESC>=ESCAPE.");
    EXPECT_EQ(text_from(2, 1, 39), "#    WORD");
    EXPECT_EQ(text_from(2, 40), "PHONETIC DESCRIPTION");
    // With no entries, N has no page to move to and the list stays empty.
    sim::press("N");
    EXPECT_TRUE(page().empty());
    sim::press("Esc");
    EXPECT_TRUE(on_menu());
}

TEST_F(EditorView, PagesThroughThirtyEntries) {
    fill_table(30);
    open();
    sim::press("3");
    EXPECT_TRUE(page().empty()) << "nothing is listed before the first N";
    struct Step {
        const char* key;
        std::vector<std::string> shown;
    };
    // The viewer starts at an empty position before page one, and B can return there but no
    // further. N stays on the page holding the last entry. Either letter case works, and F8 goes
    // back because its scan code, 42h, is the letter B.
    const std::vector<Step> steps = {
        {"N", entries(1, 21)}, {"n", entries(22, 30)}, {"N", entries(22, 30)},
        {"B", entries(1, 21)}, {"b", {}},             {"B", {}},
        {"N", entries(1, 21)}, {"N", entries(22, 30)}, {"F8", entries(1, 21)},
    };
    for (const Step& step : steps) {
        sim::press(step.key);
        EXPECT_EQ(page(), step.shown) << "after " << step.key;
    }
    sim::press("N");
    // Page two starts with entry 22 on row 3, so entry 30 is on row 11. The rows below it must be
    // blank, or the end of the full first page would still show under the shorter one.
    EXPECT_EQ(text_from(11, 1, 5), "30");
    for (uint8_t row = 12; row <= 23; ++row) EXPECT_TRUE(row_blank(row)) << "row " << int(row);
    EXPECT_EQ(row_text(25), "N=NEXT, B=BACK, <ESC>=ESCAPE.");
    sim::press("Esc");
    EXPECT_TRUE(on_menu());
    EXPECT_TRUE(row_blank(3));
}

// With 21 entries the first page is exactly full. The second N must not go on to an empty second
// page, and a single B then leads back to the empty start.
TEST_F(EditorView, ExactlyOnePage) {
    fill_table(21);
    open();
    press_all({"3", "N", "N"});
    EXPECT_EQ(page(), entries(1, 21)) << "N stops at the page holding the last entry";
    sim::press("B");
    EXPECT_TRUE(page().empty());
}

TEST_F(EditorView, LastPageOfAFullTable) {
    fill_table(250);
    open();
    sim::press("3");
    // Eleven full pages hold 11 x 21 = 231 entries, so the twelfth runs from 232 to 250. Fifteen
    // presses are more than the twelve needed, which also shows that N stops there.
    for (int i = 0; i < 15; ++i) sim::press("N");
    EXPECT_EQ(page(), entries(232, 250));
}

TEST_F(EditorMenu, SaveAndLoad) {
    open();
    add("cat", "Kat");
    add("dog", "Dawg");
    sim::press("4");
    ASSERT_TRUE(sim::file_exists("quorvant.dic"));
    // The file holds the whole table and not just the two entries in use: 250 records of 57 bytes
    // make 14,250.
    EXPECT_EQ(sim::read_file("quorvant.dic").size(), 14250u);
    EXPECT_FALSE(sim::file_exists("quorvant.new"));
    EXPECT_TRUE(sim::utterances().empty()) << "no confirmation";

    sim::press("2");
    // This delete changes only the table in memory. Getting cat back after key 5 therefore proves
    // that the load read the file and replaced the table.
    sim::type("cat");
    sim::press("Enter");
    EXPECT_EQ(dictionary_count, 1);
    sim::press("5");
    EXPECT_EQ(dictionary_count, 2);
    EXPECT_EQ(row_text(24), "TOTAL # OF WORDS IN DICTIONARY=2");
    EXPECT_EQ(word_of(1), "cat");
    EXPECT_EQ(phonetic_of(2), "Dawg");

    sim::remove_file("quorvant.dic");
    // Deleting dog first makes the table differ from what was saved, so the count of 1 shows that
    // the load left it alone.
    sim::press("2");
    sim::type("dog");
    sim::press("Enter");
    sim::press("5");
    EXPECT_EQ(dictionary_count, 1) << "no file changes nothing";
    EXPECT_EQ(row_text(24), "TOTAL # OF WORDS IN DICTIONARY=1");
    EXPECT_TRUE(sim::utterances().empty());
}

// A save that cannot be written whole keeps the file on disk as it was and
// says so, on the screen and spoken; the table is unchanged. The old file
// is the one a good save wrote, 14,250 bytes holding cat.
TEST_F(EditorMenu, AFailedSaveKeepsTheOldFileAndSaysSo) {
    const std::string said = "Dictionary not saved! The file on disk is unchanged.";
    // A case spoils the save in one of two ways: after_old_save works on the folder while the
    // machine runs, and spoil changes the setup for a second power-on. A null pointer skips that
    // step.
    struct Case {
        const char* name;
        void (*spoil)(sim::Setup& setup);
        void (*after_old_save)();
    };
    const Case cases[] = {
        // Room for the old file and 8,192 bytes more: the new one does not fit beside it.
        {"full disk", [](sim::Setup& s) { s.disk_bytes = 14250 + 8192; }, nullptr},
        {"read-only file", nullptr, [] { sim::set_read_only("quorvant.dic", true); }},
        {"read-only drive", [](sim::Setup& s) { s.read_only_drive = true; }, nullptr},
        {"a directory of that name", nullptr,
         [] {
             sim::remove_file("quorvant.dic");
             std::filesystem::create_directory(sim::root_folder() + "/quorvant.dic");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases sit in an array and c refers to an element of it, so the pointer difference is
        // its index. The four cases get folders ending in 0 to 3.
        const std::string folder = ::testing::TempDir() + "editor-save-" + std::to_string(&c - cases);
        // A folder left by an earlier run could already hold a dictionary file, so it is removed
        // before use.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        sim::Setup setup;
        setup.root = folder;
        power_on(setup);
        open();
        add("cat", "Kat");
        sim::press("4");   // on a drive that takes it
        const std::string old_file = sim::read_file("quorvant.dic");
        if (c.after_old_save) c.after_old_save();
        // This is noted before the failing save, because the later checks depend on what stood
        // under that name at this point.
        const bool was_directory = std::filesystem::is_directory(folder + "/quorvant.dic");
        if (c.spoil) {
            c.spoil(setup);
            // Powering on again empties the table but keeps the folder, so cat must be added a
            // second time. In the other cases it is still in memory, and both paths reach the save
            // with cat and dog: a count of 2.
            power_on(setup);   // the same folder, now on the drive of this case
            open();
            add("cat", "Kat");
        }
        add("dog", "Dawg");
        sim::clear_events();
        sim::press("4");
        EXPECT_EQ(row_text(7), said);
        EXPECT_EQ(sim::utterances(), std::vector<std::string>{said});
        if (was_directory) {
            EXPECT_TRUE(std::filesystem::is_directory(folder + "/quorvant.dic"));
        } else {
            // Without the size check, a first save that wrote nothing could make the comparison
            // below pass on two empty strings.
            EXPECT_EQ(old_file.size(), 14250u);
            EXPECT_EQ(sim::read_file("quorvant.dic"), old_file);
        }
        EXPECT_FALSE(sim::file_exists("quorvant.new")) << "nothing left beside it";
        EXPECT_EQ(dictionary_count, 2);
        EXPECT_TRUE(on_menu());
        // The mark is taken off before the folder is removed, since some systems refuse to delete
        // a read-only file.
        sim::set_read_only("quorvant.dic", false);
        std::filesystem::remove_all(folder);
    }
}

// Load opens the file for reading only, so a read-only file (or drive) loads.
TEST_F(EditorMenu, LoadsAReadOnlyFile) {
    open();
    add("cat", "Kat");
    sim::press("4");
    sim::set_read_only("quorvant.dic", true);
    // Cat is deleted from memory first, so the count can return to 1 only if the load really read
    // the file.
    sim::press("2");
    sim::type("cat");
    sim::press("Enter");
    ASSERT_EQ(dictionary_count, 0);
    sim::press("5");
    EXPECT_EQ(dictionary_count, 1);
    EXPECT_EQ(word_of(1), "cat");
    sim::set_read_only("quorvant.dic", false);
}

TEST_F(EditorMenu, LoadCountsTheWordsInTheFile) {
    std::string file(14250, '\0');
    // Builds one 57-byte record: a length byte, 20 bytes of word, a second length byte at offset
    // 21 and 35 bytes of phonetic text from offset 22. Record 1 starts at byte 57. Nothing is cut
    // here, so a longer word would run into the next field.
    auto put = [&file](int record, const std::string& word, const std::string& phonetic) {
        file[record * 57] = char(word.size());
        std::memcpy(&file[record * 57 + 1], word.data(), word.size());
        file[record * 57 + 21] = char(phonetic.size());
        std::memcpy(&file[record * 57 + 22], phonetic.data(), phonetic.size());
    };
    put(0, "bee", "Bea");
    put(1, "fly", "Flai");
    put(2, "gnu", "Nu");
    sim::write_file("quorvant.dic", file);
    // Twelve entries are in memory before the load, so a count of 3 must come from the file's
    // contents. The 250 records fill the file completely and leave no room for a stored count.
    fill_table(12);
    open();
    sim::press("5");
    EXPECT_EQ(dictionary_count, 3);
    // The shorter count line is written over the longer one, not cleared first.
    EXPECT_EQ(row_text(24), "TTOTAL # OF WORDS IN DICTIONARY=3");
}

TEST_F(EditorMenu, ExtendedKeysActThroughTheirScanCodes) {
    open();
    sim::press("Alt+N"); // 0, then 31h: the 1 key
    EXPECT_EQ(row_text(1), "ADD WORD TO DICTIONARY.");
    // The first Esc leaves the word field for the menu, and the second one, below, leaves the
    // editor.
    sim::press("Esc");
    EXPECT_TRUE(on_menu());
    EXPECT_EQ(dictionary_count, 0);
    sim::press("Esc");
    EXPECT_TRUE(finished());
}

TEST_F(EditorMenu, DrawnOverWhatTheLastCommandLeft) {
    open();
    sim::press("2");
    sim::type("ghost");
    sim::press("Enter");
    // The typed word and the refusal stay; the menu lines are written over.
    EXPECT_EQ(text_from(6, 1), "ghost");
    EXPECT_EQ(text_from(7, 1), "Not in dictionary to delete!");
    EXPECT_EQ(text_from(5, 1), "WORD");
    // The delete screen's heading was on this row and is the longer of the two, so the menu
    // heading has to cover all of it.
    EXPECT_EQ(row_text(1), "DICTIONARY MENU OPTIONS.");
}

} // namespace
