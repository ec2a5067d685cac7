// Speaking through speech-dispatcher, the service Linux users already speak
// through, with the synthesiser and settings they chose there. One utterance
// at a time, as the speaker hands them over: it returns when
// speech-dispatcher says the utterance ended or was cancelled, which is what
// the echoes of pings and the pacing rest on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <map>
#include <set>
#include <string>

#include "speech_service.h"
#include "voice_map.h"

namespace voice {

class SpeechdVoice final : public SpeechService {
public:
    // Null, with the reason, when the service cannot be reached (or the voice
    // was built without speech-dispatcher's library).
    static std::unique_ptr<SpeechdVoice> open(std::string& why);
    ~SpeechdVoice() override;
    SpeechdVoice(const SpeechdVoice&) = delete;
    SpeechdVoice& operator=(const SpeechdVoice&) = delete;

    // Speaks utf8 with the settings; began() is called when the service
    // starts speaking it. cut() is asked while waiting: when it turns true the
    // utterance is cancelled. True when it played to its end.
    bool speak(const std::string& utf8, const VoiceSettings& settings, const std::function<void()>& began,
               const std::function<bool()>& cut) override;
    // From any thread: speak() asks its cut() again at once (and cancels when
    // it holds). Never waits on the service.
    void interrupt() override;
    const char* name() const override { return "speech-dispatcher"; }

    // The service's rate, pitch (-100 to 100) and voice type for our values.
    struct Mapped {
        int rate, pitch;
        bool female;
    };
    static Mapped map(const VoiceSettings& settings);

    void on_event(size_t message, int what);  // the library's notification thread

private:
    SpeechdVoice() = default;

    void* connection_ = nullptr;  // SPDConnection
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<size_t> begun_;
    std::map<size_t, bool> done_;  // message: played to its end
    Mapped applied_{-1000, -1000, false};
};

}  // namespace voice
