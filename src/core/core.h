// The resident core: start-up, residency and removal, the background routine,
// the keyboard and Print Screen handlers, key echo and the scan line.
#pragma once
#include "core/counted_string.h"
#include "platform/platform.h"

// ---- start-up, residency and removal ----
// The program's entry; returns the exit code unless the program stays resident.
int quorvant_main();
// Every subsystem's values as a start finds them before it goes resident.
void reset_start_up_state();
extern CountedString<8> resident_identifier;
extern int16_t kit_id_number;
extern bool installed;
extern volatile uint16_t work_pending;
extern FarPtr old_int5;
extern FarPtr old_int9;
extern FarPtr old_int10;
// The speech driver's key routine is reached through INT 7Eh.
constexpr uint8_t int7e = 0x7E;
extern FarPtr int7e_routine;
extern uint16_t int7e_saved_word;
constexpr uint16_t private_stack_size = 2048;
extern uint8_t private_stack[private_stack_size];

struct StateRecord {
    int16_t id_number;
    FarPtr old_int5;
    FarPtr old_int9;
    FarPtr old_int10;
    uint16_t patch_segment;
    uint16_t patch_offset;
    uint16_t patch_saved_word;
};
static_assert(sizeof(StateRecord) == 20, "the state record is 20 bytes");

void install_routine(uint8_t argument); // kit slot 5
void tick_routine();                    // kit slot 0
uint16_t resident_size();

// ---- background routine and keyboard hooks ----
extern volatile bool key_echo_on;
extern volatile bool review_requested;
extern volatile bool popup_requested;
extern volatile bool popup_entered;
extern volatile bool menu_active;
extern uint8_t scan_line;
extern CountedString<80> last_scan_text;
// The longest name key echo speaks (the key names, below).
constexpr uint8_t key_name_capacity = 20;
extern CountedString<key_name_capacity> last_key_name;

constexpr uint8_t key_ring_size = 100;
extern volatile uint8_t key_ring[key_ring_size]; // position p at key_ring[p - 1]
extern volatile uint8_t ring_write_index;
extern volatile uint8_t ring_read_index;
extern volatile uint8_t ring_count;
// Marks a queued key that reached the BIOS buffer: it stopped speech, and so
// cut the names still waiting before it. (Scan codes queued are below 59h.)
constexpr uint8_t cuts_earlier_names = 0x80;
void reset_key_ring();

// The key names (each at most 20 characters) for the scan codes 01h to 58h,
// packed; key_name gives the counted name of one, or null for other codes.
constexpr uint8_t key_name_count = 88;
struct KeyNameBlock;
extern const KeyNameBlock KeyNameTable;
const uint8_t* key_name(uint8_t scan_code);

FarPtr keyboard_handler(Registers& registers);     // INT 9
FarPtr print_screen_handler(Registers& registers); // INT 5
void background_routine();                          // kit slot 1
uint16_t pending_query();                           // kit slot 3
void toggle_key_echo();
