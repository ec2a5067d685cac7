/*
 * Builds and compares length-prefixed text in place; every append goes through
 * counted_append_char, whose capacity check silently cuts what does not fit.
 */
#include "base/counted_string.h"

void counted_clear(uint8_t* counted) { counted[0] = 0; }

void counted_append_char(uint8_t* counted, uint8_t capacity, uint8_t character) {
    if (counted[0] < capacity) {
        counted[0] = static_cast<uint8_t>(counted[0] + 1);
        counted[counted[0]] = character;
    }
}

void counted_append_bytes(uint8_t* counted, uint8_t capacity, const uint8_t* text, uint8_t length) {
    for (uint8_t i = 0; i < length; ++i) counted_append_char(counted, capacity, text[i]);
}

void counted_append_cstr(uint8_t* counted, uint8_t capacity, const char* text) {
    while (*text) counted_append_char(counted, capacity, static_cast<uint8_t>(*text++));
}

void counted_append_number(uint8_t* counted, uint8_t capacity, uint16_t value) {
    uint8_t digits[5];
    uint8_t n = 0;
    // Digits come out lowest first, 120 as 0, 2, 1, so they are appended backwards; testing last
    // lets 0 still give one digit.
    do {
        digits[n++] = static_cast<uint8_t>('0' + value % 10);
        value = static_cast<uint16_t>(value / 10);
    } while (value != 0);
    while (n > 0) counted_append_char(counted, capacity, digits[--n]);
}

bool counted_equal(const uint8_t* a, const uint8_t* b) {
    if (a[0] != b[0]) return false;
    // At length 255 the counter wraps to 0, which the length test alone would accept forever.
    for (uint8_t i = 1; i <= a[0] && i != 0; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool counted_equal_cstr(const uint8_t* counted, const char* text) {
    uint16_t i = 0;
    while (text[i]) {
        if (i >= counted[0] || counted[i + 1] != static_cast<uint8_t>(text[i])) return false;
        ++i;
    }
    // A mere prefix fails here: "ca" against a counted "cat" stops at 2, not 3.
    return i == counted[0];
}
