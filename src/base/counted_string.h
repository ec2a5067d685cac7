// Text as the system keeps it: one length byte, then up to N character bytes,
// laid out as on disk so records can be copied byte for byte.
#pragma once
#include <stdint.h>
#include <stddef.h>

// The work is done by these out-of-line routines on (length byte, capacity) so
// that each CountedString<N> costs no extra code in the resident program.
void counted_clear(uint8_t* counted);
void counted_append_char(uint8_t* counted, uint8_t capacity, uint8_t character);
void counted_append_bytes(uint8_t* counted, uint8_t capacity, const uint8_t* text, uint8_t length);
void counted_append_cstr(uint8_t* counted, uint8_t capacity, const char* text);
void counted_append_number(uint8_t* counted, uint8_t capacity, uint16_t value);
bool counted_equal(const uint8_t* a, const uint8_t* b);
bool counted_equal_cstr(const uint8_t* counted, const char* text);

template <uint8_t N>
struct CountedString {
    uint8_t length;
    uint8_t text[N];

    static constexpr uint8_t capacity = N;
    uint8_t* raw() { return &length; }
    const uint8_t* raw() const { return &length; }

    void clear() { length = 0; }
    bool empty() const { return length == 0; }
    void append(uint8_t c) { counted_append_char(raw(), N, c); }
    void append(const char* s) { counted_append_cstr(raw(), N, s); }
    template <uint8_t M>
    void append(const CountedString<M>& s) { counted_append_bytes(raw(), N, s.text, s.length); }
    void append_bytes(const uint8_t* bytes, uint8_t count) { counted_append_bytes(raw(), N, bytes, count); }
    void append_number(uint16_t value) { counted_append_number(raw(), N, value); }
    // Assignment cuts to N.
    void assign(const char* s) { length = 0; append(s); }
    template <uint8_t M>
    void assign(const CountedString<M>& s) { length = 0; append(s); }
    bool equals(const char* s) const { return counted_equal_cstr(raw(), s); }
    template <uint8_t M>
    bool equals(const CountedString<M>& s) const { return counted_equal(raw(), s.raw()); }
};

// A fixed message in the program's data, built at compile time:
//   constinit auto hello = counted("Hello.");
template <size_t L>
consteval CountedString<(L > 1 ? L - 1 : 1)> counted(const char (&s)[L]) {
    static_assert(L - 1 <= 255, "a counted text holds at most 255 characters");
    CountedString<(L > 1 ? L - 1 : 1)> out{};
    out.length = static_cast<uint8_t>(L - 1);
    for (size_t i = 0; i + 1 < L; ++i) out.text[i] = static_cast<uint8_t>(s[i]);
    return out;
}
