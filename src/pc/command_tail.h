// The program's command tail, as DOS leaves it in the PSP.
#pragma once
#include <stdint.h>

// The tail as a counted text (length byte first), at most `capacity` characters.
void command_tail(uint8_t* counted_text, uint8_t capacity);
