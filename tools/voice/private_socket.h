// Unix stream sockets that only this user can reach: the link listens on one
// and the speaking engines attach to it. The socket lies in a directory that
// only its owner may enter (0700) and is itself 0600; each end also checks
// that the process at the other end runs as the same user.
#pragma once

#include <string>

namespace voice {

// Makes the directory holding path when missing (0700). False, with the
// reason, when it belongs to someone else or others may enter it.
bool private_directory(const std::string& path, std::string& error);

// Listens at path (a stale socket left there is replaced). -1, with the reason, on failure.
int listen_private(const std::string& path, std::string& error);

// Connects to the socket at path. -1 when it cannot; then retry tells whether
// it is worth trying again (nothing listens there yet).
int attach_private(const std::string& path, bool& retry, std::string& error);

// Whether the process at the other end of a Unix socket runs as this user.
bool peer_is_me(int fd);

}  // namespace voice
