// The link to the speech driver: finding it, handing it the printer port, and
// the commands it understands (init, voice, stop, say).
#include "drivers/speech/speech_driver.h"
#include "pc/bios_data.h"
#include "pc/platform.h"
#include "speech/speech.h"
#include "pc/table.h"

namespace {

// The vectors a driver may sit behind, in the order they are tried.
STARTUP_TEXT constexpr uint8_t candidate_vectors[] = {
    SPEECH_VECTORS_BEFORE_PORT,
    SPEECH_PORT_VECTOR,
    SPEECH_VECTORS_AFTER_PORT,
};
STARTUP_TEXT constexpr uint8_t driver_signature[] = {SPEECH_SIGNATURE};

constexpr uint8_t command_init = SPEECH_INIT;
constexpr uint8_t command_voice = SPEECH_VOICE;
constexpr uint8_t command_stop = SPEECH_STOP;
constexpr uint8_t command_say = SPEECH_SAY;

// The offset word of the port vector (66h) is where a driver looks for its port.
constexpr uint16_t port_word_offset = SPEECH_PORT_VECTOR * 4;

// AH of a say: 1 asks our driver to return only once the voice has caught
// up or a key is waiting, 2 to drop the text rather than wait for room on the
// line; other drivers see nothing defined there.
constexpr uint16_t paced_say = SPEECH_SAY_PACED << 8;
constexpr uint16_t droppable_say = SPEECH_SAY_DROPPABLE << 8;

// Our driver returns this in AX from every call but a dropped say, which
// returns 0; what another driver leaves in AX means nothing.
constexpr uint16_t our_answer = SPEECH_ANSWER;
constinit bool drops_told = false;

constinit bool found = false;
constinit FarPtr driver_entry = {0, 0};

// Command 2's arguments in push order: the mode word, then the sent voice
// (tone, fourth, pitch, speed). Until a voice reaches a driver the sent voice
// holds the start-up VoiceSettings, so copying it back changes nothing; every
// initialisation starts again from there.
enum : uint8_t { word_mode, word_tone, word_fourth, word_pitch, word_speed, voice_words };
constexpr uint16_t nothing_sent[voice_words] = {0, 1, 5, 5, 5};
constinit uint16_t sent_voice[voice_words] = {0, 1, 5, 5, 5};

void detect_driver() {
    found = false;
    for (uint8_t v : candidate_vectors) {
        const uint16_t slot = static_cast<uint16_t>(v * 4u);
        const uint16_t offset = far_read16(0, slot);
        const uint16_t segment = far_read16(0, static_cast<uint16_t>(slot + 2));
        uint8_t i = 0;
        while (i < sizeof driver_signature &&
               far_read8(segment, static_cast<uint16_t>(offset + i)) == driver_signature[i])
            ++i;
        if (i == sizeof driver_signature) {
            driver_entry = FarPtr{static_cast<uint16_t>(offset + SPEECH_ENTRY_OFFSET), segment};
            found = true;
            return;
        }
    }
}

} // namespace

constinit bool driver_paced = false;
constinit bool driver_may_drop = false;
constinit bool driver_dropped = false;

STARTUP_ONLY void speech_link_init() {
    driver_paced = false;
    driver_may_drop = false;
    driver_dropped = false;
    for (uint8_t i = 0; i < voice_words; ++i) sent_voice[i] = nothing_sent[i];
    detect_driver();
    if (!found) return;
    far_write16(0, port_word_offset, far_read16(bios_data::segment, bios_data::printer_ports));
    drops_told = driver_far_call(driver_entry, command_init, nullptr, 0) == our_answer;
    sent_voice[word_mode] = 0;
    driver_set_voice(0, 5, 5, 5);
}

bool driver_present() { return found; }

void driver_set_voice(uint16_t tone, uint16_t fourth, uint16_t pitch, uint16_t speed) {
    if (!found) return;
    sent_voice[word_tone] = tone;
    sent_voice[word_fourth] = fourth;
    sent_voice[word_pitch] = pitch;
    sent_voice[word_speed] = speed;
    driver_far_call(driver_entry, command_voice, sent_voice, voice_words);
}

void driver_say_counted(const uint8_t* counted_text) {
    TextBuffer buffer;
    driver_say_own(readable_text(counted_text, buffer));
}

void driver_say_own(const uint8_t* counted_text) {
    if (!found) return;
    // The driver reads the caller's own buffer; no copy is made.
    const FarPtr text = data_address(counted_text, static_cast<uint16_t>(counted_text[0] + 1));
    const uint16_t words[2] = {text.segment, text.offset};
    const uint16_t ax = driver_paced      ? command_say | paced_say
                        : driver_may_drop ? command_say | droppable_say
                                          : command_say;
    // An empty text only ends a group: losing it loses nothing heard.
    if (driver_far_call(driver_entry, ax, words, 2) == 0 && drops_told && counted_text[0] != 0)
        driver_dropped = true;
}

void driver_stop() {
    if (found) driver_far_call(driver_entry, command_stop, nullptr, 0);
}

void driver_last_voice(uint16_t& tone, uint16_t& fourth, uint16_t& pitch, uint16_t& speed) {
    tone = sent_voice[word_tone];
    fourth = sent_voice[word_fourth];
    pitch = sent_voice[word_pitch];
    speed = sent_voice[word_speed];
}

void send_voice_settings() {
    driver_set_voice(VoiceSettings.tone, VoiceSettings.fourth, VoiceSettings.pitch,
                     VoiceSettings.speed);
}

void take_back_voice() {
    driver_last_voice(VoiceSettings.tone, VoiceSettings.fourth, VoiceSettings.pitch,
                      VoiceSettings.speed);
}
