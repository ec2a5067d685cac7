// Each utterance, as sent (code page 437), also on a braille display, through
// BrlAPI (the braille service, brltty, owns the display): the most recent one,
// a window at a time, moved along with the display's own keys for the next
// and previous window. A thread of its own talks to the service, so showing
// never waits on it.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "braille_window.h"

namespace voice {

class BrailleDisplay {
public:
    // Null, with the reason, when no braille service answers (or the voice
    // was built without BrlAPI). The service is found as any BrlAPI client
    // finds it (BRLAPI_HOST, BRLAPI_AUTH).
    static std::unique_ptr<BrailleDisplay> open(std::string& why);
    ~BrailleDisplay();
    BrailleDisplay(const BrailleDisplay&) = delete;
    BrailleDisplay& operator=(const BrailleDisplay&) = delete;

    void show(std::string_view cp437);  // any thread

private:
    BrailleDisplay() = default;
    void run();
    void write();

    int service_ = -1;  // the connection's descriptor
    int wake_ = -1;     // an eventfd: a new text, or the end
    std::mutex mutex_;
    std::string latest_;
    bool fresh_ = false, quit_ = false;
    BrailleWindow window_;
    std::thread thread_;
};

}  // namespace voice
