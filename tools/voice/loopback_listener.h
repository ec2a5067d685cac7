// The one TCP port the voice tools open: on 127.0.0.1 only, so that nothing
// beyond this machine can reach them.
#pragma once

#include <cstdint>
#include <string>

namespace voice {

// Listens on 127.0.0.1 at port (0: any free port), the port taken given back
// in bound_port. -1, with the reason, on failure.
int listen_loopback(uint16_t port, uint16_t& bound_port, std::string& error);

}  // namespace voice
