// The one start-up reset: whatever a resident copy's subsystems changed, the
// reset puts back as a fresh start left it. The runner's `prepare`, the test
// machines and the fuzzers all rely on it to begin from a known machine.
#include <string>
#include <vector>

#include "pc_fixture.h"

namespace {

using namespace pc_test;

// The first byte is the length and the characters follow without a terminator: 3, 'c', 'a', 't'
// gives "cat".
std::string text_of(const uint8_t* counted) {
    return std::string(reinterpret_cast<const char*>(counted + 1), counted[0]);
}
// The blank after each number keeps values apart: 1 and 12 become "1 12 ", which cannot be
// mistaken for 11 and 2.
std::string numbers(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += std::to_string(v) + " ";
    return out;
}

// One piece of resident state with a way to disturb it and a way to show it as text. The lambdas
// capture nothing, so they fit plain function pointers. State added to the program is covered by
// the test only once it has a row in the table.
struct Part {
    const char* name;
    void (*change)();        // run on the simulated CPU
    std::string (*read)();   // read between runs
};

const Part parts[] = {
    {"key echo", [] { key_echo.on = true; }, [] { return numbers({key_echo.on}); }},
    {"scan line", [] { scan_line.row = 7; }, [] { return numbers({scan_line.row}); }},
    {"requests",
     [] {
         requests.review_requested = true;
         requests.popup_requested = true;
         requests.popup_entered = true;
         requests.menu_active = true;
     },
     [] { return numbers({requests.review_requested, requests.popup_requested, requests.popup_entered, requests.menu_active}); }},
    {"last key and scan texts",
     [] {
         key_echo.last_name.assign("Enter");
         scan_line.last_text.assign("a row");
     },
     [] { return text_of(key_echo.last_name.raw()) + "|" + text_of(scan_line.last_text.raw()); }},
    {"key ring",
     [] {
         key_echo.write_index = 3;
         key_echo.read_index = 2;
         key_echo.count = 2;
     },
     [] { return numbers({key_echo.write_index, key_echo.read_index, key_echo.count}); }},
    {"read windows",
     [] {
         for (uint8_t n = 1; n <= window_count; ++n) set_window(n, Window{2, 9, 3, 40});
         active_window = 4;
     },
     [] {
         std::string out = numbers({active_window});
         for (uint8_t n = 1; n <= window_count; ++n) {
             const Window w = window(n);
             out += numbers({w.top, w.bottom, w.left, w.right});
         }
         return out;
     }},
    {"voice",
     [] {
         next_pitch();
         next_speed();
         toggle_tone();
     },
     [] {
         return numbers({VoiceSettings.tone, VoiceSettings.fourth, VoiceSettings.pitch, VoiceSettings.speed}) +
                text_of(pitch_label.raw()) + text_of(speed_label.raw()) + text_of(tone_label.raw());
     }},
    {"dictionary",
     [] {
         CountedString<20> word{};
         CountedString<35> phonetic{};
         word.assign("cat");
         phonetic.assign("kat");
         dictionary_insert(word.raw(), phonetic.raw());
     },
     [] { return numbers({dictionary_count}) + text_of(dictionary_slot(1).word.raw()); }},
    {"chatter",
     [] {
         chatter_on = true;
         chatter_buffer.assign("half a phrase");
         chatter_quiet_count = 3;
         old_int21 = FarPtr{0x1234, 0x5678};
         old_int29 = FarPtr{0x4321, 0x8765};
         dos_output_running = true;
     },
     [] {
         return numbers({chatter_on, chatter_quiet_count, dos_output_running, old_int21.segment, old_int21.offset,
                         old_int29.segment, old_int29.offset}) +
                text_of(chatter_buffer.raw());
     }},
    {"speech link", [] { driver_paced = true; }, [] { return numbers({driver_paced}); }},
    {"identifier", [] { installation.resident_identifier.assign("SOMEONE"); },
     [] { return text_of(installation.resident_identifier.raw()); }},
};

class StartUpState : public Resident {};

TEST_F(StartUpState, PutsBackWhatEverySubsystemChanged) {
    std::vector<std::string> fresh;
    for (const Part& p : parts) fresh.push_back(p.read());
    for (const Part& p : parts) sim::run(p.change);
    for (size_t i = 0; i < std::size(parts); ++i)
        ASSERT_NE(parts[i].read(), fresh[i]) << parts[i].name << ": the change must show";

    sim::run([] { reset_start_up_state(); });
    for (size_t i = 0; i < std::size(parts); ++i) EXPECT_EQ(parts[i].read(), fresh[i]) << parts[i].name;
    EXPECT_FALSE(installation.installed) << "a start goes resident only after the reset";
}

} // namespace
