// The one TCP port the voice tools open: on 127.0.0.1 only, so that nothing
// beyond this machine can reach them.
#pragma once

#include <cstdint>
#include <string>

#include "socket_layer.h"

namespace voice {

// Listens on 127.0.0.1 at port (0: any free port), the port taken given back
// in bound_port. kNoSocket, with the reason, on failure.
Socket listen_loopback(uint16_t port, uint16_t& bound_port, std::string& error);

// A blocking connection to 127.0.0.1 port, for the voice's own measurements.
Socket connect_loopback(uint16_t port);

}  // namespace voice
