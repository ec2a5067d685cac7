// The two states a simulated PC is begun from, by the tests and the fuzzers
// alike: powered on with what a start sets before it goes resident, or with
// the program started from the DOS prompt and resident.
#pragma once
#include <string>

#include "core/core.h"
#include "pc/platform.h"
#include "platform/sim/sim.h"

namespace pc_test {

// The start-up state without going resident: nothing is hooked, but the two
// vectors going resident records (the BIOS video routine chatter chains to,
// the driver's key routine the menu silences) are recorded as it would.
inline void power_on_at_start_up(const sim::Setup& setup = sim::Setup()) {
    sim::power_on(setup);
    sim::run([] {
        reset_start_up_state();
        old_int10 = get_vector(0x10);
        installation.int7e_routine = get_vector(int7e);
    });
}

// Powers on and starts the program from the prompt; true when it stayed.
inline bool start_resident(const sim::Setup& setup = sim::Setup()) {
    sim::power_on(setup);
    return sim::start("") == sim::stayed_resident;
}

// A "crash" event is the simulated machine finding no code where it had to
// run some: always a fault of the system.
inline bool is_crash(const std::string& event) { return event.rfind("crash", 0) == 0; }

// The first crash event, or "".
inline std::string crash_event() {
    for (const std::string& event : sim::events())
        if (is_crash(event)) return event;
    return "";
}

} // namespace pc_test
