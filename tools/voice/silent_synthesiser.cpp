/*
 * Produces zero samples for as long as speech_seconds() says the text would take, so that the
 * timing of speech is kept without any sound.
 */
#include <vector>

#include "speech_length.h"
#include "synthesiser.h"

namespace voice {
namespace {

constexpr int kRate = 22050;
constexpr int kPiece = 1102;  // 50 ms: the speaker cuts finer within a piece

}  // namespace

int start_synthesiser(std::string&) { return kRate; }

void synthesise(const std::string& utf8, const VoiceSettings& voice,
                const std::function<bool(const short*, int)>& take) {
    const std::vector<short> silence(kPiece, 0);
    // Half a second is 11025 samples: ten pieces of 1102, then one of 5.
    long left = long(speech_seconds(utf8, voice) * kRate);
    while (left > 0) {
        const int piece = left < kPiece ? int(left) : kPiece;
        if (take(silence.data(), piece)) return;
        left -= piece;
    }
}

const char* synthesiser_name() { return "no synthesiser (silence as long as the speech)"; }

}  // namespace voice
