// The names key echo speaks, one per scan code 01h to 58h.
#include "core/core.h"

namespace {

// A name padded to the table's fixed entry width, built at compile time.
template <size_t L>
consteval CountedString<20> key(const char (&s)[L]) {
    static_assert(L - 1 <= 20, "a key name holds at most 20 characters");
    CountedString<20> out{};
    out.length = static_cast<uint8_t>(L - 1);
    for (size_t i = 0; i + 1 < L; ++i) out.text[i] = static_cast<uint8_t>(s[i]);
    return out;
}

} // namespace

// Some names are spelled for the synthesiser's ear, not the eye.
extern const CountedString<20> KeyNameTable[88] = {
    key("escape"), key("one"), key("two"), key("three"), key("four"),          // 01-05
    key("five"), key("six"), key("seven"), key("eight"), key("nine"),          // 06-0A
    key("zeero"), key("minus"), key("equals"), key("back space"), key("tab"),  // 0B-0F
    key("Q"), key("W"), key("E"), key("R"), key("T"), key("Y"), key("U"),      // 10-16
    key("I"), key("O"), key("P"), key("left brace"), key("right brace"),       // 17-1B
    key("enter"), key("controal"), key("ay"), key("S"), key("D"), key("F"),    // 1C-21
    key("G"), key("H"), key("J"), key("K"), key("L"), key("semea coalan"),     // 22-27
    key("apostrophee"), key("back quote"), key("left shift"),                  // 28-2A
    key("back slash"), key("Z"), key("X"), key("C"), key("V"), key("B"),       // 2B-30
    key("N"), key("M"), key("comma"), key("period"), key("slash"),             // 31-35
    key("right shift"), key("times"), key("alt"), key("space"),                // 36-39
    key("caps lock"), key("F1"), key("F2"), key("F3"), key("F4"), key("F5"),   // 3A-3F
    key("F6"), key("F7"), key("F8"), key("F9"), key("F ten"), key("num lock"), // 40-45
    key("scroll lock"), key("home"), key("up arrow"), key("page up"),          // 46-49
    key("minus sign"), key("left arrow"), key("5"), key("right arrow"),        // 4A-4D
    key("plus"), key("end"), key("down arrow"), key("page down"),              // 4E-51
    key("insert"), key("delete"), key(""), key(""), key(""),                   // 52-56
    key("F eleven"), key("F 12"),                                              // 57-58
};
