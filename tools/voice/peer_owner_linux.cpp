/*
 * Tells whether the process at the other end of a TCP connection runs as this user. It reads the
 * kernel's socket tables as text, lets owner_in_tables search them for the connection's two
 * addresses, and compares the uid found with our own. Whenever the answer is false, who says what
 * was found instead.
 */
#include "peer_owner.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

namespace voice {
namespace {

// A table that cannot be opened reads as empty text, not as an error.
std::string read_table(const char* path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

bool tcp_peer_is_me(Socket fd, std::string& who) {
    sockaddr_storage ours{}, theirs{};
    socklen_t ours_size = sizeof ours, theirs_size = sizeof theirs;
    if (::getsockname(int(fd), reinterpret_cast<sockaddr*>(&ours), &ours_size) != 0 ||
        ::getpeername(int(fd), reinterpret_cast<sockaddr*>(&theirs), &theirs_size) != 0) {
        who = "a connection already gone";
        return false;
    }
    const long uid = owner_in_tables(ours, theirs, [](bool ipv6) {
        return read_table(ipv6 ? "/proc/net/tcp6" : "/proc/net/tcp");
    });
    if (uid < 0) {
        who = "an owner not found in /proc/net/tcp";
        return false;
    }
    if (uid_t(uid) == ::getuid()) return true;
    who = "uid " + std::to_string(uid);
    return false;
}

}  // namespace voice
