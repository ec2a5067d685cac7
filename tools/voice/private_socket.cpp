/*
 * Sets up both ends of a Unix stream socket and checks which user is at the other end. Listening
 * first vets the directory, then tries to attach to whatever socket already lies at the path, and
 * binds only after that; accepting and attaching both compare the peer's uid with ours through
 * peer_is_me. The functions that take an error fill it with the reason when they fail.
 */
#include "private_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace voice {
namespace {

// On Linux sun_path holds 108 bytes, so 107 is the longest path taken; the zeroed addr then still
// has a NUL after the copied bytes.
bool address(const std::string& path, sockaddr_un& addr, std::string& error) {
    addr = {};
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path) {
        error = "the socket path must be 1 to " + std::to_string(sizeof addr.sun_path - 1) + " bytes: " + path;
        return false;
    }
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// "link" gives ".", "/link" gives "/", and "/run/a/link" gives "/run/a".
std::string parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

bool private_directory(const std::string& path, std::string& error) {
    const std::string dir = parent(path);
    // Only the last directory is made, so the one above it must exist. EEXIST passes because the
    // checks below judge what is already there.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "cannot make " + dir + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    // lstat does not follow links, so a symbolic link fails here even when it points to a
    // directory.
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        error = dir + " is not a directory";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        error = dir + " belongs to another user";
        return false;
    }
    // Any bit for group or others refuses it: 0750 leaves 050, while 0700 leaves 0.
    if (st.st_mode & 077) {
        error = dir + " may be entered by other users (it must be 0700)";
        return false;
    }
    return true;
}

Socket listen_private(const std::string& path, std::string& error) {
    sockaddr_un addr;
    if (!address(path, addr, error) || !private_directory(path, error)) return -1;
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode)) {
            error = path + " exists and is not a socket";
            return -1;
        }
        bool retry = false;
        std::string ignored;
        // A successful attach proves that a live listener holds the path, so its file must stay;
        // the probe connection is closed at once.
        const Socket other = attach_private(path, retry, ignored);
        if (other >= 0) {
            close_socket(other);
            error = "another link listens at " + path;
            return -1;
        }
        ::unlink(path.c_str());  // left behind by a link that ended without cleaning up
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return -1;
    }
    const mode_t old = ::umask(077);  // 0600 from the start, not after a chmod
    const int bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::umask(old);
    if (bound != 0 || ::listen(fd, 4) != 0) {
        error = "cannot listen at " + path + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    ::chmod(path.c_str(), 0600);
    return fd;
}

Socket attach_private(const std::string& path, bool& retry, std::string& error) {
    retry = false;
    sockaddr_un addr;
    if (!address(path, addr, error)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot open a socket: ") + std::strerror(errno);
        return -1;
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // errno is saved before other calls can change it. ENOENT means no socket file yet,
        // ECONNREFUSED a file nobody listens on, and EAGAIN a full queue of waiting connections;
        // all three may pass with time.
        const int e = errno;
        retry = e == ENOENT || e == ECONNREFUSED || e == EAGAIN;
        error = "cannot attach to " + path + ": " + std::strerror(e);
        ::close(fd);
        return -1;
    }
    if (!peer_is_me(fd)) {
        error = path + " is served by another user";
        ::close(fd);
        return -1;
    }
    return fd;
}

Socket accept_private(Socket listener, bool& mine) {
    const Socket fd = accept_connection(listener);
    mine = fd != kNoSocket && peer_is_me(fd);
    return fd;
}

void close_private(Socket listener, const std::string& path) {
    close_socket(listener);
    ::unlink(path.c_str());
}

// The kernel recorded these credentials when the peer connected or began listening, so a later
// change of its uid does not show here.
bool peer_is_me(Socket fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(int(fd), SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && len == sizeof peer &&
           peer.uid == ::getuid();
}

}  // namespace voice
