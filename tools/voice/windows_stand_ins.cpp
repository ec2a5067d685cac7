// What the Windows programs have in place of Linux-only parts: the sound card
// (speech goes through the screen reader or SAPI, speech_service_windows.cpp)
// and BrlAPI's braille service (the screen reader drives the user's display).
#include "audio_sink.h"
#include "braille_display.h"

namespace voice {

std::unique_ptr<AudioSink> make_sound_card_sink(int, std::string& why) {
    why = "no sound card output of its own on Windows";
    return nullptr;
}

std::unique_ptr<BrailleDisplay> BrailleDisplay::open(std::string& why) {
    why = "braille through BrlAPI is for Linux; on Windows the screen reader shows braille";
    return nullptr;
}

BrailleDisplay::~BrailleDisplay() = default;

void BrailleDisplay::show(std::string_view) {}

}  // namespace voice
