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
// From a phrase the driver dropped (the serial line cannot keep up) chatter
// is deaf: its vectors pass every call straight on (the platform's entries
// look at chatter_deaf), so a flood of output costs the program one jump a
// call, not a hearing each. Each tick ends the deafness but leaves chatter
// probing: the first output the program hands it then makes it deaf again,
// unheard, until the next tick; a tick with no output since ends the stretch.
extern volatile bool chatter_deaf;
extern volatile bool chatter_probing;
// At every timer tick, at interrupt level.
void chatter_tick();
// Set whenever chatter takes in a character; whoever reads it clears it.
extern bool chatter_heard;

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
// Whether the quiet-spell flush has anything to do: text unspoken, or a
// stretch of dropped phrases not yet marked.
bool chatter_waiting();
// The main menu's C key.
void toggle_chatter();

// ---- DOS's own console output ----
// DOS may write the console without the BIOS vector (DOSBox does), so chatter
// also hears INT 21h functions 02h, 06h (output), 09h and 40h to the console,
// and INT 29h, each character as the teletype call it stands for.
extern FarPtr old_int21;
extern FarPtr old_int29;
// Set by the platform's entries while DOS carries out an output call of the
// two above: the BIOS video calls (and INT 29h) it makes then write text
// already heard.
extern volatile bool dos_output_running;
FarPtr dos_output_hook(Registers& registers);   // INT 21h, the four functions only
FarPtr fast_console_hook(Registers& registers); // INT 29h outside a DOS output call

// Chatter's vectors (INT 10h, 21h, 29h), put in place and taken off together.
// INT 10h goes back to old_int10 whatever it holds; the DOS vectors are taken
// off only while they still point here, and put in only when not already.
void chatter_hooks_on();
void chatter_hooks_off();
// Whether every DOS vector chatter put in still points here (release may go on).
bool chatter_dos_hooks_ours();
