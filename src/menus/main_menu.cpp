// The pop-up main menu on the hot key, and the acknowledgement of a review
// request that the background routine asked the kit to pop up for.
#include "menus/menus.h"

#include "chatter/chatter.h"
#include "dictionary/dictionary.h"
#include "pc/console.h"
#include "pc/platform.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "state/system_state.h"
#include "tracking/tracking.h"
#include "pc/table.h"

namespace {

FAR_TEXT constexpr auto in_main = counted("In quorvant main.");
FAR_TEXT constexpr auto out_of_main = counted("Out of quorvant main.");

FAR_TEXT constexpr auto title_line = counted("QUORVANT MAIN MENU.");
FAR_TEXT constexpr auto choice_line = counted("Press # that corresponds with your choice.");
FAR_TEXT constexpr auto window_now = counted("F1...F10-ACTIVE WINDOW NOW=");
FAR_TEXT constexpr auto area_start_row = counted("1-SET READ WINDOW AREA: START ROW=");
FAR_TEXT constexpr auto area_end_row = counted(" END ROW=");
FAR_TEXT constexpr auto area_start_column = counted(" START COLUMN=");
FAR_TEXT constexpr auto area_end_column = counted(" END COLUMN=");
FAR_TEXT constexpr auto dictionary_line = counted("2-DEFINE WORD PRONOUNCIATIONS FOR SPEECH DICTIONARY.");
FAR_TEXT constexpr auto key_echo_line = counted("3-SAY KEYS AS YOU TYPE=");
FAR_TEXT constexpr auto scan_line_line = counted("4-Update/Scan Screen Line at row=");
FAR_TEXT constexpr auto chatter_line = counted("<C>-CHATTER--BIOS ECHO/SCREEN WATCHER=");
FAR_TEXT constexpr auto leave_line = counted("5-BACK TO WHERE YOU WERE/OS/PROGRAM/LEAVE MENU.");

constexpr const uint8_t* area_labels[4] = {
    &area_start_row.length, &area_end_row.length, &area_start_column.length, &area_end_column.length};
constinit uint8_t* const area_bounds[4] = {
    window_start_rows, window_end_rows, window_start_columns, window_end_columns};

// The interrupted program's cursor, put back by key 5.
uint8_t saved_column, saved_row, saved_start_line, saved_end_line;

// xor ax,ax; iret; nop - "no key is waiting" for the driver while the menu
// announces itself, so that a key still held from the hot key cannot cut it.
uint8_t quiet_routine[4];

CountedString<80> menu_line;

void line_append(const uint8_t* counted_text) {
    TextBuffer buffer;
    counted_text = readable_text(counted_text, buffer);
    menu_line.append_bytes(counted_text + 1, counted_text[0]);
}
void line_start(const uint8_t* counted_text) {
    menu_line.clear();
    line_append(counted_text);
}
// The window numbers get two characters at most, so row 11 always fits.
void line_two_digits(uint8_t value) {
    CountedString<2> digits;
    digits.clear();
    digits.append_number(value);
    menu_line.append(digits);
}
void line_switch(bool on) { menu_line.append(on ? "ON" : "OFF"); }
void line_show(uint8_t row) { write_centred(row, menu_line); }

void draw_menu() {
    console_set_attribute(heading_attribute);
    write_centred(1, title_line);
    console_set_attribute(text_attribute);
    write_centred(2, choice_line);

    line_start(&window_now.length);
    line_two_digits(active_window);
    line_show(10);

    menu_line.clear();
    for (uint8_t bound = 0; bound < 4; ++bound) {
        line_append(area_labels[bound]);
        line_two_digits(area_bounds[bound][active_window - 1]);
    }
    line_show(11);

    write_centred(12, dictionary_line);

    line_start(&key_echo_line.length);
    line_switch(key_echo.on);
    line_show(13);

    line_start(&scan_line_line.length);
    menu_line.append_number(scan_line.row);
    line_show(14);

    menu_line.clear();
    menu_line.append(speed_label);
    menu_line.append(", ");
    menu_line.append(pitch_label);
    menu_line.append(", ");
    menu_line.append(tone_label);
    menu_line.append('.');
    line_show(15);

    line_start(&chatter_line.length);
    line_switch(chatter_on);
    line_show(16);

    write_centred(25, leave_line);
}

void announce_opening() {
    const FarPtr saved = get_vector(int7e);
    quiet_routine[0] = 0x31;
    quiet_routine[1] = 0xC0;
    quiet_routine[2] = 0xCF;
    quiet_routine[3] = 0x90;
    installation.int7e_routine = data_address(quiet_routine, sizeof quiet_routine);
    set_vector(int7e, installation.int7e_routine);
    driver_say(in_main);
    set_vector(int7e, saved);
    installation.int7e_routine = get_vector(int7e);
}

void leave_menu() {
    restore_snapshot(menu_snapshot);
    tracking_restart();
    console_goto(saved_column, saved_row);
    requests.popup_entered = false;
    requests.menu_active = false;
    set_cursor_shape(saved_start_line, saved_end_line);
    driver_paced = false;    // the program goes on while the goodbye is spoken
    driver_say(out_of_main); // a key may cut this one short
    driver_last_voice(VoiceSettings.tone, VoiceSettings.fourth, VoiceSettings.pitch, VoiceSettings.speed);
    // Chatter switched on in the menu starts now; switched off, it stays out.
    if (chatter_on) chatter_hooks_on();
}

} // namespace

void popup_routine() {
    if (requests.review_requested) {
        // The background routine serves the review on its next run.
        requests.popup_requested = false;
        requests.popup_entered = true;
        return;
    }
    requests.menu_active = true;
    // The hot key never reached the driver as a key: it stops speech here.
    if (!is_null(installation.int7e_routine)) driver_stop();
    driver_paced = true;
    driver_set_voice(VoiceSettings.tone, VoiceSettings.fourth, VoiceSettings.pitch, VoiceSettings.speed);
    announce_opening();
    chatter_hooks_off(); // chatter must not hear the menu's own writing
    read_cursor(saved_column, saved_row, saved_start_line, saved_end_line);
    set_cursor_shape(2, 1);
    take_snapshot(menu_snapshot);

    for (;;) {
        requests.popup_entered = true;
        console_set_attribute(text_attribute);
        console_clear();
        draw_menu();
        switch (console_read_key()) {
        case 0: {
            const uint8_t scan_code = console_read_key();
            select_window(scan_code);
            break;
        }
        case '1': window_form(); break;
        case '2': dictionary_menu(); break;
        case '3': toggle_key_echo(); break;
        case '4': scan_line_form(); break;
        case '5': leave_menu(); return;
        case 'C': case 'c': toggle_chatter(); break;
        case 'P': case 'p': next_pitch(); break;
        case 'S': case 's': next_speed(); break;
        case 'T': case 't': toggle_tone(); break;
        default: break; // Esc and the rest only redraw
        }
    }
}
