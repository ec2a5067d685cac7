/*
 * Tries speech-dispatcher only when the options ask for it; a failed open puts its reason in note
 * and returns null.
 */
#include "speaker.h"
#include "speech_service.h"
#include "speechd_voice.h"

namespace voice {

std::unique_ptr<SpeechService> open_speech_service(const SpeakerOptions& options, int&, std::string& note) {
    if (!options.speech_dispatcher) return nullptr;
    std::string why;
    std::unique_ptr<SpeechService> service = SpeechdVoice::open(why);
    if (!service) note = why + "; speaking with espeak-ng instead";
    return service;
}

}  // namespace voice
