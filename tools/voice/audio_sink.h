// Where synthesised samples go: the sound card, a WAV file per utterance, or
// nowhere. Samples are 16-bit mono at the synthesiser's rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace voice {

class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void begin() {}                                   // an utterance starts
    virtual void write(const int16_t* samples, size_t count) = 0;
    virtual void end() {}                                     // it ended, whole or cut
    virtual void silence() {}                                 // drop what is buffered, now
    // True when write() itself keeps pace with playback (a real device).
    virtual bool paced_by_device() const { return false; }
};

std::unique_ptr<AudioSink> make_null_sink();

// Writes 0001.wav, 0002.wav, ... into dir (created when missing), going on
// after the highest number already there.
std::unique_ptr<AudioSink> make_wav_sink(const std::string& dir, int rate);

// The default ALSA device, reached through the system's libasound at run time.
// Returns null, with the reason in why, when there is no usable sound card.
std::unique_ptr<AudioSink> make_sound_card_sink(int rate, std::string& why);

}  // namespace voice
