// What the loopback tests need around the voice and the link: programs
// started and ended by process id, the machine's end of the line (a TCP
// client) and an engine's end (the link's Unix socket), and reads that wait
// with a deadline.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace voice::testing {

using Steady = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <typename Condition>
bool wait_for(Condition condition, milliseconds limit = milliseconds(20000)) {
    const auto give_up = Steady::now() + limit;
    while (!condition()) {
        if (Steady::now() >= give_up) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// A program of ours, its standard error kept in a file.
class Child {
public:
    Child(const std::vector<std::string>& argv, const std::filesystem::path& log, int out_fd = -1) : log_(log) {
        pid_ = ::fork();
        if (pid_ == 0) {
            const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
            ::dup2(err, 2);
            const int out = out_fd >= 0 ? out_fd : ::open("/dev/null", O_WRONLY);
            ::dup2(out, 1);
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            ::execv(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Child() {
        if (running()) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    pid_t pid() const { return pid_; }
    std::string said() const { return read_text(log_); }
    void signal(int sig) { ::kill(pid_, sig); }
    // The exit status (as waitpid gives it), or -1 when still running after limit.
    int wait(milliseconds limit = milliseconds(10000)) {
        int status = -1;
        wait_for([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
        if (status != -1) done_ = true;
        return status;
    }
    bool running() const { return pid_ > 0 && !done_; }
    // The port of its "listening on 127.0.0.1 port N" line; 0 when none came.
    int port() const {
        int found = 0;
        wait_for([&] {
            std::smatch m;
            const std::string text = said();
            if (std::regex_search(text, m, std::regex(R"(listening on 127\.0\.0\.1 port (\d+))")))
                found = std::stoi(m[1]);
            return found != 0;
        });
        return found;
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    bool done_ = false;
};

inline int connect_tcp(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends everything, or as much as goes within limit (the count sent).
inline size_t send_within(int fd, const std::string& bytes, milliseconds limit) {
    const auto give_up = Steady::now() + limit;
    size_t done = 0;
    while (done < bytes.size() && Steady::now() < give_up) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) done += size_t(n);
        else if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    }
    return done;
}

// Reads until count bytes came, the other end closed, or limit passed.
inline std::string receive(int fd, size_t count, milliseconds limit = milliseconds(5000)) {
    const auto give_up = Steady::now() + limit;
    std::string got;
    while (got.size() < count) {
        const auto left = std::chrono::duration_cast<milliseconds>(give_up - Steady::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, int(left)) <= 0) break;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
        if (n <= 0) break;
        got.append(buffer, size_t(n));
    }
    return got;
}

// True when the other end closed within limit (what came before is skipped).
inline bool closed(int fd, milliseconds limit = milliseconds(5000)) {
    const auto give_up = Steady::now() + limit;
    while (Steady::now() < give_up) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[4096];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
    }
    return false;
}

// The local addresses ("127.0.0.1:5577") of every TCP socket the process
// listens on, over IPv4 and IPv6, from /proc.
inline std::vector<std::string> listening_addresses(pid_t pid) {
    std::vector<std::string> inodes;
    for (const auto& e : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(e.path(), ec).string();
        std::smatch m;
        if (std::regex_match(target, m, std::regex(R"(socket:\[(\d+)\])"))) inodes.push_back(m[1]);
    }
    std::vector<std::string> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        std::ifstream in(table);
        std::string line;
        std::getline(in, line);  // the heading
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            f >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
            if (state != "0A" || std::find(inodes.begin(), inodes.end(), inode) == inodes.end()) continue;
            const size_t colon = local.find(':');
            const std::string host = local.substr(0, colon);
            const unsigned port = std::stoul(local.substr(colon + 1), nullptr, 16);
            std::string shown;
            if (host.size() == 8) {  // IPv4, the bytes in the host's order
                const unsigned long a = std::stoul(host, nullptr, 16);
                shown = std::to_string(a & 0xFF) + "." + std::to_string((a >> 8) & 0xFF) + "." +
                        std::to_string((a >> 16) & 0xFF) + "." + std::to_string(a >> 24);
            } else {
                shown = "[" + host + "]";
            }
            out.push_back(shown + ":" + std::to_string(port));
        }
    }
    return out;
}

}  // namespace voice::testing
