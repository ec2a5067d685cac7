/*
 * Speaks "control" and starts popup_routine with an x already in the BIOS buffer and the key
 * routine patched, then prints the events without checking them.
 */
#include <gtest/gtest.h>
#include "menus_fixture.h"
#include <cstdio>
using namespace menus_test;
TEST(Scratch, Held) {
    sim::power_on();
    sim::run([] { start_up_state(); });
    const FarPtr routine = sim::driver_key_routine();
    sim::poke16(routine.segment, static_cast<uint16_t>(routine.offset + 34), 0x9090);
    const uint16_t tail = sim::peek16(0x40, 0x1C);
    // Written straight into the ring, the x raises no INT 9.
    sim::poke16(0x40, tail, static_cast<uint16_t>(0x2D << 8 | 'x'));
    sim::poke16(0x40, 0x1C, static_cast<uint16_t>(tail + 2 == 0x3E ? 0x1E : tail + 2));
    sim::clear_events();
    sim::run([] { driver_say(counted("control")); });
    begin([] { popup_routine(); });
    for (auto& e : sim::events()) printf("%s\n", e.c_str());
}
