// Weak stand-ins for core routines that are still being written, so that the
// DOS program links while the subsystems land one by one. A real definition always
// wins over these.
#include "chatter/chatter.h"
#include "core/core.h"
#include "dictionary/dictionary.h"
#include "menus/menus.h"
#include "platform/platform.h"
#include "review/review.h"
#include "screen/screen.h"
#include "speech/speech.h"

// Each empty routine returns at once, each value routine gives a fixed answer, and the data gets
// storage so that other modules' references resolve. The answers describe an idle machine: a blank
// 80 by 25 text screen, no speech driver, no dictionary match and nothing pending. No state passes
// between these definitions. Signatures must match the headers exactly, because a changed
// parameter list would define a separate overload and leave the declared routine unresolved at
// link time.
#define WEAK __attribute__((weak))

// speech
WEAK VoiceValues VoiceSettings;
WEAK CountedString<5> pitch_label;
WEAK CountedString<5> speed_label;
WEAK CountedString<5> tone_label;
WEAK CountedString<255> SpeechLine;
WEAK void reset_voice_settings() {}
WEAK void toggle_tone() {}
WEAK void next_pitch() {}
WEAK void next_speed() {}
WEAK void speech_link_init() {}
WEAK bool driver_present() { return false; }
WEAK void driver_set_voice(uint16_t, uint16_t, uint16_t, uint16_t) {}
WEAK void driver_say_counted(const uint8_t*) {}
// The four references are not written, so the caller's variables keep whatever they held before
// the call.
WEAK void driver_last_voice(uint16_t&, uint16_t&, uint16_t&, uint16_t&) {}
WEAK void send_voice_settings() {}
WEAK void take_back_voice() {}
WEAK void speak() {}
WEAK void character_name(uint8_t, CountedString<255>& name) { name.clear(); }
// Clearing aborted reports that the spelling ran to its end, so the caller does not act on a stale
// value.
WEAK void spell_counted(const uint8_t*, bool& aborted) { aborted = false; }

// dictionary
WEAK DictionaryEntry DictionaryTable[dictionary_capacity];
WEAK uint8_t dictionary_count;
// The index is written even on a miss, so only the result tells whether a word was found.
WEAK bool dictionary_lookup(const uint8_t*, uint8_t& index) { index = 0; return false; }
WEAK void dictionary_insert(const uint8_t*, const uint8_t*) {}
WEAK void dictionary_delete(uint8_t) {}
WEAK void dictionary_clear() {}
WEAK void dictionary_save() {}
WEAK void dictionary_load() {}
WEAK void dictionary_menu() {}

// screen
WEAK ScreenSnapshot review_snapshot;
// Rows, columns and mode must agree: 25 by 80 is the size of BIOS text mode 3.
WEAK uint8_t screen_rows() { return 25; }
WEAK uint16_t screen_columns() { return 80; }
WEAK uint8_t video_mode() { return 3; }
WEAK void take_snapshot(ScreenSnapshot&) {}
WEAK void restore_snapshot(const ScreenSnapshot&) {}
WEAK uint8_t char_at(uint8_t, uint8_t) { return ' '; }
WEAK void read_cursor(uint8_t& c, uint8_t& r, uint8_t& s, uint8_t& e) { c = r = 1; s = 6; e = 7; }
WEAK void set_cursor_shape(uint8_t, uint8_t) {}
WEAK void write_centred_counted(uint8_t, const uint8_t*) {}
WEAK uint8_t window_start_rows[window_count];
WEAK uint8_t window_end_rows[window_count];
WEAK uint8_t window_start_columns[window_count];
WEAK uint8_t window_end_columns[window_count];
WEAK uint8_t active_window = 1;
WEAK void reset_read_windows() {}
WEAK uint8_t system_cursor_column;
WEAK uint8_t system_cursor_row;
WEAK CountedString<80> LineTable[line_table_rows];
WEAK WordTableRecord WordTable;
WEAK bool went_left;
WEAK bool went_right;
WEAK void select_window(const uint8_t&) {}
WEAK void rebuild_window_lines(uint8_t&, uint8_t&) {}
WEAK void speak_line(const uint8_t&) {}
WEAK void text_after_mark() {}
WEAK void text_before_mark() {}
WEAK void cut_words(uint8_t) {}
WEAK void word_under_cursor(uint8_t, uint8_t&) {}
WEAK void clear_word_direction() {}

// review, menus
WEAK void review_mode() {}
WEAK void popup_routine() {}
WEAK bool number_field(uint8_t&) { return true; }
WEAK void window_form() {}
WEAK void scan_line_form() {}

// chatter
WEAK bool chatter_on;
WEAK CountedString<255> chatter_buffer;
WEAK uint8_t chatter_quiet_count;
WEAK CapturedCall captured_call;
WEAK void reset_chatter() {}
// A null address means return from the interrupt, so a call arriving here ends with its registers
// unchanged and is not passed on to old_int10.
WEAK FarPtr int10_hook(Registers&) { return FarPtr{0, 0}; }
WEAK void chatter_callback(FarPtr) {}
WEAK void chatter_flush() {}
WEAK void chatter_quiet_tick() {}
WEAK void toggle_chatter() {}

// core
WEAK int quorvant_main() { return 0; }
WEAK CountedString<8> resident_identifier;
WEAK int16_t kit_id_number;
WEAK bool installed;
// Volatile makes each access go to memory, so a change made during an interrupt is seen by the
// code it interrupted.
WEAK volatile uint16_t work_pending;
WEAK FarPtr old_int5;
WEAK FarPtr old_int9;
WEAK FarPtr old_int10;
WEAK FarPtr int7e_routine;
WEAK uint16_t int7e_saved_word;
// The uint8_t parameter selects the kit_set_routine overload for the install slot; another
// signature would pick a different overload or none.
WEAK void install_routine(uint8_t) {}
WEAK void tick_routine() {}
WEAK uint16_t pending_query() { return 0; }
WEAK uint16_t resident_size() { return 0; }
WEAK volatile bool key_echo_on;
WEAK volatile bool review_requested;
WEAK volatile bool popup_requested;
WEAK volatile bool popup_entered;
WEAK volatile bool menu_active;
WEAK uint8_t scan_line;
WEAK CountedString<80> last_scan_text;
WEAK CountedString<255> last_key_name;
WEAK volatile uint8_t key_ring[key_ring_size];
WEAK volatile uint8_t ring_write_index;
WEAK volatile uint8_t ring_read_index;
WEAK volatile uint8_t ring_count;
WEAK void reset_key_ring() {}

// A namespace-scope const has internal linkage by default, and a weak symbol needs external
// linkage, hence extern.
extern const CountedString<20> KeyNameTable[88];
WEAK extern const CountedString<20> KeyNameTable[88] = {};
WEAK FarPtr keyboard_handler(Registers&) { return FarPtr{0, 0}; }
WEAK FarPtr print_screen_handler(Registers&) { return FarPtr{0, 0}; }
WEAK void background_routine() {}
WEAK void toggle_key_echo() {}
