// What the driver's values and texts become for espeak-ng.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace voice {

// The voice values as the driver sends them (0 to 9; tone 0 or 1).
struct VoiceSettings {
    uint16_t tone = 1;
    uint16_t fourth = 5;
    uint16_t pitch = 5;
    uint16_t speed = 5;
    bool operator==(const VoiceSettings&) const = default;
};

struct EspeakVoice {
    int pitch;         // espeak-ng base pitch, 0 to 100
    int rate;          // words per minute
    const char* name;  // espeak-ng voice name
    bool operator==(const EspeakVoice& o) const;
};

// Pitch 5, speed 5, tone 1 is espeak-ng's own comfortable default; every step
// either way is one clearly audible step. Values out of range count as the
// nearest end.
EspeakVoice map_voice(const VoiceSettings& settings);

// Takes the phonetic markers out: the text between "<<~" and ">>" is spoken as
// written, the markers are not. A ">>" with no "<<~" before it is plain text.
std::string strip_markers(std::string_view text);

// Code page 437 to UTF-8 for the synthesiser. Control codes and the box and
// block characters become spaces: they draw, they do not speak.
std::string speakable(std::string_view cp437);

// Whether a prepared text has anything to say (not only spaces).
bool has_sound(std::string_view utf8);

}  // namespace voice
