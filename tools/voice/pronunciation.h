// Texts the system sends as whole utterances were written for a hardware
// synthesiser's ear ("ay" for the letter A, "zeero", "semea coalan"); some
// come out wrong through another synthesiser, and a few characters that
// spelling sends alone are not spoken at all. Each backend has a small table
// of its own that turns such a whole utterance into what that synthesiser
// pronounces as meant. Only whole utterances are matched: the same letters
// inside a screen line are the screen's text. The transcript keeps the text
// as sent.
#pragma once

#include <string_view>

namespace voice {

enum class Backend { espeak_ng };

// The text to synthesise for an utterance as sent (code page 437).
std::string_view pronounce(std::string_view text, Backend backend);

}  // namespace voice
