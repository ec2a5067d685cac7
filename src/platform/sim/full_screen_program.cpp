// A full-screen foreground program of the simulated PC, as the programs
// blind users run in DOS behave: it writes straight into video memory (no
// BIOS or DOS output that chatter could hear), keeps a menu with a highlight
// bar, an editor-like text with the BIOS cursor in it, a dialog box on Enter
// and a clock on the bottom row that changes by itself. It takes its keys
// from the BIOS buffer as soon as they come, and counts the clock on ticks.
#include <stdio.h>
#include <string>

#include "pc/platform.h"
#include "platform/sim/machine.h"
#include "platform/sim/sim.h"

namespace sim {

namespace {

constexpr uint8_t plain = 0x07, box = 0x1F, bar = 0x70;
const char* const items[] = {"Open", "Save", "Print", "Settings", "Quit"};
constexpr uint8_t item_count = 5, menu_row = 3, menu_column = 3, menu_width = 12;
constexpr uint8_t text_row = 10;
constexpr uint8_t clock_column = 72;
constexpr uint8_t dialog_row = 15;

struct Program {
    bool running = false;
    bool in_text = false;
    bool dialog = false;
    uint8_t selected = 0;
    uint8_t column = 1, row = 0; // the cursor in the text, from 0 for the rows
    std::string lines[3];
    uint32_t started = 0;
    uint32_t shown_seconds = 0xFFFFFFFF;
};
Program program;

void show_cursor() {
    // In the menu the cursor is parked below the screen, as such programs hide it.
    const uint8_t r = program.in_text ? static_cast<uint8_t>(text_row - 1 + program.row) : 25;
    const uint8_t c = program.in_text ? static_cast<uint8_t>(program.column - 1) : 0;
    far_write16(0x40, 0x50, static_cast<uint16_t>(r << 8 | c));
}

void draw_menu() {
    for (uint8_t i = 0; i < item_count; ++i) {
        const uint8_t r = static_cast<uint8_t>(menu_row + i);
        std::string text = std::string(" ") + items[i];
        text.resize(menu_width, ' ');
        put_text(r, menu_column, text, i == program.selected ? bar : box);
    }
}

void draw_text() {
    for (uint8_t i = 0; i < 3; ++i) {
        std::string line = program.lines[i];
        line.resize(80, ' ');
        put_text(static_cast<uint8_t>(text_row + i), 1, line, plain);
    }
}

void draw_dialog(bool open) {
    const char* rows[] = {"+--------------------+", "| Save the changes?  |", "|   OK     Cancel    |",
                          "+--------------------+"};
    for (uint8_t i = 0; i < 4; ++i)
        put_text(static_cast<uint8_t>(dialog_row + i), 30, open ? rows[i] : std::string(22, ' '),
                 open ? box : plain);
    if (open) put_text(dialog_row + 2, 34, "OK", bar);
}

void draw_clock() {
    const uint32_t seconds = (ticks() - program.started) * 10 / 182;
    if (seconds == program.shown_seconds) return;
    program.shown_seconds = seconds;
    char text[9];
    snprintf(text, sizeof text, "%02u:%02u:%02u", unsigned(seconds / 3600 % 24), unsigned(seconds / 60 % 60),
             unsigned(seconds % 60));
    put_text(25, clock_column, text, bar);
}

void draw_all() {
    fill_screen(' ', plain);
    put_text(1, 1, std::string(" EDIT DEMO   Tab: menu or text   Enter: open   Esc: close").append(22, ' '), bar);
    put_text(25, 1, std::string(" F1 Help").append(70, ' '), bar);
    draw_menu();
    draw_text();
    program.shown_seconds = 0xFFFFFFFF;
    draw_clock();
    show_cursor();
}

bool word_char(char c) { return c != ' '; }

void text_key(uint8_t scan, uint8_t ascii, bool ctrl) {
    std::string& line = program.lines[program.row];
    const size_t at = program.column - 1u;
    switch (scan) {
    case 0x4B: // Left
        if (ctrl) {
            size_t i = at;
            while (i > 0 && !word_char(line[i - 1])) --i;
            while (i > 0 && word_char(line[i - 1])) --i;
            program.column = static_cast<uint8_t>(i + 1);
        } else if (program.column > 1) {
            --program.column;
        }
        break;
    case 0x4D: // Right
        if (ctrl) {
            size_t i = at;
            while (i < line.size() && word_char(line[i])) ++i;
            while (i < line.size() && !word_char(line[i])) ++i;
            program.column = static_cast<uint8_t>(i + 1);
        } else if (program.column < 80) {
            ++program.column;
        }
        break;
    case 0x48: if (program.row > 0) --program.row; break;
    case 0x50: if (program.row < 2) ++program.row; break;
    case 0x47: program.column = 1; break;
    case 0x4F: program.column = static_cast<uint8_t>(line.size() + 1); break;
    default:
        if (ascii >= ' ' && ascii < 0x7F && line.size() < 79) {
            if (line.size() < at) line.resize(at, ' ');
            line.insert(at, 1, static_cast<char>(ascii));
            ++program.column;
            draw_text();
        }
        break;
    }
}

void handle(uint16_t word) {
    const uint8_t scan = high_byte(word), ascii = low_byte(word);
    const bool ctrl = scan == 0x73 || scan == 0x74;                  // Ctrl+Left, Ctrl+Right
    const uint8_t key = scan == 0x73 ? 0x4B : scan == 0x74 ? 0x4D : scan;
    if (program.dialog) {
        if (ascii == 0x1B || ascii == 0x0D) {
            program.dialog = false;
            draw_dialog(false);
        }
        return;
    }
    if (ascii == '\t') {
        program.in_text = !program.in_text;
    } else if (program.in_text) {
        text_key(key, ascii, ctrl);
    } else if (key == 0x48 && program.selected > 0) {
        --program.selected;
        draw_menu();
    } else if (key == 0x50 && program.selected + 1 < item_count) {
        ++program.selected;
        draw_menu();
    } else if (ascii == 0x0D) {
        program.dialog = true;
        draw_dialog(true);
    }
    show_cursor();
}

} // namespace

void full_screen_program(bool on) {
    detail::submit([on] {
        program = Program{};
        program.running = on;
        if (!on) return;
        program.lines[0] = "The quick brown fox";
        program.lines[1] = "jumps over the lazy dog";
        program.lines[2] = "and runs away";
        program.started = ticks();
        draw_all();
    });
}

namespace detail {

// After keys arrive: the program reads every waiting one (INT 16h, 00h),
// unless a pop-up of the resident program waits for them: the foreground
// program stands still meanwhile.
void full_screen_keys() {
    if (!program.running || !at_dos_prompt()) return;
    for (;;) {
        Registers r{};
        r.ax = 0x0100;
        bios_call(0x16, r);
        if (r.flags & zero_flag) return;
        r.ax = 0x0000;
        bios_call(0x16, r);
        handle(r.ax);
    }
}

// After each tick: the clock, redrawn when its second changes.
void full_screen_tick() {
    if (program.running) draw_clock();
}

} // namespace detail

} // namespace sim
