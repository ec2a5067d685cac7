// A simulated PC in the state the system starts in, with helpers to enter
// review mode on a prepared screen and to read what came out since a point.
#pragma once
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/core.h"
#include "dictionary/dictionary.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"
#include "review/review.h"
#include "screen/screen.h"
#include "speech/speech.h"

namespace review_test {

struct Window {
    uint8_t top, bottom, left, right;
};

// The start-up state of every part review mode touches.
inline void start_up_state() {
    speech_link_init();
    reset_voice_settings();
    reset_read_windows();
    dictionary_clear();
    key_echo_on = false;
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

// The events that matter to a listener: what was said, tones and beeps.
inline bool heard(const std::string& event) {
    return event.rfind("say ", 0) == 0 || event.rfind("tone ", 0) == 0 || event == "beep";
}

class ReviewTest : public ::testing::Test {
protected:
    // Powers on a machine with the given geometry; the caller then puts text
    // on the screen and calls enter().
    void power_on(uint8_t rows = 25, uint8_t columns = 80) {
        sim::Setup setup;
        setup.rows = rows;
        setup.columns = columns;
        sim::power_on(setup);
        sim::run([] { start_up_state(); });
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
            if (all[i].rfind("crash", 0) == 0) ADD_FAILURE() << all[i];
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

} // namespace review_test
