// Speaking through the user's running screen reader, by the small client
// library it documents for other programs (speak, cancel, braille), loaded at
// run time so that the voice runs where there is none. Older versions of the
// library cannot tell when speech ended: then an utterance counts as spoken
// when its text would have been (speech_length.h). Newer ones speak and
// return when done; then that is when it ended.
#pragma once

#include <memory>
#include <string>

#include "speech_service.h"

namespace voice {

// Null, with the reason, when the library cannot be loaded, lacks the calls,
// or says the screen reader is not running. library: its path (empty: the
// usual name, beside the program, then on the system's search path).
std::unique_ptr<SpeechService> open_screen_reader(const std::string& library, std::string& why);

}  // namespace voice
