/*
 * Speaks utterances one at a time through a SAPI voice and reports when each began and ended.
 * open_sapi subscribes to the stream's start and end events and proves with an empty utterance
 * that speaking works before it hands out a voice. speak then queues the text asynchronously and
 * loops, woken by SAPI's event, by interrupt or by a timeout, until the stream ends or cut asks it
 * to stop.
 */
#include "sapi_voice.h"

#include <windows.h>
#include <sapi.h>

#include <cstdio>

namespace voice {
namespace {

std::string hresult_text(HRESULT hr) {
    char text[32];
    std::snprintf(text, sizeof text, "error 0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// The first call only measures and the second converts. The length is passed explicitly, so no
// terminator is counted; empty text gives an empty string.
std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// SAPI's rate runs -10 to 10 (0 the user's own), its pitch -10 to 10: our
// step 5 is the user's setting and each step is two of SAPI's.
long sapi_step(uint16_t value) { return (long(value > 9 ? 9 : value) - 5) * 2; }

// The text as SAPI's XML, with the driver's pitch around it.
std::wstring marked_up(const std::string& utf8, const VoiceSettings& settings) {
    // A pitch of 7 gives (7 - 5) * 2 = 4 and 0 gives -10; anything above 9 counts as 9 and gives
    // 8.
    std::wstring out = L"<pitch absmiddle=\"" + std::to_wstring(sapi_step(settings.pitch)) + L"\">";
    for (wchar_t ch : wide(utf8)) {
        // These three characters would otherwise be read as markup, since the text is spoken with
        // SPF_IS_XML.
        switch (ch) {
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'&': out += L"&amp;"; break;
        default: out += ch;
        }
    }
    return out + L"</pitch>";
}

// COM is entered per thread, hence the thread_local flag; a failed attempt leaves it false and is
// repeated at the next call.
void enter_com() {
    thread_local bool entered = false;
    if (!entered) entered = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
}

class SapiVoice final : public SpeechService {
public:
    // Takes over the caller's reference to voice, which the destructor releases. done stays SAPI's
    // and is not closed here; interrupt_ is auto-reset, so one signal ends one wait.
    SapiVoice(ISpVoice* voice, HANDLE done) : voice_(voice), done_(done) {
        interrupt_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }
    ~SapiVoice() override {
        voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);
        voice_->Release();
        CloseHandle(interrupt_);
    }

    // Returns false only when cut stopped the utterance; text that SAPI refuses counts as
    // finished, without a call to began.
    bool speak(const std::string& utf8, const VoiceSettings& settings, const std::function<void()>& began,
               const std::function<bool()>& cut) override {
        enter_com();
        voice_->SetRate(sapi_step(settings.speed));
        ULONG stream = 0;
        const std::wstring xml = marked_up(utf8, settings);
        if (FAILED(voice_->Speak(xml.c_str(), SPF_ASYNC | SPF_IS_XML, &stream))) return true;
        bool started = false;
        for (;;) {
            // interrupt only wakes the loop, and the decision to stop is cut's. The 200 ms limit
            // on the wait below means cut is asked again even when no event is signalled.
            if (cut()) {
                voice_->Speak(nullptr, SPF_PURGEBEFORESPEAK, nullptr);  // drops it and stops the sound
                return false;
            }
            HANDLE waits[2] = {done_, interrupt_};
            WaitForMultipleObjects(2, waits, FALSE, 200);
            SPEVENT event;
            ULONG fetched = 0;
            // One signal can stand for several events, so the queue is emptied before the next
            // wait.
            while (voice_->GetEvents(1, &event, &fetched) == S_OK && fetched == 1) {
                // Events of other streams, such as the empty utterance from open_sapi, must not
                // start or end this one.
                if (event.ulStreamNum != stream) continue;
                if (event.eEventId == SPEI_START_INPUT_STREAM && !started) {
                    started = true;
                    began();
                }
                if (event.eEventId == SPEI_END_INPUT_STREAM) {
                    // If the end arrives without a start having been seen, began is still called
                    // once before the return.
                    if (!started) began();
                    return true;
                }
            }
        }
    }

    void interrupt() override { SetEvent(interrupt_); }
    const char* name() const override { return "SAPI 5"; }

private:
    ISpVoice* voice_;
    HANDLE done_;  // SAPI's own event: one of its events waits
    HANDLE interrupt_;
};

}  // namespace

std::unique_ptr<SpeechService> open_sapi(std::string& why) {
    enter_com();
    ISpVoice* voice = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_SpVoice, nullptr, CLSCTX_ALL, IID_ISpVoice, reinterpret_cast<void**>(&voice));
    if (FAILED(hr) || !voice) {
        why = "no SAPI voice (" + hresult_text(hr) + ")";
        return nullptr;
    }
    // Without this interest neither stream event would be queued, and speak would never see an
    // utterance end.
    const ULONGLONG interest = SPFEI(SPEI_START_INPUT_STREAM) | SPFEI(SPEI_END_INPUT_STREAM);
    hr = voice->SetInterest(interest, interest);
    if (SUCCEEDED(hr)) hr = voice->SetNotifyWin32Event();
    // An empty utterance shows whether it can speak at all (wine's SAPI
    // creates voices that cannot).
    if (SUCCEEDED(hr)) hr = voice->Speak(L"", SPF_ASYNC | SPF_PURGEBEFORESPEAK, nullptr);
    const HANDLE done = SUCCEEDED(hr) ? voice->GetNotifyEventHandle() : nullptr;
    if (FAILED(hr) || !done) {
        why = "SAPI cannot speak here (" + hresult_text(FAILED(hr) ? hr : E_HANDLE) + ")";
        voice->Release();
        return nullptr;
    }
    return std::make_unique<SapiVoice>(voice, done);
}

}  // namespace voice
