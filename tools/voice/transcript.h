// One line per frame received, with the seconds since the voice started:
//   12.345 say "text"
//   12.400 voice 1 5 5 5      (tone, fourth, pitch, speed, as the driver sends them)
//   12.500 init | stop | hello | error bad check
//   12.600 ping 5             (its sequence byte)
// Lines are written by a thread of their own: the socket's reader only hands
// them over, so a transcript that cannot be written (a full disk, a pipe
// nobody reads) never stops the voice from reading the emulator's line.
// An output that refuses lines (a full disk) is reported once, through
// on_failure, and the voice speaks on.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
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
    // Lines waiting to be written are held up to this many bytes; beyond it
    // new lines are dropped, and a line says how many once writing catches up.
    static constexpr size_t kBacklog = 1 << 20;

    // out null: no transcript (lines are taken and dropped).
    explicit Transcript(std::FILE* out, Clock::time_point start = Clock::now());
    // Writes what is waiting, giving up after two seconds on an output that
    // does not take it.
    ~Transcript();
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;

    void write(const Frame& frame) { line(describe(frame)); }
    void line(std::string_view text);  // never blocks on the output

    // Called once, on the writer's thread, the first time the output refuses
    // what is written; why is the system's reason ("No space left on device").
    // Writing goes on being tried; a later failure is not reported again.
    using Report = std::function<void(const std::string& why)>;
    void on_failure(Report report);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace voice
