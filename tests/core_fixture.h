// A simulated PC with the system started from the DOS prompt and resident, for
// the tests of the resident core and chatter.
#pragma once
#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "chatter/chatter.h"
#include "core/core.h"
#include "platform/platform.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "speech/speech.h"

// Far addresses compared and printed as segment:offset in test messages.
inline bool operator==(FarPtr a, FarPtr b) { return same_address(a, b); }
inline std::ostream& operator<<(std::ostream& out, FarPtr p) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%04X", p.segment, p.offset);
    return out << text;
}

namespace core_test {

// One background run: the tick that sets the work flag, then a DOS-idle moment.
inline void background_run(int count = 1) {
    for (int i = 0; i < count; ++i) {
        sim::tick();
        sim::idle();
    }
}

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

inline std::vector<std::string> console_lines() {
    std::vector<std::string> out;
    for (const std::string& event : sim::events())
        if (event.rfind("console ", 0) == 0) out.push_back(event);
    return out;
}

inline std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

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

class Resident : public ::testing::Test {
protected:
    // Powers on and starts the program from the prompt; it stays resident.
    void start(const sim::Setup& setup = sim::Setup()) {
        sim::power_on(setup);
        ASSERT_EQ(sim::start(""), sim::stayed_resident);
        sim::clear_events();
    }
    void SetUp() override { start(); }

    // The main menu on the hot key, the given keys, and key 5 to leave.
    static void through_menu(const std::vector<std::string>& keys) {
        sim::press("Ctrl+Alt+1");
        for (const std::string& key : keys) sim::press(key);
        sim::press("5");
    }
};

} // namespace core_test
