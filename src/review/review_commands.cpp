// The character commands of review mode: spelling the kept texts, the status
// report, continuous reading, locate, mark and jump, and the calls into the
// voice, key echo, the dictionary editor, the window form and Print Screen.
#include "pc/table.h"
#include "menus/menus.h"
#include "pc/console.h"
#include "pc/kit.h"
#include "pc/platform.h"
#include "pc/key_codes.h"
#include "review/review_state.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "state/system_state.h"

using namespace review;

namespace {

FAR_TEXT constexpr auto locate_prompt = counted("locate");

// What locate looks for, as typed.
constinit CountedString<126> search_text = {};
// Passed to every spell call and read afterwards to learn whether the user broke off the spelling.
constinit bool stopped = false;

// The spoken messages of these commands are short: each is put together
// where it is said.
using Message = CountedString<40>;

void say(const char* text) {
    Message said;
    said.assign(text);
    speak(said);
}

void say_number(uint16_t number, const char* text) {
    Message said;
    said.clear();
    said.append_number(number);
    said.append(text);
    speak(said);
}

// ---- status report ----

enum ReportValue : uint8_t {
    // Each value is an index into the values array in status_report, so the two orders must stay
    // the same.
    no_value,
    pitch_value,
    speed_value,
    tone_value,
    window_value,
    column_value,
    row_value,
    mark_column_value,
    mark_row_value,
    top_value,
    bottom_value,
    left_value,
    right_value,
};

struct ReportLine {
    uint8_t value;      // spoken before the text, except for the window number
    char text[30];
};

// Kept with the big tables, read a line at a time.
FAR_TEXT constexpr ReportLine report_lines[] = {
    {no_value, "pitch="},
    {pitch_value, ""},
    {no_value, " speed="},
    {speed_value, ""},
    {no_value, " tone="},
    {tone_value, ""},
    {window_value, "Active Window Now="},
    {no_value, "Quorvant Cursor is at column "},
    {column_value, " , row "},
    {row_value, "."},
    {no_value, "System Cursor is at column "},
    {mark_column_value, " , row "},
    {mark_row_value, "."},
    {no_value, "Read Window Area: Start Row="},
    {top_value, "End row="},
    {bottom_value, "Start Column="},
    {left_value, "End Column="},
    {right_value, "."},
};
// Index in report_lines of the "System Cursor is at column " entry; it must follow that entry if
// lines are added or removed above it.
constexpr uint8_t system_cursor_line = 10;

void status_report() {
    uint8_t column, row;
    console_where(column, row);
    const uint16_t values[] = {
        0,
        VoiceSettings.pitch,
        VoiceSettings.speed,
        VoiceSettings.tone,
        active_window,
        column,
        row,
        system_cursor_column,
        system_cursor_row,
        active_start_row(),
        active_end_row(),
        active_start_column(),
        active_end_column(),
    };
    for (uint8_t n = 0; n < sizeof(report_lines) / sizeof(report_lines[0]); ++n) {
        ReportLine line;
        readable_copy(&report_lines[n], &line, sizeof line);
        if (n == system_cursor_line) console_goto(system_cursor_column, system_cursor_row);
        if (line.value == no_value) {
            say(line.text);
        } else if (line.value == window_value) {
            Message said;
            said.assign(line.text);
            said.append_number(values[line.value]);
            speak(said);
        } else {
            say_number(values[line.value], line.text);
        }
    }
    Message said;
    said.assign("Say keys as you type=");
    said.append(key_echo.on ? "on" : "off");
    speak(said);
    review_row = row;
    console_goto(column, row);
}

// ---- continuous reading ----

// A key waiting during a spoken reading is taken; only Esc stops it.
bool escape_pressed() {
    // Reading a key without this test would hold up the reading until one is pressed.
    if (!console_key_waiting()) return false;
    stop_key = console_read_key();
    return stop_key == key_escape;
}

// Rows first..last, spelled or spoken; false when the user stopped it.
bool read_rows(int16_t first, int16_t last, bool spelled) {
    for (int16_t row = first; row <= last; ++row) {
        const uint8_t r = static_cast<uint8_t>(row);
        if (spelled) {
            spell(line_table_entry(r), stopped);
            if (stopped) return false;
        } else {
            speak_line(r);
            if (escape_pressed()) return false;
        }
    }
    return true;
}

void continuous_reading(uint8_t command) {
    const uint8_t remembered_row = review_row;
    console_goto(system_cursor_column, system_cursor_row);
    stopped = false;
    stop_key = ' ';
    const int16_t top = active_start_row();
    const int16_t bottom = active_end_row();
    const int16_t mark_row = system_cursor_row;
    switch (command) {
    case 'F':
        spell(text_after_mark(), stopped);
        if (!stopped) read_rows(mark_row + 1, bottom, true);
        break;
    case 'f':
        speak(text_after_mark());
        if (!escape_pressed()) read_rows(mark_row + 1, bottom, false);
        break;
    case 'R': read_rows(top, bottom, true); break;
    case 'r': read_rows(top, bottom, false); break;
    case 'T':
        if (read_rows(top, mark_row - 1, true)) spell(text_before_mark(), stopped);
        break;
    case 't':
        if (read_rows(top, mark_row - 1, false)) speak(text_before_mark());
        break;
    }
    review_row = remembered_row;
    console_goto(review_column, review_row);
}

// ---- locate ----

// Steps a scan position to the next cell of the window, row by row; false
// past the window's last row.
bool next_cell(uint16_t& row, uint16_t& column) {
    // With a window of columns 1 to 80, the cell after row 3, column 80 is row 4, column 1. The
    // 16-bit positions let a column of 255 step to 256 instead of wrapping to 0.
    if (++column > active_end_column()) {
        column = active_start_column();
        ++row;
    }
    return row <= active_end_row();
}

bool matches_at(uint16_t& row, uint16_t& column) {
    if (column > active_end_column() || row > active_end_row()) return false;
    for (uint8_t k = 0;;) {
        if (char_at(static_cast<uint8_t>(row), static_cast<uint8_t>(column)) != search_text.text[k]) return false;
        if (++k == search_text.length) return true;
        if (!next_cell(row, column)) return false;
    }
}

void locate() {
    driver_say(locate_prompt);
    uint16_t scan_row = review_row;
    uint16_t scan_column = review_column;
    if (scan_column < active_start_column()) scan_column = active_start_column();
    console_read_line(search_text.raw(), search_text.capacity);
    if (search_text.empty()) search_text.assign(" ");
    console_goto(review_column, review_row);
    restore_snapshot(review_snapshot);

    // The window's cells from the scan's start form one sequence, so a match
    // may run from the end of one row into the start of the next.
    bool found = false;
    uint16_t row = scan_row, column = scan_column;
    do {
        row = scan_row;
        column = scan_column;
        found = matches_at(row, column);
    } while (!found && next_cell(scan_row, scan_column));

    kit_beep();
    if (!found) {
        spell(search_text, stopped);
        say("Not found after cursor!");
        return;
    }
    review_row = static_cast<uint8_t>(row);
    if (column + 1 > active_end_column()) {
        review_column = active_start_column();
        if (++review_row > active_end_row()) review_row = active_start_row();
    } else {
        review_column = static_cast<uint8_t>(column + 1);
    }
    console_goto(review_column, review_row);
    const uint8_t found_column = review_column;
    word_under_cursor(review_row, review_column);
    spell(search_text, stopped);
    say("found at column ");
    say_number(found_column, " row ");
    say_number(review_row, "");
}

// ---- marks, jumps and other screens ----

void jump_to_mark() {
    // A mark outside the active window gives only a beep, and the review cursor stays where it is.
    if (system_cursor_column > active_end_column() || system_cursor_column < active_start_column() ||
        system_cursor_row > active_end_row() || system_cursor_row < active_start_row()) {
        kit_beep();
        return;
    }
    console_goto(system_cursor_column, system_cursor_row);
    review_row = system_cursor_row;
    review_column = system_cursor_column;
    word_under_cursor(review_row, review_column);
}

void dictionary_command() {
    console_where(review_column, review_row);
    dictionary_menu();
    console_goto(review_column, review_row);
    restore_snapshot(review_snapshot);
}

void window_command() {
    window_form();
    restore_snapshot(review_snapshot);
    // The form can change the window's edges, so its lines are cut again; this also moves the
    // review cursor to the system cursor, or to the window's start where that lies outside.
    rebuild_window_lines(review_row, review_column);
}

void print_screen() {
    // A machine without a Print Screen routine has nothing to call.
    if (is_null(installation.record.old_int5)) return;
    Registers registers = {};
    call_interrupt_routine(installation.record.old_int5, registers);
}

uint8_t upper(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

} // namespace

bool review::character_command(uint8_t character) {
    // These letters are matched before case is folded, because their capital and small forms
    // differ in meaning.
    switch (character) {
    case '+': spell(last_line_text, stopped); return true;
    case '-': spell(last_word, stopped); return true;
    case '?':
    case '/': status_report(); return true;
    case 'F':
    case 'f':
    case 'R':
    case 'r':
    case 'T':
    case 't': continuous_reading(character); return true;
    }
    switch (upper(character)) {
    case 'L': locate(); return true;
    // Moves the mark to the console cursor; leaving review mode is unaffected, as it returns to
    // its own copy of the entry position.
    case 'M': console_where(system_cursor_column, system_cursor_row); return true;
    case 'J': jump_to_mark(); return true;
    case 'O': toggle_tone(); return true;
    case 'P': next_pitch(); return true;
    case 'S': next_speed(); return true;
    case 'E': toggle_key_echo(); return true;
    case 'D': dictionary_command(); return true;
    case 'W': window_command(); return true;
    case 'Z': print_screen(); return true;
    }
    return false;
}
