// The command tail at PSP:80h, as both builds read it, and as the simulated
// DOS writes it for a program it starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/command_tail.h"
#include "pc/platform.h"
#include "platform/sim/sim.h"

namespace {

std::string read_tail(uint8_t capacity) {
    uint8_t tail[256] = {};
    sim::run([&tail, capacity] { command_tail(tail, capacity); });
    return std::string(reinterpret_cast<const char*>(tail + 1), tail[0]);
}

// The length byte is trusted no further than the 127 bytes from 81h to FFh;
// what lies beyond (the program's first bytes) is never part of the tail.
TEST(CommandTail, ReadsNoMoreThanTheTailAreaAndTheCapacity) {
    struct Case {
        const char* name;
        uint8_t length_byte;
        uint8_t capacity;
        size_t expected_length;
    };
    const Case cases[] = {
        {"126 characters, as DOS keeps at most", 126, 127, 126},
        {"a length byte claiming the whole area", 127, 127, 127},
        {"a length byte beyond the area", 200, 255, 127},
        {"a length byte of FFh", 255, 255, 127},
        {"more than the caller holds", 126, 7, 7},
        {"none", 0, 127, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::power_on();
        const uint16_t psp = program_segment();
        std::string area;
        for (int i = 0; i < 127; ++i) area += static_cast<char>('!' + i % 90);
        sim::poke8(psp, 0x80, c.length_byte);
        sim::poke_bytes(psp, 0x81, std::vector<uint8_t>(area.begin(), area.end()));
        sim::poke_bytes(psp, 0x100, {0xE9, 0x00, 0x01});
        EXPECT_EQ(read_tail(c.capacity), area.substr(0, c.expected_length));
    }
}

TEST(CommandTail, DosWritesAtMost126CharactersAndTheCarriageReturn) {
    sim::power_on();
    sim::start(" " + std::string(140, 'x'));
    const uint16_t psp = program_segment();
    EXPECT_EQ(sim::peek8(psp, 0x80), 126);
    EXPECT_EQ(sim::peek8(psp, 0x81 + 126), 0x0D);
    EXPECT_EQ(read_tail(127), " " + std::string(125, 'x'));
}

} // namespace
