// The simulated PC for the tests of the resident core, chatter, the menus,
// review mode and the screen: one fixture that powers the machine on in the
// start-up state or with the program resident, and the helpers those tests
// share to drive it and to read what it said and showed.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "chatter/chatter.h"
#include "core/core.h"
#include "dictionary/dictionary.h"
#include "menus/menus.h"
#include "pc/platform.h"
#include "platform/sim/sim.h"
#include "review/review.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "support/machine.h"

// Far addresses compared and printed as segment:offset in test messages.
inline bool operator==(FarPtr a, FarPtr b) { return same_address(a, b); }
inline std::ostream& operator<<(std::ostream& out, FarPtr p) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
    return out << text;
}

namespace pc_test {

// ---- what was said and done ----

// What was said, without the empty texts that close a group of utterances.
inline std::vector<std::string> spoken() {
    std::vector<std::string> out;
    for (const std::string& text : sim::utterances())
        if (!text.empty()) out.push_back(text);
    return out;
}

inline bool was_said(const std::string& text) {
    const std::vector<std::string> all = sim::utterances();
    return std::find(all.begin(), all.end(), text) != all.end();
}

inline int count_events(const std::string& event) {
    const std::vector<std::string> all = sim::events();
    return static_cast<int>(std::count(all.begin(), all.end(), event));
}

inline std::vector<std::string> events_matching(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& event : sim::events())
        if (event.compare(0, prefix.size(), prefix) == 0) out.push_back(event);
    return out;
}

inline std::vector<std::string> console_lines() { return events_matching("console "); }

// The events that matter to a listener: what was said, tones and beeps.
inline bool heard(const std::string& event) {
    return event.rfind("say ", 0) == 0 || event.rfind("tone ", 0) == 0 || event == "beep";
}

// The review snapshot's bytes, through the table layer (run these on the
// machine: sim::run).
inline uint8_t snapshot_byte(uint16_t offset) {
    uint8_t b = 0;
    table_read(Table::review_snapshot, offset, &b, 1);
    return b;
}
inline void set_snapshot_byte(uint16_t offset, uint8_t value) {
    table_write(Table::review_snapshot, offset, &value, 1);
}
inline void fill_snapshot(uint8_t value) {
    for (uint16_t i = 0; i < snapshot_bytes; ++i) set_snapshot_byte(i, value);
}

inline std::string say(const std::string& text) { return "say \"" + sim::escape(text) + "\""; }
inline const std::string beep = "beep";
inline const std::string unrecognised_tone = "tone 880 100";
inline const std::string acknowledgement = "tone 440 220";

// The utterances of spell for a text of plain lower-case letters and digits:
// one per character, then the empty one that closes it.
inline std::vector<std::string> spelled(const std::string& text) {
    std::vector<std::string> out;
    for (char c : text) out.push_back(say(std::string(1, c)));
    out.push_back(say(""));
    return out;
}

inline std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// ---- the screen ----

inline std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}
inline std::string row_text(uint8_t row) { return trimmed(sim::screen_row(row)); }
inline bool row_blank(uint8_t row) { return row_text(row).empty(); }

// The text of a row from a 1-based column, trailing spaces dropped.
inline std::string text_from(uint8_t row, uint8_t column, size_t count = std::string::npos) {
    std::string line = sim::screen_row(row);
    if (column > line.size()) return "";
    line = line.substr(column - 1, count);
    const auto last = line.find_last_not_of(' ');
    return last == std::string::npos ? "" : line.substr(0, last + 1);
}

// Every cell's attribute on a row where the text is, for the heading/text check.
inline bool row_in_attribute(uint8_t row, uint8_t attribute) {
    const std::string line = sim::screen_row(row);
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] != ' ' && sim::attribute_at(row, static_cast<uint8_t>(i + 1)) != attribute) return false;
    return true;
}

// ---- read windows ----
// The CPU only runs while a sim call waits, so between calls the test reads
// and sets the system's variables directly.

struct Window {
    uint8_t top, bottom, left, right;
    bool operator==(const Window&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Window& w) {
    return out << int(w.top) << ".." << int(w.bottom) << " x " << int(w.left) << ".." << int(w.right);
}

inline void set_window(uint8_t number, Window w) {
    window_start_rows[number - 1] = w.top;
    window_end_rows[number - 1] = w.bottom;
    window_start_columns[number - 1] = w.left;
    window_end_columns[number - 1] = w.right;
}

// Window 1, made the active one.
inline void use_window(Window w) {
    set_window(1, w);
    active_window = 1;
}

inline Window window(uint8_t number) {
    return {window_start_rows[number - 1], window_end_rows[number - 1],
            window_start_columns[number - 1], window_end_columns[number - 1]};
}

inline Window active_bounds() {
    return Window{active_start_row(), active_end_row(), active_start_column(), active_end_column()};
}
inline void set_active_bounds(Window w) {
    active_start_row() = w.top;
    active_end_row() = w.bottom;
    active_start_column() = w.left;
    active_end_column() = w.right;
}

// ---- the state file ----

// The state file's record, read field by field from its little-endian bytes.
struct RecordBytes {
    bool whole = false;
    int16_t id_number = 0;
    FarPtr old_int5{}, old_int9{}, old_int10{};
    uint16_t patch_segment = 0, patch_offset = 0, patch_saved_word = 0;
};
inline uint16_t word_at(const std::string& bytes, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) |
                                 static_cast<uint8_t>(bytes[at + 1]) << 8);
}
inline RecordBytes state_file_record() {
    RecordBytes r;
    if (!sim::file_exists("quorvant.dat")) return r;
    const std::string bytes = sim::read_file("quorvant.dat");
    r.whole = bytes.size() == 20;
    if (!r.whole) return r;
    r.id_number = static_cast<int16_t>(word_at(bytes, 0));
    r.old_int5 = FarPtr{word_at(bytes, 2), word_at(bytes, 4)};
    r.old_int9 = FarPtr{word_at(bytes, 6), word_at(bytes, 8)};
    r.old_int10 = FarPtr{word_at(bytes, 10), word_at(bytes, 12)};
    r.patch_segment = word_at(bytes, 14);
    r.patch_offset = word_at(bytes, 16);
    r.patch_saved_word = word_at(bytes, 18);
    return r;
}
inline void put_word(std::string& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}

// ---- driving the machine ----

// One background run: the tick that sets the work flag, then a DOS-idle moment.
inline void background_run(int count = 1) {
    for (int i = 0; i < count; ++i) {
        sim::tick();
        sim::idle();
    }
}

inline void press_all(std::initializer_list<const char*> keys) {
    for (const char* key : keys) sim::press(key);
}
inline void press_all(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) sim::press(key);
}

inline std::atomic<bool> routine_finished{false};

// Starts a routine on the simulated CPU; it runs until it waits for a key.
inline void begin(const std::function<void()>& routine) {
    routine_finished = false;
    sim::run([routine] {
        routine();
        routine_finished = true;
    });
}

inline bool finished() { return routine_finished; }

// ---- the fixtures ----

// The machine, begun in either state; each leaves no events behind.
class Pc : public ::testing::Test {
protected:
    // The start-up state, nothing hooked: routines are run on the CPU directly.
    void power_on(const sim::Setup& setup = sim::Setup()) {
        power_on_at_start_up(setup);
        sim::clear_events();
    }
    // Started from the prompt; it stays resident.
    void start(const sim::Setup& setup = sim::Setup()) {
        ASSERT_TRUE(start_resident(setup));
        sim::clear_events();
    }

    // The main menu on the hot key, the given keys, and key 5 to leave.
    static void through_menu(const std::vector<std::string>& keys) {
        sim::press("Ctrl+Alt+1");
        for (const std::string& key : keys) sim::press(key);
        sim::press("5");
    }
};

// The program resident, as the user leaves it after starting it.
class Resident : public Pc {
protected:
    void SetUp() override { start(); }
};

// The start-up state, for routines that wait for keys, run on the CPU and
// driven by key presses.
class AtStartUp : public Pc {
protected:
    void SetUp() override { power_on(); }
};

// Review mode entered on a prepared screen, and what came out since a point.
class ReviewTest : public Pc {
protected:
    // Powers on a machine with the given geometry; the caller then puts text
    // on the screen and calls enter().
    void power_on(uint8_t rows = 25, uint8_t columns = 80) {
        sim::Setup setup;
        setup.rows = rows;
        setup.columns = columns;
        Pc::power_on(setup);
    }

    // Enters review mode with the BIOS cursor at (column, row) and, when
    // given, window 1 set first. Leaves the mark after the entry.
    void enter(uint8_t column, uint8_t row, const Window* w = nullptr) {
        sim::set_cursor(column, row);
        if (w) {
            const Window copy = *w;
            sim::run([copy] { set_window(1, copy); });
        }
        mark_events();
        sim::run([] { review_mode(); });
        entry_events = since_mark();
        mark_events();
    }

    void mark_events() { mark = sim::events().size(); }

    // say/tone/beep events since the mark.
    std::vector<std::string> since_mark() const {
        std::vector<std::string> out;
        const std::vector<std::string> all = sim::events();
        for (size_t i = mark; i < all.size(); ++i) {
            if (is_crash(all[i])) ADD_FAILURE() << all[i];
            if (heard(all[i])) out.push_back(all[i]);
        }
        return out;
    }

    // The events of one key press.
    std::vector<std::string> press(const std::string& key) {
        mark_events();
        sim::press(key);
        return since_mark();
    }

    std::pair<int, int> cursor() const {
        uint8_t column, row;
        sim::cursor(column, row);
        return {column, row};
    }

    size_t mark = 0;
    std::vector<std::string> entry_events;
};

} // namespace pc_test
