// Who is at the other end of a loopback TCP connection. Any local user can
// connect to a port on 127.0.0.1, so the link and the voice take as the
// machine only a connection whose other socket belongs to their own user.
// TCP carries no credentials (SO_PEERCRED is for Unix sockets): on Linux the
// kernel's tables of TCP sockets (/proc/net/tcp and tcp6) name each socket's
// owner, and the other end of our connection is the row whose local end is
// our remote one and whose remote end is our local one. On Windows the
// system's TCP table names the owning process, whose user is compared with
// ours (peer_owner_windows.cpp).
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "socket_layer.h"

namespace voice {

// An end of a connection as the kernel's tables write it: the address's
// 32-bit words and the port in hexadecimal, for example "0100007F:15C9" for
// 127.0.0.1 port 5577 (IPv4), or 32 digits and the port (IPv6; an IPv4
// address then in its mapped form, as a socket of that family holds it).
// Empty for any other family.
std::string table_end(const sockaddr_storage& address, bool as_ipv6);

// In the text of one such table, the uid of the socket whose ends are local
// and remote and that a process still holds (a socket closed by its process,
// waiting out its time, shows uid 0 and inode 0, and is no one's). -1 when
// no row matches; a line that does not parse is skipped.
long owner_in_table(std::string_view table, std::string_view local, std::string_view remote);

// The owner of the socket at the other end of a connection between ours and
// theirs, from the tables read_table gives (IPv4, then IPv6); -1 when none
// names one.
long owner_in_tables(const sockaddr_storage& ours, const sockaddr_storage& theirs,
                     const std::function<std::string(bool ipv6)>& read_table);

// Whether the socket at the other end of the connected TCP socket fd belongs
// to this process's user. When not, who says what was found ("uid 65534",
// or why nobody could be found), for the log.
bool tcp_peer_is_me(Socket fd, std::string& who);

}  // namespace voice
