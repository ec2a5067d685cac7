// Fuzz target: key sequences into review mode, the main menu, the entry forms
// and the dictionary editor of a resident copy, on a random screen.
//
// Input: rows, columns, a video mode, a
// display page, the cursor's column and row, where the keys start (review
// mode, the menu, the dictionary editor, the window form, the scan line form,
// or the program in the foreground), switches (key echo, chatter, scan line),
// the number of keys, the keys, and the text that fills video memory.
//
// After the keys the harness presses its way out (Esc, 5, Enter, 1) until no
// routine waits any more; an input that leaves one waiting is a finding, as
// the user could not get out either. Nothing is left for the next input.
#include <stdint.h>
#include <string.h>
#include <string>
#include <vector>

#include "chatter/chatter.h"
#include "core/core.h"
#include "dictionary/dictionary.h"
#include "fuzz/harness.h"
#include "platform/sim/sim.h"
#include "screen/screen.h"
#include "speech/speech.h"

namespace {

fuzz::MachineClock clock_;

constexpr uint8_t modes[] = {3, 7, 2, 1, 0, 4, 6, 0x0D, 0x13};

const char* const keys[] = {
    "a", "b", "c", "e", "f", "h", "j", "l", "m", "n", "p", "r", "s", "t", "w", "z", "x", "y",
    "d", "g", "i", "k", "o", "q", "u", "v",
    "A", "L", "T", "S", "R", "F", "W", "C", "P", "?", "/", "0", "1", "2", "3", "4", "5", "6",
    "7", "8", "9", "Enter", "Esc", "Space", "Backspace", "Tab", "Up", "Down", "Left", "Right",
    "Home", "End", "PgUp", "PgDn", "Ins", "Del", "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8",
    "F9", "F10", "F11", "F12", "PrintScreen", "Ctrl+Alt+1", "Alt+N", "Alt+B", "Shift+Up", "+",
    "-", "Ctrl", "Alt", "LShift", "RShift"};
constexpr uint8_t key_names = sizeof keys / sizeof keys[0];
// Past the names: a tick, an idle moment, a BIOS teletype line, then raw scan codes.
constexpr uint8_t key_tick = key_names, key_idle = key_names + 1, key_teletype = key_names + 2;

const std::vector<std::string> way_in[] = {
    {"PrintScreen", "tick", "idle"}, {"Ctrl+Alt+1"}, {"Ctrl+Alt+1", "2"},
    {"Ctrl+Alt+1", "1"},            {"Ctrl+Alt+1", "4"}, {}};
const char* const way_out[] = {"Esc", "Esc", "Esc", "Esc", "Esc", "5", "Enter", "1", "Enter"};
constexpr int way_out_rounds = 40;

void act(const std::string& step) {
    if (step == "tick") sim::tick();
    else if (step == "idle") sim::idle();
    else sim::press(step);
}

void press_key(uint8_t code) {
    if (code < key_names) sim::press(keys[code]);
    else if (code == key_tick) sim::tick();
    else if (code == key_idle) sim::idle();
    else if (code == key_teletype) sim::bios_teletype("Hello, world.\r\n");
    else sim::scan_codes({code});
}

bool nothing_waits() {
    return !requests.menu_active && !requests.review_requested && !requests.popup_entered && !requests.popup_requested;
}

// The last row or column of the screen as a user would type it into a
// two-digit field: an end bound that must not lie before its start can
// always be left with it (on a screen of 2 rows with start row 2, 1 and 5
// are both refused).
void type_screen_bounds() {
    const unsigned rows = sim::peek8(0x40, 0x84) + 1u;
    const unsigned columns = sim::peek16(0x40, 0x4A);
    for (unsigned bound : {rows, columns == 0 ? 99u : columns}) {
        const unsigned typed = bound > 99 ? 99 : bound;
        if (typed >= 10) sim::press(std::string(1, static_cast<char>('0' + typed / 10)));
        sim::press(std::string(1, static_cast<char>('0' + typed % 10)));
        sim::press("Enter");
        if (nothing_waits()) return;
    }
}

void leave_everything() {
    for (const char* modifier : {"Ctrl", "Alt", "LShift", "RShift"}) sim::press(modifier);
    for (int round = 0; round < way_out_rounds && !nothing_waits(); ++round) {
        for (const char* key : way_out) {
            sim::press(key);
            if (nothing_waits()) break;
        }
        if (!nothing_waits()) type_screen_bounds();
        sim::tick();
        sim::idle();
    }
    if (!nothing_waits()) {
        std::vector<std::string> events;
        for (const std::string& event : sim::events())
            if (event != "tone 880 1") events.push_back(event);   // the key clicks
        for (size_t i = events.size() > 30 ? events.size() - 30 : 0; i < events.size(); ++i)
            fprintf(stderr, "event: %s\n", events[i].c_str());
        fprintf(stderr, "menu %d, review asked %d, pop-up entered %d, pop-up asked %d\n", requests.menu_active,
                requests.review_requested, requests.popup_entered, requests.popup_requested);
        for (const std::string& row : sim::screen_dump()) fprintf(stderr, "screen |%s|\n", row.c_str());
        fuzz::fail("a routine never let the user out");
    }
    // What nobody read stays out of the next input.
    sim::poke16(0x40, 0x1A, sim::peek16(0x40, 0x1C));
}

void fill_video(const uint8_t* text, size_t size) {
    std::vector<uint8_t> bytes(0x8000);
    for (size_t i = 0; i < bytes.size(); i += 2) {
        bytes[i] = size ? text[(i / 2) % size] : ' ';
        bytes[i + 1] = 0x07;
    }
    sim::poke_bytes(0xB000, 0, bytes);
    sim::poke_bytes(0xB800, 0, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (clock_.fresh_machine_due()) {
        if (!pc_test::start_resident()) fuzz::fail("the copy did not stay resident");
        clock_.powered_on();
    }
    fuzz::Reader in(data, size);
    // Any geometry the BIOS bytes can claim, 0 rows and 0 columns included.
    const uint8_t rows = in.byte();
    const uint8_t columns = in.byte();
    const uint8_t mode = modes[in.byte() % sizeof modes];
    const uint8_t page = in.byte() & 7;
    const uint8_t cursor_column = in.byte();
    const uint8_t cursor_row = in.byte();
    const uint8_t start = in.byte() % (sizeof way_in / sizeof way_in[0]);
    const uint8_t switches = in.byte();
    std::vector<uint8_t> presses;
    for (uint8_t n = in.byte(); n > 0 && in.left() > 0; --n) presses.push_back(in.byte());

    sim::set_video_mode(mode);
    sim::set_geometry(rows, columns);
    sim::set_active_page(page);
    fill_video(in.rest(), in.left());
    sim::set_cursor(cursor_column, cursor_row);
    sim::run([switches, cursor_row] {
        // The start-up state on this geometry, and what going resident set.
        // Chatter's DOS hooks go before its state does: a reset that forgot
        // hooks in place would leave INT 21h leading to itself.
        chatter_hooks_off();
        reset_start_up_state();
        send_voice_settings();
        installation.installed = true;
        key_echo.on = switches & 1;
        chatter_on = switches & 2;
        set_vector(0x10, chatter_on ? entry_address(Entry::video) : old_int10);
        scan_line.row = (switches & 4) ? cursor_row : 0;
    });
    sim::clear_events();

    for (const std::string& step : way_in[start]) act(step);
    for (uint8_t code : presses) press_key(code);
    leave_everything();
    fuzz::expect_no_crash();
    clock_.check_threads();
    return 0;
}
