#include "voice_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frame_decoder.h"

namespace voice {
namespace {

void report(const char* fmt, const char* detail) {
    std::fprintf(stderr, "quorvant-voice: ");
    std::fprintf(stderr, fmt, detail);
    std::fputc('\n', stderr);
}

}  // namespace

VoiceServer::~VoiceServer() {
    if (listener_ >= 0) ::close(listener_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool VoiceServer::listen(uint16_t port, std::string& error) {
    if (wake_[0] < 0 && pipe2(wake_, O_CLOEXEC) != 0) {
        error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return false;
    }
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a restarted voice take its port back at once; a port that another
    // program listens on still refuses us.
    int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener_, 4) != 0) {
        const int e = errno;
        char text[96];
        if (e == EADDRINUSE)
            std::snprintf(text, sizeof text, "port %u on 127.0.0.1 is taken by another program", unsigned(port));
        else
            std::snprintf(text, sizeof text, "cannot listen on 127.0.0.1 port %u: %s", unsigned(port),
                          std::strerror(e));
        error = text;
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    socklen_t len = sizeof addr;
    getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    return true;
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
        report("%s", "connected");
        serve(connection);
        ::close(connection);
    }
}

void VoiceServer::serve(int connection) {
    FrameDecoder decoder;
    std::vector<Frame> frames;
    uint8_t buffer[4096];
    for (;;) {
        pollfd fds[2] = {{connection, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[1].revents) return;
        const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
        const Clock::time_point arrival = Clock::now();
        if (got < 0 && errno == EINTR) continue;
        frames.clear();
        if (got <= 0) {
            decoder.finish(frames);
        } else {
            decoder.feed(buffer, size_t(got), frames);
        }
        for (const Frame& f : frames) {
            transcript_.write(f);
            switch (f.kind) {
            case FrameKind::init: speaker_.set_voice(VoiceSettings{}); break;
            case FrameKind::voice: speaker_.set_voice({f.words[1], f.words[2], f.words[3], f.words[4]}); break;
            case FrameKind::say: speaker_.say(f.text, arrival); break;  // empty: a group ends, silently
            case FrameKind::stop: speaker_.stop(arrival); break;
            case FrameKind::error: report("malformed frame skipped: %s", f.text.c_str()); break;
            }
        }
        if (got <= 0) break;
    }
    report("%s", "the connection dropped; waiting for the next one");
}

}  // namespace voice
