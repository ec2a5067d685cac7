#include "voice_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame_decoder.h"
#include "loopback_listener.h"
#include "peer_owner.h"
#include "replies.h"

namespace voice {
namespace {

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

VoiceServer::VoiceServer(Speaker& speaker, Transcript& transcript) : speaker_(speaker), transcript_(transcript) {
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) wake_[0] = wake_[1] = -1;
}

VoiceServer::~VoiceServer() {
    if (listener_ >= 0) ::close(listener_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool VoiceServer::listen(uint16_t port, std::string& error) {
    if (wake_[0] < 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    listener_ = listen_loopback(port, port_, error);
    return listener_ >= 0;
}

void VoiceServer::shutdown() {
    const char byte = 0;
    if (wake_[1] >= 0) (void)!::write(wake_[1], &byte, 1);
}

void VoiceServer::run() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            report("waiting for a connection failed: %s", std::strerror(errno));
            return;
        }
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string who;
        if (!tcp_peer_is_me(connection, who)) {
            // Any local user may connect to the port; only ours is the machine.
            report("a connection of another user (%s) turned away", who.c_str());
            ::close(connection);
            continue;
        }
        report("%s", "connected");
        if (!serve(connection)) return;
        report("%s", "the connection dropped; waiting for the next one");
    }
}

bool VoiceServer::serve(int connection) {
    fcntl(connection, F_SETFL, fcntl(connection, F_GETFL) | O_NONBLOCK);
    // The speaker's worker says "a ping finished" through this; the echoes
    // themselves are taken here, where the socket is.
    const int progress = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    speaker_.on_progress([progress] {
        const uint64_t one = 1;
        (void)!::write(progress, &one, sizeof one);
    });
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
            timeout = int(std::max<long>(0, long(left.count())));
        }
        pollfd fds[3] = {{connection, short(POLLIN | (replies.empty() ? 0 : POLLOUT)), 0},
                         {wake_[0], POLLIN, 0},
                         {progress, POLLIN, 0}};
        if (poll(fds, 3, timeout) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) {
            shut = true;
            break;
        }
        frames.clear();
        const Clock::time_point arrival = Clock::now();
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got > 0) {
                decoder.feed(buffer, size_t(got), frames);
                last_bytes = arrival;
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                decoder.finish(frames);
                open = false;
            }
        } else if (decoder.partial() && arrival - last_bytes >= kFrameGap) {
            decoder.give_up(frames);
            last_bytes = arrival;  // what follows gets its own time
        }
        for (const Frame& f : frames) {
            transcript_.write(f);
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
        }
        if (const unsigned long dropped = speaker_.take_dropped()) {
            char text[80];
            std::snprintf(text, sizeof text, "queue full: %lu oldest says dropped", dropped);
            transcript_.line(text);
        }
        if (fds[2].revents) {
            uint64_t n;
            (void)!::read(progress, &n, sizeof n);
        }
        for (uint8_t sequence : speaker_.take_echoes()) replies.echo(sequence);
        if (!replies.empty() && open) {
            const ssize_t sent =
                ::send(connection, replies.bytes().data(), replies.bytes().size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (sent > 0) {
                if (log_replies_)
                    for (ssize_t i = 0; i < sent; ++i) transcript_.line(describe_reply(uint8_t(replies.bytes()[i])));
                replies.sent(size_t(sent));
            }
        }
    }
    speaker_.on_progress(nullptr);
    ::close(progress);
    ::close(connection);
    return !shut;
}

}  // namespace voice
