// A speech service of the user's own that speaks for the voice, in place of
// the synthesiser in this process: speech-dispatcher on Linux; on Windows the
// user's running screen reader or SAPI 5. One utterance at a time, as the
// speaker hands them over; speak() returns when the utterance ended (or, for
// a service that cannot tell, when it would have ended) or was cut, which is
// what the echoes of pings and the pacing rest on.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "voice_map.h"

namespace voice {

struct SpeakerOptions;

class SpeechService {
public:
    virtual ~SpeechService() = default;
    // Speaks utf8 with the settings; began() is called when speaking starts.
    // cut() is asked while waiting: when it turns true the utterance is
    // cancelled. True when it played to its end.
    virtual bool speak(const std::string& utf8, const VoiceSettings& settings, const std::function<void()>& began,
                       const std::function<bool()>& cut) = 0;
    // From any thread: speak() asks its cut() again at once (and cancels when
    // it holds). Never waits on the service.
    virtual void interrupt() = 0;
    // How the measurements name it.
    virtual const char* name() const = 0;
};

// The service the options ask for, or the first one there is (Windows: the
// screen reader, then SAPI). Null when the synthesiser in this process speaks
// instead; note then says why a service asked for is not there. output may
// be changed: to none when there is nothing at all to speak through.
std::unique_ptr<SpeechService> open_speech_service(const SpeakerOptions& options, int& output, std::string& note);

}  // namespace voice
