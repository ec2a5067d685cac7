// The flags each of our interrupt entries gives back, with the program
// resident and chatter on. Below every entry lies a handler that returns with
// each status flag turned over, as one ending in RETF 2 or a service that
// answers does. A hardware interrupt, or a call that answers nothing in its
// flags, must still leave the program its own flags; a service passes on the
// answer of the handler below.
#include "pc_fixture.h"
#include "pc/interrupt_flags.h"

namespace {

using namespace pc_test;

bool turning_flags_over = false;

// Every vector our entries take, each moved behind a handler of the test's
// that calls the machine's own and turns the status flags over while asked.
constexpr uint8_t wrapped_vectors[] = {0x05, 0x08, 0x09, 0x10, 0x13, 0x15, 0x16, 0x21, 0x28, 0x29, 0x2F};
constexpr uint16_t wrapper_segment = 0x9000;

FarPtr wrapper_of(uint8_t number) { return FarPtr{static_cast<uint16_t>(number * 16), wrapper_segment}; }

void wrap_vectors() {
    for (uint8_t number : wrapped_vectors) {
        const FarPtr original = get_vector(number);
        const FarPtr wrapper = wrapper_of(number);
        sim::install_routine_at(wrapper, [original](Registers& r) {
            call_interrupt_routine(original, r);
            if (turning_flags_over) r.flags ^= status_flags;
        });
        set_vector(number, wrapper);
    }
}

constexpr uint16_t interrupts_allowed = 0x0202;
constexpr uint16_t direction = 0x0400;

class InterruptFlags : public Pc {
protected:
    void SetUp() override {
        turning_flags_over = false;
        sim::power_on();
        sim::run(wrap_vectors);
        ASSERT_EQ(sim::start(""), sim::stayed_resident);
        through_menu({"c"});
        ASSERT_TRUE(chatter_on);
        sim::clear_events();
        turning_flags_over = true;
    }
    void TearDown() override { turning_flags_over = false; }
};

struct Call {
    const char* what;
    uint8_t number;
    uint16_t ax, dx;
    bool answers;
};

TEST_F(InterruptFlags, OnlyTheServicesThatAnswerInTheirFlagsChangeTheCallersFlags) {
    const Call calls[] = {
        {"timer tick (INT 8)", 0x08, 0, 0, false},
        {"keyboard interrupt (INT 9)", 0x09, 0, 0, false},
        {"DOS idle call (INT 28h)", 0x28, 0, 0, false},
        {"fast console output (INT 29h)", 0x29, 'x', 0, false},
        {"BIOS teletype (INT 10h 0Eh)", 0x10, 0x0E41, 0, true},
        {"key check (INT 16h 01h)", 0x16, 0x0100, 0, true},
        {"shift state (INT 16h 02h)", 0x16, 0x0200, 0, true},
        {"DOS console output (INT 21h 02h)", 0x21, 0x0200, 'y', true},
        {"DOS version (INT 21h 30h)", 0x21, 0x3000, 0, true},
        {"another program's multiplex (INT 2Fh)", 0x2F, 0x1600, 0, true},
        {"disk reset (INT 13h 00h)", 0x13, 0x0000, 0, true},
        {"keyboard intercept (INT 15h 4Fh)", 0x15, 0x4F1E, 0, true},
        // Last: it asks for review mode, which starts at a later tick.
        {"Print Screen (INT 5)", 0x05, 0, 0, false},
    };
    for (const Call& c : calls) {
        for (uint16_t entered : {interrupts_allowed, static_cast<uint16_t>(interrupts_allowed | status_flags | direction)}) {
            SCOPED_TRACE(testing::Message() << c.what << ", entered with flags " << std::hex << entered);
            Registers r{};
            r.ax = c.ax;
            r.dx = c.dx;
            r.flags = entered;
            Registers below = r;
            sim::run([&r, &below, &c] {
                call_interrupt_routine(wrapper_of(c.number), below);
                bios_call(c.number, r);
            });
            EXPECT_EQ(r.flags, c.answers ? below.flags : entered);
        }
    }
    EXPECT_EQ(crash_event(), "");
}

// The same through the machine's own interrupt lines: keys (the hot key and
// review mode among them) and ticks never give the stopped program other flags.
TEST_F(InterruptFlags, KeysAndTicksLeaveTheStoppedProgramItsFlags) {
    for (const char* key : {"a", "LShift", "Ctrl", "Up", "Ctrl+Alt+1", "5", "Ctrl+Alt+P", "Down", "Esc"}) {
        sim::press(key);
        sim::tick(3);
    }
    EXPECT_EQ(crash_event(), "");
}

} // namespace
