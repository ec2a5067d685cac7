/*
 * Supplies an audio sink that discards its samples, for speaking without any sound.
 */
#include "audio_sink.h"

namespace voice {
namespace {

class NullSink final : public AudioSink {
public:
    void write(const int16_t*, size_t) override {}
};

}  // namespace

std::unique_ptr<AudioSink> make_null_sink() { return std::make_unique<NullSink>(); }

}  // namespace voice
