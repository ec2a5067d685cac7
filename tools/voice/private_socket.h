// The engines' channel to the link, which only this user can reach. On Linux
// a Unix stream socket in a directory only its owner may enter (0700), itself
// 0600; on Windows a named pipe that only this user's processes may open.
// Each end also checks that the process at the other end runs as the same
// user. Either way the connection is handed out as a socket (socket_layer.h).
#pragma once

#include <string>

#include "socket_layer.h"

namespace voice {

// Makes the directory holding path when missing (0700). False, with the
// reason, when it belongs to someone else or others may enter it.
bool private_directory(const std::string& path, std::string& error);

// Listens at path (a stale socket left there is replaced). kNoSocket, with
// the reason, on failure.
Socket listen_private(const std::string& path, std::string& error);

// The next engine that attached to the listener, or kNoSocket when none is
// waiting. mine tells whether it runs as this user (when not, the caller
// closes it).
Socket accept_private(Socket listener, bool& mine);

// Ends listening at path: the socket file goes.
void close_private(Socket listener, const std::string& path);

// Connects to the socket at path. kNoSocket when it cannot; then retry tells
// whether it is worth trying again (nothing listens there yet).
Socket attach_private(const std::string& path, bool& retry, std::string& error);

// Whether the process at the other end of a Unix socket runs as this user.
bool peer_is_me(Socket fd);

}  // namespace voice
