/*
 * Turns a count of characters into a speaking time through the mapped voice's rate.
 */
#include "speech_length.h"

namespace voice {

double speech_seconds(std::string_view utf8, const VoiceSettings& voice) {
    if (!has_sound(utf8)) return 0;
    size_t characters = 0;
    for (unsigned char ch : utf8)
        if ((ch & 0xC0) != 0x80) ++characters;  // a UTF-8 sequence is one character
    const double words = double(characters) / 6.0;
    // 30 characters make 5 words, which take 2 seconds at a rate of 150.
    const double seconds = words * 60.0 / double(map_voice(voice).rate);
    return seconds < 0.15 ? 0.15 : seconds;
}

}  // namespace voice
