// The program's entry: start-up, going resident, the second start that removes
// the resident copy, and the small routines of kit slots 0, 3 and 5.
#include "chatter/chatter.h"
#include "core/core.h"
#include "drivers/speech/speech_driver.h"
#include "pc/kit.h"
#include "pc/table.h"
#include "dictionary/dictionary.h"
#include "menus/menus.h"
#include "pc/bios_data.h"
#include "pc/command_tail.h"
#include "pc/kit_options.h"
#include "tracking/tracking.h"
#include "pc/console.h"
#include "pc/key_codes.h"
#include "screen/screen.h"
#include "speech/speech.h"

constinit Installation installation = {
    .record = {},
    .kit_id_number = 0,
    .int7e_routine = {0, 0},
    .resident_identifier = counted("QUORVANT"),
    .installed = false,
    .state_file_kept = false,
};
constinit FarPtr old_int10 = {0, 0};
// Slots 1 and 4 run on this stack; the pop-up uses the main stack.
constinit uint8_t private_stack[private_stack_size] = {};

namespace {

STARTUP_TEXT constexpr char state_file[] = "\\quorvant.dat";
constexpr uint16_t patch_offset = SPEECH_SWITCH_OFFSET; // the driver's patchable jump
constexpr uint16_t marker_offset = SPEECH_MARKER_OFFSET; // where our driver's routine carries its name
STARTUP_TEXT constexpr uint8_t speech_marker[SPEECH_MARKER_SIZE] = {SPEECH_MARKER};
constexpr uint16_t two_nops = SPEECH_SWITCHED_ON;

constexpr uint8_t hot_key_scan_code = scan::digit_1;
constexpr uint8_t hot_key_shift_mask = bios_data::ctrl | bios_data::alt;
constexpr uint16_t kit_options = kit_option::popups | kit_option::background | kit_option::tick |
                                 kit_option::user_calls | kit_option::text_modes_only;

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
STARTUP_TEXT constexpr auto state_file_unwritten =
    counted("\\QUORVANT.DAT not written; QUORVANT /U still works.");
STARTUP_TEXT constexpr auto not_removed_said = counted(
    "quorvant was not removed: a program loaded after it uses its interrupts. Remove that program first.");
STARTUP_TEXT constexpr auto not_removed_line = counted("QUORVANT NOT REMOVED: ");
STARTUP_TEXT constexpr auto interrupt_text = counted("INTERRUPT ");
STARTUP_TEXT constexpr auto another_program_text = counted("h NOW LEADS TO ANOTHER PROGRAM.");
STARTUP_TEXT constexpr auto not_in_time_text = counted("IT DID NOT LET GO IN TIME.");
STARTUP_TEXT constexpr auto not_removed_advice = counted("  Remove the programs loaded after it first.");

constexpr uint8_t read_only_access = 0;
constexpr int exit_second_start = 1;
constexpr int exit_not_removed = 2;
constexpr uint8_t max_kit_hooks = 8;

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

STARTUP_ONLY void patch_key_routine(StateRecord& r) {
    installation.int7e_routine = FarPtr{0, 0};
    r.patch_segment = 0;
    r.patch_offset = 0;
    r.patch_saved_word = 0;
    const FarPtr routine = get_vector(int7e);
    if (!is_speech_key_routine(routine.segment, routine.offset)) return;
    installation.int7e_routine = routine;
    r.patch_segment = routine.segment;
    r.patch_offset = routine.offset;
    const uint16_t at = static_cast<uint16_t>(routine.offset + patch_offset);
    r.patch_saved_word = far_read16(routine.segment, at);
    far_write16(routine.segment, at, two_nops);
}

STARTUP_ONLY void post_install() {
    StateRecord& r = installation.record;
    patch_key_routine(r);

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

    // The file is written whole, or this copy knows it was not.
    const int16_t file = file_create(state_file);
    file_seek(file, 0);

    r.old_int5 = get_vector(5);
    set_vector(5, entry_address(Entry::print_screen));
    r.old_int9 = get_vector(9);
    set_vector(9, entry_address(Entry::keyboard));
    // INT 10h stays as it is: chatter starts off, and its hook chains here.
    old_int10 = get_vector(0x10);
    r.old_int10 = old_int10;

    r.id_number = installation.kit_id_number;
    const bool written = file_write(file, &r, sizeof r) == sizeof r;
    installation.state_file_kept = file_close(file) && written;
    if (!installation.state_file_kept) write_centred(9, state_file_unwritten);

    installation.installed = true;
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

// The record is trusted only when it is, byte for byte, the one the resident
// copy holds: a record left by an earlier copy, or one of another program,
// would restore vectors that are no longer ours.
STARTUP_ONLY bool read_state_record(StateRecord& record) {
    record.id_number = -1;
    const int16_t file = file_open(state_file, read_only_access);
    file_seek(file, 0);
    const uint16_t got = file_read(file, &record, sizeof record);
    file_close(file);
    return got == sizeof record && record.id_number != -1;
}

STARTUP_ONLY bool same_record(const StateRecord& a, const StateRecord& b) {
    const uint8_t* x = reinterpret_cast<const uint8_t*>(&a);
    const uint8_t* y = reinterpret_cast<const uint8_t*>(&b);
    for (uint8_t i = 0; i < sizeof a; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

// A vector this copy hooks: where it points while ours, what it pointed to
// before, and whether it must be ours now. Every hook of the system belongs
// in this table, so that removal checks it before undoing anything.
struct OwnHook {
    uint8_t number;
    FarPtr ours;   // in the resident copy
    FarPtr previous;
    bool in_place;
};

STARTUP_ONLY uint8_t hex_digit(uint8_t value) {
    return static_cast<uint8_t>(value < 10 ? '0' + value : 'A' + value - 10);
}

STARTUP_ONLY void write_hex_byte(CountedString<80>& line, uint8_t value) {
    line.append(hex_digit(static_cast<uint8_t>(value >> 4)));
    line.append(hex_digit(static_cast<uint8_t>(value & 15)));
}

// Nothing was changed: the copy stays, whole, and the user is told why.
STARTUP_ONLY int refuse_removal(uint8_t interrupt_number) {
    driver_say(not_removed_said);
    CountedString<80> line;
    line.assign(not_removed_line);
    if (interrupt_number != 0) {
        line.append(interrupt_text);
        write_hex_byte(line, interrupt_number);
        line.append(another_program_text);
    } else {
        line.append(not_in_time_text);
    }
    console_line(line.raw());
    console_line(not_removed_advice.raw());
    return exit_not_removed;
}

STARTUP_ONLY void put_back_key_word(const StateRecord& r, uint16_t word) {
    if (is_speech_key_routine(r.patch_segment, r.patch_offset))
        far_write16(r.patch_segment, static_cast<uint16_t>(r.patch_offset + patch_offset), word);
}

// Two steps: first every vector we would put back, and every vector the kit
// took over, must still lead to the resident copy (a program loaded after it
// would otherwise be cut out, or later jump into freed memory); only then is
// anything undone.
STARTUP_ONLY int remove_resident_copy(const StateRecord& r) {
    ChatterHooks chatter;
    chatter_resident_hooks(chatter);
    // The tables' INT 67h filter, while they are in expanded memory.
    FarPtr ems_filter{0, 0}, before_int67{0, 0};
    table_resident_ems_filter(ems_filter, before_int67);
    // The XMS driver's entry, found through INT 2Fh, still leading to us.
    if (!table_resident_xms_hook_intact()) return refuse_removal(0x2F);
    OwnHook own[] = {
        {5, resident_entry_address(Entry::print_screen), r.old_int5, true},
        {9, resident_entry_address(Entry::keyboard), r.old_int9, true},
        {0x10, resident_entry_address(Entry::video), r.old_int10, chatter.video_hooked},
        {0x21, resident_entry_address(Entry::dos_output), chatter.before_int21, !is_null(chatter.before_int21)},
        {0x29, resident_entry_address(Entry::fast_console), chatter.before_int29, !is_null(chatter.before_int29)},
        {0x67, ems_filter, before_int67, !is_null(ems_filter)},
    };
    for (OwnHook& h : own) {
        const bool ours = same_address(get_vector(h.number), h.ours);
        if (h.in_place && !ours) return refuse_removal(h.number);
        h.in_place = ours;
    }
    KitHook kit_hooks[max_kit_hooks];
    const uint8_t kit_count = kit_resident_hooks(kit_hooks, max_kit_hooks);
    // A kit with more hooks than checked here is not let go blind.
    if (kit_count > max_kit_hooks) return refuse_removal(kit_hooks[max_kit_hooks - 1].number);
    for (uint8_t i = 0; i < kit_count; ++i) {
        // Under one of our own hooks the kit's vector is what we put back.
        FarPtr after = get_vector(kit_hooks[i].number);
        for (const OwnHook& h : own)
            if (h.in_place && h.number == kit_hooks[i].number) after = h.previous;
        if (!same_address(after, kit_hooks[i].address)) return refuse_removal(kit_hooks[i].number);
    }

    put_back_key_word(r, r.patch_saved_word);
    for (const OwnHook& h : own)
        if (h.in_place) set_vector(h.number, h.previous);
    if (kit_release(r.id_number)) return exit_second_start;
    // It did not go in time: it gets its hooks back and keeps working.
    for (const OwnHook& h : own)
        if (h.in_place) set_vector(h.number, h.ours);
    put_back_key_word(r, two_nops);
    return refuse_removal(0);
}

STARTUP_ONLY void say_already_installed() {
    driver_say(already_said);
    console_line(already_line_1.raw());
    console_line(already_line_2.raw());
}

STARTUP_ONLY int second_start() {
    if (!asks_removal()) {
        say_already_installed();
        return exit_second_start;
    }
    // What the resident copy holds is the record; a copy that could write its
    // file is removed only with that file, as before.
    Installation resident;
    resident_copy_in(&resident, &installation, sizeof resident);
    if (resident.state_file_kept) {
        StateRecord found;
        if (!read_state_record(found) || !same_record(found, resident.record)) {
            say_already_installed();
            return exit_second_start;
        }
    }
    return remove_resident_copy(resident.record);
}

} // namespace

STARTUP_ONLY int quorvant_main() {
    reset_start_up_state();
    kit_startup();

    kit_set_routine(KitSlot::tick, tick_routine);
    kit_set_routine(KitSlot::background, background_routine);
    kit_set_routine(KitSlot::popup, popup_routine);
    kit_set_routine(KitSlot::pending, pending_query);
    kit_set_routine(KitSlot::user_call, chatter_callback);
    kit_set_routine(KitSlot::install, install_routine);
    kit_set_stacks(nullptr, private_stack + sizeof private_stack);

    int16_t id = 0;
    const int16_t answer = kit_check_resident(installation.resident_identifier.text, id);
    installation.kit_id_number = id;
    if (answer != 0) return second_start();

    tracking_start_option();
    console_clear();
    if (table_choose_place()) DoTsrInit(hot_key_scan_code, hot_key_shift_mask, kit_options, resident_size());
    // Only a failed DoTsrInit (or no memory for the tables) comes back here.
    table_release_place();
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
    // INT 10h is as the removing start left it: put back when it was ours,
    // another program's otherwise.
    const FarPtr video = get_vector(0x10);
    chatter_hooks_off();
    set_vector(0x10, video);
    table_release_place();
    driver_say(farewell);
}

void tick_routine() {
    chatter_tick();
    if (installation.installed) requests.work_pending = 1;
}

STARTUP_ONLY uint16_t resident_size() {
    return static_cast<uint16_t>(program_top_segment() - program_segment());
}
