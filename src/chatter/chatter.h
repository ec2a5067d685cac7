// Chatter: speaking what programs write through the BIOS video services.
#pragma once
#include "base/counted_string.h"
#include "pc/platform.h"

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
extern volatile bool chatter_probing;
// At every timer tick, at interrupt level.
void chatter_tick();
// Set whenever chatter takes in a character; whoever reads it clears it.
extern bool chatter_heard;

// Chatter's state after installation: off, buffer empty, count 0.
void reset_chatter();
// Kit slot 4.
void chatter_callback(FarPtr unused);
// The buffer spoken, then emptied.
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
// and INT 29h, each character as the teletype call it stands for. The
// platform's entries set dos_output_running while DOS carries out an output
// call of the two above: the BIOS video calls (and INT 29h) it makes then
// write text already heard. (Chatter's three bodies, int10_hook,
// dos_output_hook and fast_console_hook, and what their entries read are
// declared in platform.h, with what the machine enters.)

// Chatter's vectors (INT 10h, 21h, 29h), put in place and taken off together.
// INT 10h goes back to old_int10 whatever it holds; the DOS vectors are taken
// off only while they still point here, and put in only when not already.
void chatter_hooks_on();
void chatter_hooks_off();
// Whether every DOS vector chatter put in still points here (release may go on).
bool chatter_dos_hooks_ours();
// A second start: chatter's vectors as the resident copy holds them, read by
// chatter, whose state it is.
struct ChatterHooks {
    bool video_hooked;  // chatter is on: INT 10h must lead to the resident copy
    FarPtr before_int21; // what the DOS hooks replaced; 0:0 while not in place
    FarPtr before_int29;
};
void chatter_resident_hooks(ChatterHooks& hooks);
