// Keys by name: the characters the system's screens act on, as the console
// reads them, and the scan codes the keyboard sends (set 1, the codes the BIOS
// passes on in the high byte of a key). The system and the simulated keyboard
// both name keys from here.
#pragma once
#include <stdint.h>

constexpr uint8_t key_backspace = 8;
constexpr uint8_t key_tab = 9;
constexpr uint8_t key_enter = 13;
constexpr uint8_t key_escape = 27;

namespace scan {

constexpr uint8_t escape = 0x01;
constexpr uint8_t digit_1 = 0x02;   // 02h-0Bh: 1 to 9, then 0
constexpr uint8_t digit_0 = 0x0B;
constexpr uint8_t equals = 0x0D;    // the last key of the top row before Backspace
constexpr uint8_t backspace = 0x0E;
constexpr uint8_t tab = 0x0F;
constexpr uint8_t letter_t = 0x14;  // with Alt: review mode's tracking switch
constexpr uint8_t left_bracket = 0x1A;
constexpr uint8_t right_bracket = 0x1B;
constexpr uint8_t enter = 0x1C;
constexpr uint8_t ctrl = 0x1D;
constexpr uint8_t semicolon = 0x27;
constexpr uint8_t apostrophe = 0x28;
constexpr uint8_t back_quote = 0x29;
constexpr uint8_t left_shift = 0x2A;
constexpr uint8_t backslash = 0x2B;
constexpr uint8_t comma = 0x33;
constexpr uint8_t full_stop = 0x34;
constexpr uint8_t slash = 0x35;     // with E0h: the keypad's slash
constexpr uint8_t right_shift = 0x36;
constexpr uint8_t grey_star = 0x37; // with E0h: Print Screen
constexpr uint8_t alt = 0x38;
constexpr uint8_t space = 0x39;
constexpr uint8_t caps_lock = 0x3A;
constexpr uint8_t f1 = 0x3B;        // 3Bh-44h: F1 to F10
constexpr uint8_t f10 = 0x44;
constexpr uint8_t num_lock = 0x45;
constexpr uint8_t scroll_lock = 0x46;
// The keypad; with E0h the grey cursor keys beside it.
constexpr uint8_t home = 0x47;
constexpr uint8_t up = 0x48;
constexpr uint8_t page_up = 0x49;
constexpr uint8_t grey_minus = 0x4A;
constexpr uint8_t left = 0x4B;
constexpr uint8_t keypad_5 = 0x4C;
constexpr uint8_t right = 0x4D;
constexpr uint8_t grey_plus = 0x4E;
constexpr uint8_t end = 0x4F;
constexpr uint8_t down = 0x50;
constexpr uint8_t page_down = 0x51;
constexpr uint8_t insert = 0x52;
constexpr uint8_t del = 0x53;
constexpr uint8_t f11 = 0x57;
constexpr uint8_t f12 = 0x58;

constexpr uint8_t grey_prefix = 0xE0;    // comes before the code of a grey key
constexpr uint8_t pause_prefix = 0xE1;
constexpr uint8_t released = 0x80;       // added to a make code: the break code

} // namespace scan
