// What a program asks of the resident kit as it goes resident: the options
// of DoTsrInit (platform.h), bit by bit.
#pragma once
#include <stdint.h>

namespace kit_option {

// Pop-ups on the hot key and on requests, at a tick or a DOS-idle moment
// when DOS is safe.
constexpr uint16_t popups = 0x10;
constexpr uint16_t background = 0x20;      // background runs
constexpr uint16_t tick = 0x40;            // the tick routine
constexpr uint16_t user_calls = 0x100;     // kit_call_user served
// No pop-up in a video mode above 3 other than 7: the kit beeps instead.
constexpr uint16_t text_modes_only = 0x1000;

} // namespace kit_option
