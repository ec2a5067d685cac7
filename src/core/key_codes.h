// The characters the system's screens act on, as the console reads them.
#pragma once
#include <stdint.h>

constexpr uint8_t key_backspace = 8;
constexpr uint8_t key_enter = 13;
constexpr uint8_t key_escape = 27;
