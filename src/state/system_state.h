// What the resident core and the main menu set and the subsystems above the
// screen read: key echo, the review and pop-up handshake, the scan line, our
// number with the kit and the vectors the core took over. Written in
// src/core and src/menus; declared here, below every reader, so that chatter,
// tracking, the menus and review mode need not include the core.
#pragma once
#include "pc/platform.h"

// ---- residency ----
extern int16_t kit_id_number;
extern FarPtr old_int5;
// The speech driver's key routine is reached through INT 7Eh.
constexpr uint8_t int7e = 0x7E;
extern FarPtr int7e_routine;

// ---- the keyboard hooks, the background routine and the menu ----
extern volatile bool key_echo_on;
extern volatile bool review_requested;
extern volatile bool popup_requested;
extern volatile bool popup_entered;
extern volatile bool menu_active;
extern uint8_t scan_line;
void toggle_key_echo();
