// The bytes the voice sends back to the driver, waiting for the socket to
// take them. Each byte stands for the whole state (docs/wire-protocol.md), so
// when the other end does not read, old counts are dropped instead of the
// voice waiting: only the latest one matters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace voice {

constexpr uint8_t kGreeting = 'H';

inline uint8_t finished_byte(unsigned count) { return uint8_t(0x80 | (count & 0x7F)); }

class Replies {
public:
    static constexpr size_t kLimit = 16;

    // Counts from before a greeting mean nothing after it.
    void greet() { bytes_.assign(1, char(kGreeting)); }
    void finished(unsigned count) {
        if (bytes_.size() >= kLimit) {
            // Keep a greeting still waiting at the front: it must go first.
            const size_t keep = uint8_t(bytes_[0]) == kGreeting ? 1 : 0;
            bytes_.erase(keep, 1);
        }
        bytes_ += char(finished_byte(count));
    }
    bool empty() const { return bytes_.empty(); }
    const std::string& bytes() const { return bytes_; }
    void sent(size_t n) { bytes_.erase(0, n); }

private:
    std::string bytes_;
};

}  // namespace voice
