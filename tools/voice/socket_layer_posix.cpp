/*
 * Passes the socket calls on to POSIX, turning an interrupted wait and a send that found no room
 * into a plain 0. The waker is a pipe whose reading end can be watched by wait_for() like a
 * socket.
 */
#include "socket_layer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace voice {

bool start_sockets() { return true; }

void close_socket(Socket s) {
    if (s >= 0) ::close(int(s));
}

bool set_nonblocking(Socket s) {
    const int flags = fcntl(int(s), F_GETFL);
    return flags >= 0 && fcntl(int(s), F_SETFL, flags | O_NONBLOCK) == 0;
}

pollfd watch(Socket s, short events) { return pollfd{int(s), events, 0}; }

int wait_for(pollfd* fds, size_t count, int timeout_ms) {
    const int n = ::poll(fds, nfds_t(count), timeout_ms);
    if (n < 0 && errno == EINTR) {
        for (size_t i = 0; i < count; ++i) fds[i].revents = 0;
        return 0;
    }
    return n;
}

long send_some(Socket s, const void* data, size_t size) {
    // MSG_NOSIGNAL makes a vanished reader an error return; SIGPIPE would by default end the
    // process.
    const ssize_t sent = ::send(int(s), data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    return long(sent);
}

long receive_some(Socket s, void* data, size_t size) { return long(::recv(int(s), data, size, 0)); }

bool only_would_block() { return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK; }

Socket accept_connection(Socket listener) {
    // Both flags are set as the descriptor is made, so no program started in between can inherit
    // it.
    const int fd = ::accept4(int(listener), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    return fd < 0 ? kNoSocket : fd;
}

Waker::Waker() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_ = fds[0];
    write_ = fds[1];
}

Waker::~Waker() {
    close_socket(read_);
    close_socket(write_);
}

void Waker::wake() {
    const char byte = 0;
    // A write to a full pipe may fail: the unread bytes already keep the other end readable.
    if (write_ >= 0) (void)!::write(int(write_), &byte, 1);
}

void Waker::drain() {
    char bytes[64];
    while (read_ >= 0 && ::read(int(read_), bytes, sizeof bytes) > 0) {
    }
}

}  // namespace voice
