/*
 * Speaks through a running screen reader, using functions looked up in its client library at run
 * time. open_screen_reader loads the library, checks that the needed calls exist and that the
 * reader answers, and passes the module to the voice, which frees it at the end. When the SSML
 * call exists, a helper thread blocks in it until the speech is over; otherwise speak waits for an
 * estimated duration. In both cases the waiting thread sleeps on changed_, and interrupt wakes it
 * to ask cut again.
 */
#include "screen_reader_voice.h"

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "speech_length.h"

namespace voice {
namespace {

// The client library's documented name and entry points. Each returns a
// Windows error code (0: done); text is UTF-16.
constexpr const char* kLibrary = "nvdaControllerClient.dll";
constexpr const char* kTestIfRunning = "nvdaController_testIfRunning";
constexpr const char* kSpeakText = "nvdaController_speakText";
constexpr const char* kCancelSpeech = "nvdaController_cancelSpeech";
constexpr const char* kBrailleMessage = "nvdaController_brailleMessage";
// Newer versions: speaks and, when not asynchronous, returns once spoken.
constexpr const char* kSpeakSsml = "nvdaController_speakSsml";
constexpr int kSymbolLevelUnchanged = -1;
constexpr int kPriorityNormal = 0;

using Plain = unsigned long(__stdcall*)();
using Text = unsigned long(__stdcall*)(const wchar_t*);
using Ssml = unsigned long(__stdcall*)(const wchar_t*, int, int, unsigned char);

// Measures first, then converts into a string of exactly that size. Empty text gives an empty
// string, because the first call then returns 0.
std::wstring wide(const std::string& utf8) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), out.data(), n);
    return out;
}

// Escapes the characters that SSML would take for markup, so "a<b" becomes
// "<speak>a&lt;b</speak>".
std::wstring ssml_of(const std::wstring& text) {
    std::wstring out = L"<speak>";
    for (wchar_t ch : text) {
        switch (ch) {
        case L'<': out += L"&lt;"; break;
        case L'>': out += L"&gt;"; break;
        case L'&': out += L"&amp;"; break;
        default: out += ch;
        }
    }
    return out + L"</speak>";
}

class ScreenReaderVoice final : public SpeechService {
public:
    // ssml may be null, and that alone selects the timed way of speaking; the other two pointers
    // must be valid.
    ScreenReaderVoice(HMODULE library, Text speak_text, Plain cancel, Ssml ssml)
        : library_(library), speak_text_(speak_text), cancel_(cancel), ssml_(ssml) {}
    ~ScreenReaderVoice() override { FreeLibrary(library_); }

    // False means the speech was cut or, with the SSML call, that the library reported an error.
    // In the timed way a refused text returns true, and began is not called.
    bool speak(const std::string& utf8, const VoiceSettings& settings, const std::function<void()>& began,
               const std::function<bool()>& cut) override {
        const std::wstring text = wide(utf8);
        if (ssml_) return speak_until_done(text, began, cut);
        if (speak_text_(text.c_str()) != 0) return true;  // it refused: nothing to wait for
        began();
        // It cannot tell when it is done: as long as the text takes to say.
        const auto due = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(speech_seconds(utf8, settings)));
        std::unique_lock lock(mutex_);
        // cut is asked before the first sleep, after each wake and once more at the deadline, so a
        // stop requested before the wait began still cancels. It runs with mutex_ held and so must
        // not call interrupt.
        if (changed_.wait_until(lock, due, [&] { return cut(); })) {
            cancel_();
            return false;
        }
        return true;
    }

    void interrupt() override {
        // With the lock held, the notification cannot fall between the waiter's check of cut and
        // its sleep, where it would be lost. Whatever cut reads must be changed before this call.
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    }

    const char* name() const override { return ssml_ ? "screen reader (knows when speech ends)" : "screen reader"; }

private:
    // The library's call returns when the speech ended or was cancelled; it
    // runs on a thread of its own so that a stop can cancel it from here.
    bool speak_until_done(const std::wstring& text, const std::function<void()>& began,
                          const std::function<bool()>& cut) {
        const std::wstring ssml = ssml_of(text);
        bool done = false;
        unsigned long result = 0;
        // The lambda uses this function's locals by reference, so the thread has to be joined
        // before they go out of scope.
        std::thread speaking([&] {
            // The final 0 asks for a call that is not asynchronous; its return is what marks the
            // end of the speech.
            const unsigned long r = ssml_(ssml.c_str(), kSymbolLevelUnchanged, kPriorityNormal, 0);
            std::lock_guard lock(mutex_);
            result = r;
            done = true;
            changed_.notify_all();
        });
        // Called without the lock and without waiting for the library's answer, so began runs even
        // if the call then fails.
        began();
        bool cancelled = false;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return done || cut(); });
            // Speech that has already ended wins over a stop arriving at the same moment: nothing
            // is cancelled, and the library's result decides.
            if (!done) {
                cancelled = true;
                // The speaking thread needs mutex_ to record its result, so holding it through the
                // join below would deadlock.
                lock.unlock();
                cancel_();
            }
        }
        // After the join nothing else writes result, so it can be read without the lock.
        speaking.join();
        return !cancelled && result == 0;
    }

    HMODULE library_;
    Text speak_text_;
    Plain cancel_;
    Ssml ssml_;
    std::mutex mutex_;
    std::condition_variable changed_;
};

std::string beside_program(const char* name) {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string dir(path, n < MAX_PATH ? n : 0);
    const size_t slash = dir.find_last_of("\\/");
    return (slash == std::string::npos ? std::string() : dir.substr(0, slash + 1)) + name;
}

}  // namespace

std::unique_ptr<SpeechService> open_screen_reader(const std::string& library, std::string& why) {
    HMODULE module = nullptr;
    if (!library.empty()) {
        module = LoadLibraryA(library.c_str());
    } else {
        // The copy beside the program comes first; only when that fails does the bare name go
        // through the system's usual search. A library named by the caller has no such fallback.
        module = LoadLibraryA(beside_program(kLibrary).c_str());
        if (!module) module = LoadLibraryA(kLibrary);
    }
    const std::string shown = library.empty() ? kLibrary : library;
    if (!module) {
        why = "no screen reader client (" + shown + " not found)";
        return nullptr;
    }
    const auto running = reinterpret_cast<Plain>(reinterpret_cast<void*>(GetProcAddress(module, kTestIfRunning)));
    const auto speak_text = reinterpret_cast<Text>(reinterpret_cast<void*>(GetProcAddress(module, kSpeakText)));
    const auto cancel = reinterpret_cast<Plain>(reinterpret_cast<void*>(GetProcAddress(module, kCancelSpeech)));
    const auto ssml = reinterpret_cast<Ssml>(reinterpret_cast<void*>(GetProcAddress(module, kSpeakSsml)));
    // The SSML call is not required, since speak can do without it; lacking any of these three
    // rules the library out.
    if (!running || !speak_text || !cancel) {
        why = shown + " lacks the screen reader client's calls";
        FreeLibrary(module);
        return nullptr;
    }
    // The library can load while no reader runs, so it is asked here. From this point each failure
    // must free the module, while success leaves that to the voice's destructor.
    if (running() != 0) {
        why = "the screen reader is not running";
        FreeLibrary(module);
        return nullptr;
    }
    (void)kBrailleMessage;  // braille goes through the screen reader's own display handling
    return std::make_unique<ScreenReaderVoice>(module, speak_text, cancel, ssml);
}

}  // namespace voice
