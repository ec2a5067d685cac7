// The engines' channel on Windows: a named pipe, \\.\pipe\quorvant-<path>,
// whose only access entry is this user's, that refuses remote clients, and
// whose other end's process is checked to run as this user. wine 8 has no
// Unix sockets for Windows programs, and Windows' own need Windows 10; a pipe
// is everywhere. The link and the voice wait on sockets (socket_layer.h), so
// each pipe connection is relayed to a socket pair by two threads of its own.
#include "private_socket.h"

#include <windows.h>
#include <sddl.h>

#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "windows_user.h"

namespace voice {
namespace {

std::string pipe_name(const std::string& path) {
    if (path.rfind("\\\\.\\pipe\\", 0) == 0) return path;
    std::string name = "\\\\.\\pipe\\quorvant-";
    for (char ch : path) name += ch == '\\' ? '/' : ch;  // a backslash would name a folder
    return name;
}

std::string error_text(DWORD code) { return "error " + std::to_string(code); }

// A pipe and the socket it is relayed to; the last thread to end closes both.
struct Relay {
    HANDLE pipe = INVALID_HANDLE_VALUE;
    SOCKET socket = INVALID_SOCKET;
    bool server = false;
    ~Relay() {
        if (server) DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
        closesocket(socket);
    }
    void end() {
        CancelIoEx(pipe, nullptr);
        shutdown(socket, SD_BOTH);
    }
};

// Waits for an overlapped call made on the pipe; the bytes moved, or -1.
long finish(HANDLE pipe, OVERLAPPED& o, BOOL started) {
    DWORD moved = 0;
    if (!started && GetLastError() != ERROR_IO_PENDING) return -1;
    if (!GetOverlappedResult(pipe, &o, &moved, TRUE)) return -1;
    return long(moved);
}

void pipe_to_socket(std::shared_ptr<Relay> r) {
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buffer[4096];
    for (;;) {
        ResetEvent(o.hEvent);
        const long got = finish(r->pipe, o, ReadFile(r->pipe, buffer, sizeof buffer, nullptr, &o));
        if (got <= 0) break;
        long done = 0;
        while (done < got) {
            const int sent = send(r->socket, buffer + done, int(got - done), 0);
            if (sent <= 0) break;
            done += sent;
        }
        if (done < got) break;
    }
    CloseHandle(o.hEvent);
    r->end();
}

void socket_to_pipe(std::shared_ptr<Relay> r) {
    OVERLAPPED o{};
    o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    char buffer[4096];
    for (;;) {
        const int got = recv(r->socket, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        ResetEvent(o.hEvent);
        if (finish(r->pipe, o, WriteFile(r->pipe, buffer, DWORD(got), nullptr, &o)) != got) break;
    }
    CloseHandle(o.hEvent);
    r->end();
}

// The socket end handed out for a pipe connection; kNoSocket when no pair
// could be had (the pipe is closed then).
Socket relay(HANDLE pipe, bool server) {
    Socket ends[2];
    if (!socket_pair(ends)) {
        if (server) DisconnectNamedPipe(pipe);
        CloseHandle(pipe);
        return kNoSocket;
    }
    auto r = std::make_shared<Relay>();
    r->pipe = pipe;
    r->socket = SOCKET(ends[1]);
    r->server = server;
    u_long blocking = 0;  // the relay's own end: its threads wait on it
    ioctlsocket(r->socket, FIONBIO, &blocking);
    std::thread(pipe_to_socket, r).detach();
    std::thread(socket_to_pipe, r).detach();
    return ends[0];
}

// Access for this user alone.
struct OnlyMe {
    SECURITY_ATTRIBUTES attributes{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    bool ok = false;
    OnlyMe() {
        const std::string sid = my_sid_text();
        if (sid.empty()) return;
        const std::string sddl = "D:P(A;;GA;;;" + sid + ")";
        ok = ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1,
                                                                   &attributes.lpSecurityDescriptor, nullptr);
    }
    ~OnlyMe() {
        if (attributes.lpSecurityDescriptor) LocalFree(attributes.lpSecurityDescriptor);
    }
};

HANDLE make_instance(const std::string& name, bool first, const OnlyMe& only_me) {
    return CreateNamedPipeA(name.c_str(),
                            PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0),
                            PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                            PIPE_UNLIMITED_INSTANCES, 64 * 1024, 64 * 1024, 0,
                            const_cast<SECURITY_ATTRIBUTES*>(&only_me.attributes));
}

// Whether the process at the other end of a pipe runs as this user. wine 8
// names no client process (0); there a pipe is reached only through this
// Unix user's own wineserver, whose socket lies in a directory only the user
// may enter, so the pipe is ours alone by construction.
bool client_is_mine(HANDLE pipe) {
    ULONG pid = 0;
    if (!GetNamedPipeClientProcessId(pipe, &pid)) return false;
    if (pid == 0) return under_wine();
    return process_is_mine(pid);
}

// The thread that takes pipe connections, and what it took.
struct PipeListener {
    std::string name;
    OnlyMe only_me;
    Waker ready;
    std::mutex mutex;
    std::deque<std::pair<Socket, bool>> taken;  // the socket, and whether it is this user's

    void run(HANDLE instance) {
        OVERLAPPED o{};
        o.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        for (;;) {
            ResetEvent(o.hEvent);
            const BOOL connected = ConnectNamedPipe(instance, &o);
            DWORD ignored;
            const bool ok = connected || GetLastError() == ERROR_PIPE_CONNECTED ||
                            (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(instance, &o, &ignored, TRUE));
            if (ok) {
                const bool mine = client_is_mine(instance);
                Socket s = relay(instance, true);
                if (s != kNoSocket) {
                    std::lock_guard lock(mutex);
                    taken.emplace_back(s, mine);
                }
                ready.wake();
            } else {
                CloseHandle(instance);
            }
            instance = make_instance(name, false, only_me);
            if (instance == INVALID_HANDLE_VALUE) break;
        }
        CloseHandle(o.hEvent);
    }
};

std::mutex listeners_mutex;
std::deque<PipeListener*> listeners;  // they live as long as the process

PipeListener* listener_of(Socket s) {
    std::lock_guard lock(listeners_mutex);
    for (PipeListener* l : listeners)
        if (l->ready.socket() == s) return l;
    return nullptr;
}

}  // namespace

bool private_directory(const std::string&, std::string&) { return true; }  // a pipe has no folder

Socket listen_private(const std::string& path, std::string& error) {
    if (path.empty()) {
        error = "the engines' pipe needs a name";
        return kNoSocket;
    }
    const std::string name = pipe_name(path);
    // A live link at the same name is not replaced (wine does not refuse a
    // second first instance, so ask the pipe itself).
    HANDLE other = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (other != INVALID_HANDLE_VALUE || GetLastError() == ERROR_PIPE_BUSY) {
        if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
        error = "another link listens at " + path;
        return kNoSocket;
    }
    auto* l = new PipeListener;
    l->name = name;
    if (!l->only_me.ok || !l->ready.ok()) {
        error = "cannot make the engines' pipe for this user alone";
        delete l;
        return kNoSocket;
    }
    HANDLE first = make_instance(name, true, l->only_me);
    if (first == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        error = e == ERROR_ACCESS_DENIED ? "another link listens at " + path
                                         : "cannot listen at " + name + ": " + error_text(e);
        delete l;
        return kNoSocket;
    }
    {
        std::lock_guard lock(listeners_mutex);
        listeners.push_back(l);
    }
    std::thread([l, first] { l->run(first); }).detach();
    return l->ready.socket();
}

Socket accept_private(Socket listener, bool& mine) {
    mine = false;
    PipeListener* l = listener_of(listener);
    if (!l) return kNoSocket;
    l->ready.drain();
    std::lock_guard lock(l->mutex);
    if (l->taken.empty()) return kNoSocket;
    const auto [s, is_mine] = l->taken.front();
    l->taken.pop_front();
    if (!l->taken.empty()) l->ready.wake();  // the next one is waiting too
    mine = is_mine;
    return s;
}

void close_private(Socket, const std::string&) {}  // the pipe goes with the process

Socket attach_private(const std::string& path, bool& retry, std::string& error) {
    retry = false;
    const std::string name = pipe_name(path);
    HANDLE pipe = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        const DWORD e = GetLastError();
        if (e == ERROR_PIPE_BUSY) WaitNamedPipeA(name.c_str(), 100);
        retry = e == ERROR_FILE_NOT_FOUND || e == ERROR_PIPE_BUSY;
        error = "cannot attach to " + path + ": " +
                (e == ERROR_FILE_NOT_FOUND ? std::string("no link listens there") : error_text(e));
        return kNoSocket;
    }
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(pipe, &pid) || !process_is_mine(pid)) {
        CloseHandle(pipe);
        error = path + " is served by another user";
        return kNoSocket;
    }
    const Socket s = relay(pipe, false);
    if (s == kNoSocket) error = "cannot relay the link's pipe to a socket";
    return s;
}

}  // namespace voice
