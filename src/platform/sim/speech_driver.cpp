// The speech driver loaded before the system: its signature behind a vector,
// its entry reached by far calls on the caller's stack, and its key-waiting
// routine behind INT 7Eh.
#include <algorithm>
#include <deque>

#include "drivers/speech/speech_driver.h"
#include "pc/bios_data.h"
#include "platform/sim/machine.h"

namespace sim::detail {

namespace {

namespace bda = ::bios_data;

uint16_t sp = stack_top;

void push(uint16_t value) {
    sp = static_cast<uint16_t>(sp - 2);
    far_write16(program_segment(), sp, value);
}

uint16_t stack_word(uint16_t at) { return far_read16(program_segment(), static_cast<uint16_t>(sp + at)); }

std::string number(uint16_t v) { return std::to_string(v); }

constexpr uint16_t keyboard_hook_offset = 0x0200;
constexpr uint8_t pace_request = SPEECH_SAY_PACED;
constexpr uint8_t drop_request = SPEECH_SAY_DROPPABLE;
constexpr uint16_t answer = SPEECH_ANSWER;   // AX from every call but a dropped say

// The frames wait in a ring of 512 bytes (511 usable) for the serial line,
// which sends 11,520 bytes a second (115200 bit/s, 10 bits a byte) whether
// anyone listens or not. A frame is its text or values and 4 bytes more.
constexpr uint32_t ring_room = SPEECH_RING_SIZE - 1;
constexpr uint32_t line_bytes_per_second = 11520;

// Our driver queues: a say returns as soon as its frame is on its way, and the
// voice at the other end of the line speaks it later. With a voice that
// greeted it, a paced say is followed by a ping, which the voice echoes once
// everything before it has been spoken.
struct Line {
    bool voice_here = false;            // greeted, and not found deaf since
    std::deque<uint32_t> finishing;     // when each say on its way will have been spoken
    uint32_t last_progress = 0;
    bool protected_text = false;        // the last text was said under a quiet routine
    FarPtr old_keyboard{0, 0};
    // The ping a paced say waits for: queued behind its say, it has not begun
    // on the line until time moves on, and a stop before then drops it.
    bool ping_out = false;              // sent and not yet echoed
    bool ping_received = false;         // reached the voice
    bool ping_lost = false;             // dropped by a stop, or sent into the void
    uint32_t ping_queued_at = 0;        // when its say's frame has gone out
    bool voice_away = false;            // the voice's end of the line is gone
    bool greeting = false;              // a greeting waits in the driver's UART
    uint32_t queued = 0;                // bytes in the ring, not yet on the line
    uint32_t queued_at = 0;             // when `queued` was last brought up to date
    bool voice_framed = false;          // the last voice values were sent (none after an init)
    uint16_t framed_voice[4] = {};
    bool group_ended = false;           // the last say was an empty one
} line;

// Keys a script presses in the middle of a say.
struct Armed {
    std::vector<std::string> keys;
    int say = 0;   // says still to come before the one they are pressed in
} armed;

void press_armed_keys() {
    if (armed.keys.empty() || --armed.say > 0) return;
    const std::vector<std::string> keys = std::move(armed.keys);
    armed = Armed{};
    for (const std::string& key : keys) sim::press(key);
}

uint32_t now() { return shared->milliseconds; }

// What the line has sent since the last look.
void send_on_line() {
    const uint32_t sent = (now() - line.queued_at) * line_bytes_per_second / 1000;
    line.queued = sent >= line.queued ? 0 : line.queued - sent;
    line.queued_at = now();
}

bool ring_has_room(uint32_t frame) {
    send_on_line();
    return line.queued + frame <= ring_room;
}

// Queues a frame; while the ring is too full the caller is held as long as the
// line takes to make room.
void queue_frame(uint32_t payload) {
    const uint32_t frame = payload + 4;
    if (!ring_has_room(frame)) {
        const uint32_t missing = line.queued + frame - ring_room;
        advance_time((missing * 1000 + line_bytes_per_second - 1) / line_bytes_per_second);
        send_on_line();
    }
    line.queued += frame;
}

// Every ping sent counts as echoed: a paced say waits no more.
void all_done() { line.ping_out = false; }

void echo() {
    line.ping_out = false;
    line.last_progress = now();
    line.voice_here = true;
}

// What the voice has spoken by now, and what it has sent back.
void listen() {
    if (line.greeting) {
        line.greeting = false;
        line.voice_here = true;
        all_done();   // a new voice never echoes the old pings
    }
    if (line.ping_out && !line.ping_received && !line.ping_lost && now() > line.ping_queued_at)
        line.ping_received = true;
    if (sim::setup().voice != sim::Voice::answering) return;
    // Says are not answered themselves: only an echo tells the driver anything.
    while (!line.finishing.empty() && line.finishing.front() <= now()) line.finishing.pop_front();
    if (line.ping_out && line.ping_received && line.finishing.empty()) echo();
}

void queue_say(uint8_t length) {
    if (line.voice_away) return;   // into the void
    const uint32_t begins = line.finishing.empty() ? now() : std::max(now(), line.finishing.back());
    line.finishing.push_back(begins + uint32_t(length) * sim::setup().voice_milliseconds_per_character);
}

// INT 7Eh through its vector, whoever answers it.
bool key_answer() {
    if (is_null(get_vector(SPEECH_KEY_VECTOR))) return false;
    Registers r{};
    bios_call(SPEECH_KEY_VECTOR, r);
    return low_byte(r.ax) == 0xFF;
}

bool our_routine() { return same_address(get_vector(SPEECH_KEY_VECTOR), sim::driver_key_routine()); }

bool switched_on() {
    const FarPtr k = sim::driver_key_routine();
    return far_read16(k.segment, static_cast<uint16_t>(k.offset + SPEECH_SWITCH_OFFSET)) == SPEECH_SWITCHED_ON;
}

// Drops the frames not yet begun (a ping among them) and sends a stop; the
// voice drops its queue, all of it counts as done, and it echoes the latest
// ping it received. The stop finishes the awaited ping either way.
void stop() {
    sim::add_event("stop");
    send_on_line();
    line.queued = 4;          // the frames not yet begun are dropped; the stop goes out
    line.finishing.clear();   // the voice drops its queue: all of it counts as done
    line.last_progress = now();
    if (line.ping_out && line.ping_received && sim::setup().voice == sim::Voice::answering) echo();
    if (!line.ping_received) line.ping_lost = true;
    all_done();
}

// A key may stop speech: INT 7Eh is the driver's own switched-on routine and
// the last text was not said under a quiet one.
bool key_stops() { return !line.protected_text && our_routine() && switched_on(); }

// A paced say returns when the voice has echoed its ping, a key is waiting,
// or the voice has made no progress for 2 s plus 110 ms a character (deaf
// from then on).
void pace(uint8_t length) {
    if (!line.voice_here) return;
    queue_frame(1);   // the ping
    const uint32_t patience = 2000 + 110u * length;
    line.last_progress = now();
    line.ping_out = true;
    line.ping_received = false;
    line.ping_lost = line.voice_away;
    // It begins once the frames before it in the ring are out.
    line.ping_queued_at = now() + (line.queued * 1000 + line_bytes_per_second - 1) / line_bytes_per_second;
    press_armed_keys();
    for (;;) {
        listen();
        if (!line.ping_out || key_answer()) return;
        if (now() - line.last_progress > patience) {
            line.voice_here = false;
            return;
        }
        wait_for_input();
    }
}

// The BIOS takes the key first; a key that reached its buffer stops speech
// when INT 7Eh says one is waiting, and Ctrl going down stops it when INT 7Eh
// is the driver's own switched-on routine.
FarPtr keyboard(Registers& r) {
    const uint16_t tail = bda16(bda::keyboard_tail);
    const uint8_t shifts = bda8(bda::shift_flags);
    call_interrupt_routine(line.old_keyboard, r);
    listen();
    if (line.protected_text) return FarPtr{0, 0};
    if (bda16(bda::keyboard_tail) != tail && key_answer())
        stop();
    else if ((bda8(bda::shift_flags) & ~shifts & bda::ctrl) && key_stops())
        stop();
    return FarPtr{0, 0};
}

// The driver's entry: AL is the command, AH asks for pacing, the arguments lie
// above the return address.
void driver_entry(Registers& r) {
    uint16_t argument_bytes = 0;
    const uint8_t command = low_byte(r.ax);
    const uint8_t asked = high_byte(r.ax);
    listen();
    r.ax = answer;
    switch (command) {
    case SPEECH_INIT:
        sim::add_event("init");
        line.voice_framed = false;
        line.group_ended = false;
        queue_frame(0);
        break;
    case SPEECH_STOP:   // the screen reader's stop, for the keys it takes for itself
        if (key_stops()) stop();
        break;
    case SPEECH_VOICE: {
        sim::add_event("voice " + number(stack_word(10)) + " " + number(stack_word(8)) + " " +
                       number(stack_word(6)) + " " + number(stack_word(4)));
        argument_bytes = 10;
        // Only a change of voice is framed.
        const uint16_t values[4] = {stack_word(10), stack_word(8), stack_word(6), stack_word(4)};
        if (!line.voice_framed || !std::equal(values, values + 4, line.framed_voice)) {
            std::copy(values, values + 4, line.framed_voice);
            line.voice_framed = true;
            queue_frame(10);
        }
        break;
    }
    case SPEECH_SAY: {
        argument_bytes = 4;
        const uint16_t offset = stack_word(4), segment = stack_word(6);
        std::string text;
        const uint8_t length = far_read8(segment, offset);
        for (uint16_t i = 1; i <= length; ++i)
            text += static_cast<char>(far_read8(segment, static_cast<uint16_t>(offset + i)));
        const bool paced = asked == pace_request;
        // A caller that must not be held loses the text when the ring is full.
        if (asked == drop_request && !ring_has_room(length + 4u)) {
            sim::add_event("dropped \"" + sim::escape(text) + "\"");
            r.ax = 0;
            break;
        }
        if (length != 0) line.protected_text = !our_routine();
        // A synthesiser that speaks as it is called would have been cut at once.
        if (length != 0 && paced && key_answer()) break;
        sim::add_event("say \"" + sim::escape(text) + "\"");
        // A group already ended needs no second end on the line.
        if (length != 0 || !line.group_ended) queue_frame(length);
        line.group_ended = length == 0;
        queue_say(length);
        // Empty says only end a group: never paced.
        if (paced && length != 0 && line.voice_here)
            pace(length);
        else
            press_armed_keys();
        break;
    }
    default: sim::add_event("driver " + number(command)); break;
    }
    // retf or retf n
    sp = static_cast<uint16_t>(sp + 4);
    if (sim::setup().driver_pops_arguments) sp = static_cast<uint16_t>(sp + argument_bytes);
}

} // namespace

// The driver's key-waiting routine wherever a copy of it lies, known by its
// marker. Unpatched (a jmp short where it is switched on) it always says
// "no key".
bool marked_key_routine(FarPtr at, Registers& r) {
    static constexpr uint8_t marker[] = {SPEECH_MARKER};
    for (uint16_t i = 0; i < sizeof marker; ++i)
        if (far_read8(at.segment, static_cast<uint16_t>(at.offset + SPEECH_MARKER_OFFSET + i)) != marker[i])
            return false;
    r.ax = 0;
    if (far_read16(at.segment, static_cast<uint16_t>(at.offset + SPEECH_SWITCH_OFFSET)) == SPEECH_SWITCHED_ON &&
        bda8(bda::keyboard_head) != bda8(bda::keyboard_tail))
        r.ax = 0x00FF;
    return true;
}

void driver_install() {
    sp = stack_top;
    line = Line{};
    armed = Armed{};
    const Setup& s = sim::setup();
    if (s.driver_vector != 0) {
        const FarPtr at = sim::driver_address();
        sim::poke_bytes(at.segment, at.offset, {SPEECH_SIGNATURE, 0xCB});
        set_vector(s.driver_vector, at);
        place_plain_routine(FarPtr{static_cast<uint16_t>(at.offset + SPEECH_ENTRY_OFFSET), at.segment},
                            driver_entry);
        // Loaded, it says hello: a voice that greets it is heard from then on.
        line.voice_here = s.voice != sim::Voice::none;
        line.old_keyboard = get_vector(0x09);
        const FarPtr hook{keyboard_hook_offset, driver_segment};
        place_routine(hook, keyboard);
        set_vector(0x09, hook);
    }
    {   // the driver's code is there even when INT 7Eh is left empty
        const FarPtr at = sim::driver_key_routine();
        std::vector<uint8_t> code = {0xEB, SPEECH_MARKER_SIZE + 2, SPEECH_MARKER, 0, 0};
        // push ds / push bx / ...: filler standing for the routine's prologue
        while (code.size() < SPEECH_SWITCH_OFFSET) code.push_back(0x90);
        code.insert(code.end(), {0xEB, 0x0E});   // jmp short to "no key"
        code.insert(code.end(), {0x1E, 0x53, 0xB8, 0x40, 0x00, 0x8E, 0xD8, 0xA0, 0x1A, 0x00,
                                 0x3A, 0x06, 0x1C, 0x00, 0x74, 0x04, 0xB0, 0xFF, 0xEB, 0x02,
                                 0x31, 0xC0, 0x5B, 0x1F, 0xCF});
        sim::poke_bytes(at.segment, at.offset, code);
        if (s.driver_key_routine) set_vector(SPEECH_KEY_VECTOR, at);
    }
}

} // namespace sim::detail

using namespace sim::detail;

uint16_t driver_far_call(FarPtr entry, uint16_t ax, const uint16_t* words, uint8_t count) {
    push(0);   // BP
    const uint16_t saved = sp;
    for (uint8_t i = 0; i < count; ++i) push(words[i]);
    push(program_segment());   // return address: CS, then IP
    push(0x0100);
    Registers r{};
    r.ax = ax;
    r.ds = program_segment();
    far_call(entry, r);
    sp = saved;
    sp = static_cast<uint16_t>(sp + 2);   // pop BP
    return r.ax;
}

namespace sim {

FarPtr driver_address() { return FarPtr{driver_offset, driver_segment}; }

void press_during_say(const std::vector<std::string>& keys, int say) {
    armed.keys = keys;
    armed.say = say;
    if (say < 1 || keys.empty()) armed = Armed{};
}
bool keys_armed() { return !armed.keys.empty(); }
void disarm_keys() { armed = Armed{}; }
void voice_goes() {
    line.voice_away = true;
    line.finishing.clear();
    if (!line.ping_received) line.ping_lost = true;
    all_done();
}
void voice_comes_back() {
    line.voice_away = false;
    line.greeting = setup().voice != Voice::none;
}
bool voice_speaking() {
    listen();
    return setup().voice == Voice::answering && !line.finishing.empty();
}
FarPtr driver_key_routine() { return FarPtr{driver_key_offset, driver_segment}; }
uint16_t stack_pointer() { return sp; }
uint16_t stack_segment() { return program_segment(); }

} // namespace sim
