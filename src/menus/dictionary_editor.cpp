// The dictionary editor: its menu and the add, delete and view screens. The
// screens are written; only the three refusals are also spoken.
#include "menus/menus.h"

#include "dictionary/dictionary.h"
#include "pc/console.h"
#include "pc/key_codes.h"
#include "pc/platform.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "pc/table.h"

namespace {


FAR_TEXT constexpr auto menu_title = counted("  DICTIONARY MENU OPTIONS.  ");
FAR_TEXT constexpr auto menu_add = counted("1-ADD WORD TO DICTIONARY.");
FAR_TEXT constexpr auto menu_delete = counted("2-DELETE WORD FROM DICTIONARY.");
FAR_TEXT constexpr auto menu_view = counted("3-VIEW DICTIONARY ENTRIES.");
FAR_TEXT constexpr auto menu_save = counted("4-SAVE DICTIONARY.");
FAR_TEXT constexpr auto menu_load = counted("5-LOAD DICTIONARY.");
// The one text here without FAR_TEXT: draw_menu assigns it straight to total_line, with no
// readable_text step between.
constexpr auto menu_total = counted("TOTAL # OF WORDS IN DICTIONARY=");
FAR_TEXT constexpr auto menu_leave = counted("<ESC>-LEAVE DICTIONARY PROCEDURE.");

FAR_TEXT constexpr auto add_title = counted("ADD WORD TO DICTIONARY.");
FAR_TEXT constexpr auto delete_title = counted("DELETE WORD FROM DICTIONARY.");
FAR_TEXT constexpr auto view_title = counted("VIEW DICTIONARY ENTRIES.");
FAR_TEXT constexpr auto view_keys = counted("N=NEXT, B=BACK, <ESC>=ESCAPE.");
FAR_TEXT constexpr auto word_heading = counted("WORD");
FAR_TEXT constexpr auto phonetic_heading = counted("PHONETIC DEFINITION");
FAR_TEXT constexpr auto number_heading = counted("#    WORD");
FAR_TEXT constexpr auto description_heading = counted("PHONETIC DESCRIPTION");

FAR_TEXT constexpr auto table_full = counted("Dictionary Full!");
FAR_TEXT constexpr auto already_present = counted("This entry is already in the dictionary!");
FAR_TEXT constexpr auto not_present = counted("Not in dictionary to delete!");
FAR_TEXT constexpr auto not_saved = counted("Dictionary not saved! The file on disk is unchanged.");

// These match the two fields of DictionaryEntry, so dictionary_insert never has to cut what was
// typed here.
constexpr uint8_t word_length = 20;
constexpr uint8_t phonetic_length = 35;
// One page fills rows 3 to 23. The page position in view_dictionary moves in steps of this size
// and draw_page counts on that.
constexpr uint8_t page_rows = 21;

// Rows 9 to 13 of the menu, one after another.
constexpr const uint8_t* menu_commands[5] = {
    &menu_add.length, &menu_delete.length, &menu_view.length, &menu_save.length, &menu_load.length};

CountedString<word_length> typed_word;
CountedString<phonetic_length> typed_phonetic;
// The label takes 31 characters and the count at most 3, so 40 is enough.
CountedString<40> total_line;

// A stored text is written no further than its field holds, whatever a
// loaded file put in its length byte.
void write_field(uint8_t column, uint8_t row, const uint8_t* counted_text, uint8_t capacity) {
    // Has to live until console_write is done, because the pointer readable_text returns may lead
    // into it.
    TextBuffer buffer;
    counted_text = readable_text(counted_text, buffer);
    console_goto(column, row);
    console_write(counted_text + 1, counted_text[0] < capacity ? counted_text[0] : capacity);
}
template <uint8_t N>
void write_at(uint8_t column, uint8_t row, const CountedString<N>& text) {
    write_field(column, row, text.raw(), N);
}

void heading(const uint8_t* counted_title) {
    console_set_attribute(heading_attribute);
    write_centred_counted(1, counted_title);
    console_set_attribute(text_attribute);
}

// A refusal: written at column 1 of its row, then spoken like any text.
void refuse(uint8_t row, const uint8_t* counted_message) {
    TextBuffer buffer;
    // Converted here as well as in write_field, which changes only its own copy of the pointer;
    // speak needs a readable one too.
    counted_message = readable_text(counted_message, buffer);
    // 255 is the most a length byte can say, so the message is not cut.
    write_field(1, row, counted_message, 255);
    console_goto(1, static_cast<uint8_t>(row + 1));
    speak(counted_message + 1, counted_message[0]);
}

// Reads letters at a screen position until Enter or a full field; false when
// the user gave up with Esc.
bool text_field(uint8_t column, uint8_t row, uint8_t maximum, bool capitals, uint8_t* counted_text) {
    // The text is built in place as a counted string, length in byte 0. Enter on an empty field
    // also returns true, so callers must handle length 0 themselves.
    counted_text[0] = 0;
    console_goto(column, row);
    uint8_t key = 0;
    // A full field ends the entry without Enter: the 20th letter of a word is accepted and the
    // loop stops.
    while (key != key_enter && counted_text[0] < maximum) {
        key = console_read_key();
        // Everything but letters is ignored, and so are capitals unless asked for. Words are
        // therefore typed in lower case only, which matters because the lookup compares bytes.
        const bool letter = (key >= 'a' && key <= 'z') || (capitals && key >= 'A' && key <= 'Z');
        if (letter) {
            counted_append_char(counted_text, maximum, key);
            console_write_char(key);
        } else if (key == key_backspace) {
            if (counted_text[0] > 0) {
                uint8_t cursor_column, cursor_row, start_line, end_line;
                // The cursor stands just past the last letter: step back, blank it, and step back
                // again, since writing the space moved the cursor on.
                read_cursor(cursor_column, cursor_row, start_line, end_line);
                console_goto(static_cast<uint8_t>(cursor_column - 1), cursor_row);
                console_write_char(' ');
                console_goto(static_cast<uint8_t>(cursor_column - 1), cursor_row);
                --counted_text[0];
            }
        } else if (key == key_escape) {
            // The screen is cleared here, so a caller only has to return.
            console_clear();
            return false;
        }
    }
    return true;
}

bool word_field() { return text_field(1, 6, word_length, false, typed_word.raw()); }

void add_word() {
    console_clear();
    // Checked before anything is typed, because dictionary_insert drops the word silently when the
    // table is full.
    if (dictionary_count >= dictionary_capacity) {
        refuse(1, &table_full.length);
        return;
    }
    heading(&add_title.length);
    write_at(1, 5, word_heading);
    write_at(40, 5, phonetic_heading);
    if (!word_field()) return;
    uint8_t index;
    // Only the answer counts; dictionary_insert finds the slot for a new word itself.
    if (dictionary_lookup(typed_word.raw(), index)) {
        refuse(7, &already_present.length);
        return;
    }
    // An empty word must not be stored: dictionary_load counts only slots with a word, so after a
    // reload the count would be one short and the last word out of reach.
    if (typed_word.empty()) return;
    if (!text_field(40, 6, phonetic_length, true, typed_phonetic.raw())) return;
    dictionary_insert(typed_word.raw(), typed_phonetic.raw());
    console_clear();
}

void delete_word() {
    console_clear();
    heading(&delete_title.length);
    write_at(1, 5, word_heading);
    if (!word_field()) return;
    uint8_t index;
    // A successful lookup gives a slot between 1 and dictionary_count, the range dictionary_delete
    // accepts.
    if (!dictionary_lookup(typed_word.raw(), index)) {
        refuse(7, &not_present.length);
        return;
    }
    dictionary_delete(index);
}

// Page p shows entries p - 20 to p on rows 3 to 23; p = 0 is the empty list.
void draw_page(uint8_t page_end) {
    for (uint8_t row = 3; row <= 23; ++row) {
        console_goto(1, row);
        // 81 on purpose: the last space spills onto the next row's first column.
        for (uint8_t i = 0; i < 81; ++i) console_write_char(' ');
    }
    const uint8_t count = dictionary_count;
    // Page end 42 starts at entry 22, page end 21 at entry 1. The last page may end past the
    // count, so both limits are tested.
    for (uint8_t entry = page_end > page_rows - 1 ? static_cast<uint8_t>(page_end - (page_rows - 1)) : 1;
         entry <= page_end && entry <= count; ++entry) {
        // Entry 22 gives 21 % 21 + 3 = row 3, entry 42 gives row 23.
        const uint8_t row = static_cast<uint8_t>((entry - 1) % page_rows + 3);
        CountedString<3> number;
        number.clear();
        number.append_number(entry);
        write_at(1, row, number);
        const DictionaryEntry slot = dictionary_slot(entry);
        write_at(6, row, slot.word);
        write_at(40, row, slot.phonetic);
    }
}

void view_dictionary() {
    console_clear();
    heading(&view_title.length);
    write_centred(25, view_keys);
    write_at(1, 2, number_heading);
    write_at(40, 2, description_heading);
    // A multiple of page_rows throughout. It starts at 0, so no entries appear until N is pressed.
    uint8_t page_end = 0;
    for (;;) {
        const uint8_t key = console_read_key();
        if (key == key_escape) break;
        if (key == 'N' || key == 'n') {
            // With 250 words the last step is from 231 to 252, which still fits the byte; from
            // there N only redraws.
            if (page_end < dictionary_count) page_end = static_cast<uint8_t>(page_end + page_rows);
            draw_page(page_end);
        } else if (key == 'B' || key == 'b') {
            // Being a multiple of 21, a page end above 0 is at least 21, so this cannot wrap below
            // zero.
            if (page_end > 0) page_end = static_cast<uint8_t>(page_end - page_rows);
            draw_page(page_end);
        }
    }
    console_clear();
}

// Drawn over what the last command left, without clearing.
void draw_menu() {
    heading(&menu_title.length);
    for (uint8_t i = 0; i < 5; ++i) write_centred_counted(static_cast<uint8_t>(9 + i), menu_commands[i]);
    // Built anew at each drawing, so the total follows the command just carried out.
    total_line.assign(menu_total);
    total_line.append_number(dictionary_count);
    write_centred(24, total_line);
    write_centred(25, menu_leave);
}

} // namespace

void dictionary_menu() {
    console_clear();
    // No command yet: the first pass falls through to default and just draws the menu.
    uint8_t key = 0;
    for (;;) {
        switch (key) {
        case '1': add_word(); break;
        case '2': delete_word(); break;
        case '3': view_dictionary(); break;
        case '4':
            if (!dictionary_save()) {
                console_clear();
                refuse(7, &not_saved.length);
            }
            break;
        // The file's records replace the table in memory, unsaved changes included. If the file
        // cannot be opened, the slots are kept and only counted again.
        case '5': dictionary_load(); break;
        default: break;
        }
        // Drawn after the command, so a refusal it left on the screen can be read beside the menu
        // until the next key.
        draw_menu();
        key = console_read_key();
        // Leaving does not save: added and deleted words stay changed in memory, and only key 4
        // writes them to the file.
        if (key == key_escape) break;
    }
    console_clear();
}
