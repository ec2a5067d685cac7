#include "pronunciation.h"

namespace voice {
namespace {

struct Entry {
    std::string_view sent, spoken;
};

// Each checked with `espeak-ng -x`: what the system sends, as espeak-ng says
// it, and the text that gives the sound meant.
constexpr Entry kEspeakNg[] = {
    {"ay", "A"},                       // 'aI, the letter I; A is 'eI
    {"zeero", "zero"},                 // z'i@3roU
    {"controal", "control"},           // k'0ntroUl, stressed on the first syllable
    {"semea coalan", "semicolon"},     // s'Emi@ k'oUlan
    {"semi coalon", "semicolon"},      // s'Emi k'oUl0n
    {"coalon", "colon"},               // k'oUl0n
    {"tilday", "tilde"},               // t'IldeI
    {"exclamaation", "exclamation"},   // Ekskla#m'A:S@n
    {"non askee", "non ASCII"},        // n'0n 'aaski:
    {"apostrophee", "apostrophe"},     // a#p'0str@f,i:
    {"(", "left paren"},               // these four alone make no sound
    {")", "right paren"},
    {"\"", "double quote"},
    {"^", "caret"},
};

}  // namespace

std::string_view pronounce(std::string_view text, Backend backend) {
    switch (backend) {
    case Backend::espeak_ng:
        for (const Entry& e : kEspeakNg)
            if (e.sent == text) return e.spoken;
        break;
    }
    return text;
}

}  // namespace voice
