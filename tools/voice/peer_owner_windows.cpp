// On Windows the system's TCP table (GetExtendedTcpTable) names the process
// that owns each socket; the other end of our connection is the row whose
// local end is our remote one and whose remote end is our local one, and its
// process's user is compared with ours. wine 8's table names no process
// (every row says 0); under wine the program is a process of the host, and
// the host kernel's own table, /proc/net/tcp seen through wine's drive of the
// host's root, names the owner's uid as on Linux.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "peer_owner.h"
#include "windows_user.h"

namespace voice {
namespace {

// The process owning the IPv4 socket whose ends are local and remote; 0 when
// no row names one.
unsigned long table_process(const sockaddr_in& local, const sockaddr_in& remote) {
    std::vector<unsigned char> buffer;
    DWORD size = 0;
    DWORD result = ERROR_INSUFFICIENT_BUFFER;
    for (int tries = 0; tries < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++tries) {
        buffer.resize(size + 4096);
        size = DWORD(buffer.size());
        result = GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_CONNECTIONS, 0);
    }
    if (result != NO_ERROR) return 0;
    const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        if (row.dwLocalAddr == local.sin_addr.s_addr && u_short(row.dwLocalPort) == local.sin_port &&
            row.dwRemoteAddr == remote.sin_addr.s_addr && u_short(row.dwRemotePort) == remote.sin_port)
            return row.dwOwningPid;
    }
    return 0;
}

std::string read_host_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// This process's uid on the host, from its status under wine; -1 when unknown.
long host_uid() {
    const std::string status = read_host_file("Z:\\proc\\self\\status");
    const size_t at = status.find("\nUid:");
    if (at == std::string::npos) return -1;
    return std::strtol(status.c_str() + at + 5, nullptr, 10);
}

bool host_peer_is_me(const sockaddr_storage& ours, const sockaddr_storage& theirs, std::string& who) {
    const long uid = owner_in_tables(ours, theirs, [](bool ipv6) {
        return read_host_file(ipv6 ? "Z:\\proc\\net\\tcp6" : "Z:\\proc\\net\\tcp");
    });
    const long me = host_uid();
    if (uid < 0 || me < 0) {
        who = "an owner not found in the system's TCP tables";
        return false;
    }
    if (uid == me) return true;
    who = "uid " + std::to_string(uid);
    return false;
}

}  // namespace

bool tcp_peer_is_me(Socket fd, std::string& who) {
    sockaddr_storage ours{}, theirs{};
    int ours_size = sizeof ours, theirs_size = sizeof theirs;
    if (::getsockname(SOCKET(fd), reinterpret_cast<sockaddr*>(&ours), &ours_size) != 0 ||
        ::getpeername(SOCKET(fd), reinterpret_cast<sockaddr*>(&theirs), &theirs_size) != 0) {
        who = "a connection already gone";
        return false;
    }
    if (ours.ss_family != AF_INET || theirs.ss_family != AF_INET) {
        who = "a connection not of IPv4";  // we listen on 127.0.0.1 only
        return false;
    }
    const unsigned long pid = table_process(reinterpret_cast<const sockaddr_in&>(theirs),
                                            reinterpret_cast<const sockaddr_in&>(ours));
    if (pid != 0) {
        if (process_is_mine(pid)) return true;
        who = "process " + std::to_string(pid) + " of another user";
        return false;
    }
    if (under_wine()) return host_peer_is_me(ours, theirs, who);
    who = "an owner not found in the system's TCP table";
    return false;
}

}  // namespace voice
