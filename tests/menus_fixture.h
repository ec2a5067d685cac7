// A simulated PC with the resident system's start-up state, for the tests of
// the main menu, the entry forms and the dictionary editor. Routines that wait
// for keys are started on the simulated CPU and driven by key presses.
#pragma once
#include <atomic>
#include <functional>
#include <ostream>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chatter/chatter.h"
#include "core/core.h"
#include "dictionary/dictionary.h"
#include "menus/menus.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "speech/speech.h"

namespace menus_test {

inline std::atomic<bool> routine_finished{false};

// What start-up leaves behind for the menus: voice and labels, full-screen
// windows, empty dictionary, everything switched off, the vectors recorded.
inline void start_up_state() {
    speech_link_init();
    reset_voice_settings();
    reset_read_windows();
    dictionary_clear();
    reset_chatter();
    key_echo_on = false;
    scan_line = 0;
    review_requested = false;
    popup_requested = false;
    popup_entered = false;
    menu_active = false;
    old_int10 = get_vector(0x10);
    int7e_routine = get_vector(0x7E);
}

// Starts a routine on the simulated CPU; it runs until it waits for a key.
inline void begin(const std::function<void()>& routine) {
    routine_finished = false;
    sim::run([routine] {
        routine();
        routine_finished = true;
    });
}

inline bool finished() { return routine_finished; }

inline void press_all(std::initializer_list<const char*> keys) {
    for (const char* key : keys) sim::press(key);
}
inline void press_all(const std::vector<std::string>& keys) {
    for (const std::string& key : keys) sim::press(key);
}

inline std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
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

inline std::vector<std::string> events_matching(const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& event : sim::events())
        if (event.compare(0, prefix.size(), prefix) == 0) out.push_back(event);
    return out;
}

struct Window {
    uint8_t start_row, end_row, start_column, end_column;
    bool operator==(const Window&) const = default;
};
// The CPU only runs while a sim call waits, so between calls the test reads
// and sets the system's variables directly.
inline Window active_bounds() {
    return Window{active_start_row(), active_end_row(), active_start_column(), active_end_column()};
}
inline void set_active_bounds(Window w) {
    active_start_row() = w.start_row;
    active_end_row() = w.end_row;
    active_start_column() = w.start_column;
    active_end_column() = w.end_column;
}
inline std::ostream& operator<<(std::ostream& out, const Window& w) {
    return out << int(w.start_row) << ".." << int(w.end_row) << " x " << int(w.start_column) << ".."
               << int(w.end_column);
}

class MenusPc : public ::testing::Test {
protected:
    void power_on(const sim::Setup& setup = sim::Setup()) {
        sim::power_on(setup);
        sim::run([] { start_up_state(); });
        sim::clear_events();
    }
    void SetUp() override { power_on(); }
};

} // namespace menus_test
