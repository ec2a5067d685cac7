// What the two halves of the resident kit share: the operations a program
// calls (kit.cpp) and the dispatch its interrupt entries run (kit_dispatch.cpp).
#pragma once
#include "pc/kit.h"
#include "pc/kit_options.h"
#include "pc/machine.h"

namespace kit_detail {

constexpr uint16_t option_popups = kit_option::popups;
constexpr uint16_t option_background = kit_option::background;
constexpr uint16_t option_tick = kit_option::tick;
constexpr uint16_t option_user_calls = kit_option::user_calls;
constexpr uint16_t option_text_modes_only = kit_option::text_modes_only;

constexpr uint16_t multiplex_id = 0x5453;
// BX of a resident copy's answer, so that a stray AX = FFFFh is not taken for one.
constexpr uint16_t resident_answer = 0x4B54;
constexpr uint16_t function_check = 0x00;
constexpr uint16_t function_release = 0x12;
constexpr uint16_t function_call_user = 0x20;
constexpr uint16_t function_popup = 0x22;

// The vectors the kit takes over, in the order of their entries (KitEntry).
inline constexpr uint8_t hooked_numbers[] = {0x08, 0x16, 0x28, 0x2F, 0x13, 0x15};
constexpr uint8_t hook_count = sizeof hooked_numbers;

enum Run : uint8_t { run_popup = 1, run_background = 2, run_user = 4, run_release = 8 };

struct KitState {
    uint32_t old_vectors[hook_count];

    void (*tick_slot)();
    void (*background_slot)();
    void (*popup_slot)();
    uint16_t (*pending_slot)();
    void (*user_slot)(FarPtr);
    void (*install_slot)(uint8_t);
    uint8_t* popup_stack_top;
    uint8_t* private_stack_top;

    uint8_t identifier[8];
    int16_t own_id;
    uint8_t hot_key;
    uint8_t hot_shifts;
    uint16_t options;
    FarPtr dos_busy_flag;
    FarPtr critical_error_flag;

    // Where the copy that answered kit_check_resident lies (a second start).
    uint16_t resident_code_segment;
    uint16_t resident_data_segment;

    bool resident;
    volatile bool popup_wanted;
    volatile bool release_wanted;
    volatile uint8_t running;
};
extern KitState kit;

// One register block for the kit's own DOS and multiplex calls.
extern Registers kit_registers;
// INT 21h with AX, BX, DX and DS as given, in that block.
Registers& dos_call(uint16_t ax, uint16_t bx = 0, uint16_t dx = 0, uint16_t ds = 0);

inline uint32_t own_vector(uint8_t hook) { return kit_entry_vector(static_cast<KitEntry>(hook)); }
FarPtr old_vector(uint8_t hook);
// Runs the user routine now, unless calls are off or one may not run now.
void call_user_now(FarPtr argument);
void kit_unhook();

} // namespace kit_detail
