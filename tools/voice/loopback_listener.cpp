/*
 * Makes loopback sockets with the POSIX calls: one function binds and listens, the other connects.
 * Both hand the caller a descriptor to close, or kNoSocket once they have closed what they had
 * opened.
 */
#include "loopback_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace voice {

Socket listen_loopback(uint16_t port, uint16_t& bound_port, std::string& error) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return kNoSocket;
    }
    // Lets a restarted tool take its port back at once; a port that another
    // program listens on still refuses us.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // never any other address
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
        // Copied at once, because later library calls may overwrite errno.
        const int e = errno;
        char text[96];
        if (e == EADDRINUSE)
            std::snprintf(text, sizeof text, "port %u on 127.0.0.1 is taken by another program", unsigned(port));
        else
            std::snprintf(text, sizeof text, "cannot listen on 127.0.0.1 port %u: %s", unsigned(port),
                          std::strerror(e));
        error = text;
        ::close(fd);
        return kNoSocket;
    }
    // With port 0 the system chooses the port, so the address is read back from the socket. A
    // fixed port such as 5577 simply comes back unchanged.
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    bound_port = ntohs(addr.sin_port);
    return fd;
}

Socket connect_loopback(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A failed socket() leaves fd at -1; both tests of fd keep connect and close from being called
    // with it.
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    if (fd >= 0) ::close(fd);
    return kNoSocket;
}

}  // namespace voice
