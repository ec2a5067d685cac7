// The words of one line-table row, and the word at a screen column.
#include "screen/screen.h"

constinit WordTableRecord WordTable = {};
constinit bool went_left = false;
constinit bool went_right = false;

void clear_word_direction() {
    went_left = false;
    went_right = false;
}

void cut_words(uint8_t row) {
    const CountedString<80>& line = line_table_entry(row);
    constexpr uint8_t capacity = sizeof(WordTable.words) / sizeof(WordTable.words[0]);
    uint8_t count = 0;
    uint16_t word_start = 0;
    WordTable.row = row;
    // Only the space separates words. A word's end position is that of the
    // space after it, or of its last character when it ends the line.
    for (uint16_t i = 0; i <= line.length; ++i) {
        const bool at_end = i == line.length;
        if (!at_end && line.text[i] != ' ') continue;
        if (i > word_start && count < capacity) {
            WordTableEntry& word = WordTable.words[count++];
            word.start = static_cast<uint8_t>(word_start + 1);
            word.length = static_cast<uint8_t>(i - word_start);
            word.end_position = static_cast<uint8_t>(at_end ? i : i + 1);
        }
        word_start = i + 1;
    }
    WordTable.count = count;
}

const uint8_t* word_text(const WordTableEntry& word) {
    return line_table_entry(WordTable.row).text + word.start - 1;
}

void word_under_cursor(uint8_t row, uint8_t& review_column) {
    cut_words(row);
    clear_word_direction();
    const uint8_t start = active_start_column();
    uint8_t k = WordTable.count;
    while (k > 1 && start + WordTable.words[k - 1].end_position - 1 > review_column) --k;
    review_column = static_cast<uint8_t>(start + k - 1);
}
