// The resident core: start-up, residency and removal, the background routine,
// the keyboard and Print Screen handlers, key echo and the scan line.
#pragma once
#include "base/counted_string.h"
#include "pc/platform.h"
#include "state/system_state.h"

// ---- start-up, residency and removal ----
// Every subsystem's values as a start finds them before it goes resident.
void reset_start_up_state();

constexpr uint16_t private_stack_size = 2048;
extern uint8_t private_stack[private_stack_size];

void install_routine(uint8_t argument); // kit slot 5
void tick_routine();                    // kit slot 0
uint16_t resident_size();

// ---- background routine and keyboard hooks ----
// The key names (each at most 20 characters) for the scan codes 01h to 58h,
// packed and kept with the big tables; key_name gives the name of one, empty
// for other codes.
constexpr uint8_t key_name_count = 88;
struct KeyNameBlock;
extern const KeyNameBlock KeyNameTable;
void key_name(uint8_t scan_code, CountedString<key_name_capacity>& name);

void background_routine();                          // kit slot 1
uint16_t pending_query();                           // kit slot 3
