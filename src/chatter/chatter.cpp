// Chatter: the text programs write through the BIOS video services, caught on
// INT 10h, collected in a buffer and spoken at phrase ends.
#include "chatter/chatter.h"
#include "pc/kit.h"
#include "pc/platform.h"

#include "pc/screen_geometry.h"
#include "speech/speech.h"
#include "state/system_state.h"

constinit bool chatter_on = false;
constinit CountedString<255> chatter_buffer = {};
constinit uint8_t chatter_quiet_count = 0;
constinit CapturedCall captured_call = {0, 0, 0, 0, 0};
constinit volatile bool chatter_deaf = false;
constinit volatile bool chatter_probing = false;
constinit bool chatter_heard = false;

namespace {

constexpr uint8_t quiet_runs = 9;

constexpr uint8_t delimiters[] = {'!', '"', '.', ';', '>', '?'};

// Closes the group of utterances this BIOS call made.
constinit auto no_text = counted("");
// Said once for each stretch of phrases the driver dropped, before the next
// phrase that is tried after it: one word for all the line could not take.
constinit auto skipped = counted("skipped");
enum : uint8_t { nothing_skipped, skipped_unsaid, skipped_said };
constinit uint8_t skipping = nothing_skipped;

bool is_delimiter(uint8_t c) {
    for (uint8_t d : delimiters)
        if (c == d) return true;
    return false;
}

void collect(uint8_t c) {
    chatter_buffer.append(c);
    chatter_heard = true;
    if (chatter_buffer.length == chatter_buffer.capacity || is_delimiter(c)) chatter_flush();
}

} // namespace

STARTUP_ONLY void reset_chatter() {
    chatter_on = false;
    chatter_buffer.clear();
    chatter_quiet_count = 0;
    // No DOS vector is chatter's yet.
    old_int21 = FarPtr{0, 0};
    old_int29 = FarPtr{0, 0};
    dos_output_running = false;
}

FarPtr int10_hook(Registers& registers) {
    // DOS writing text that chatter has heard from the DOS call already.
    if (dos_output_running) return old_int10;
    captured_call.ax = registers.ax;
    captured_call.bx = registers.bx;
    captured_call.cx = registers.cx;
    captured_call.es = registers.es;
    captured_call.bp = registers.bp;
    kit_call_user(installation.kit_id_number, FarPtr{0, 0});
    // The BIOS carries the call out and returns straight to the caller.
    return old_int10;
}

void chatter_callback(FarPtr) {
    if (!chatter_on) return;
    // The flood goes on: this output belongs to the stretch.
    if (chatter_probing) {
        chatter_deaf = true;
        return;
    }
    if (active_page() != high_byte(captured_call.bx)) return;
    const uint8_t character = low_byte(captured_call.ax);
    // A flood of output goes on at the program's pace, not the line's: what
    // the driver has no room for is dropped.
    driver_may_drop = true;
    uint16_t count = captured_call.cx;
    switch (high_byte(captured_call.ax)) {
    case 0x0E:
        count = 1;
        [[fallthrough]];
    case 0x09:
    case 0x0A:
        for (; count != 0; --count) collect(character);
        break;
    case 0x13: {
        // Write modes 2 and 3 interleave an attribute byte after each
        // character; only the characters are text.
        const uint16_t step = (character == 2 || character == 3) ? 2 : 1;
        uint16_t offset = captured_call.bp;
        for (; count != 0; --count) {
            collect(far_read8(captured_call.es, offset));
            offset = static_cast<uint16_t>(offset + step);
        }
        break;
    }
    default:
        break;
    }
    driver_say_own(no_text.raw());
    driver_may_drop = false;
    chatter_quiet_count = 0;
}

// The marker of a stretch not yet marked; false while it finds no room.
bool marked() {
    driver_dropped = false;
    if (skipping != skipped_unsaid) return true;
    driver_say_own(skipped.raw());
    if (driver_dropped) return false;
    skipping = skipped_said;
    return true;
}

void chatter_flush() {
    // While the marker finds no room, the phrase after it is dropped too; the
    // stretch ends with the first phrase the driver takes.
    if (marked()) speak(chatter_buffer);
    chatter_buffer.clear();
    if (!driver_dropped) {
        skipping = nothing_skipped;
        return;
    }
    if (skipping == nothing_skipped) skipping = skipped_unsaid;
    chatter_deaf = true;
}

void chatter_tick() {
    chatter_probing = chatter_deaf;
    if (!chatter_deaf) return;
    chatter_deaf = false;
    entries_look_again();
}

void chatter_quiet_tick() {
    driver_may_drop = true;
    // The flood is over: its stretch is marked now, not at the next output.
    if (!chatter_deaf && !chatter_probing) marked();
    chatter_quiet_count = static_cast<uint8_t>(chatter_quiet_count + 1);
    if (chatter_quiet_count >= quiet_runs) {
        chatter_quiet_count = 0;
        if (!chatter_buffer.empty()) chatter_flush();
    }
    driver_may_drop = false;
}

bool chatter_waiting() { return !chatter_buffer.empty() || skipping == skipped_unsaid; }

void toggle_chatter() {
    // Turning chatter off discards what it holds unspoken; turned on again it
    // has skipped nothing yet.
    if (chatter_on) chatter_buffer.clear();
    chatter_on = !chatter_on;
    skipping = nothing_skipped;
}
