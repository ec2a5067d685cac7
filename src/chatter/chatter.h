// Chatter: speaking what programs write through the BIOS video services.
#pragma once
#include "core/counted_string.h"
#include "platform/platform.h"

struct CapturedCall {
    uint16_t ax, bx, cx, es, bp;
};

extern bool chatter_on;
extern CountedString<255> chatter_buffer;
extern uint8_t chatter_quiet_count;
extern CapturedCall captured_call;

// Chatter's state after installation: off, buffer empty, count 0.
void reset_chatter();
// The INT 10h handler body; continues at old_int10.
FarPtr int10_hook(Registers& registers);
// Kit slot 4.
void chatter_callback(FarPtr unused);
// SpeechLine := buffer, buffer emptied, speak.
void chatter_flush();
// The quiet-spell flush of the background routine.
void chatter_quiet_tick();
// The main menu's C key.
void toggle_chatter();
