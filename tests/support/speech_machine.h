// What the speech and dictionary tests share: texts in and out of counted
// strings and dictionary slots, and a machine freshly set up to speak.
#pragma once
#include <string>

#include "dictionary/dictionary.h"
#include "platform/sim/sim.h"
#include "speech/speech.h"
#include "support/machine.h"

inline CountedString<255> text(const std::string& s) {
    CountedString<255> c{};
    c.append_bytes(reinterpret_cast<const uint8_t*>(s.data()), static_cast<uint8_t>(s.size()));
    return c;
}

inline std::string word_of(uint8_t slot) {
    const auto& w = dictionary_slot(slot).word;
    return std::string(reinterpret_cast<const char*>(w.text), w.length);
}

inline std::string phonetic_of(uint8_t slot) {
    const auto& p = dictionary_slot(slot).phonetic;
    return std::string(reinterpret_cast<const char*>(p.text), p.length);
}

// A fresh machine with the speech link, the start-up voice and an empty dictionary.
inline void power_on_speaking() { pc_test::power_on_at_start_up(); }
