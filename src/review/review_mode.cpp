// Screen review mode: entry, the key loop, the cursor-key commands, the word
// moves and exit.
#include "pc/console.h"
#include "pc/kit.h"
#include "pc/platform.h"
#include "pc/key_codes.h"
#include "review/review.h"
#include "review/review_state.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "tracking/tracking.h"

namespace review {

constinit uint8_t review_row = 1;
constinit uint8_t review_column = 1;
constinit CountedString<80> last_line_text = {};
constinit CountedString<81> last_word = {};
constinit uint8_t stop_key = ' ';

} // namespace review

using namespace review;

namespace {

FAR_TEXT constexpr auto entering = counted("In screen review mode.");
FAR_TEXT constexpr auto leaving = counted("Out of screen review mode.");

// The acknowledgement after every character command, and the tone before it
// for a key that is none.
constexpr uint16_t acknowledgement_frequency = 440;
constexpr uint16_t acknowledgement_milliseconds = 220;
constexpr uint16_t unrecognised_frequency = 880;
constexpr uint16_t unrecognised_milliseconds = 100;
// The cursor review mode shows: a block, scan lines 0 to 13.
constexpr uint8_t block_cursor_start = 0;
constexpr uint8_t block_cursor_end = 13;

void show_review_cursor() { console_goto(review_column, review_row); }

void empty_kept_texts() {
    last_line_text.clear();
    last_word.clear();
}

// Up and Down: to the window's start column of the neighbouring row, or the
// edge signal at the window's edge; the row is spoken either way.
void line_move(uint8_t edge_row, int8_t step) {
    review_column = active_start_column();
    if (review_row == edge_row)
        kit_beep();
    else
        review_row = static_cast<uint8_t>(review_row + step);
    show_review_cursor();
    speak_line(review_row);
    last_line_text.assign(line_table_entry(review_row));
    last_word.clear();
    clear_word_direction();
}

// Home, End, PgUp, PgDn: silent moves to a corner or an end of the row.
void silent_move(uint8_t column, uint8_t row, bool empty_texts) {
    review_column = column;
    review_row = row;
    show_review_cursor();
    if (empty_texts) empty_kept_texts();
    clear_word_direction();
}

int16_t word_number(uint8_t pointer, uint8_t start) { return static_cast<int16_t>(pointer - start + 1); }

// The common end of both word moves: speak word P stands for, or, on a row
// without words, the edge signal and the cursor to the window's start column.
void speak_word(uint8_t& pointer, uint8_t start) {
    const uint8_t count = WordTable.count;
    if (count == 0) {
        kit_beep();
        pointer = start;
        console_goto(start, review_row);
        return;
    }
    int16_t i = word_number(pointer, start);
    if (i < 1) i = 1;
    if (i > count) i = count;
    const WordTableEntry& word = WordTable.words[i - 1];
    console_goto(static_cast<uint8_t>(start + word.end_position - 1), review_row);
    last_word.clear();
    last_word.append_bytes(word_text(word), word.length);
    speak(last_word);
}

void word_left() {
    uint8_t pointer = review_column;
    const uint8_t start = active_start_column();
    if (went_right) {
        --pointer;
        went_right = false;
    }
    went_left = true;
    cut_words(review_row);
    if (pointer == start)
        kit_beep();
    else
        --pointer;
    if (pointer <= start) {
        pointer = start;
        kit_beep();
    }
    if (word_number(pointer, start) > WordTable.count)
        pointer = static_cast<uint8_t>(start + WordTable.count - 1);
    speak_word(pointer, start);
    review_column = pointer;
}

void word_right() {
    uint8_t pointer = review_column;
    const uint8_t start = active_start_column();
    if (went_left) {
        ++pointer;
        went_left = false;
    }
    went_right = true;
    cut_words(review_row);
    if (pointer == screen_columns()) kit_beep();
    if (word_number(pointer, start) >= WordTable.count) {
        pointer = static_cast<uint8_t>(start + WordTable.count - 1);
        kit_beep();
    }
    speak_word(pointer, start);
    review_column = static_cast<uint8_t>(pointer + 1);
}

void extended_command(uint8_t scan_code) {
    switch (scan_code) {
    case scan::home: silent_move(active_start_column(), review_row, false); break;
    case scan::end: silent_move(active_end_column(), review_row, false); break;
    case scan::page_up: silent_move(active_start_column(), active_start_row(), true); break;
    case scan::page_down: silent_move(active_end_column(), active_end_row(), true); break;
    case scan::up: line_move(active_start_row(), -1); break;
    case scan::down: line_move(active_end_row(), 1); break;
    case scan::left: word_left(); break;
    case scan::right: word_right(); break;
    case scan::insert:
        // The row and the word as they stand on the screen: speaking them
        // left them so, and they are prepared afresh.
        speak(last_line_text);
        break;
    case scan::del: speak(last_word); break;
    case scan::letter_t: toggle_tracking(); break;
    default:
        if (scan_code >= scan::f1 && scan_code <= scan::f10) {
            select_window(scan_code);
            rebuild_window_lines(review_row, review_column);
            word_under_cursor(review_row, review_column);
        }
        break;
    }
}

} // namespace

void review_mode() {
    uint8_t entry_column, entry_row, shape_start, shape_end;
    read_cursor(system_cursor_column, system_cursor_row, shape_start, shape_end);
    entry_column = system_cursor_column;
    entry_row = system_cursor_row;
    set_cursor_shape(block_cursor_start, block_cursor_end);
    take_snapshot(review_snapshot);
    const bool was_paced = driver_paced;
    driver_paced = true;
    send_voice_settings();
    driver_say(entering);
    rebuild_window_lines(review_row, review_column);
    empty_kept_texts();
    clear_word_direction();
    word_under_cursor(review_row, review_column);

    // Only the Esc character ends the loop; an extended key never does,
    // whatever its scan code.
    uint8_t key = ' ';
    while (key != key_escape) {
        key = console_read_key();
        if (key == 0) {
            extended_command(console_read_key());
            continue;
        }
        if (!character_command(key)) speaker_tone(unrecognised_frequency, unrecognised_milliseconds);
        stop_key = ' ';
        speaker_tone(acknowledgement_frequency, acknowledgement_milliseconds);
    }

    set_cursor_shape(shape_start, shape_end);
    console_goto(entry_column, entry_row);
    driver_paced = was_paced;   // the program goes on while the goodbye is spoken
    driver_say(leaving);
    take_back_voice();
}
