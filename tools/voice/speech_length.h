// How long speaking a text takes, for a speaker that cannot tell when its
// speech ended: an estimate from the text's length and the voice's rate.
#pragma once

#include <string_view>

#include "voice_map.h"

namespace voice {

// Seconds to speak utf8 at the voice's speed (its espeak-ng rate in words a
// minute, a word counted as six characters: five and a space), never less
// than a short syllable. 0 for a text with nothing to say.
double speech_seconds(std::string_view utf8, const VoiceSettings& voice);

}  // namespace voice
