// Speaking through SAPI 5, the speech Windows has everywhere, with the voice
// the user chose in its settings: asynchronous speaking, a purge on stop, and
// the end-of-stream event for when an utterance ended.
#pragma once

#include <memory>
#include <string>

#include "speech_service.h"

namespace voice {

// Null, with the reason, when SAPI is missing or cannot speak.
std::unique_ptr<SpeechService> open_sapi(std::string& why);

}  // namespace voice
