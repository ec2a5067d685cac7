#include "peer_owner.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace voice {
namespace {

// The kernel prints each 32-bit word of the address as it lies in memory,
// so the same copy here gives the same digits on any byte order.
void words(const unsigned char* bytes, size_t count, std::string& out) {
    char text[16];
    for (size_t i = 0; i < count; i += 4) {
        uint32_t word;
        std::memcpy(&word, bytes + i, 4);
        std::snprintf(text, sizeof text, "%08X", unsigned(word));
        out += text;
    }
}

bool same_digits(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The next blank-separated field of line from at; empty at the end.
std::string_view field(std::string_view line, size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    const size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
    return line.substr(start, at - start);
}

bool decimal(std::string_view text, unsigned long& value) {
    if (text.empty() || text.size() > 10) return false;
    value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9') return false;
        value = value * 10 + unsigned(ch - '0');
    }
    return true;
}

}  // namespace

std::string table_end(const sockaddr_storage& address, bool as_ipv6) {
    std::string out;
    unsigned port = 0;
    char text[8];
    if (address.ss_family == AF_INET) {
        const auto& a = reinterpret_cast<const sockaddr_in&>(address);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&a.sin_addr);
        if (as_ipv6) {
            unsigned char mapped[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
            std::memcpy(mapped + 12, bytes, 4);
            words(mapped, 16, out);
        } else {
            words(bytes, 4, out);
        }
        port = ntohs(a.sin_port);
    } else if (address.ss_family == AF_INET6 && as_ipv6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(address);
        words(reinterpret_cast<const unsigned char*>(&a.sin6_addr), 16, out);
        port = ntohs(a.sin6_port);
    } else {
        return out;
    }
    std::snprintf(text, sizeof text, ":%04X", port);
    return out + text;
}

long owner_in_table(std::string_view table, std::string_view local, std::string_view remote) {
    size_t start = table.find('\n');  // past the heading
    while (start != std::string_view::npos && start < table.size()) {
        const size_t end = table.find('\n', start + 1);
        const std::string_view line =
            table.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1);
        start = end;
        size_t at = 0;
        std::string_view f[10];  // sl, local, remote, state, queues, timer, retransmits, uid, timeout, inode
        for (auto& v : f) v = field(line, at);
        if (f[9].empty() || !same_digits(f[1], local) || !same_digits(f[2], remote)) continue;
        unsigned long uid = 0, inode = 0;
        if (!decimal(f[7], uid) || !decimal(f[9], inode) || inode == 0) continue;
        return long(uid);
    }
    return -1;
}

long owner_in_tables(const sockaddr_storage& ours, const sockaddr_storage& theirs,
                     const std::function<std::string(bool ipv6)>& read_table) {
    // Their socket may be of either family whatever ours is: an IPv6 socket
    // reaches 127.0.0.1 through its mapped address.
    for (const bool ipv6 : {false, true}) {
        const std::string local = table_end(theirs, ipv6), remote = table_end(ours, ipv6);
        if (local.empty() || remote.empty()) continue;
        const long uid = owner_in_table(read_table(ipv6), local, remote);
        if (uid >= 0) return uid;
    }
    return -1;
}

}  // namespace voice
