#include "sapi_voice.h"
#include "screen_reader_voice.h"
#include "speaker.h"
#include "speech_service.h"

namespace voice {

// The user's own speech first: their screen reader when it runs, else SAPI.
// With neither, nothing speaks aloud: the transcript (and WAV files of
// silence, --wav-dir) still keep their timing.
std::unique_ptr<SpeechService> open_speech_service(const SpeakerOptions& options, int& output, std::string& note) {
    if (SpeakerOptions::Output(output) != SpeakerOptions::Output::sound_card) return nullptr;
    const bool any = options.system_voice.empty();
    std::string reasons;
    if (any || options.system_voice == "screen-reader") {
        std::string why;
        if (auto service = open_screen_reader(options.screen_reader_client, why)) return service;
        reasons = why;
    }
    if (any || options.system_voice == "sapi") {
        std::string why;
        if (auto service = open_sapi(why)) {
            if (!reasons.empty()) note = reasons + "; speaking through SAPI";
            return service;
        }
        reasons += (reasons.empty() ? "" : "; ") + why;
    }
    note = reasons + "; going on without speech (the transcript is still written)";
    output = int(SpeakerOptions::Output::none);
    return nullptr;
}

}  // namespace voice
