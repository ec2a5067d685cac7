// quorvant-link: the durable end of the emulator's serial line. It owns the
// loopback port the machine (DOSBox's nullmodem, QEMU's serial socket)
// connects to for the whole emulator session, and passes the bytes both ways,
// unchanged, to one speaking engine attached over a private channel
// (private_socket.h).
// Engines may come and go; the machine never notices more than the greeting
// and gone bytes of docs/wire-protocol.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "socket_layer.h"

namespace voice {

class Link {
public:
    struct Options {
        uint16_t port = 0;        // 0: the system chooses
        std::string socket_path;  // where engines attach
        // Bytes held for a side that does not read; beyond them new bytes are
        // dropped (and noted), so the other side is always read at once.
        size_t to_engine_limit = 64 * 1024;
        size_t to_machine_limit = 4 * 1024;
    };

    Link() = default;
    ~Link();
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    bool open(const Options& options, std::string& error);
    uint16_t port() const { return port_; }
    void run();       // until shutdown()
    void shutdown();  // from any thread or a signal handler

private:
    struct Flow {  // bytes on their way to one side
        std::string bytes;
        size_t limit = 0;
        unsigned long dropped = 0;  // in the current run of drops
        const char* side = "";
    };

    void accept_machine();
    void accept_engine();
    void read_machine();
    void read_engine();
    void drop_machine(const char* why);
    void drop_engine(const char* why);
    void pass(Flow& flow, const char* data, size_t size);
    void flush(Socket fd, Flow& flow);

    Options options_;
    Socket machine_listener_ = kNoSocket;
    Socket engine_listener_ = kNoSocket;
    Socket machine_ = kNoSocket;
    Socket engine_ = kNoSocket;
    Waker wake_;
    uint16_t port_ = 0;
    Flow to_engine_, to_machine_;
};

}  // namespace voice
