// The few socket operations the link and the voice use, the same on Linux and
// on Windows (one .cpp per platform behind this header, chosen when linking).
// Every socket is non-blocking once it is handed out, is not inherited by
// programs started later, and never raises a signal when its other end went.
#pragma once

#include <cstddef>
#include <cstdint>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#endif

namespace voice {

// A socket's handle: a descriptor on Linux, a SOCKET on Windows.
using Socket = std::intptr_t;
constexpr Socket kNoSocket = -1;

// Once per process before any other call (Windows' sockets need starting).
bool start_sockets();
void close_socket(Socket s);
bool set_nonblocking(Socket s);

// An entry for wait_for(): kNoSocket is left out of the wait.
pollfd watch(Socket s, short events);
// poll() over sockets; -1 on failure (an interrupted wait counts as 0).
int wait_for(pollfd* fds, size_t count, int timeout_ms);

// Bytes moved, 0 when the other end closed (receive) or nothing was taken
// (send, full), -1 on failure. Neither ever waits.
long send_some(Socket s, const void* data, size_t size);
long receive_some(Socket s, void* data, size_t size);
// After a -1 from receive_some: true when the call only would have waited.
bool only_would_block();

// The next connection on a listener, non-blocking, or kNoSocket.
Socket accept_connection(Socket listener);

#ifdef _WIN32
// Two connected sockets (Windows has no socketpair()). False when they cannot be had.
bool socket_pair(Socket ends[2]);
#endif

// Wakes a wait_for() from another thread: its socket becomes readable.
class Waker {
public:
    Waker();
    ~Waker();
    Waker(const Waker&) = delete;
    Waker& operator=(const Waker&) = delete;
    bool ok() const { return read_ != kNoSocket; }
    Socket socket() const { return read_; }
    void wake();   // any thread, a signal handler on Linux
    void drain();  // the waiting thread, after its socket was readable

private:
    Socket read_ = kNoSocket, write_ = kNoSocket;
};

}  // namespace voice
