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
    // Enough for every count of a full say queue to go out one by one.
    static constexpr size_t kLimit = 512;

    // Every hello is answered; counts still waiting from before it mean
    // nothing after it.
    void greet() {
        std::string kept;
        for (char b : bytes_)
            if (uint8_t(b) == kGreeting) kept += b;
        if (kept.size() < kLimit) kept += char(kGreeting);
        bytes_ = kept;
    }
    void finished(unsigned count) {
        if (bytes_.size() >= kLimit) {
            // The oldest count goes; greetings stay, before the counts that follow them.
            const size_t oldest = bytes_.find_first_not_of(char(kGreeting));
            if (oldest == std::string::npos) return;
            bytes_.erase(oldest, 1);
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
