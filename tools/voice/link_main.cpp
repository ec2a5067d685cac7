// quorvant-link: holds the emulator's serial line on 127.0.0.1 and lets
// speaking engines (quorvant-voice --link) attach to it and go.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "command_line.h"
#include "link.h"
#include "socket_layer.h"

namespace {

constexpr uint16_t kDefaultPort = 5577;
voice::Link* running = nullptr;

void on_signal(int) {
    if (running) running->shutdown();
}

}  // namespace

int main(int argc, char** argv) {
    voice::start_sockets();
    voice::Link::Options options;
    options.port = kDefaultPort;
    CLI::App app("quorvant-link: holds the emulator's serial line on 127.0.0.1 for the engines that attach to it",
                 "quorvant-link");
    app.add_option("--socket", options.socket_path,
#ifdef _WIN32
                   "engines attach at the named pipe \\\\.\\pipe\\quorvant-PATH, for this user alone")
#else
                   "engines attach at PATH, a Unix socket in a directory only you may enter")
#endif
        ->required();
    app.add_option("--port", options.port,
                   "the machine connects to 127.0.0.1 port N (default " + std::to_string(kDefaultPort) +
                       "; 0 lets the system choose)");
    if (const int code = voice::parse_command_line(app, argc, argv, "quorvant-link"); code >= 0) return code;
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    voice::Link link;
    std::string error;
    if (!link.open(options, error)) {
        std::fprintf(stderr, "quorvant-link: %s\n", error.c_str());
        return 3;
    }
    std::fprintf(stderr, "quorvant-link: listening on 127.0.0.1 port %u; engines attach at %s\n",
                 unsigned(link.port()), options.socket_path.c_str());
    running = &link;
    std::signal(SIGINT, on_signal);
    std::signal(SIGTERM, on_signal);
    link.run();
    running = nullptr;
    return 0;
}
