/*
 * Turns a byte stream into frames and back. A frame is SOH, type, payload length, payload and a
 * check byte, the low byte of the sum of type, length and payload. feed appends to pending_ and
 * decodes as far as it can, leaving an unfinished frame for the next call; give_up abandons that
 * frame but searches its bytes, while finish drops them. in_stray_ and quiet_ last between calls,
 * so that one piece of damage split over several feeds is reported once.
 */
#include "frame_decoder.h"

#include <cstdio>

namespace voice {

static constexpr uint8_t kSoh = 0x01;

namespace {

Frame fault(const char* what) {
    Frame f;
    f.text = what;
    return f;
}

Frame fault_byte(const char* what, uint8_t byte) {
    char text[48];
    std::snprintf(text, sizeof text, "%s 0x%02X", what, byte);
    return fault(text);
}

// The payload length each type must carry; -1 for any, -2 for no such type.
int expected_length(uint8_t type) {
    switch (type) {
    case 'I': case 'X': case 'H': return 0;
    case 'P': return 1;
    case 'V': return 10;
    case 'S': return -1;
    default: return -2;
    }
}

}  // namespace

void FrameDecoder::feed(const uint8_t* data, size_t size, std::vector<Frame>& out) {
    pending_.insert(pending_.end(), data, data + size);
    decode(out);
}

void FrameDecoder::give_up(std::vector<Frame>& out) {
    if (pending_.empty()) return;
    out.push_back(fault("incomplete frame"));
    // Everything held belongs to the broken frame as far as its length says:
    // damage found inside it is the same fault, but good frames are still taken.
    quiet_ = pending_.size() - 1;
    in_stray_ = true;
    // Without its SOH the broken frame cannot hold up decode again, and the search starts at the
    // byte after it.
    pending_.erase(pending_.begin());
    decode(out);
}

void FrameDecoder::decode(std::vector<Frame>& out) {
    size_t pos = 0;
    // A rejected frame is stepped over one byte at a time, looking for the next
    // SOH; what is found inside its bytes is the same damage, not reported again.
    auto reject = [&](Frame f, size_t extent) {
        if (quiet_ == 0) out.push_back(f);
        // Keeps the longer of the two stretches, so a false SOH inside a broken frame cannot
        // shorten the silence.
        if (extent > quiet_) quiet_ = extent;
        in_stray_ = true;
    };
    auto step = [&] {
        ++pos;
        if (quiet_ > 0) --quiet_;
    };
    while (pos < pending_.size()) {
        const uint8_t* p = pending_.data() + pos;
        const size_t left = pending_.size() - pos;
        if (p[0] != kSoh) {
            if (!in_stray_ && quiet_ == 0) out.push_back(fault_byte("stray byte", p[0]));
            in_stray_ = true;
            step();
            continue;
        }
        // Type and length are needed before anything can be judged; the bytes stay in pending_
        // until more arrive.
        if (left < 3) break;
        const int want = expected_length(p[1]);
        const uint8_t length = p[2];
        // Four bytes surround the payload: SOH, type, length and check. A say of 5 characters
        // takes 9.
        const size_t extent = size_t(4) + length;
        if (want == -2) {
            reject(fault_byte("unknown type", p[1]), extent);
            step();
            continue;
        }
        if (want >= 0 && length != want) {
            char text[48];
            std::snprintf(text, sizeof text, "bad length %u for %c", unsigned(length), char(p[1]));
            reject(fault(text), extent);
            step();
            continue;
        }
        if (left < extent) break;
        // For a ping with sequence 5 the sum is 0x50 + 1 + 5 = 0x56, which must be its last byte.
        unsigned sum = p[1] + length;
        for (unsigned i = 0; i < length; ++i) sum += p[3 + i];
        if (uint8_t(sum) != p[3 + length]) {
            reject(fault("bad check"), extent);
            step();
            continue;
        }
        Frame f;
        switch (p[1]) {
        case 'I': f.kind = FrameKind::init; break;
        case 'X': f.kind = FrameKind::stop; break;
        case 'H': f.kind = FrameKind::hello; break;
        case 'P':
            f.kind = FrameKind::ping;
            f.sequence = p[3];
            break;
        case 'S':
            f.kind = FrameKind::say;
            f.text.assign(reinterpret_cast<const char*>(p + 3), length);
            break;
        default:
            f.kind = FrameKind::voice;
            // Five words, low byte first: 2C 01 is 300.
            for (int i = 0; i < 5; ++i) f.words[i] = uint16_t(p[3 + 2 * i] | (p[4 + 2 * i] << 8));
            break;
        }
        out.push_back(f);
        in_stray_ = false;
        // A good frame ends the damage, so the next fault is reported again.
        quiet_ = 0;
        pos += extent;
    }
    pending_.erase(pending_.begin(), pending_.begin() + long(pos));
}

void FrameDecoder::finish(std::vector<Frame>& out) {
    if (!pending_.empty() && pending_[0] == kSoh) out.push_back(fault("incomplete frame"));
    pending_.clear();
    in_stray_ = false;
    quiet_ = 0;
}

std::string encode_frame(char type, std::string_view payload) {
    std::string f;
    f += char(kSoh);
    f += type;
    // The length is one byte, so the payload must not exceed 255 bytes.
    f += char(uint8_t(payload.size()));
    f += payload;
    unsigned sum = uint8_t(type) + uint8_t(payload.size());
    for (char c : payload) sum += uint8_t(c);
    f += char(uint8_t(sum));
    return f;
}

std::string encode_voice(uint16_t tone, uint16_t fourth, uint16_t pitch, uint16_t speed) {
    // The first word is sent as zero; the order matches what decode puts in words[0] to words[4].
    const uint16_t words[5] = {0, tone, fourth, pitch, speed};
    std::string payload;
    for (uint16_t w : words) {
        payload += char(w & 0xFF);
        payload += char(w >> 8);
    }
    return encode_frame('V', payload);
}

}  // namespace voice
