#include "link.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "loopback_listener.h"
#include "peer_owner.h"
#include "private_socket.h"
#include "socket_layer.h"

namespace voice {
namespace {

// What the machine is sent when its engine goes (docs/wire-protocol.md).
constexpr char kGone = 'G';
// A hello frame, sent to the engine on the machine's behalf when a new machine
// connection comes while an engine is attached, so that the engine greets it.
constexpr char kHello[] = {0x01, 'H', 0x00, 'H'};

void note(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void note(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::fprintf(stderr, "quorvant-link: ");
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}

}  // namespace

Link::~Link() {
    for (Socket fd : {machine_listener_, machine_, engine_}) close_socket(fd);
    if (engine_listener_ != kNoSocket) close_private(engine_listener_, options_.socket_path);
}

bool Link::open(const Options& options, std::string& error) {
    options_ = options;
    to_engine_ = {"", options.to_engine_limit, 0, "the engine"};
    to_machine_ = {"", options.to_machine_limit, 0, "the machine"};
    if (!wake_.ok()) {
        error = "cannot make the link's own wake-up channel";
        return false;
    }
    machine_listener_ = listen_loopback(options.port, port_, error);
    if (machine_listener_ == kNoSocket) return false;
    engine_listener_ = listen_private(options.socket_path, error);
    return engine_listener_ != kNoSocket;
}

void Link::shutdown() {
    wake_.wake();
}

void Link::run() {
    for (;;) {
        enum { wake, machine, engine, machines, engines, count };
        pollfd fds[count] = {
            watch(wake_.socket(), POLLIN),
            watch(machine_, short(POLLIN | (to_machine_.bytes.empty() ? 0 : POLLOUT))),
            watch(engine_, short(POLLIN | (to_engine_.bytes.empty() ? 0 : POLLOUT))),
            watch(machine_listener_, POLLIN),
            watch(engine_listener_, POLLIN),
        };
        if (wait_for(fds, count, -1) < 0) {
            note("waiting failed");
            return;
        }
        if (fds[wake].revents) return;
        // The sides already there first: an engine that died is let go before
        // the next one is taken.
        if (fds[engine].revents & (POLLIN | POLLHUP | POLLERR)) read_engine();
        if (fds[machine].revents & (POLLIN | POLLHUP | POLLERR)) read_machine();
        if (engine_ != kNoSocket && (fds[engine].revents & POLLOUT)) flush(engine_, to_engine_);
        if (machine_ != kNoSocket && (fds[machine].revents & POLLOUT)) flush(machine_, to_machine_);
        if (fds[machines].revents & POLLIN) accept_machine();
        if (fds[engines].revents & POLLIN) accept_engine();
    }
}

void Link::accept_machine() {
    const Socket fd = accept_connection(machine_listener_);
    if (fd == kNoSocket) return;
    std::string who;
    if (!tcp_peer_is_me(fd, who)) {
        // Any local user may connect to the port; only ours is the machine.
        note("a connection of another user (%s) turned away", who.c_str());
        close_socket(fd);
        return;
    }
    if (machine_ != kNoSocket) {
        // The line belongs to the machine that has it; a second connection
        // cannot take it over.
        note("a second machine connection turned away");
        close_socket(fd);
        return;
    }
    machine_ = fd;
    to_machine_.bytes.clear();
    note("the machine connected");
    if (engine_ != kNoSocket) pass(to_engine_, kHello, sizeof kHello);
}

void Link::accept_engine() {
    bool mine = false;
    const Socket fd = accept_private(engine_listener_, mine);
    if (fd == kNoSocket) return;
    if (!mine) {
        note("an engine of another user turned away");
        close_socket(fd);
        return;
    }
    if (engine_ != kNoSocket) {
        note("a second engine turned away (one is attached)");
        close_socket(fd);
        return;
    }
    engine_ = fd;
    to_engine_.bytes.clear();
    note("an engine attached");
}

void Link::read_machine() {
    char buffer[4096];
    const long got = receive_some(machine_, buffer, sizeof buffer);
    if (got < 0 && only_would_block()) return;
    if (got <= 0) {
        drop_machine("the machine disconnected");
        return;
    }
    if (engine_ != kNoSocket) pass(to_engine_, buffer, size_t(got));  // with no engine, nobody to hear them
}

void Link::read_engine() {
    char buffer[4096];
    const long got = receive_some(engine_, buffer, sizeof buffer);
    if (got < 0 && only_would_block()) return;
    if (got <= 0) {
        drop_engine("the engine detached");
        return;
    }
    if (machine_ != kNoSocket) pass(to_machine_, buffer, size_t(got));
}

void Link::drop_machine(const char* why) {
    note("%s", why);
    close_socket(machine_);
    machine_ = kNoSocket;
    to_machine_.bytes.clear();
}

void Link::drop_engine(const char* why) {
    note("%s", why);
    close_socket(engine_);
    engine_ = kNoSocket;
    if (to_engine_.dropped) note("%lu bytes for the engine were dropped", to_engine_.dropped);
    to_engine_.bytes.clear();
    to_engine_.dropped = 0;
    if (machine_ != kNoSocket) {
        // Gone always reaches the machine, even past the bound: it is what
        // lets the driver stop waiting for an engine.
        to_machine_.bytes += kGone;
        flush(machine_, to_machine_);
    }
}

void Link::pass(Flow& flow, const char* data, size_t size) {
    // The gone byte can push a queue past its limit, for instance to 4097 bytes with a limit of
    // 4096. The unsigned difference would then wrap to a huge number, so room is set to 0 instead.
    const size_t room = flow.bytes.size() < flow.limit ? flow.limit - flow.bytes.size() : 0;
    const size_t taken = size < room ? size : room;
    flow.bytes.append(data, taken);
    // The front part that fits is kept and the tail is lost. With a limit of 65536, 65000 bytes
    // held and 4096 arriving, 536 are taken and 3560 counted as dropped. Only the first loss of a
    // run is noted.
    if (taken < size) {
        if (flow.dropped == 0) note("%s does not read; bytes for it are dropped", flow.side);
        flow.dropped += size - taken;
    }
    flush(&flow == &to_engine_ ? engine_ : machine_, flow);
}

void Link::flush(Socket fd, Flow& flow) {
    while (fd != kNoSocket && !flow.bytes.empty()) {
        const long sent = send_some(fd, flow.bytes.data(), flow.bytes.size());
        if (sent <= 0) break;  // full (or failing: its reader will hear of it)
        flow.bytes.erase(0, size_t(sent));
    }
    if (flow.bytes.empty() && flow.dropped) {
        note("%s reads again; %lu bytes for it were dropped", flow.side, flow.dropped);
        flow.dropped = 0;
    }
}

}  // namespace voice
