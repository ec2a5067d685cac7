// Cuts the byte stream from the speech driver into frames:
//   0x01  type  length  payload[length]  check
// where check is the low byte of type + length + every payload byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace voice {

enum class FrameKind { init, voice, say, stop, hello, ping, error };

struct Frame {
    FrameKind kind = FrameKind::error;
    std::string text;        // say: the bytes as sent (code page 437); error: what was wrong
    uint16_t words[5] = {};  // voice: mode word, tone, fourth, pitch, speed
    uint8_t sequence = 0;    // ping: the byte to echo
};

class FrameDecoder {
public:
    // Appends every complete frame, and every fault found, to out. A fault is
    // reported once; decoding picks up again at the next SOH after the bad start,
    // so a frame that lost a byte does not swallow the good frames behind it.
    // A frame start that is still incomplete waits for the next feed.
    void feed(const uint8_t* data, size_t size, std::vector<Frame>& out);

    // The connection ended: a frame still under way is reported and forgotten.
    void finish(std::vector<Frame>& out);

    // True while the bytes held start a frame that is not complete yet.
    bool partial() const { return !pending_.empty(); }
    // The frame under way will not be completed (its length byte promised more
    // than came): it is reported, and what came after its start is decoded
    // again, so later frames are not held back behind it.
    void give_up(std::vector<Frame>& out);

private:
    void decode(std::vector<Frame>& out);

    std::vector<uint8_t> pending_;  // received bytes not yet decoded
    bool in_stray_ = false;         // inside a run of bytes already reported
    size_t quiet_ = 0;              // bytes left of a frame already reported as bad
};

}  // namespace voice

#include <string_view>

namespace voice {

// The driver's side of the wire, for tests and the measurement: one whole frame.
std::string encode_frame(char type, std::string_view payload);
// A voice frame: mode word 0, then tone, fourth, pitch, speed.
std::string encode_voice(uint16_t tone, uint16_t fourth, uint16_t pitch, uint16_t speed);

}  // namespace voice
