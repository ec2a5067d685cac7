// The pop-up main menu, the numeric entry forms and the dictionary editor.
#pragma once
#include <stdint.h>

// Kit slot 2: the main menu on the hot key, or the review acknowledgement.
void popup_routine();
// Reads at most two digits at the cursor; true when ended with no digit.
bool number_field(uint8_t& value);
void window_form();
void scan_line_form();
// The dictionary editor's own screens, run from the main menu and from
// review mode.
void dictionary_menu();
