// The BIOS data area at 0040:0000, by name: the fields the system reads or
// writes, at the offsets every PC BIOS keeps them.
#pragma once
#include <stdint.h>

namespace bios_data {

constexpr uint16_t segment = 0x0040;

constexpr uint16_t printer_ports = 0x08;         // word per port, LPT1 first
constexpr uint16_t equipment = 0x10;             // word: installed hardware
constexpr uint16_t memory_kilobytes = 0x13;      // word: conventional memory
constexpr uint16_t shift_flags = 0x17;           // byte: Shift, Ctrl, Alt, locks
constexpr uint16_t shift_flags_2 = 0x18;         // byte: keys held down
constexpr uint16_t keyboard_head = 0x1A;         // word: next key to read
constexpr uint16_t keyboard_tail = 0x1C;         // word: where the next key goes
constexpr uint16_t video_mode = 0x49;            // byte
constexpr uint16_t screen_columns = 0x4A;        // word
constexpr uint16_t page_bytes = 0x4C;            // word: size of one video page
constexpr uint16_t page_start = 0x4E;            // word: active page's offset in video memory
constexpr uint16_t cursor_positions = 0x50;      // 8 words, column low, row high, per page
constexpr uint16_t cursor_end_line = 0x60;       // byte: cursor shape, end scan line
constexpr uint16_t cursor_start_line = 0x61;     // byte: cursor shape, start scan line
constexpr uint16_t active_page = 0x62;           // byte
constexpr uint16_t crtc_port = 0x63;             // word: 3B4h mono, 3D4h colour
constexpr uint16_t tick_count = 0x6C;            // dword: ticks since midnight
constexpr uint16_t tick_count_high = 0x6E;       // its high word
constexpr uint16_t keyboard_buffer_start = 0x80; // word: offset of the ring
constexpr uint16_t keyboard_buffer_end = 0x82;   // word: offset just past it
constexpr uint16_t screen_rows_less_one = 0x84;  // byte: EGA and later; 0 before
constexpr uint16_t character_height = 0x85;      // word: scan lines a character
constexpr uint16_t keyboard_flags_3 = 0x96;      // byte: enhanced keyboard, E0h prefix seen

// Bits of shift_flags.
constexpr uint8_t right_shift = 0x01;
constexpr uint8_t left_shift = 0x02;
constexpr uint8_t ctrl = 0x04;
constexpr uint8_t alt = 0x08;

} // namespace bios_data
