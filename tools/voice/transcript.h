// One line per frame received, with the seconds since the voice started:
//   12.345 say "text"
//   12.400 voice 1 5 5 5      (tone, fourth, pitch, speed, as the driver sends them)
//   12.500 init | stop | error bad check
#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>

#include "frame_decoder.h"

namespace voice {

using Clock = std::chrono::steady_clock;

// The frame as the transcript shows it, without the time. Say texts are quoted;
// a quote or backslash is escaped with a backslash, and any byte outside
// printable ASCII is written as \xNN.
std::string describe(const Frame& frame);

class Transcript {
public:
    explicit Transcript(std::FILE* out, Clock::time_point start = Clock::now())
        : out_(out), start_(start) {}
    void write(const Frame& frame) { line(describe(frame)); }
    void line(std::string_view text);

private:
    std::FILE* out_;
    Clock::time_point start_;
    std::mutex mutex_;
};

}  // namespace voice
