// What review mode keeps while it runs, shared by its key loop and its
// character commands. Private to src/review.
#pragma once
#include "base/counted_string.h"

namespace review {

extern uint8_t review_row;
extern uint8_t review_column;
extern CountedString<80> last_line_text;
extern CountedString<81> last_word;
extern uint8_t stop_key;

// Carries out a character command; false when the character has none.
bool character_command(uint8_t character);

} // namespace review
