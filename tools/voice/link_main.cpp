// quorvant-link: holds the emulator's serial line on 127.0.0.1 and lets
// speaking engines (quorvant-voice --link) attach to it and go.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "link.h"
#include "socket_layer.h"

namespace {

constexpr uint16_t kDefaultPort = 5577;
voice::Link* running = nullptr;

void on_signal(int) {
    if (running) running->shutdown();
}

void usage(std::FILE* to) {
    std::fprintf(to,
                 "usage: quorvant-link --socket PATH [--port N]\n"
                 "  --socket PATH  engines attach at PATH, a Unix socket in a directory only you may enter\n"
                 "  --port N       the machine connects to 127.0.0.1 port N (default %u; 0 lets the system choose)\n",
                 unsigned(kDefaultPort));
}

}  // namespace

int main(int argc, char** argv) {
    voice::start_sockets();
    voice::Link::Options options;
    options.port = kDefaultPort;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--port" && has_value) {
            char* end = nullptr;
            const unsigned long port = std::strtoul(argv[++i], &end, 10);
            if (*end || port > 65535) {
                std::fprintf(stderr, "quorvant-link: bad port %s\n", argv[i]);
                return 2;
            }
            options.port = uint16_t(port);
        } else if (a == "--socket" && has_value) {
            options.socket_path = argv[++i];
        } else if (a == "--help" || a == "-h") {
            usage(stdout);
            return 0;
        } else {
            std::fprintf(stderr, "quorvant-link: unknown or incomplete option %s\n", a.c_str());
            usage(stderr);
            return 2;
        }
    }
    if (options.socket_path.empty()) {
        usage(stderr);
        return 2;
    }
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
