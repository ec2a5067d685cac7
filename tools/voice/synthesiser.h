// The synthesiser in this process, which makes the samples the audio sinks
// take: espeak-ng on Linux. On Windows there is none (espeak-ng is not built
// for it here): it makes silence as long as the speech would take
// (speech_length.h), so that WAV files, pacing, stops and the echoes of pings
// keep their timing while the transcript is written.
#pragma once

#include <functional>
#include <string>

#include "voice_map.h"

namespace voice {

// Starts it (once per process); the sample rate, or 0 with the reason.
int start_synthesiser(std::string& why);
// Makes utf8 with the voice; the samples are handed to take, in pieces, until
// it returns true (cut short).
void synthesise(const std::string& utf8, const VoiceSettings& voice,
                const std::function<bool(const short* samples, int count)>& take);
// What the measurements call it.
const char* synthesiser_name();

}  // namespace voice
