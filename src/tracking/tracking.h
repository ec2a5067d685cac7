// Tracking: after the keys a program handled, once its screen has settled,
// the highlight that moved, the new text or where the cursor went, spoken
// without review mode. What others may call.
#pragma once
#include <stdint.h>

extern bool tracking_on;

// Start-up state: off, nothing waiting.
void reset_tracking();
// A first start's argument /T switches it on.
void tracking_start_option();
// Review mode's Alt+T: switches it and says so.
void toggle_tracking();
// Every make code the keyboard handler sees, before the program gets it.
void tracking_key(uint8_t scan_code);
// Each background run: waits for the screen to settle, then speaks.
void follow_screen();
// Review mode and the menu used the screen copy tracking compares with:
// it starts again from the screen as it is then.
void tracking_restart();
