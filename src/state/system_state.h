// What the resident core and the main menu set and the subsystems above the
// screen read: the installation (our number with the kit, the vectors the
// core took over), key echo, the review and pop-up handshake, the scan line.
// Written in src/core and src/menus; declared here, below every reader, so
// that chatter, tracking, the menus and review mode need not include the
// core.
#pragma once
#include "base/counted_string.h"
#include "drivers/speech/speech_driver.h"
#include "pc/platform.h"

// ---- residency ----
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

// The speech driver's key routine is reached through INT 7Eh.
constexpr uint8_t int7e = SPEECH_KEY_VECTOR;

// This copy as installed: set by start-up and post_install. A second start
// reads the resident copy's Installation whole, as it is one object at the
// same offset in both copies.
struct Installation {
    // Record 0 of the state file as written: the INT 5 and INT 9 vectors that
    // are chained to and put back at removal, INT 10h as found, and the INT 7Eh
    // patch (the driver's routine and the word found at its offset 34).
    StateRecord record;
    int16_t kit_id_number;
    // The speech driver's key routine behind INT 7Eh now; 0:0 when there is
    // none (the menu points INT 7Eh elsewhere while it announces itself).
    FarPtr int7e_routine;
    CountedString<8> resident_identifier;
    bool installed;
    bool state_file_kept; // the record reached the state file
};
extern Installation installation;

// ---- the keyboard hooks, the background routine and the menu ----
// What the interrupt handlers, the tick and the pop-up ask of the background
// routine, and the menu's presence. Written by the background routine, which
// serves them, and by those that ask.
struct Requests {
    volatile uint16_t work_pending; // set by every tick once installed
    volatile bool review_requested; // Print Screen
    volatile bool popup_requested;  // a pop-up asked of the kit for review mode
    volatile bool popup_entered;    // the pop-up routine has seen it (or the menu is open)
    volatile bool menu_active;
};
extern Requests requests;

// The longest name key echo speaks (the key names, below).
constexpr uint8_t key_name_capacity = 20;
constexpr uint8_t key_ring_size = 100;
// Key echo: the switch, the ring the keyboard handler fills (it only adds) and
// the background routine empties (it only takes; its decrement of the count
// is indivisible), and the name said last.
struct KeyEcho {
    volatile bool on;
    volatile uint8_t write_index;
    volatile uint8_t read_index;
    volatile uint8_t count;
    volatile uint8_t ring[key_ring_size]; // position p at ring[p - 1]
    CountedString<key_name_capacity> last_name;
};
extern KeyEcho key_echo;
// Marks a queued key that reached the BIOS buffer: it stopped speech, and so
// cut the names still waiting before it. (Scan codes queued are below 59h.)
constexpr uint8_t cuts_earlier_names = 0x80;
void reset_key_ring();

// The scan line: the row spoken whenever its text changes (0: none), and the
// text it had when last spoken.
struct ScanLine {
    uint8_t row;
    CountedString<80> last_text;
};
extern ScanLine scan_line;

void toggle_key_echo();
