/*
 * Makes the same two kinds of loopback socket through Winsock, which must have been started in
 * this process before either function is called.
 */
#include "loopback_listener.h"

#include <cstdio>

namespace voice {

Socket listen_loopback(uint16_t port, uint16_t& bound_port, std::string& error) {
    const SOCKET fd = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (fd == INVALID_SOCKET) {
        error = "cannot open a socket: error " + std::to_string(WSAGetLastError());
        return kNoSocket;
    }
    // Windows' SO_REUSEADDR would let another program take a port in use;
    // exclusive use is what refuses a port already taken, as on Linux.
    BOOL one = TRUE;
    setsockopt(fd, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never any other address
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        // Read before closesocket, which can replace the thread's last error. WSAEACCES counts as
        // taken too: bind gives it when another socket holds the port for exclusive use.
        const int e = WSAGetLastError();
        char text[96];
        if (e == WSAEADDRINUSE || e == WSAEACCES)
            std::snprintf(text, sizeof text, "port %u on 127.0.0.1 is taken by another program", unsigned(port));
        else
            std::snprintf(text, sizeof text, "cannot listen on 127.0.0.1 port %u: error %d", unsigned(port), e);
        error = text;
        ::closesocket(fd);
        return kNoSocket;
    }
    int len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    bound_port = ntohs(addr.sin_port);
    // The listener alone is made non-blocking, so that an accept with nobody waiting returns at
    // once; connect_loopback leaves its socket blocking.
    set_nonblocking(Socket(fd));
    return Socket(fd);
}

Socket connect_loopback(uint16_t port) {
    const SOCKET fd = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // SOCKET is unsigned, so failure is found by comparing with INVALID_SOCKET; a test for a
    // negative value would never be true.
    if (fd != INVALID_SOCKET && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return Socket(fd);
    if (fd != INVALID_SOCKET) ::closesocket(fd);
    return kNoSocket;
}

}  // namespace voice
