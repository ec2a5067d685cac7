// The speech driver loaded before the system: its signature behind a vector,
// its entry reached by far calls on the caller's stack, and its key-waiting
// routine behind INT 7Eh.
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

uint16_t sp = stack_top;

void push(uint16_t value) {
    sp = static_cast<uint16_t>(sp - 2);
    far_write16(program_segment(), sp, value);
}

uint16_t stack_word(uint16_t at) { return far_read16(program_segment(), static_cast<uint16_t>(sp + at)); }

std::string number(uint16_t v) { return std::to_string(v); }

// After every utterance the driver asks INT 7Eh whether a key is waiting.
void ask_for_key() {
    const FarPtr routine = get_vector(0x7E);
    if (is_null(routine)) return;
    Registers r{};
    call_interrupt_routine(routine, r);
    if (low_byte(r.ax) == 0xFF) sim::add_event("stop");
}

// The driver's entry: AL is the command, the arguments lie above the return address.
void driver_entry(Registers& r) {
    uint16_t argument_bytes = 0;
    switch (low_byte(r.ax)) {
    case 1: sim::add_event("init"); break;
    case 2:
        sim::add_event("voice " + number(stack_word(10)) + " " + number(stack_word(8)) + " " +
                       number(stack_word(6)) + " " + number(stack_word(4)));
        argument_bytes = 10;
        break;
    case 7: {
        const uint16_t offset = stack_word(4), segment = stack_word(6);
        std::string text;
        const uint8_t length = far_read8(segment, offset);
        for (uint16_t i = 1; i <= length; ++i)
            text += static_cast<char>(far_read8(segment, static_cast<uint16_t>(offset + i)));
        sim::add_event("say \"" + sim::escape(text) + "\"");
        argument_bytes = 4;
        ask_for_key();
        break;
    }
    default: sim::add_event("driver " + number(low_byte(r.ax))); break;
    }
    // retf or retf n
    sp = static_cast<uint16_t>(sp + 4);
    if (sim::setup().driver_pops_arguments) sp = static_cast<uint16_t>(sp + argument_bytes);
}

} // namespace

// The driver's key-waiting routine wherever a copy of it lies, known by its
// marker. Unpatched (jmp short at offset 34) it always says "no key".
bool marked_key_routine(FarPtr at, Registers& r) {
    static const char marker[] = "QVSPEECH";
    for (uint16_t i = 0; i < 8; ++i)
        if (far_read8(at.segment, static_cast<uint16_t>(at.offset + 2 + i)) !=
            static_cast<uint8_t>(marker[i]))
            return false;
    r.ax = 0;
    if (far_read8(at.segment, static_cast<uint16_t>(at.offset + 34)) == 0x90 &&
        far_read8(at.segment, static_cast<uint16_t>(at.offset + 35)) == 0x90 &&
        bda8(0x1A) != bda8(0x1C))
        r.ax = 0x00FF;
    return true;
}

void driver_install() {
    sp = stack_top;
    const Setup& s = sim::setup();
    if (s.driver_vector != 0) {
        const FarPtr at = sim::driver_address();
        sim::poke_bytes(at.segment, at.offset, {0x3C, 0x0B, 0x3C, 0xFB, 0xCB});
        set_vector(s.driver_vector, at);
        place_plain_routine(FarPtr{static_cast<uint16_t>(at.offset + 4), at.segment}, driver_entry);
    }
    {   // the driver's code is there even when INT 7Eh is left empty
        const FarPtr at = sim::driver_key_routine();
        std::vector<uint8_t> code = {0xEB, 0x0A, 'Q', 'V', 'S', 'P', 'E', 'E', 'C', 'H', 0, 0};
        // push ds / push bx / ...: filler standing for the routine's prologue
        while (code.size() < 34) code.push_back(0x90);
        code.insert(code.end(), {0xEB, 0x0E});   // jmp short to "no key"
        code.insert(code.end(), {0x1E, 0x53, 0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xA0, 0x1A, 0x00,
                                 0x3A, 0x06, 0x1C, 0x00, 0x74, 0x04, 0xB0, 0xFF, 0xEB, 0x02,
                                 0x31, 0xC0, 0x5B, 0x1F, 0xCF});
        sim::poke_bytes(at.segment, at.offset, code);
        if (s.driver_key_routine) set_vector(0x7E, at);
    }
}

} // namespace sim::detail

using namespace sim::detail;

void driver_far_call(FarPtr entry, uint8_t command, const uint16_t* words, uint8_t count) {
    push(0);   // BP
    const uint16_t saved = sp;
    for (uint8_t i = 0; i < count; ++i) push(words[i]);
    push(program_segment());   // return address: CS, then IP
    push(0x0100);
    Registers r{};
    r.ax = command;
    r.ds = program_segment();
    far_call(entry, r);
    sp = saved;
    sp = static_cast<uint16_t>(sp + 2);   // pop BP
}

namespace sim {

FarPtr driver_address() { return FarPtr{driver_offset, driver_segment}; }
FarPtr driver_key_routine() { return FarPtr{driver_key_offset, driver_segment}; }
uint16_t stack_pointer() { return sp; }
uint16_t stack_segment() { return program_segment(); }

} // namespace sim
