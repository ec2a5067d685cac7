// The interrupt controller and the ports the simulated machine listens to.
// A request line raised enters its vector and stays in service until an end
// of interrupt (20h to port 20h) clears it: the BIOS timer and keyboard
// handlers send one, and so must whoever takes a key away from them. A
// device's request made while a routine is in service waits for that routine
// to return; a line raised again while still in service is a machine that
// would hang.
#include "pc/machine.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {
uint8_t in_service = 0;
uint8_t requested = 0;
} // namespace

// Enters the vector of each line requested, as the interrupted code goes on.
// A device makes each request for a byte it holds: the loop ends.
void take_irq_requests() {
    while (requested != 0) {
        uint8_t line = 0;
        while (!(requested & (1u << line))) ++line;
        const uint8_t bit = static_cast<uint8_t>(1u << line);
        requested = static_cast<uint8_t>(requested & ~bit);
        if (in_service & bit) {
            sim::add_event("crash \"interrupt request " + std::to_string(line) + " raised while still in service\"");
            continue;
        }
        in_service |= bit;
        Registers r{};
        bios_call(static_cast<uint8_t>(0x08 + line), r);
    }
}

void pic_reset() { in_service = requested = 0; }

void request_irq(uint8_t line) { requested = static_cast<uint8_t>(requested | 1u << line); }
void withdraw_irq(uint8_t line) { requested = static_cast<uint8_t>(requested & ~(1u << line)); }

void raise_irq(uint8_t line) {
    request_irq(line);
    take_irq_requests();
}

} // namespace sim::detail

using namespace sim::detail;

// A non-specific end of interrupt clears the highest-priority line in service.
void port_write(uint16_t port, uint8_t value) {
    if (port != 0x20 || value != 0x20) return;
    for (uint8_t line = 0; line < 8; ++line)
        if (in_service & (1u << line)) {
            in_service = static_cast<uint8_t>(in_service & ~(1u << line));
            return;
        }
}
