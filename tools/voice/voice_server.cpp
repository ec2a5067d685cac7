/*
 * Takes one connection at a time and turns the bytes on it into calls on the speaker, with replies
 * going back on the same socket. run() accepts a peer that belongs to the same user and hands it
 * to serve(), whose single poll loop reads, decodes, dispatches and sends. The speaker's worker
 * only wakes that loop, which then collects the finished pings itself. listen() has to succeed
 * before run(), and shutdown() ends both loops through the wake-up socket.
 */
#include "voice_server.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame_decoder.h"
#include "loopback_listener.h"
#include "peer_owner.h"
#include "replies.h"
#include "socket_layer.h"

namespace voice {
namespace {

// fmt must hold exactly one %s for detail; fixed messages are passed as the detail of a plain
// "%s".
void report(const char* fmt, const char* detail) {
    std::fprintf(stderr, "quorvant-voice: ");
    std::fprintf(stderr, fmt, detail);
    std::fputc('\n', stderr);
}

std::string describe_reply(uint8_t byte) {
    char text[16];
    if (byte == kGreeting)
        std::snprintf(text, sizeof text, "sent H");
    else
        std::snprintf(text, sizeof text, "sent %02X", unsigned(byte));
    return text;
}

}  // namespace

VoiceServer::VoiceServer(Speaker& speaker, Transcript& transcript) : speaker_(speaker), transcript_(transcript) {}

VoiceServer::~VoiceServer() { close_socket(listener_); }

bool VoiceServer::listen(uint16_t port, std::string& error) {
    if (!wake_.ok()) {
        error = "cannot make the voice's own wake-up channel";
        return false;
    }
    listener_ = listen_loopback(port, port_, error);
    return listener_ != kNoSocket;
}

void VoiceServer::shutdown() { wake_.wake(); }

void VoiceServer::run() {
    for (;;) {
        pollfd fds[2] = {watch(listener_, POLLIN), watch(wake_.socket(), POLLIN)};
        if (wait_for(fds, 2, -1) < 0) {
            report("%s", "waiting for a connection failed");
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const Socket connection = accept_connection(listener_);
        if (connection == kNoSocket) continue;
        std::string who;
        if (!tcp_peer_is_me(connection, who)) {
            // Any local user may connect to the port; only ours is the machine.
            report("a connection of another user (%s) turned away", who.c_str());
            close_socket(connection);
            continue;
        }
        report("%s", "connected");
        if (!serve(connection)) return;
        report("%s", "the connection dropped; waiting for the next one");
    }
}

// False means shutdown was asked for and run() must end; any other way out returns true, and the
// next connection is waited for.
bool VoiceServer::serve(Socket connection) {
    set_nonblocking(connection);
    // The speaker's worker says "a ping finished" through this; the echoes
    // themselves are taken here, where the socket is.
    Waker progress;
    speaker_.on_progress([&progress] { progress.wake(); });
    FrameDecoder decoder;
    Replies replies;
    std::vector<Frame> frames;
    uint8_t buffer[4096];
    Clock::time_point last_bytes = Clock::now();
    bool open = true, shut = false;

    speaker_.attach();
    replies.greet();  // a new engine on the line: the driver is greeted
    while (open) {
        int timeout = -1;
        if (decoder.partial()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(last_bytes + kFrameGap -
                                                                                     Clock::now());
            // A gap already over would give a negative number, which poll takes as waiting for
            // ever.
            timeout = int(std::max<long>(0, long(left.count())));
        }
        // Writability is asked for only while replies wait: an idle socket is nearly always
        // writable and the loop would spin.
        pollfd fds[3] = {watch(connection, short(POLLIN | (replies.empty() ? 0 : POLLOUT))),
                         watch(wake_.socket(), POLLIN), watch(progress.socket(), POLLIN)};
        if (wait_for(fds, 3, timeout) < 0) break;
        if (fds[1].revents) {
            shut = true;
            break;
        }
        frames.clear();
        const Clock::time_point arrival = Clock::now();
        // Hang-up and error go through the read as well, which tells whether data is left or the
        // connection is over.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const long got = receive_some(connection, buffer, sizeof buffer);
            if (got > 0) {
                decoder.feed(buffer, size_t(got), frames);
                last_bytes = arrival;
            } else if (got == 0 || !only_would_block()) {
                // The loop body runs on to its end, so frames that finish() adds still reach the
                // speaker and the transcript.
                decoder.finish(frames);
                open = false;
            }
        } else if (decoder.partial() && arrival - last_bytes >= kFrameGap) {
            decoder.give_up(frames);
            last_bytes = arrival;  // what follows gets its own time
        }
        // Each frame reaches the speaker before the transcript: whoever reads
        // a line there finds its utterance queued already.
        for (const Frame& f : frames) {
            switch (f.kind) {
            case FrameKind::init: speaker_.set_voice(VoiceSettings{}); break;
            case FrameKind::voice: speaker_.set_voice({f.words[1], f.words[2], f.words[3], f.words[4]}); break;
            case FrameKind::say:
                speaker_.say(f.text, arrival);  // empty: a group ends, silently
                if (braille_ && !f.text.empty()) braille_->show(f.text);
                break;
            case FrameKind::ping: speaker_.ping(f.sequence, arrival); break;
            case FrameKind::stop: speaker_.stop(arrival); break;
            case FrameKind::hello: replies.greet(); break;
            case FrameKind::error: report("malformed frame skipped: %s", f.text.c_str()); break;
            }
            transcript_.write(f);
        }
        if (const unsigned long dropped = speaker_.take_dropped()) {
            char text[80];
            std::snprintf(text, sizeof text, "queue full: %lu oldest says dropped", dropped);
            transcript_.line(text);
        }
        // Drained before the echoes are taken: a ping that finishes in between wakes the next
        // round. The other way round its wake-up could be swallowed and the echo left waiting.
        if (fds[2].revents) progress.drain();
        for (uint8_t sequence : speaker_.take_echoes()) replies.echo(sequence);
        if (!replies.empty() && open) {
            // A send may take only part. What it took is logged if wanted and then removed; the
            // rest stays queued and makes the next poll ask for writability.
            const long sent = send_some(connection, replies.bytes().data(), replies.bytes().size());
            if (sent > 0) {
                if (log_replies_)
                    for (long i = 0; i < sent; ++i) transcript_.line(describe_reply(uint8_t(replies.bytes()[i])));
                replies.sent(size_t(sent));
            }
        }
    }
    // The callback holds a reference to progress, so it must be gone before this function returns.
    speaker_.on_progress(nullptr);
    close_socket(connection);
    return !shut;
}

}  // namespace voice
