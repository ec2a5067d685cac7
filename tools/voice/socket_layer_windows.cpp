/*
 * Provides the socket calls over Winsock, which start_sockets() must have started before the
 * others can work. Sockets given to callers pass through handed_out(), which makes them
 * non-blocking and keeps them from child processes. WSAPoll takes only sockets, so the waker holds
 * the two ends of a loopback TCP connection from socket_pair(), one watched by wait_for() and the
 * other written to by wake().
 */
#include "socket_layer.h"

#include <vector>

namespace voice {
namespace {

SOCKET raw(Socket s) { return SOCKET(s); }

Socket handed_out(SOCKET s) {
    if (s == INVALID_SOCKET) return kNoSocket;
    SetHandleInformation(HANDLE(s), HANDLE_FLAG_INHERIT, 0);
    set_nonblocking(Socket(s));
    return Socket(s);
}

}  // namespace

bool start_sockets() {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

void close_socket(Socket s) {
    if (s != kNoSocket) ::closesocket(raw(s));
}

bool set_nonblocking(Socket s) {
    u_long on = 1;
    return ::ioctlsocket(raw(s), FIONBIO, &on) == 0;
}

// kNoSocket, -1, becomes INVALID_SOCKET here, the value wait_for() leaves out.
pollfd watch(Socket s, short events) { return pollfd{raw(s), events, 0}; }

int wait_for(pollfd* fds, size_t count, int timeout_ms) {
    // WSAPoll fails on an entry that is no socket, where poll() skips it.
    std::vector<pollfd> live;
    // at[k] is the caller's index of live[k]: for entries {none, A, B} it holds {1, 2}, and the
    // results are copied back through it.
    std::vector<size_t> at;
    for (size_t i = 0; i < count; ++i) {
        fds[i].revents = 0;
        if (fds[i].fd != INVALID_SOCKET) {
            live.push_back(fds[i]);
            at.push_back(i);
        }
    }
    // WSAPoll fails on an empty set, so the timeout is slept out instead.
    if (live.empty()) {
        if (timeout_ms > 0) Sleep(DWORD(timeout_ms));
        return 0;
    }
    const int n = ::WSAPoll(live.data(), ULONG(live.size()), timeout_ms);
    if (n < 0) return -1;
    for (size_t i = 0; i < live.size(); ++i) fds[at[i]].revents = live[i].revents;
    return n;
}

long send_some(Socket s, const void* data, size_t size) {
    // Winsock takes the length as an int, so one call moves at most 1 << 30 bytes; the count
    // returned tells the caller how far it got.
    const int sent = ::send(raw(s), static_cast<const char*>(data), int(size > 1 << 30 ? 1 << 30 : size), 0);
    if (sent == SOCKET_ERROR) return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
    return sent;
}

long receive_some(Socket s, void* data, size_t size) {
    const int got = ::recv(raw(s), static_cast<char*>(data), int(size > 1 << 30 ? 1 << 30 : size), 0);
    return got == SOCKET_ERROR ? -1 : got;
}

bool only_would_block() {
    const int e = WSAGetLastError();
    return e == WSAEWOULDBLOCK || e == WSAEINTR;
}

Socket accept_connection(Socket listener) { return handed_out(::accept(raw(listener), nullptr, nullptr)); }

// Two connected sockets, as socketpair() gives on Linux: through a listener
// on 127.0.0.1 that lives only until its one connection came, and that
// connection is taken only when it is the one we made.
bool socket_pair(Socket ends[2]) {
    ends[0] = ends[1] = kNoSocket;
    const SOCKET listener = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (listener == INVALID_SOCKET) return false;
    BOOL one = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int len = sizeof addr;
    SOCKET a = INVALID_SOCKET, b = INVALID_SOCKET;
    // The port is still 0, so bind() picks a free one; getsockname() then puts it into addr, where
    // connect() needs it.
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listener, 1) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
        a = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
        // One thread can do both ends: the listener's backlog completes the connection before
        // accept() is called.
        if (a != INVALID_SOCKET && ::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
            b = ::accept(listener, nullptr, nullptr);
            sockaddr_in mine{}, theirs{};
            int l1 = sizeof mine, l2 = sizeof theirs;
            if (b != INVALID_SOCKET &&
                (::getsockname(a, reinterpret_cast<sockaddr*>(&mine), &l1) != 0 ||
                 ::getpeername(b, reinterpret_cast<sockaddr*>(&theirs), &l2) != 0 ||
                 mine.sin_port != theirs.sin_port || mine.sin_addr.s_addr != theirs.sin_addr.s_addr)) {
                ::closesocket(b);  // someone else's connection, not ours
                b = INVALID_SOCKET;
            }
        }
    }
    ::closesocket(listener);
    if (a == INVALID_SOCKET || b == INVALID_SOCKET) {
        if (a != INVALID_SOCKET) ::closesocket(a);
        if (b != INVALID_SOCKET) ::closesocket(b);
        return false;
    }
    // Without this, a single wake-up byte could be held back while an earlier one is
    // unacknowledged.
    BOOL nodelay = TRUE;
    setsockopt(a, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof nodelay);
    setsockopt(b, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&nodelay), sizeof nodelay);
    // Non-blocking only from here on, as the connect() and accept() above rely on waiting.
    ends[0] = handed_out(a);
    ends[1] = handed_out(b);
    return true;
}

Waker::Waker() {
    Socket ends[2];
    // On failure both ends stay kNoSocket: ok() is false, and wake() and drain() do nothing.
    if (!socket_pair(ends)) return;
    read_ = ends[0];
    write_ = ends[1];
}

Waker::~Waker() {
    close_socket(read_);
    close_socket(write_);
}

void Waker::wake() {
    const char byte = 0;
    // The result is ignored because a full buffer means unread bytes, which already make the other
    // end readable.
    if (write_ != kNoSocket) ::send(raw(write_), &byte, 1, 0);
}

void Waker::drain() {
    char bytes[64];
    // Ends when nothing is left only because the socket is non-blocking; otherwise recv() would
    // hold the waiting thread here.
    while (read_ != kNoSocket && ::recv(raw(read_), bytes, sizeof bytes, 0) > 0) {
    }
}

}  // namespace voice
