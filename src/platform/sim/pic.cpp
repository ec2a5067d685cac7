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
// The flags of the program each interrupt stops: every pattern of the status
// flags and of DF in turn, with interrupts allowed.
uint8_t interrupted_count = 0;
uint16_t next_interrupted_flags() {
    constexpr uint16_t bits[] = {0x0001, 0x0004, 0x0010, 0x0040, 0x0080, 0x0400, 0x0800};
    ++interrupted_count;
    uint16_t flags = 0x0202; // IF, and the bit that is always set
    for (uint8_t k = 0; k < 7; ++k)
        if (interrupted_count >> k & 1) flags = static_cast<uint16_t>(flags | bits[k]);
    return flags;
}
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
        const uint16_t interrupted_flags = next_interrupted_flags();
        Registers r{};
        r.flags = interrupted_flags;
        bios_call(static_cast<uint8_t>(0x08 + line), r);
        // A program stopped between a compare and its jump must find its flags.
        if (r.flags != interrupted_flags)
            sim::add_event("crash \"interrupt request " + std::to_string(line) + " changed the program's flags\"");
    }
}

void pic_reset() {
    in_service = requested = 0;
    interrupted_count = 0;
}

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
