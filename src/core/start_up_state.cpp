// The values every subsystem starts with, set in one place: by the program's
// entry, and by whatever else needs a machine in the state a start leaves
// before going resident (the simulated PC's runner, the tests, the fuzzers).
#include "chatter/chatter.h"
#include "core/core.h"
#include "dictionary/dictionary.h"
#include "pc/table.h"
#include "screen/screen.h"
#include "speech/speech.h"
#include "tracking/tracking.h"

STARTUP_ONLY void reset_start_up_state() {
    speech_link_init();
    installation.installed = false;
    installation.resident_identifier.assign("QUORVANT");
    key_echo.on = false;
    key_echo.last_name.clear();
    scan_line.last_text.clear();
    scan_line.row = 0;
    requests.review_requested = false;
    requests.popup_requested = false;
    requests.popup_entered = false;
    requests.menu_active = false;
    reset_key_ring();
    reset_read_windows();
    reset_voice_settings();
    table_reset_place();
    dictionary_clear();
    reset_chatter();
    reset_tracking();
}
