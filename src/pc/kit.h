// The resident kit as the system calls it: routine slots and stacks, a
// resident copy found over INT 2Fh, going resident, release, pop-up requests,
// user calls and the beep. One implementation for both builds (kit.cpp,
// kit_dispatch.cpp), on the machine primitives of pc/machine.h.
#pragma once
#include "pc/platform.h"

// ---- the resident kit ---------------------------------------------------------------
// The six routine slots, numbered 0 to 5 in this order.
enum class KitSlot : uint8_t { tick, background, popup, pending, user_call, install };
void kit_startup();
// Each slot takes the routine of its kind: tick, background and popup plain
// routines, pending a query, user_call one given a far pointer, install one
// given 0 (going resident) or 1 (release).
void kit_set_routine(KitSlot slot, void (*routine)());
void kit_set_routine(KitSlot slot, uint16_t (*routine)());
void kit_set_routine(KitSlot slot, void (*routine)(FarPtr));
void kit_set_routine(KitSlot slot, void (*routine)(uint8_t));
// Pop-ups on the main stack (null) or a stack of their own; background runs
// and user calls on the private stack whose top is given.
void kit_set_stacks(uint8_t* popup_stack_top, uint8_t* private_stack_top);
// -1 with the resident copy's number, or 0 with the number this copy will get.
int16_t kit_check_resident(const uint8_t identifier[8], int16_t& id_number);
// On success never returns: slot 5 runs with 0 and the program stays resident.
int16_t DoTsrInit(uint8_t hot_key_scan_code, uint8_t shift_mask, uint16_t options,
                  uint16_t paragraphs);
// Asks the resident copy's kit to release it and waits a bounded time (about
// two seconds) for it to go; true once it has.
bool kit_release(int16_t id_number);
void kit_request_popup(int16_t id_number);
void kit_call_user(int16_t id_number, FarPtr argument);
void kit_beep();
// The kit sees the keyboard through the system's INT 9 handler, which hands
// it every scan code before the BIOS. True when the kit took the key (the hot
// key, or Ctrl+Alt+P, which raises INT 5): it has ended the interrupt, and
// the key goes no further.
bool kit_key_taken(uint8_t scan_code);

// ---- the copy kit_check_resident found (a second start) ----------------------------
// Both copies are the same program, so every entry and object of this copy
// has its counterpart in the resident one, at the same offset.
FarPtr resident_entry_address(Entry entry);
// Copies what `object` (an object of this program) holds in the resident copy.
void resident_copy_in(void* destination, const void* object, uint16_t count);
// A vector the resident copy's kit took over, and the kit's own address there.
struct KitHook {
    uint8_t number;
    FarPtr address;
};
// Fills at most `capacity` hooks; returns how many the kit has.
uint8_t kit_resident_hooks(KitHook* hooks, uint8_t capacity);
