/*
 * Stamps each line with the time, queues it under one lock and writes the queue out in batches
 * from a detached thread, so a caller waits for that lock and not for the output. Lines beyond the
 * backlog are only counted, and the writer adds a note with the count once the queue is empty. The
 * queue and its flags live in an object held by both sides. A second lock guards the failure
 * report, and the destructor asks the writer to finish, waits a limited time, then takes the
 * report away.
 */
#include "transcript.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace voice {

std::string describe(const Frame& f) {
    char buf[64];
    switch (f.kind) {
    case FrameKind::init: return "init";
    case FrameKind::stop: return "stop";
    case FrameKind::hello: return "hello";
    case FrameKind::error: return "error " + f.text;
    case FrameKind::ping: return "ping " + std::to_string(unsigned(f.sequence));
    case FrameKind::voice:
        std::snprintf(buf, sizeof buf, "voice %u %u %u %u", unsigned(f.words[1]), unsigned(f.words[2]),
                      unsigned(f.words[3]), unsigned(f.words[4]));
        return buf;
    case FrameKind::say: break;
    }
    std::string out = "say \"";
    for (char ch : f.text) {
        // Without the cast a byte such as 0x82 could be negative where char is signed; as it
        // stands it is written as \x82.
        const uint8_t b = uint8_t(ch);
        if (b == '"' || b == '\\') {
            out += '\\';
            out += ch;
        } else if (b >= 0x20 && b < 0x7F) {
            out += ch;
        } else {
            std::snprintf(buf, sizeof buf, "\\x%02X", unsigned(b));
            out += buf;
        }
    }
    out += '"';
    return out;
}

// Owned jointly by the transcript and its writer, so that a writer stuck on
// an output that never drains can be left behind safely at the end.
struct Transcript::Shared {
    std::FILE* out;
    Clock::time_point start;
    std::mutex mutex;
    std::condition_variable wake;     // the writer: lines or quit
    std::condition_variable drained;  // the destructor
    std::deque<std::string> lines;    // timed, ready to write
    size_t held = 0;                  // bytes in lines
    unsigned long dropped = 0;
    bool quit = false;
    bool done = false;
    // Its own lock: a report that blocks (on a stuck standard error) never
    // holds up the lines.
    std::mutex report_mutex;
    Report report;
    bool failed = false;  // reported; writer only

    void write(const std::deque<std::string>& batch) {
        if (!out) return;
        int error = 0;  // the first failure's
        for (const std::string& l : batch)
            if (std::fputs(l.c_str(), out) < 0 && !error) error = errno ? errno : EIO;
        // fputs may only fill the stream's buffer, so a full disk can first show at the flush.
        if (std::fflush(out) != 0 && !error) error = errno ? errno : EIO;
        if (!error && std::ferror(out)) error = EIO;
        if (!error) return;
        const std::string why = std::strerror(error);
        // The error flag stays set until cleared and would make the ferror check fail for later
        // batches that went through.
        std::clearerr(out);
        if (failed) return;
        failed = true;
        std::lock_guard lock(report_mutex);
        if (report) report(why);
    }

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return quit || !lines.empty() || dropped; });
            if (lines.empty() && dropped) {
                char note[96];
                std::snprintf(note, sizeof note, "%.3f transcript: %lu lines dropped (it could not keep up)\n",
                              seconds(), dropped);
                lines.push_back(note);
                dropped = 0;
            }
            // Quitting waits until the queue is empty, so lines handed over before the end, and
            // the note about dropped ones, still get their turn.
            if (lines.empty() && quit) break;
            std::deque<std::string> batch;
            // Taking the whole queue at once leaves the lock free while the output is written,
            // however long that takes.
            batch.swap(lines);
            held = 0;
            lock.unlock();
            write(batch);
            lock.lock();
        }
        done = true;
        drained.notify_all();
    }
    double seconds() const { return std::chrono::duration<double>(Clock::now() - start).count(); }
};

Transcript::Transcript(std::FILE* out, Clock::time_point start) : shared_(std::make_shared<Shared>()) {
    shared_->out = out;
    shared_->start = start;
    std::thread([s = shared_] { s->run(); }).detach();
}

Transcript::~Transcript() {
    std::unique_lock lock(shared_->mutex);
    shared_->quit = true;
    shared_->wake.notify_all();
    // Waiting lets go of the mutex, which the writer needs to finish.
    shared_->drained.wait_for(lock, std::chrono::seconds(2), [this] { return shared_->done; });
    lock.unlock();
    // A writer left behind must not report to what is about to go.
    std::lock_guard report_lock(shared_->report_mutex);
    shared_->report = nullptr;
}

void Transcript::on_failure(Report report) {
    std::lock_guard lock(shared_->report_mutex);
    shared_->report = std::move(report);
}

void Transcript::line(std::string_view text) {
    char stamp[32];
    std::lock_guard lock(shared_->mutex);
    if (shared_->held + text.size() > kBacklog) {
        ++shared_->dropped;
        return;
    }
    // Stamped under the lock, so the times in the queue never run backwards.
    const int n = std::snprintf(stamp, sizeof stamp, "%.3f ", shared_->seconds());
    std::string l(stamp, size_t(n));
    l += text;
    l += '\n';
    shared_->held += l.size();
    shared_->lines.push_back(std::move(l));
    shared_->wake.notify_all();
}

}  // namespace voice
