// Which of our interrupt entries hand the caller the flags their body left.
// Only the services that answer in their flags (carry for DOS, the disk and
// the intercept; zero for the key check) do. A hardware interrupt, or a call
// that answers nothing in its flags, comes back with the interrupted
// program's flags exactly as they were: it may have been stopped between a
// compare and the jump that reads it.
#pragma once
#include "pc/machine.h"

// What a service may change (register_block.h).
constexpr uint16_t status_flags = STATUS_FLAGS;

constexpr bool answers_in_flags(Entry entry) {
    return entry == Entry::video || entry == Entry::dos_output;
}

constexpr bool answers_in_flags(KitEntry entry) {
    return entry == KitEntry::keyboard_services || entry == KitEntry::multiplex ||
           entry == KitEntry::disk || entry == KitEntry::intercept;
}

// The flags an entry returns with, given those it was entered with and those
// its body left.
constexpr uint16_t flags_returned(bool answers, uint16_t entered, uint16_t left) {
    return answers ? static_cast<uint16_t>((entered & ~status_flags) | (left & status_flags)) : entered;
}
