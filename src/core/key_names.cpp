// The names key echo speaks, one per scan code 01h to 58h.
#include "pc/table.h"
#include "core/core.h"

namespace {

// Some names are spelled for the synthesiser's ear, not the eye.
constexpr const char* names[] = {
    "escape", "one", "two", "three", "four",                 // 01-05
    "five", "six", "seven", "eight", "nine",                 // 06-0A
    "zeero", "minus", "equals", "back space", "tab",         // 0B-0F
    "Q", "W", "E", "R", "T", "Y", "U",                       // 10-16
    "I", "O", "P", "left brace", "right brace",              // 17-1B
    "enter", "controal", "ay", "S", "D", "F",                // 1C-21
    "G", "H", "J", "K", "L", "semea coalan",                 // 22-27
    "apostrophee", "back quote", "left shift",               // 28-2A
    "back slash", "Z", "X", "C", "V", "B",                   // 2B-30
    "N", "M", "comma", "period", "slash",                    // 31-35
    "right shift", "times", "alt", "space",                  // 36-39
    "caps lock", "F1", "F2", "F3", "F4", "F5",               // 3A-3F
    "F6", "F7", "F8", "F9", "F ten", "num lock",             // 40-45
    "scroll lock", "home", "up arrow", "page up",            // 46-49
    "minus sign", "left arrow", "5", "right arrow",          // 4A-4D
    "plus", "end", "down arrow", "page down",                // 4E-51
    "insert", "delete", "", "", "",                          // 52-56
    "F eleven", "F 12",                                      // 57-58
};
static_assert(sizeof names / sizeof names[0] == key_name_count);

consteval uint16_t length_of(const char* s) {
    uint16_t n = 0;
    while (s[n] != 0) ++n;
    return n;
}

consteval bool names_fit() {
    for (const char* name : names)
        if (length_of(name) > key_name_capacity) return false;
    return true;
}
static_assert(names_fit(), "a key name holds at most 20 characters");

consteval uint16_t block_size() {
    uint16_t size = 0;
    for (const char* name : names) size += length_of(name) + 1;
    return size;
}

} // namespace

// The names as counted texts one after another, in scan-code order: a
// quarter of the room that entries of a fixed width took, and the table
// stays resident.
struct KeyNameBlock {
    uint8_t bytes[block_size()];
};

namespace {

consteval KeyNameBlock packed() {
    KeyNameBlock block{};
    uint16_t at = 0;
    for (const char* name : names) {
        const uint16_t n = length_of(name);
        block.bytes[at++] = static_cast<uint8_t>(n);
        for (uint16_t i = 0; i < n; ++i) block.bytes[at++] = static_cast<uint8_t>(name[i]);
    }
    return block;
}

} // namespace

FAR_TEXT constinit const KeyNameBlock KeyNameTable = packed();

// Only the length bytes are read on the way to the name.
void key_name(uint8_t scan_code, CountedString<key_name_capacity>& name) {
    name.clear();
    if (scan_code < 1 || scan_code > key_name_count) return;
    const uint8_t* at = KeyNameTable.bytes;
    uint8_t length = 0;
    for (uint8_t s = 1;; ++s) {
        readable_copy(at, &length, 1);
        if (s == scan_code) break;
        at += length + 1;
    }
    uint8_t bytes[key_name_capacity];
    if (length > key_name_capacity) length = key_name_capacity;
    readable_copy(at + 1, bytes, length);
    name.append_bytes(bytes, length);
}
