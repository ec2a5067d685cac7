// The program's entry: start-up, going resident, the second start that removes
// the resident copy, and the small routines of kit slots 0, 3 and 5.
#include "chatter/chatter.h"
#include "core/core.h"
#include "dictionary/dictionary.h"
#include "menus/menus.h"
#include "screen/screen.h"
#include "speech/speech.h"

constinit CountedString<8> resident_identifier = counted("QUORVANT");
constinit int16_t kit_id_number = 0;
constinit bool installed = false;
constinit volatile uint16_t work_pending = 0;
constinit FarPtr old_int5 = {0, 0};
constinit FarPtr old_int9 = {0, 0};
constinit FarPtr old_int10 = {0, 0};
constinit FarPtr int7e_routine = {0, 0};
constinit uint16_t int7e_saved_word = 0;
// Slots 1 and 4 run on this stack; the pop-up uses the main stack.
constinit uint8_t private_stack[private_stack_size] = {};

namespace {

STARTUP_TEXT constexpr char state_file[] = "\\quorvant.dat";
constexpr uint8_t int7e = 0x7E;
constexpr uint16_t patch_offset = 34;  // the driver's patchable jump
constexpr uint16_t marker_offset = 2;  // where our driver's routine carries its name
STARTUP_TEXT constexpr uint8_t speech_marker[8] = {'Q', 'V', 'S', 'P', 'E', 'E', 'C', 'H'};
constexpr uint16_t two_nops = 0x9090;

constexpr uint8_t hot_key_scan_code = 2;  // the "1" key
constexpr uint8_t hot_key_shift_mask = 12; // Ctrl and Alt
constexpr uint16_t kit_options = 4464;

constinit auto farewell = counted("quorvant has been removed from memory.");

// Said and shown only by the start-up and a second start: kept with the
// start-up code, so they take no resident memory.
STARTUP_TEXT constexpr auto banner_title = counted(" QUORVANT SCREEN READER ");
STARTUP_TEXT constexpr auto banner_version = counted(" Version 2.08.");
STARTUP_TEXT constexpr auto banner_notice_1 = counted(" Speaks the text screen behind every program. ");
STARTUP_TEXT constexpr auto banner_notice_2 = counted(" Print Screen starts screen review mode. ");
STARTUP_TEXT constexpr auto hot_key_line = counted(" Press Alt-Ctrl-1 to activate quorvant Menu.");
STARTUP_TEXT constexpr auto hot_key_said = counted("Press Alt & control & 1 to activate quorvant menu.");
STARTUP_TEXT constexpr auto already_said =
    counted("quorvant has already been installed!  Use control & Alt & 1 to popup the menu.");
STARTUP_TEXT constexpr auto already_line_1 = counted("QUORVANT HAS ALREADY BEEN INSTALLED!");
STARTUP_TEXT constexpr auto already_line_2 = counted("  Use ALT-CTRL-1 to PopUp the MENU.");
STARTUP_TEXT constexpr auto init_failed = counted("DoTsrInit function failed!");

constinit StateRecord state_record = {};

STARTUP_ONLY void console_line(const uint8_t* counted_text) {
    console_write(counted_text + 1, counted_text[0]);
    console_end_line();
}

// INT 7Eh belongs to the speech driver only when its routine carries our
// driver's marker; another program's INT 7Eh is never written to.
STARTUP_ONLY bool is_speech_key_routine(uint16_t segment, uint16_t offset) {
    if (segment == 0 && offset == 0) return false;
    uint8_t found[sizeof speech_marker];
    far_copy_in(found, segment, static_cast<uint16_t>(offset + marker_offset), sizeof found);
    for (uint8_t i = 0; i < sizeof found; ++i)
        if (found[i] != speech_marker[i]) return false;
    return true;
}

STARTUP_ONLY void patch_key_routine() {
    int7e_routine = FarPtr{0, 0};
    int7e_saved_word = 0;
    const FarPtr routine = get_vector(int7e);
    if (!is_speech_key_routine(routine.segment, routine.offset)) return;
    int7e_routine = routine;
    const uint16_t at = static_cast<uint16_t>(routine.offset + patch_offset);
    int7e_saved_word = far_read16(routine.segment, at);
    far_write16(routine.segment, at, two_nops);
}

STARTUP_ONLY void post_install() {
    patch_key_routine();
    state_record.patch_segment = int7e_routine.segment;
    state_record.patch_offset = int7e_routine.offset;
    state_record.patch_saved_word = int7e_saved_word;

    console_set_attribute(text_attribute);
    console_clear();
    console_set_attribute(heading_attribute);
    write_centred(1, banner_title);
    write_centred(2, banner_version);
    console_set_attribute(text_attribute);
    write_centred(4, banner_notice_1);
    write_centred(5, banner_notice_2);

    send_voice_settings();
    driver_say(hot_key_said);
    write_centred(7, hot_key_line);

    reset_key_ring();
    const int16_t file = file_create(state_file);
    file_seek(file, 0);

    old_int5 = get_vector(5);
    set_vector(5, entry_address(Entry::print_screen));
    old_int9 = get_vector(9);
    set_vector(9, entry_address(Entry::keyboard));
    // INT 10h stays as it is: chatter starts off, and its hook chains here.
    old_int10 = get_vector(0x10);

    state_record.id_number = kit_id_number;
    state_record.old_int5 = old_int5;
    state_record.old_int9 = old_int9;
    state_record.old_int10 = old_int10;
    file_write(file, &state_record, sizeof state_record);
    if (file >= 0) file_close(file);

    reset_chatter();
    installed = true;
    if (!driver_present()) kit_beep();
}

STARTUP_ONLY bool is_blank(uint8_t c) { return c == ' ' || c == '\t' || c == '\r'; }

// Removal is asked for by a first argument of exactly "/U", "/u", "U" or "u".
STARTUP_ONLY bool asks_removal() {
    CountedString<127> tail;
    command_tail(tail.raw(), tail.capacity);
    uint8_t i = 0;
    while (i < tail.length && is_blank(tail.text[i])) ++i;
    const uint8_t start = i;
    while (i < tail.length && !is_blank(tail.text[i])) ++i;
    const uint8_t* word = tail.text + start;
    uint8_t length = static_cast<uint8_t>(i - start);
    if (length == 2 && word[0] == '/') {
        ++word;
        --length;
    }
    return length == 1 && (word[0] == 'u' || word[0] == 'U');
}

// Only a whole record written by the copy that is resident now is trusted:
// an older or foreign record would restore vectors that are no longer ours.
STARTUP_ONLY bool read_state_record() {
    state_record.id_number = -1;
    const int16_t file = file_open(state_file, 2);
    file_seek(file, 0);
    const uint16_t got = file_read(file, &state_record, sizeof state_record);
    if (file >= 0) file_close(file);
    return got == sizeof state_record && state_record.id_number != -1 &&
           state_record.id_number == kit_id_number;
}

STARTUP_ONLY void remove_resident_copy() {
    const uint16_t segment = state_record.patch_segment;
    const uint16_t offset = state_record.patch_offset;
    if (is_speech_key_routine(segment, offset))
        far_write16(segment, static_cast<uint16_t>(offset + patch_offset),
                    state_record.patch_saved_word);
    // The kit lets the copy go only once its vectors point to the kit again.
    set_vector(5, state_record.old_int5);
    set_vector(9, state_record.old_int9);
    set_vector(0x10, state_record.old_int10);
    kit_release(state_record.id_number);
}

STARTUP_ONLY void second_start() {
    if (read_state_record() && asks_removal()) {
        remove_resident_copy();
        return;
    }
    driver_say(already_said);
    console_line(already_line_1.raw());
    console_line(already_line_2.raw());
}

} // namespace

STARTUP_ONLY int quorvant_main() {
    speech_link_init();
    kit_startup();

    installed = false;
    key_echo_on = false;
    last_key_name.clear();
    reset_read_windows();
    review_requested = false;
    popup_entered = false;
    resident_identifier.assign("QUORVANT");
    popup_requested = false;
    dictionary_clear();
    reset_voice_settings();
    last_scan_text.clear();
    scan_line = 0;
    menu_active = false;

    kit_set_routine(0, tick_routine);
    kit_set_routine(1, background_routine);
    kit_set_routine(2, popup_routine);
    kit_set_routine(3, pending_query);
    kit_set_routine(4, chatter_callback);
    kit_set_routine(5, install_routine);
    kit_set_stacks(nullptr, private_stack + sizeof private_stack);

    int16_t id = 0;
    const int16_t answer = kit_check_resident(resident_identifier.text, id);
    kit_id_number = id;
    if (answer != 0) {
        second_start();
        return 1;
    }

    console_clear();
    DoTsrInit(hot_key_scan_code, hot_key_shift_mask, kit_options, resident_size());
    // Only a failed DoTsrInit comes back here.
    console_line(init_failed.raw());
    return 0;
}

void install_routine(uint8_t argument) {
    if (argument == 0) {
        post_install();
        return;
    }
    // Chatter's DOS vectors are this copy's to give back; then the farewell
    // (our run-time has no exit procedures that could report an error).
    chatter_hooks_off();
    driver_say(farewell);
}

void tick_routine() {
    if (installed) work_pending = 1;
}

uint16_t pending_query() { return work_pending; }

STARTUP_ONLY uint16_t resident_size() {
    return static_cast<uint16_t>(program_top_segment() - program_segment());
}
