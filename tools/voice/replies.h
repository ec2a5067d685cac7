// The bytes the voice sends back to the driver, waiting for the socket to
// take them: greetings, and echoes of pings (docs/wire-protocol.md). An echo
// says everything received before its ping has finished, so a later echo
// tells all an earlier one did: when the other end does not read, the oldest
// echoes are dropped instead of the voice waiting. Greetings are kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace voice {

constexpr uint8_t kGreeting = 'H';

// The sequence byte goes back in the low 7 bits, under the top bit that marks an echo.
inline uint8_t echo_byte(uint8_t sequence) { return uint8_t(0x80 | (sequence & 0x7F)); }

class Replies {
public:
    // Enough for every ping of a full say queue to be echoed one by one.
    static constexpr size_t kLimit = 512;

    void greet() {
        if (bytes_.size() >= kLimit && !drop_oldest_echo()) return;
        bytes_ += char(kGreeting);
    }
    void echo(uint8_t sequence) {
        if (bytes_.size() >= kLimit && !drop_oldest_echo()) return;
        bytes_ += char(echo_byte(sequence));
    }
    bool empty() const { return bytes_.empty(); }
    const std::string& bytes() const { return bytes_; }
    void sent(size_t n) { bytes_.erase(0, n); }

private:
    bool drop_oldest_echo() {
        const size_t oldest = bytes_.find_first_not_of(char(kGreeting));
        if (oldest == std::string::npos) return false;
        bytes_.erase(oldest, 1);
        return true;
    }

    std::string bytes_;
};

}  // namespace voice
